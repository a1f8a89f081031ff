# Fails unless the module at MODULE could be dropped into a host as it is:
#   * the libraries it needs are the host's (libmx, libmex) and the system's
#     (the C and C++ runtimes; with shared runtime DLLs on 32-bit Windows,
#     which a host built with the same compiler ships);
#   * no run path (ELF), so nothing points into this build tree;
#   * mxCreateDoubleMatrix comes from libmx under the versioned name CREATE
#     (mxCreateDoubleMatrix_730; _800 for interleaved storage);
#   * mexFunction is its only export, with MARKER, if given (the storage
#     marker of an interleaved module).
# Reads the dynamic section and dynamic symbols (ELF) or the import and
# export tables (PE) with OBJDUMP. SYSTEM is CMAKE_SYSTEM_NAME.
cmake_minimum_required(VERSION 3.20)
set(problems "")
set(expected_exports mexFunction ${MARKER})
list(SORT expected_exports)

# The output of `OBJDUMP OPTION MODULE` in VAR; the check stops if it fails.
function(read_objdump option var)
  execute_process(COMMAND ${OBJDUMP} ${option} ${MODULE} OUTPUT_VARIABLE out RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} ${option} ${MODULE} failed")
  endif()
  set(${var} "${out}" PARENT_SCOPE)
endfunction()

# The headers: PE's import and export tables, ELF's dynamic section.
read_objdump(-p listing)

if(SYSTEM STREQUAL "Windows")
  # Imports: "DLL Name: X" starts each DLL's list of "<address> <hint> <name>"
  # lines; exports follow "[Ordinal/Name Pointer] Table" as "[ <n>] <name>".
  string(REPLACE ";" "," listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(dll "")
  set(dlls "")
  set(from_mx "")
  set(in_exports OFF)
  set(exports "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*DLL Name: (.+)$")
      set(dll "${CMAKE_MATCH_1}")
      list(APPEND dlls "${dll}")
    elseif(line MATCHES "^[ \t]*$")
      set(dll "")
    elseif(dll STREQUAL "libmx.dll" AND line MATCHES "^[ \t]+[0-9a-fA-F]+[ \t]+[0-9]+[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]*$")
      list(APPEND from_mx "${CMAKE_MATCH_1}")
    endif()
    if(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
      set(in_exports ON)
    elseif(in_exports AND line MATCHES "^[ \t]*\\[ *[0-9]+\\] (.+)$")
      list(APPEND exports "${CMAKE_MATCH_1}")
    elseif(in_exports AND line MATCHES "^[ \t]*$")
      set(in_exports OFF)
    endif()
  endforeach()
  set(allowed "^(libmx|libmex|KERNEL32|msvcrt|libgcc_s_dw2-1|libstdc\\+\\+-6|libwinpthread-1)\\.dll$")
  foreach(d IN LISTS dlls)
    if(NOT d MATCHES "${allowed}")
      string(APPEND problems "imports from ${d}\n")
    endif()
  endforeach()
  if(NOT CREATE IN_LIST from_mx)
    string(APPEND problems "${CREATE} is not imported from libmx.dll (imports from it: ${from_mx})\n")
  endif()
  list(SORT exports)
  if(NOT exports STREQUAL expected_exports)
    string(APPEND problems "exports [${exports}], expected [${expected_exports}]\n")
  endif()
  set(summary "imports from ${dlls}; exports ${exports}")
else()
  string(REGEX MATCHALL "NEEDED +[^\n]+" needed_lines "${listing}")
  set(needed "")
  foreach(line IN LISTS needed_lines)
    string(REGEX REPLACE "NEEDED +" "" name "${line}")
    list(APPEND needed "${name}")
    # The host's two libraries, the C and C++ runtimes, and a sanitizer's
    # runtime (a sanitized host preloads it).
    if(NOT name MATCHES "^(libmx\\.so|libmex\\.so|libc\\.so\\.6|libm\\.so\\.6|libstdc\\+\\+\\.so\\.6|libgcc_s\\.so\\.1|ld-linux[-a-z0-9_.]*|libclang_rt\\.[a-z_]+-[a-z0-9_]+\\.so)$")
      string(APPEND problems "needs ${name}\n")
    endif()
  endforeach()
  if(NOT "libmx.so" IN_LIST needed)
    string(APPEND problems "does not need libmx.so\n")
  endif()
  if(listing MATCHES "(RPATH|RUNPATH) +([^\n]+)")
    string(APPEND problems "has a run path: ${CMAKE_MATCH_1} ${CMAKE_MATCH_2}\n")
  endif()

  read_objdump(-T symbols)
  string(REPLACE ";" "," symbols "${symbols}")
  string(REPLACE "\n" ";" lines "${symbols}")
  set(exports "")
  set(imports "")
  foreach(line IN LISTS lines)
    # "<value> <flags> <section> <size> <version> <name>"
    if(line MATCHES "^[0-9a-f]+ (.......) +([^ \t]+)[ \t]+[0-9a-f]+[ \t]+(.+)$")
      set(flags "${CMAKE_MATCH_1}")
      set(section "${CMAKE_MATCH_2}")
      string(REGEX REPLACE ".*[ \t]" "" name "${CMAKE_MATCH_3}")
      if(section STREQUAL "*UND*")
        list(APPEND imports "${name}")
      elseif(NOT flags MATCHES "^l")  # global, unique or weak
        list(APPEND exports "${name}")
      endif()
    endif()
  endforeach()
  if(NOT CREATE IN_LIST imports OR "mxCreateDoubleMatrix" IN_LIST imports)
    string(APPEND problems "mxCreateDoubleMatrix is not imported as ${CREATE}\n")
  endif()
  list(SORT exports)
  if(NOT exports STREQUAL expected_exports)
    string(APPEND problems "exports [${exports}], expected [${expected_exports}]\n")
  endif()
  set(summary "needs ${needed}; exports ${exports}")
endif()

if(problems)
  message(FATAL_ERROR "${MODULE} does not deploy:\n${problems}")
endif()
message(STATUS "${MODULE}: ${summary}")
