# Cross build for 32-bit Windows (dftpick.mexw32) with MinGW-w64; the tests
# run under wine (with wine32) when it is installed.
#   cmake -S . -B build/win32 --toolchain cmake/i686-w64-mingw32.cmake
#
# Doubles in SSE2 registers: x87 arithmetic would round to extended
# precision, which core/strict_fp.h refuses.
#
# The C++ runtime is shared (libgcc_s_dw2-1.dll, libstdc++-6.dll), in the
# module and in the host alike: 32-bit MinGW unwinds with DWARF-2 tables
# that each DLL registers with its libgcc, so a host error thrown in the
# host's library reaches the host's handler through the module's frames
# only when every DLL registered them in the same, shared libgcc.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(DFTPICK_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-shared-libgcc")
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
