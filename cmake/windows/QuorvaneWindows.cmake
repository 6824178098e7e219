# The 64-bit Windows cross-build (scripts/windows): image libraries for Debian's JUCE, expat, and the tests
# that run the Windows binaries under Wine. Included by the top-level CMakeLists.txt after the
# plug-in target and quorvane_link_core exist.

option(QUORVANE_WINDOWS_TESTS "Build the Windows tests that run under Wine" ON)
set(QUORVANE_WINDOWS_DEPS "" CACHE PATH "Install prefix of the static libraries built by scripts/windows-deps")

if(NOT EXISTS "${QUORVANE_WINDOWS_DEPS}/lib/libjpeg.a" OR NOT EXISTS "${QUORVANE_WINDOWS_DEPS}/lib/libpng16.a"
   OR NOT EXISTS "${QUORVANE_WINDOWS_DEPS}/lib/libexpat.a")
    message(FATAL_ERROR "The Windows build needs static libjpeg, libpng and expat: run scripts/windows-deps <folder> "
                        "and pass -DQUORVANE_WINDOWS_DEPS=<folder>/prefix (scripts/windows does both).")
endif()

# Debian's JUCE always compiles against the system's zlib, libjpeg and libpng instead of its bundled
# copies. The wrapper folder comes first so that its jpeglib.h shadows libjpeg's own.
target_include_directories(Quorvane BEFORE PUBLIC "${CMAKE_CURRENT_LIST_DIR}/include")
target_include_directories(Quorvane PUBLIC "${QUORVANE_WINDOWS_DEPS}/include")
# expat reads outside XML (source/engine/UntrustedXml.h); XML_STATIC makes its header declare the
# static library's functions rather than DLL imports.
target_compile_definitions(Quorvane PRIVATE XML_STATIC)
target_link_libraries(Quorvane PUBLIC
    "${QUORVANE_WINDOWS_DEPS}/lib/libexpat.a"
    "${QUORVANE_WINDOWS_DEPS}/lib/libpng16.a"
    "${QUORVANE_WINDOWS_DEPS}/lib/libjpeg.a"
    z)

if(QUORVANE_WINDOWS_TESTS)
    enable_testing()
    add_subdirectory("${PROJECT_SOURCE_DIR}/tests/windows" "${PROJECT_BINARY_DIR}/tests/windows")
endif()
