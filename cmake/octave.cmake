# The module in GNU Octave: built by the host's own mkoctfile against its
# mex.h, into octave/ (interleaved storage) and octave-split/ of the tree
# next to its help file, and tested in octave-cli.
# Skipped with a note when Octave is not installed.

find_program(DFTPICK_MKOCTFILE mkoctfile)
find_program(DFTPICK_OCTAVE_CLI octave-cli)

if(NOT DFTPICK_MKOCTFILE OR NOT DFTPICK_OCTAVE_CLI)
  message(STATUS "Octave (mkoctfile, octave-cli) not found: not building the Octave modules")
  return()
endif()

# Two builds of one source: octave/ in interleaved storage, Octave's own
# (the host hands its complex arrays over as they are), and octave-split/
# in split storage (the host copies every complex input into two arrays);
# both are tested.
set(DFTPICK_OCTAVE_DIR ${PROJECT_BINARY_DIR}/octave)
set(DFTPICK_OCTAVE_SPLIT_DIR ${PROJECT_BINARY_DIR}/octave-split)

# The module's flags, from the one file that holds them; the split build
# leaves out the storage define.
file(STRINGS ${PROJECT_SOURCE_DIR}/gateway/build-flags DFTPICK_MEX_FLAGS REGEX "^[^#]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/gateway/build-flags)
set(DFTPICK_MEX_SPLIT_FLAGS ${DFTPICK_MEX_FLAGS})
list(REMOVE_ITEM DFTPICK_MEX_SPLIT_FLAGS -DMX_HAS_INTERLEAVED_COMPLEX=1)
# The sines of the build: what a user adds to the mkoctfile line for them.
if(DFTPICK_PORTABLE_SINES)
  list(APPEND DFTPICK_MEX_FLAGS -DDFTPICK_PORTABLE_SINES=1)
  list(APPEND DFTPICK_MEX_SPLIT_FLAGS -DDFTPICK_PORTABLE_SINES=1)
endif()

# The same command a user types at the source root (mkoctfile adds -I.),
# only with the output in the build tree; each module's sources for Octave
# as gateway/sources has them.
set(DFTPICK_OCTAVE_OUTPUTS)
foreach(module IN LISTS DFTPICK_MODULES)
  dftpick_module_sources(sources ${module} octave)
  foreach(flavour interleaved split)
    if(flavour STREQUAL "interleaved")
      set(dir ${DFTPICK_OCTAVE_DIR})
      set(define ${DFTPICK_MEX_FLAGS})
    else()
      set(dir ${DFTPICK_OCTAVE_SPLIT_DIR})
      set(define ${DFTPICK_MEX_SPLIT_FLAGS})
    endif()
    file(RELATIVE_PATH shown ${PROJECT_BINARY_DIR} ${dir}/${module}.mex)
    add_custom_command(
      OUTPUT ${dir}/${module}.mex
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${DFTPICK_MKOCTFILE} --mex ${define} -o ${dir}/${module}.mex ${sources}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      DEPENDS ${sources} ${DFTPICK_HEADERS}
      COMMENT "Building the Octave module ${shown} (${flavour} storage) with mkoctfile"
      VERBATIM)

    # Octave finds the help (and the tests) of a module only in a .m file of
    # the same name in the same directory.
    add_custom_command(
      OUTPUT ${dir}/${module}.m
      COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/gateway/${module}.m ${dir}/${module}.m
      DEPENDS ${PROJECT_SOURCE_DIR}/gateway/${module}.m
      VERBATIM)
    list(APPEND DFTPICK_OCTAVE_OUTPUTS ${dir}/${module}.mex ${dir}/${module}.m)
  endforeach()

  # Octave's own build of the module (interleaved storage, Octave's own) and
  # its help, side by side.
  install(FILES ${DFTPICK_OCTAVE_DIR}/${module}.mex ${DFTPICK_OCTAVE_DIR}/${module}.m
          DESTINATION ${DFTPICK_INSTALL_DIR}/octave)
endforeach()

add_custom_target(dftpick_octave ALL DEPENDS ${DFTPICK_OCTAVE_OUTPUTS})

if(NOT DFTPICK_TESTS)
  return()
endif()
enable_testing()

set(DFTPICK_OCTAVE_RUN ${DFTPICK_OCTAVE_CLI} --norc --quiet --no-window-system)
find_package(Python3 COMPONENTS Interpreter)

# The test directory and name suffix of each build of the module.
macro(dftpick_octave_build flavour)
  if(${flavour} STREQUAL "interleaved")
    set(dir ${DFTPICK_OCTAVE_DIR})
    set(suffix "")
  else()
    set(dir ${DFTPICK_OCTAVE_SPLIT_DIR})
    set(suffix "_split")
  endif()
endmacro()

# octave_STEM_MODULE_split and its kin: tests/octave/SCRIPT in octave-cli
# on each module (named as its last argument) of each build, the module
# left out of the name for dftpick and the build for the interleaved one;
# each passes on PASS (in which <MODULE> stands for the module) within
# TIMEOUT seconds, with ENVIRONMENT set.
function(dftpick_octave_module_tests stem script)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "PASS;TIMEOUT" "ENVIRONMENT")
  foreach(module IN LISTS DFTPICK_MODULES)
    set(name "")
    if(NOT module STREQUAL "dftpick")
      set(name _${module})
    endif()
    foreach(flavour interleaved split)
      dftpick_octave_build(${flavour})
      set(test octave_${stem}${name}${suffix})
      add_test(NAME ${test}
        COMMAND ${DFTPICK_OCTAVE_RUN} --path ${dir} ${PROJECT_SOURCE_DIR}/tests/octave/${script}
                ${module})
      string(REPLACE "<MODULE>" "${module}" pass "${arg_PASS}")
      set_tests_properties(${test} PROPERTIES TIMEOUT ${arg_TIMEOUT}
        PASS_REGULAR_EXPRESSION "${pass}")
      if(arg_ENVIRONMENT)
        set_property(TEST ${test} PROPERTY ENVIRONMENT ${arg_ENVIRONMENT})
      endif()
    endforeach()
  endforeach()
