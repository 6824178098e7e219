# Cross-build for 64-bit Windows with Debian's MinGW-w64 (posix threads flavour, which std::thread
# and JUCE's threading need). Used by scripts/windows and scripts/windows-deps.
#
#   cmake -S . -B build-windows -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake \
#         -DQUORVANE_WINDOWS_DEPS=<prefix of the static libjpeg/libpng built by scripts/windows-deps>

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUORVANE_MINGW_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER   ${QUORVANE_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUORVANE_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER  ${QUORVANE_MINGW_TRIPLET}-windres)
set(CMAKE_AR           ${QUORVANE_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB       ${QUORVANE_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")

# try_compile projects re-read this file without the cache, so pass the dependency prefix on.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUORVANE_WINDOWS_DEPS)

# Libraries and headers come only from the MinGW sysroot and our own static dependencies; build
# tools (juceaide, awk, windres) come from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${QUORVANE_MINGW_TRIPLET})
if(QUORVANE_WINDOWS_DEPS)
    list(APPEND CMAKE_FIND_ROOT_PATH "${QUORVANE_WINDOWS_DEPS}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# JUCE is Debian's architecture-independent module source plus a CMake package under the build
# machine's library folder, which the sysroot-confined package search cannot see.
if(NOT JUCE_DIR)
    file(GLOB _quorvaneJuceDirs LIST_DIRECTORIES true "/usr/lib/*/cmake/JUCE-7.*")
    if(_quorvaneJuceDirs)
        list(GET _quorvaneJuceDirs 0 _quorvaneJuceDir)
        set(JUCE_DIR "${_quorvaneJuceDir}" CACHE PATH "Debian's JUCE CMake package folder")
    endif()
endif()

# Everything static: the plug-in DLL must import nothing but system DLLs (no libstdc++, libgcc,
# winpthread or zlib DLLs beside it in a host's plug-in folder). Set as linker-flag defaults because
# JUCE's VST3 module target does not pick the flag up from target properties.
set(CMAKE_EXE_LINKER_FLAGS_INIT    "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Cross-built programs run under Wine with a prefix inside the build folder, so nothing is written
# into the user's home. The Mono and Gecko installers are switched off: they would ask through a
# dialog on the first start of a fresh prefix.
if(CMAKE_BINARY_DIR)
    set(CMAKE_CROSSCOMPILING_EMULATOR
        /usr/bin/env
        "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix"
        "WINEDEBUG=-all"
        "WINEDLLOVERRIDES=mscoree,mshtml="
        wine)
endif()
