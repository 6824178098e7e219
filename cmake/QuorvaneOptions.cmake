# Build options of the shared-code library. Included by the top CMakeLists before the plug-in
# target; quorvane_configure_core is called with that target once it exists.

# The spectral engine runs five 2048-point real transforms per 512-sample hop. FFTW does them
# several times faster than the framework's built-in FFT and follows the same conventions
# (interleaved re/im for bins 0..N/2, inverse scaled by 1/N), so the results match within
# rounding. The engine's transforms (source/engine/RealFft.h) plan FFTW themselves when the
# library is linked in; the framework's FFT gets its own switch as well, for any other user.
option(QUORVANE_USE_FFTW "Use a statically linked single-precision FFTW for the real transforms" ON)

if(QUORVANE_USE_FFTW)
    find_library(QUORVANE_FFTW3F_STATIC NAMES libfftw3f.a
        DOC "Static single-precision FFTW (Debian: libfftw3-dev)")
endif()

function(quorvane_configure_core target)
    # The spectral engine's per-bin loops select between values computed for every bin. GCC and
    # Clang only vectorise such selects, and the magnitude square roots (the engine's and the
    # analyzer's), when they need not keep floating-point traps and errno; neither changes a
    # single result, unlike -ffast-math.
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        set_property(SOURCE
                "${CMAKE_CURRENT_SOURCE_DIR}/source/engine/DisplayFeeds.cpp"
                "${CMAKE_CURRENT_SOURCE_DIR}/source/engine/SpectralDucker.cpp"
                "${CMAKE_CURRENT_SOURCE_DIR}/source/engine/SpectralEnvelopeBank.cpp"
                "${CMAKE_CURRENT_SOURCE_DIR}/source/engine/SpectralKernels.cpp"
                "${CMAKE_CURRENT_SOURCE_DIR}/source/engine/SpectralKernelsAvx2.cpp"
            TARGET_DIRECTORY ${target}
            APPEND PROPERTY COMPILE_OPTIONS -fno-trapping-math -fno-math-errno)
    endif()

    # The AVX2 loops (source/engine/*Avx2.cpp) keep 32-byte registers, which GCC
    # spills to the stack with aligned moves; 64-bit Windows aligns the stack to 16 bytes only.
    # The assembler writes every aligned vector move of that file as an unaligned one instead,
    # which costs nothing on aligned data.
    if(WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        set_property(SOURCE
                "${CMAKE_CURRENT_SOURCE_DIR}/source/engine/SpectralKernelsAvx2.cpp"
                "${CMAKE_CURRENT_SOURCE_DIR}/source/engine/BiquadCascadeAvx2.cpp"
                "${CMAKE_CURRENT_SOURCE_DIR}/source/engine/FinalGainKernelsAvx2.cpp"
            TARGET_DIRECTORY ${target}
            APPEND PROPERTY COMPILE_OPTIONS "-Wa,-muse-unaligned-vector-move")
    endif()

    if(NOT QUORVANE_USE_FFTW)
        return()
    endif()

    if(NOT QUORVANE_FFTW3F_STATIC)
        # Cross builds (the Windows one) have no FFTW of their own unless one is provided.
        if(CMAKE_CROSSCOMPILING)
            message(STATUS "No static FFTW for the target system: the framework's built-in FFT is used")
        else()
            message(WARNING "libfftw3f.a not found (install libfftw3-dev): the framework's built-in FFT is used")
        endif()
        return()
    endif()

    # Only the dsp module's own translation unit reads the switch, so it goes on that file alone:
    # the other modules keep their compiled objects.
    get_target_property(dsp_sources juce::juce_dsp INTERFACE_SOURCES)
    list(FILTER dsp_sources INCLUDE REGEX "juce_dsp/juce_dsp\\.(cpp|mm)$")

    if(dsp_sources)
        set_property(SOURCE ${dsp_sources} TARGET_DIRECTORY ${target}
            APPEND PROPERTY COMPILE_DEFINITIONS JUCE_DSP_USE_STATIC_FFTW=1)
    else()
        target_compile_definitions(${target} PRIVATE JUCE_DSP_USE_STATIC_FFTW=1)
    endif()

    # Only RealFft.cpp includes fftw3.h, so the switch goes on that file alone as well.
    set_property(SOURCE "${CMAKE_CURRENT_SOURCE_DIR}/source/engine/RealFft.cpp" TARGET_DIRECTORY ${target}
        APPEND PROPERTY COMPILE_DEFINITIONS QUORVANE_FFTW_PLANS=1)

    target_link_libraries(${target} PRIVATE "${QUORVANE_FFTW3F_STATIC}")

    # Keep FFTW's symbols out of the plug-in's exports so a host's own FFTW cannot clash with it.
    if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
        target_link_options(${target} INTERFACE "LINKER:--exclude-libs,libfftw3f.a")
    endif()
endfunction()