endfunction()

# Octave's own test blocks in dftpick.m and the examples, on both builds.
foreach(flavour interleaved split)
  dftpick_octave_build(${flavour})
  foreach(module IN LISTS DFTPICK_MODULES)
    add_test(NAME octave_test_${module}${suffix}
      COMMAND ${DFTPICK_OCTAVE_RUN} --path ${dir} ${PROJECT_SOURCE_DIR}/tests/octave/run_tests.m
              ${module})
  endforeach()

  # Built with the host's flags (-O2, not the Release -O3), the hot loops
  # must still hold their state where the block layout says.
  if(CMAKE_OBJDUMP AND Python3_Interpreter_FOUND AND
     CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|aarch64|arm64)$")
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
      set(arch aarch64)
    else()
      set(arch x86_64)
    endif()
    add_test(NAME octave_lane_loops_hold_no_spill${suffix}
      COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/kernels/listing.py hot-loops
              --objdump ${CMAKE_OBJDUMP} --arch ${arch} ${dir}/dftpick.mex)
  endif()

  add_test(NAME octave_example_dtmf${suffix}
    COMMAND ${DFTPICK_OCTAVE_RUN} --path ${dir}
            ${PROJECT_SOURCE_DIR}/examples/dtmf_decode.m ${dir}/dtmf.png)
  # The example prints the keys it sent and the ones it decoded.
  set_tests_properties(octave_example_dtmf${suffix} PROPERTIES
    PASS_REGULAR_EXPRESSION "sent:    5550123#\\*ABCD46789\ndecoded: 5550123#\\*ABCD46789\n")

  add_test(NAME octave_example_tone_phase${suffix}
    COMMAND ${DFTPICK_OCTAVE_RUN} --path ${dir} ${PROJECT_SOURCE_DIR}/examples/tone_phase.m)
endforeach()

# The interleaved module called many times (K = 0..40, real and complex,
# results cleared in between) under glibc's checking allocator: a result
# whose storage is too small for its pairs corrupts the heap, which this
# allocator reports by aborting (or, at times, by hanging: hence the timeout).
set(DFTPICK_MALLOC_DEBUG "")
foreach(candidate /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/libc_malloc_debug.so.0
                  /lib/${CMAKE_LIBRARY_ARCHITECTURE}/libc_malloc_debug.so.0)
  if(NOT DFTPICK_MALLOC_DEBUG AND EXISTS ${candidate})
    set(DFTPICK_MALLOC_DEBUG ${candidate})
  endif()
