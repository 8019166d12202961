# Cross-build for 32-bit Windows with the MinGW-w64 POSIX-threads compilers.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(KALDERIN_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER   ${KALDERIN_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KALDERIN_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER  ${KALDERIN_MINGW_TRIPLET}-windres)
set(CMAKE_AR           ${KALDERIN_MINGW_TRIPLET}-ar)
set(CMAKE_RANLIB       ${KALDERIN_MINGW_TRIPLET}-ranlib)

# Libraries come from the cross-built prefix (KALDERIN_WIN_DEPS), never from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${KALDERIN_MINGW_TRIPLET} ${KALDERIN_WIN_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# SSE2 arithmetic, not x87: single-precision filters and vector loops must round
# exactly as on x86-64, where every float operation rounds to its own type.
# The C runtime's malloc aligns to 8 bytes only: anything aligned wider (the 16-byte
# vector lanes of the filter banks) must come from the aligned allocator.
set(CMAKE_C_FLAGS_INIT   "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -faligned-new=8")

# Tests and tools run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
