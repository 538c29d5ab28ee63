# Cross-builds the Windows (64-bit) programs on Debian with mingw-w64's POSIX
# thread model compilers (g++-mingw-w64-x86-64-posix):
#   scripts/build.sh build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The executables are linked statically, so they need no DLLs beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(kiv_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${kiv_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${kiv_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${kiv_mingw}-windres)

# Libraries and packages come from the cross root only; programs that run
# during the build (none yet) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${kiv_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No runtime DLLs: libgcc, libstdc++ and winpthread go into each executable.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Programs built for the host but needed at build time run under Wine.
# (Debian's wine64 keeps its loader in /usr/lib/wine.)
find_program(KIV_WINE NAMES wine64 wine HINTS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(KIV_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KIV_WINE})
endif()