endforeach()
if(DFTPICK_MALLOC_DEBUG)
  add_test(NAME octave_checking_allocator
    COMMAND ${DFTPICK_OCTAVE_RUN} --path ${DFTPICK_OCTAVE_DIR}
            ${PROJECT_SOURCE_DIR}/tests/octave/checking_allocator.m)
  set_tests_properties(octave_checking_allocator PROPERTIES
    ENVIRONMENT "LD_PRELOAD=${DFTPICK_MALLOC_DEBUG};MALLOC_CHECK_=3"
    TIMEOUT 120
    PASS_REGULAR_EXPRESSION "all [0-9]+ results right")
  # Every kind of double value (diagonal, permutation, range, ...) as x and
  # as bins, on both builds: the bits of full(value), and no overrun of the
  # host's heap where the host converts the value for the module.
  dftpick_octave_module_tests(value_types value_types.m
    PASS "all [0-9]+ calls of <MODULE> right" TIMEOUT 60
    ENVIRONMENT "LD_PRELOAD=${DFTPICK_MALLOC_DEBUG}" MALLOC_CHECK_=3)
else()
  message(STATUS "glibc's libc_malloc_debug.so.0 not found: no checking-allocator Octave test")
endif()

# A call leaves nothing behind in the host, on every kind of double value
# as either input, in both builds: 13 calls 220000 times each, 2.9 million
# calls in 12 to 25 s per function and build. Linux only: it reads the
# process size from /proc.
if(EXISTS /proc/self/status)
  dftpick_octave_module_tests(no_leak no_leak.m PASS "no leak" TIMEOUT 300)
endif()

# The same calls under valgrind, 200 each, on both builds: no block lost in
# a call (about 20 s each).
find_program(DFTPICK_VALGRIND valgrind)
if(DFTPICK_VALGRIND AND Python3_Interpreter_FOUND)
  foreach(flavour interleaved split)
    dftpick_octave_build(${flavour})
    add_test(NAME octave_valgrind_calls${suffix}
      COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/octave/valgrind_calls.py
              --valgrind ${DFTPICK_VALGRIND} --octave ${DFTPICK_OCTAVE_CLI}
              --octave-module-dir ${dir})
    set_tests_properties(octave_valgrind_calls${suffix} PROPERTIES TIMEOUT 300)
  endforeach()
else()
  message(STATUS "valgrind or python3 not found: no valgrind run of the Octave modules")
endif()

# A real SIGINT (what Ctrl-C sends) during a long call in a try/catch loop,
# on both builds: it must stop the loop as the host's own interrupt does,
# soon, in a session that goes on working; and within half a second on
# signals of 2^28 real and 2^27 complex samples (2 GB each) at a block of
# bins and at one bin, where the recursion itself must stop part-way. (Not
# the complex ones in the split build: Octave copies such an input into
# split storage before the module runs, 1.5 s of the host's own that no
# module can cut short.) The two builds take turns: each holds gigabytes.
if(Python3_Interpreter_FOUND)
  foreach(flavour interleaved split)
    dftpick_octave_build(${flavour})
    set(long_calls --long-call 268435456,56,real --long-call 268435456,1,real)
    if(flavour STREQUAL "interleaved")
      list(APPEND long_calls --long-call 134217728,28 --long-call 134217728,1)
    endif()
    add_test(NAME octave_interrupt${suffix}
      COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/octave/interrupt.py
              --octave ${DFTPICK_OCTAVE_CLI} --octave-module-dir ${dir} ${long_calls})
    set_tests_properties(octave_interrupt${suffix} PROPERTIES TIMEOUT 300
      RESOURCE_LOCK dftpick_gigabytes)
    # dftpickcols on 500 frames of 16384 samples at 40000 bins, on four
    # threads (workers running when the interrupt comes), interrupted 0.5 s
    # in: 13 s of work on one thread with AVX-512, in pieces of milliseconds.
    # The count is fixed so that the call outlasts the delay on any number of
    # cores: on its default threads it ends within 1.1 s on 15 AVX-512 cores,
    # and an interrupt after its last check rightly finds the result assigned.
    add_test(NAME octave_interrupt_cols${suffix}
      COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/octave/interrupt.py
              --octave ${DFTPICK_OCTAVE_CLI} --octave-module-dir ${dir} --call cols,16384,500,40000
              --delay 0.5)
    set_tests_properties(octave_interrupt_cols${suffix} PROPERTIES TIMEOUT 300
      RESOURCE_LOCK dftpick_gigabytes ENVIRONMENT OMP_NUM_THREADS=4)
    # A result of 1e8 bins (1.6 GB), interrupted 30 ms into the call: made
    # without the host's zero-fill, the call answers within about 10 ms
    # here (zero-filled, 0.7 s and more).
    add_test(NAME octave_interrupt_cols_large${suffix}
      COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/octave/interrupt.py
              --octave ${DFTPICK_OCTAVE_CLI} --octave-module-dir ${dir}
              --call cols,256,100000,1000 --delay 0.03 --max-stop 0.4)
    set_tests_properties(octave_interrupt_cols_large${suffix} PROPERTIES TIMEOUT 300
      RESOURCE_LOCK dftpick_gigabytes)
  endforeach()
