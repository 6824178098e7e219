# The 64-bit Windows cross-build (scripts/windows): image libraries for Debian's JUCE, and the tests
# that run the Windows binaries under Wine. Included by the top-level CMakeLists.txt after the
# plug-in target and quorvane_link_core exist.

option(QUORVANE_WINDOWS_TESTS "Build the Windows tests that run under Wine" ON)
set(QUORVANE_WINDOWS_DEPS "" CACHE PATH "Install prefix of the static libjpeg and libpng built by scripts/windows-deps")

if(NOT EXISTS "${QUORVANE_WINDOWS_DEPS}/lib/libjpeg.a" OR NOT EXISTS "${QUORVANE_WINDOWS_DEPS}/lib/libpng16.a")
    message(FATAL_ERROR "The Windows build needs static libjpeg and libpng: run scripts/windows-deps <folder> "
                        "and pass -DQUORVANE_WINDOWS_DEPS=<folder>/prefix (scripts/windows does both).")
endif()

# Debian's JUCE always compiles against the system's zlib, libjpeg and libpng instead of its bundled
# copies. The wrapper folder comes first so that its jpeglib.h shadows libjpeg's own.
target_include_directories(Quorvane BEFORE PUBLIC "${CMAKE_CURRENT_LIST_DIR}/include")
target_include_directories(Quorvane PUBLIC "${QUORVANE_WINDOWS_DEPS}/include")
target_link_libraries(Quorvane PUBLIC
    "${QUORVANE_WINDOWS_DEPS}/lib/libpng16.a"
    "${QUORVANE_WINDOWS_DEPS}/lib/libjpeg.a"
    z)

if(QUORVANE_WINDOWS_TESTS)
    enable_testing()
    add_subdirectory("${PROJECT_SOURCE_DIR}/tests/windows" "${PROJECT_BINARY_DIR}/tests/windows")
endif()
