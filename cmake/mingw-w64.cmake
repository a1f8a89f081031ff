# What the two Windows toolchain files share: MinGW-w64's POSIX-thread
# compilers (Debian's g++-mingw-w64-*; std::thread and googletest need them)
# for DFTPICK_MINGW_TRIPLET, and the tests run under wine through
# cmake/wine-run, with a wine prefix in the build tree.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${DFTPICK_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DFTPICK_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${DFTPICK_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${DFTPICK_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(DFTPICK_WINE wine)
if(DFTPICK_WINE)
  # The compiler's runtime DLLs, for the programs linked against them.
  set(dll_dirs "")
  foreach(dll libstdc++-6.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(IS_ABSOLUTE "${path}")
      get_filename_component(dir "${path}" DIRECTORY)
      get_filename_component(dir "${dir}" REALPATH)
      list(APPEND dll_dirs --dll-dir=${dir})
    endif()
  endforeach()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run
      --prefix=${CMAKE_BINARY_DIR}/wineprefix ${dll_dirs})
endif()