endif()

# One table of cases, the same bits in both Octave builds and through both
# stand-in modules.
if(Python3_Interpreter_FOUND AND TARGET dftpick-run)
  add_test(NAME octave_same_bits_as_standin
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/octave/same_bits.py
            --table ${PROJECT_SOURCE_DIR}/tests/cases/shared.txt
            --run $<TARGET_FILE:dftpick-run> --module $<TARGET_FILE:dftpick_mex>
            --module $<TARGET_FILE:dftpick_mex_interleaved>
            --octave ${DFTPICK_OCTAVE_CLI} --octave-module-dir ${DFTPICK_OCTAVE_DIR}
            --octave-module-dir ${DFTPICK_OCTAVE_SPLIT_DIR})
else()
  message(STATUS "python3 or dftpick-run missing: no Octave/stand-in bit comparison test")
endif()

# The package: made by scripts/package, installed with pkg install into a
# scratch prefix under the build tree, then loaded, helped, tested, called
# and uninstalled. pkg compiles it with make.
find_program(DFTPICK_MAKE make)
if(DFTPICK_MAKE)
  add_test(NAME octave_package
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/octave/test_package.sh ${DFTPICK_OCTAVE_CLI}
            ${PROJECT_BINARY_DIR}/package-test)
  set_tests_properties(octave_package PROPERTIES SKIP_RETURN_CODE 77)
  # The package built as the tree is: its Makefile reads the option from
  # the environment of pkg install.
  set(environment)
  if(DFTPICK_PORTABLE_SINES)
    list(APPEND environment DFTPICK_PORTABLE_SINES=1)
  endif()
  # The test installs the package twice (-local, -global), and pkg compiles
  # it each time: through ccache, when installed, with a cache of the test's
  # own run (in its scratch folder, which the test empties first), the
  # second install compiles nothing the first did.
  find_program(DFTPICK_CCACHE ccache)
  execute_process(COMMAND ${DFTPICK_MKOCTFILE} -p CXX OUTPUT_VARIABLE octave_cxx
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE octave_cxx_status)
  if(DFTPICK_CCACHE AND octave_cxx_status EQUAL 0 AND octave_cxx)
    list(APPEND environment "CXX=${DFTPICK_CCACHE} ${octave_cxx}"
         CCACHE_DIR=${PROJECT_BINARY_DIR}/package-test/ccache CCACHE_NOHASHDIR=true)
  endif()
  if(environment)
    set_tests_properties(octave_package PROPERTIES ENVIRONMENT "${environment}")
  endif()
  # What the Makefile makes of DFTPICK_PORTABLE_SINES (make -n, nothing built).
  add_test(NAME octave_package_sines_option
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/octave/package_sines_option.sh ${DFTPICK_OCTAVE_CLI}
            ${PROJECT_BINARY_DIR}/package-sines-option)
else()
  message(STATUS "make not found: no test of the Octave package")
endif()

# Label host-calls: what the gateway does with the host, call after call
# (leaks, valgrind, interrupts) and the package end to end. The module's
# sines reach none of it: scripts/test runs these on the portable-sines
# build only in the full run (DFTPICK_FULL=1), on the default build always.
get_directory_property(DFTPICK_ALL_TESTS TESTS)
foreach(test IN LISTS DFTPICK_ALL_TESTS)
  if(test MATCHES "^octave_(no_leak|valgrind_calls|interrupt|package$)")
    set_property(TEST ${test} APPEND PROPERTY LABELS host-calls)
  endif()
endforeach()
