# The plug-in in three formats, and the one compiled copy of JUCE and our code that everything
# else links.
#
# juce_add_plugin makes a static "shared code" library (VellarinFX) holding the JUCE modules and
# our sources; the VST3, LV2 and Standalone wrappers link it. The renderer, the tests and the
# benchmarks link the same library through vellarin_use_core(), so JUCE is compiled once and the
# tests exercise exactly the code a host loads.

juce_add_plugin(VellarinFX
    PRODUCT_NAME "Vellarin FX"
    COMPANY_NAME "Tarnwick"
    COMPANY_WEBSITE "https://tarnwick.audio"
    BUNDLE_ID "audio.tarnwick.vellarinfx"
    PLUGIN_MANUFACTURER_CODE Trnw
    PLUGIN_CODE Vlrn
    FORMATS VST3 LV2 Standalone
    LV2URI "https://tarnwick.audio/plugins/vellarin-fx"
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT TRUE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    VST3_CATEGORIES Fx Delay
    COPY_PLUGIN_AFTER_BUILD FALSE)

set(VELLARIN_LV2_URI "https://tarnwick.audio/plugins/vellarin-fx")

include("${CMAKE_CURRENT_LIST_DIR}/Sources.cmake")

target_sources(VellarinFX PRIVATE ${VELLARIN_SOURCES})
target_include_directories(VellarinFX PUBLIC "${PROJECT_SOURCE_DIR}/source")

target_compile_definitions(VellarinFX
    PUBLIC
        ${VELLARIN_JUCE_DEFINITIONS}
        # Debian's JUCE ignores the LV2URI argument unless the macro itself is defined.
        JucePlugin_LV2URI="${VELLARIN_LV2_URI}")

target_link_libraries(VellarinFX
    PRIVATE
        ${VELLARIN_JUCE_LINK_MODULES}
        PkgConfig::RUBBERBAND
        PkgConfig::FFTW3F
    PUBLIC
        juce::juce_recommended_config_flags)

# JUCE's recommended GCC warnings, for our own sources only (the JUCE module sources compiled in
# the same target are not ours to fix). Kept as a plain list so it can be set per source file.
set(VELLARIN_WARNINGS
    -Wall -Wextra -Wpedantic -Wstrict-aliasing -Wuninitialized -Wunused-parameter
    -Wsign-compare -Wsign-conversion -Wunreachable-code -Wcast-align -Wno-implicit-fallthrough
    -Wno-maybe-uninitialized -Wno-ignored-qualifiers -Wswitch-enum -Wredundant-decls
    -Wno-strict-overflow -Wshadow -Woverloaded-virtual -Wreorder -Wzero-as-null-pointer-constant)
set_source_files_properties(${VELLARIN_SOURCES} PROPERTIES COMPILE_OPTIONS "${VELLARIN_WARNINGS}")

# The canvas's per-pixel loops are vectorised only when square roots need not set errno,
# comparisons need not trap and min/max need not care about NaN or the sign of zero; that file
# checks its coordinates are finite before it uses them.
set_property(SOURCE "${PROJECT_SOURCE_DIR}/source/canvas/FrameRaster.cpp" APPEND PROPERTY COMPILE_OPTIONS
    -fno-math-errno -ffinite-math-only -fno-signed-zeros -fno-trapping-math)

# The engine's block loops (clips, finite checks, selects) are vectorised only when comparisons
# need not trap. Every value stays exactly as IEEE arithmetic gives it; nothing in the engine reads
# the floating-point exception flags.
# The files are taken from the plug-in's own source list, so a file in any folder under the
# engine gets the option; an engine file that list misses stops the configure rather than
# compiling silently slower.
set(vellarin_engine_sources ${VELLARIN_SOURCES})
list(FILTER vellarin_engine_sources INCLUDE REGEX "/source/engine/")
file(GLOB_RECURSE vellarin_engine_files "${PROJECT_SOURCE_DIR}/source/engine/*.cpp")
list(LENGTH vellarin_engine_sources vellarin_engine_count)
list(LENGTH vellarin_engine_files vellarin_engine_file_count)
if(vellarin_engine_count EQUAL 0 OR NOT vellarin_engine_count EQUAL vellarin_engine_file_count)
    message(FATAL_ERROR "the engine's sources (${vellarin_engine_file_count} files under source/engine) "
        "and the plug-in's source list (${vellarin_engine_count} of them) disagree: see cmake/Sources.cmake")
