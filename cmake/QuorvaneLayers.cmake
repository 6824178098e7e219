# The product code in layers, each a target of its own whose include path shows it only the layers
# below it, so that an include against the direction of the arrows fails the build:
#
#   engine <- state <- presets <- processor <- displays <- editor
#
# - engine (source/engine): DSP, the persisted models, the display feeds. It sees the non-GUI JUCE
#   modules alone (a GUI include fails to compile), FFTW through RealFft.cpp.
# - state (source/state): parameter IDs and layout, the state block and preset document, the
#   untrusted-XML reader (expat).
# - presets (source/presets): the preset manager and its folder.
# - processor (source/processor): the plug-in processor and its settings pass.
# - displays (source/displays): palette, look and feel and the displays; they see the engine's feeds
#   and the state's IDs, never the processor.
# - editor (source/editor): the window, which wires everything together.
#
# JUCE compiles its modules into the plug-in's shared-code target (Quorvane); the layers are object
# libraries archived into it and compiled with its definitions and options, so every object is built
# exactly as before. Tools, tests and benchmarks link Quorvane (quorvane_link_core).

option(QUORVANE_WERROR "Treat warnings in the project's own code as errors" OFF)

set(QUORVANE_LAYER_VIEWS "${CMAKE_BINARY_DIR}/layer-includes")
set(QUORVANE_ENGINE_JUCE_MODULES
    juce_core juce_events juce_data_structures juce_audio_basics juce_audio_formats juce_dsp)

# A folder of links to the named folders: what a layer's sources may include.
function(_quorvane_make_view view)
    file(MAKE_DIRECTORY "${view}")
    file(GLOB stale LIST_DIRECTORIES true "${view}/*")
    if(stale)
        # Links only: removing a link never touches what it points to.
        file(REMOVE ${stale})
    endif()
    foreach(target_path ${ARGN})
        get_filename_component(link_name "${target_path}" NAME)
        file(CREATE_LINK "${target_path}" "${view}/${link_name}" SYMBOLIC)
    endforeach()
endfunction()

# quorvane_add_layer(<folder> SEES <folders below it> [JUCE_MODULES <modules>])
# Without JUCE_MODULES the layer sees every JUCE module the plug-in uses.
function(quorvane_add_layer folder)
    cmake_parse_arguments(LAYER "" "" "SEES;JUCE_MODULES" ${ARGN})
    set(target quorvane_${folder})

    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        "${PROJECT_SOURCE_DIR}/source/${folder}/*.cpp"
        "${PROJECT_SOURCE_DIR}/source/${folder}/*.h")
    add_library(${target} OBJECT ${sources})

    set(folders)
    foreach(seen ${folder} ${LAYER_SEES})
        list(APPEND folders "${PROJECT_SOURCE_DIR}/source/${seen}")
    endforeach()
    _quorvane_make_view("${QUORVANE_LAYER_VIEWS}/${folder}" ${folders})
    target_include_directories(${target} PRIVATE "${QUORVANE_LAYER_VIEWS}/${folder}")

    set(shared_includes "$<TARGET_PROPERTY:Quorvane,INCLUDE_DIRECTORIES>")
    if(LAYER_JUCE_MODULES)
        set(modules)
        foreach(module ${LAYER_JUCE_MODULES})
            list(APPEND modules "${JUCE_MODULES_DIR}/${module}")
        endforeach()
        _quorvane_make_view("${QUORVANE_LAYER_VIEWS}/${folder}-juce" ${modules})
        target_include_directories(${target} SYSTEM PRIVATE "${QUORVANE_LAYER_VIEWS}/${folder}-juce")
        # Neither the modules' folder nor the generated JuceHeader.h, which includes every module.
        string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" modules_dir_pattern "${JUCE_MODULES_DIR}")
        set(shared_includes "$<FILTER:$<FILTER:${shared_includes},EXCLUDE,^${modules_dir_pattern}/?$>,EXCLUDE,/JuceLibraryCode/?$>")
    endif()
    target_include_directories(${target} SYSTEM PRIVATE "${shared_includes}")

    target_compile_definitions(${target} PRIVATE "$<TARGET_PROPERTY:Quorvane,COMPILE_DEFINITIONS>")
    target_compile_options(${target} PRIVATE "$<TARGET_PROPERTY:Quorvane,COMPILE_OPTIONS>")
    if(QUORVANE_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)

    target_link_libraries(Quorvane PRIVATE ${target})
    set_property(GLOBAL APPEND PROPERTY QUORVANE_LAYER_TARGETS ${target})
endfunction()

quorvane_add_layer(engine JUCE_MODULES ${QUORVANE_ENGINE_JUCE_MODULES})
# The engine's loops exist at several widths (source/engine/SimdDispatch.h) that must give the same
# bytes: a multiply and an add are never fused into one rounding, whatever the target CPU offers.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(quorvane_engine PRIVATE -ffp-contract=off)
endif()
quorvane_add_layer(state SEES engine)
quorvane_add_layer(presets SEES engine state)
quorvane_add_layer(processor SEES engine state presets)
quorvane_add_layer(displays SEES engine state)
quorvane_add_layer(editor SEES engine state presets processor displays)

# The factory presets' generated header.
if(TARGET QuorvanePresetData)
    target_link_libraries(quorvane_presets PRIVATE QuorvanePresetData)
endif()
