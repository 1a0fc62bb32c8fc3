# Cross-building for 64-bit Windows with Debian's MinGW-w64 compilers. The
# -posix variants are the ones with std::thread and std::future.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(PBX_MINGW_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${PBX_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PBX_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${PBX_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${PBX_MINGW_TRIPLET} ${PBX_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One .exe with no MinGW DLLs beside it: the C++ runtime and winpthreads linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs run under wine (gtest_discover_tests lists them through it).
find_program(PBX_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT PBX_WINE64)
  find_program(PBX_WINE64 NAMES wine64 wine)
endif()
# The wine prefix lives in the build folder: running the tests changes nothing
# in the user's home.
if(PBX_WINE64)
  set(PBX_WINE_PREFIX "${CMAKE_BINARY_DIR}/wine-prefix" CACHE PATH "wine prefix the tests run in")
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${PBX_WINE_PREFIX} WINEDEBUG=-all
      "WINEDLLOVERRIDES=mscoree,mshtml=" ${PBX_WINE64})
endif()