endif()
set_property(SOURCE ${vellarin_engine_sources} APPEND PROPERTY COMPILE_OPTIONS -fno-trapping-math)

# Gives another target the headers, settings and compiled code of the plug-in library without
# compiling JUCE again.
set(VELLARIN_JUCE_MODULES juce_core juce_events juce_data_structures juce_graphics juce_gui_basics
    juce_gui_extra juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_processors
    juce_audio_utils juce_dsp)

function(vellarin_use_core target)
    target_link_libraries(${target} PRIVATE VellarinFX)
    target_include_directories(${target} PRIVATE
        $<TARGET_PROPERTY:VellarinFX,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE
        $<TARGET_PROPERTY:VellarinFX,COMPILE_DEFINITIONS>)
    foreach(module IN LISTS VELLARIN_JUCE_MODULES)
        target_include_directories(${target} PRIVATE
            $<TARGET_PROPERTY:juce::${module},INTERFACE_INCLUDE_DIRECTORIES>)
        target_compile_definitions(${target} PRIVATE
            $<TARGET_PROPERTY:juce::${module},INTERFACE_COMPILE_DEFINITIONS>)
    endforeach()
    target_compile_options(${target} PRIVATE ${VELLARIN_WARNINGS})
endfunction()

# The LV2 wrapper is our patched copy of JUCE 7.0.5's LV2 client (third_party/juce-lv2-client,
# whose README says what it changes): parameters are control ports, so hosts show their values.
# It is written against that exact version; any other JUCE keeps the stock client.
set(VELLARIN_LV2_CLIENT "${PROJECT_SOURCE_DIR}/third_party/juce-lv2-client/juce_LV2_Client.cpp")
if(JUCE_VERSION VERSION_EQUAL 7.0.5)
    get_target_property(vellarin_lv2_sources juce_audio_plugin_client_LV2 INTERFACE_SOURCES)
    list(TRANSFORM vellarin_lv2_sources REPLACE ".*/juce_audio_plugin_client_LV2\\.cpp$" "${VELLARIN_LV2_CLIENT}")
    set_target_properties(juce_audio_plugin_client_LV2 PROPERTIES INTERFACE_SOURCES "${vellarin_lv2_sources}")
else()
    message(WARNING "JUCE ${JUCE_VERSION}: the stock LV2 client is used; LV2 hosts will not show parameter values")
endif()

# The Standalone's host shell (source/processor/standalone): JUCE's application and window with our own JACK
# device type beside ALSA, whose MIDI port carries the plug-in's notes (JUCE's JACK type has audio
# ports only, so it stays off). Only the Standalone and the tests link it, so the VST3 and LV2
# binaries never depend on libjack.
pkg_check_modules(JACK REQUIRED IMPORTED_TARGET jack)
add_library(vellarin_standalone STATIC
    "${PROJECT_SOURCE_DIR}/source/processor/standalone/JackAudioDevice.cpp"
    "${PROJECT_SOURCE_DIR}/source/processor/standalone/JackDeviceType.cpp")
vellarin_use_core(vellarin_standalone)
target_link_libraries(vellarin_standalone PUBLIC PkgConfig::JACK)

target_sources(VellarinFX_Standalone PRIVATE "${PROJECT_SOURCE_DIR}/source/processor/standalone/StandaloneApp.cpp")
target_link_libraries(VellarinFX_Standalone PRIVATE vellarin_standalone)
# JUCE's wrapper leaves the application to StandaloneApp.cpp, which builds on JUCE's own.
set_source_files_properties("${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_Standalone.cpp"
    TARGET_DIRECTORY VellarinFX_Standalone PROPERTIES COMPILE_DEFINITIONS JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
