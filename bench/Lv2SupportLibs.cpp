// The LV2 support libraries (plug-in discovery and RDF parsing) behind the hosting layer in
// Lv2Hosting.cpp, compiled into the benchmark program only.
#include <juce_audio_processors/juce_audio_processors_lv2_libs.cpp>
