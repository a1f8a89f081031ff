# Cross build for 64-bit Windows (dftpick.mexw64) with MinGW-w64; the tests
# run under wine when it is installed.
#   cmake -S . -B build/win64 --toolchain cmake/x86_64-w64-mingw32.cmake
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(DFTPICK_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
