# Cross-build for 32-bit Windows with mingw-w64; the programs run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(TAV_MINGW_PREFIX i686-w64-mingw32)
# The posix thread model gives the full C++ thread library; it is linked statically like the rest.
find_program(CMAKE_C_COMPILER NAMES ${TAV_MINGW_PREFIX}-gcc-posix ${TAV_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${TAV_MINGW_PREFIX}-g++-posix ${TAV_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${TAV_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TAV_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The mingw-w64 runtime goes into every module, so the DLL and the programs import only the
# system's own DLLs.
set(TAV_MINGW_STATIC "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${TAV_MINGW_STATIC}")
# The .def file names the __stdcall exports without their @n decoration.
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${TAV_MINGW_STATIC} -Wl,--enable-stdcall-fixup")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${TAV_MINGW_STATIC}")

find_program(TAV_WINE NAMES wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TAV_WINE})
