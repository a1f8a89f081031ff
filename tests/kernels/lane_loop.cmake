# Checks the hot loops of the lane kernels in LIBRARY, built for ARCH
# (x86_64, the default, or aarch64): the loops of
# every laneRecursion function (core/simd_kernel.inc, kept out of line so
# that they can be found here). In each loop that multiplies:
#   - no fused multiply-add;
#   - no spill: the only vector stores are the state slots of the layout,
#     none in a bothInRegisters block, one per vector and step in olderInL1,
#     one per vector and two steps in twoSamplesPerVector (so a state kept
#     on the stack, or any vector spilled and reloaded, shows as extra
#     stores);
#   - from (re, im) pairs, each sample read by one load, not built from
#     two scalar loads.
# A loop is the range from the target of a backward conditional jump to the
# jump; unconditional backward jumps are the compilers' shared tails.
# Reads the listings of GNU objdump and llvm-objdump alike.
cmake_minimum_required(VERSION 3.20)  # IN_LIST in -P mode

# Per instruction set, what an instruction (mnemonic and operands) is:
# a vector multiply, a vector store (two for a pair store), a fused
# multiply-add, a sample assembled in parts, and a conditional jump (its
# target in the second group).
if(ARCH STREQUAL "aarch64")
  set(multiply_re "^fmul[ \t]+v")
  set(store_re "^(str|stur|st1)[ \t]+(q|\\{v)")
  set(store_pair_re "^stp[ \t]+q")
  set(fused_re "^(fmla|fmls|fmadd|fmsub|fnmadd|fnmsub)[ \t]")
  set(parts_re "^(ins|zip[12]|trn[12]|ld1)[ \t]|^ldr[ \t]+d")
  set(jump_re "^(b\\.[a-z]+|cbn?z[ \t]+[wx][0-9]+,|tbn?z[ \t]+[wx][0-9]+, #[0-9]+,)[ \t]*([0-9a-f]+) ")
  set(wide_blocks FALSE)  # NEON keeps every block in registers
else()
  set(multiply_re "^v?mulpd")
  set(store_re "%[xy]mm[0-9]+, ?[^,%]*\\([^)]*\\)$")
  set(store_pair_re "^$-")  # none
  set(fused_re "vfn?m(add|sub)")
  set(parts_re "movsd|movhpd|movlpd|unpck|insertf128|shufpd|blendpd")
  set(jump_re "^j[a-ln-z][a-z]*[ \t]+(0x)?([0-9a-f]+)")
  set(wide_blocks TRUE)
endif()
execute_process(COMMAND ${OBJDUMP} -d -C --no-show-raw-insn ${LIBRARY}
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -d ${LIBRARY} failed")
endif()

# Only the laneRecursion functions, one line per list element (without the
# brackets and semicolons that would confuse CMake's lists).
string(REPLACE "[" "<" listing "${listing}")
string(REPLACE "]" ">" listing "${listing}")
string(REPLACE ";" "," listing "${listing}")
string(REGEX MATCHALL "[0-9a-f]+ <[^\n]*::laneRecursion<[^\n]*>:\n( +[0-9a-f]+:[^\n]*\n)*"
       functions "${listing}")
list(JOIN functions "\n" functions)
string(REPLACE "\n" ";" lines "${functions}")
if(NOT lines)
  message(FATAL_ERROR "no laneRecursion function in ${LIBRARY}: inlined, or renamed?")
endif()

set(failures "")
set(checked 0)
set(layouts_seen "")

# One pass; per function, the running counts of multiplies, vector stores
# and faults are kept at every address, so that a loop's counts are the
# difference between its jump and its target.
macro(end_function)
  if(fn_name)
    if(loops EQUAL 0)
      string(APPEND failures "${fn_name}\n  no loop with multiplies found\n")
    endif()
    math(EXPR checked "${checked} + ${loops}")
  endif()
endmacro()

set(fn_name "")
set(fn 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^ +([0-9a-f]+):[ \t]+(.*)$")
    set(at "${CMAKE_MATCH_1}")
    set(t "${CMAKE_MATCH_2}")
    set(m_${fn}_${at} ${muls})
    set(s_${fn}_${at} ${stores})
    set(b_${fn}_${at} ${faults})
    if(t MATCHES "${multiply_re}")
      math(EXPR muls "${muls} + 1")
    elseif(t MATCHES "${store_re}")
      math(EXPR stores "${stores} + 1")
    elseif(t MATCHES "${store_pair_re}")
      math(EXPR stores "${stores} + 2")
    elseif(t MATCHES "${fused_re}")
      math(EXPR faults "${faults} + 1")
      set(fault "fused: ${t}")
    elseif(paired AND t MATCHES "${parts_re}")
      math(EXPR faults "${faults} + 1")
      set(fault "sample read in parts: ${t}")
    elseif(t MATCHES "${jump_re}")  # a conditional jump
      set(target "${CMAKE_MATCH_2}")
      math(EXPR target_value "0x${target}")
      math(EXPR here "0x${at}")
      if(target_value LESS here AND DEFINED m_${fn}_${target})
        math(EXPR loop_muls "${muls} - ${m_${fn}_${target}}")
        math(EXPR loop_stores "${stores} - ${s_${fn}_${target}}")
        math(EXPR loop_faults "${faults} - ${b_${fn}_${target}}")
        if(loop_muls GREATER 0)
          math(EXPR loops "${loops} + 1")
          if(layout EQUAL 0)
            set(expected 0)
          elseif(layout EQUAL 1)
            set(expected ${loop_muls})
          else()
            math(EXPR expected "${loop_muls} / 2")
          endif()
          set(bad "")
          # A loop of one multiply is no pass over the samples but a walk
          # over a block's vectors for one step (the last sample of an odd
          # count, left a loop at -O2): it runs once per block and moves
          # the states through memory by design, so only fusing counts.
          if(loop_muls GREATER 1 AND NOT loop_stores EQUAL expected)
            string(APPEND bad "  loop ${target}-${at}: ${loop_stores} vector stores for "
                              "${loop_muls} multiplies, expected ${expected}: a spill\n")
          endif()
          if(loop_faults GREATER 0)
            string(APPEND bad "  loop ${target}-${at}: ${fault}\n")
          endif()
          if(bad)
            string(APPEND failures "${fn_name}\n${bad}")
          endif()
        endif()
      endif()
    endif()
  elseif(line MATCHES "^[0-9a-f]+ <(.*)>:$")
    end_function()
    set(fn_name "${CMAKE_MATCH_1}")
    math(EXPR fn "${fn} + 1")
    set(muls 0)
    set(stores 0)
    set(faults 0)
    set(loops 0)
    string(REGEX MATCH "LaneLayout\\)([0-9])" _ "${fn_name}")
    set(layout "${CMAKE_MATCH_1}")
    list(APPEND layouts_seen ${layout})
    set(paired FALSE)
    if(fn_name MATCHES "PairedSamples")
      set(paired TRUE)
    endif()
  endif()
endforeach()
end_function()

list(REMOVE_DUPLICATES layouts_seen)
if(NOT "0" IN_LIST layouts_seen OR
   (wide_blocks AND NOT ("1" IN_LIST layouts_seen OR "2" IN_LIST layouts_seen)))
  string(APPEND failures "expected blocks of both kinds, found layouts ${layouts_seen}\n")
endif()
if(failures)
  message(FATAL_ERROR "lane kernel hot loops in ${LIBRARY}:\n${failures}")
endif()
message(STATUS "${checked} hot loops of the lane kernels: no spill, no fused multiply-add")
