# The module in GNU Octave: built by the host's own mkoctfile against its
# mex.h, into build/octave/ next to its help file, and tested in octave-cli.
# Skipped with a note when Octave is not installed.

find_program(DFTPICK_MKOCTFILE mkoctfile)
find_program(DFTPICK_OCTAVE_CLI octave-cli)

if(NOT DFTPICK_MKOCTFILE OR NOT DFTPICK_OCTAVE_CLI)
  message(STATUS "Octave (mkoctfile, octave-cli) not found: not building build/octave/dftpick.mex")
  return()
endif()

set(DFTPICK_OCTAVE_DIR ${PROJECT_BINARY_DIR}/octave)
file(GLOB DFTPICK_OCTAVE_CORE CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/core/*.cpp)
file(GLOB DFTPICK_OCTAVE_HEADERS CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/core/*.h ${PROJECT_SOURCE_DIR}/core/*.inc)

# The same command a user types at the source root (mkoctfile adds -I.),
# only with the output in the build tree.
add_custom_command(
  OUTPUT ${DFTPICK_OCTAVE_DIR}/dftpick.mex
  COMMAND ${CMAKE_COMMAND} -E make_directory ${DFTPICK_OCTAVE_DIR}
  COMMAND ${DFTPICK_MKOCTFILE} --mex -o ${DFTPICK_OCTAVE_DIR}/dftpick.mex
          gateway/dftpick.cpp ${DFTPICK_OCTAVE_CORE}
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  DEPENDS ${PROJECT_SOURCE_DIR}/gateway/dftpick.cpp ${DFTPICK_OCTAVE_CORE}
          ${DFTPICK_OCTAVE_HEADERS}
  COMMENT "Building the Octave module octave/dftpick.mex with mkoctfile"
  VERBATIM)

# Octave finds the help (and the tests) of a module only in a .m file of
# the same name in the same directory.
add_custom_command(
  OUTPUT ${DFTPICK_OCTAVE_DIR}/dftpick.m
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/gateway/dftpick.m
          ${DFTPICK_OCTAVE_DIR}/dftpick.m
  DEPENDS ${PROJECT_SOURCE_DIR}/gateway/dftpick.m
  VERBATIM)

add_custom_target(dftpick_octave ALL
  DEPENDS ${DFTPICK_OCTAVE_DIR}/dftpick.mex ${DFTPICK_OCTAVE_DIR}/dftpick.m)

if(NOT DFTPICK_TESTS)
  return()
endif()
enable_testing()

set(DFTPICK_OCTAVE_RUN ${DFTPICK_OCTAVE_CLI} --norc --quiet --no-window-system)

# Octave's own test blocks in dftpick.m.
add_test(NAME octave_test_dftpick
  COMMAND ${DFTPICK_OCTAVE_RUN} --path ${DFTPICK_OCTAVE_DIR}
          ${PROJECT_SOURCE_DIR}/tests/octave/run_tests.m)

add_test(NAME octave_example_dtmf
  COMMAND ${DFTPICK_OCTAVE_RUN} --path ${DFTPICK_OCTAVE_DIR}
          ${PROJECT_SOURCE_DIR}/examples/dtmf_decode.m ${DFTPICK_OCTAVE_DIR}/dtmf.png)
# The example prints the keys it sent and the ones it decoded.
set_tests_properties(octave_example_dtmf PROPERTIES
  PASS_REGULAR_EXPRESSION "sent:    5550123#\\*ABCD46789\ndecoded: 5550123#\\*ABCD46789\n")

add_test(NAME octave_example_tone_phase
  COMMAND ${DFTPICK_OCTAVE_RUN} --path ${DFTPICK_OCTAVE_DIR}
          ${PROJECT_SOURCE_DIR}/examples/tone_phase.m)

find_package(Python3 COMPONENTS Interpreter)

# A real SIGINT (what Ctrl-C sends) during a long call: it must stop soon
# with dftpick:interrupted, in a session that goes on working.
if(Python3_Interpreter_FOUND)
  add_test(NAME octave_interrupt
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/octave/interrupt.py
            --octave ${DFTPICK_OCTAVE_CLI} --octave-module-dir ${DFTPICK_OCTAVE_DIR})
  set_tests_properties(octave_interrupt PROPERTIES TIMEOUT 300)
endif()

# One table of cases, the same bits here and in the stand-in host.
if(Python3_Interpreter_FOUND AND TARGET dftpick-run)
  add_test(NAME octave_same_bits_as_standin
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/octave/same_bits.py
            --table ${PROJECT_SOURCE_DIR}/tests/cases/shared.txt
            --run $<TARGET_FILE:dftpick-run> --module $<TARGET_FILE:dftpick_mex>
            --octave ${DFTPICK_OCTAVE_CLI} --octave-module-dir ${DFTPICK_OCTAVE_DIR})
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
else()
  message(STATUS "make not found: no test of the Octave package")
endif()
