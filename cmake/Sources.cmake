# Our sources and the JUCE settings they are compiled with; shared by the plug-in library and
# the separately compiled fuzz target (tests/fuzz), so both build exactly the same code.

file(GLOB_RECURSE VELLARIN_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_LIST_DIR}/../source/processor/*.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/../source/engine/*.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/../source/content/*.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/../source/canvas/*.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/../source/library/*.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/../source/ui/*.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/../source/editor/*.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/../source/panel/*.cpp")
# The Standalone's own shell (its application and JACK device) is linked by the Standalone and
# the tests only, so the plug-in formats never depend on libjack.
list(FILTER VELLARIN_SOURCES EXCLUDE REGEX "/source/processor/standalone/")

# These change class layouts inside JUCE, so every translation unit must agree on them.
set(VELLARIN_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0             # Debian's JUCE does not bundle the codecs
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0)

# The JUCE modules our code uses.
set(VELLARIN_JUCE_LINK_MODULES
    juce::juce_audio_utils
    juce::juce_audio_formats
    juce::juce_audio_processors
    juce::juce_dsp)
