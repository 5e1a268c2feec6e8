// The framework's LV2 hosting layer, compiled into this program alone: the plug-in itself is
// built without it (JUCE_PLUGINHOST_LV2 is set on the benchmark target only), so hosting peers
// for comparison adds nothing to what ships. The framework's module file is compiled without
// hosting; this unit supplies the LV2 format class the way the module's own unity file would.
#define JUCE_CORE_INCLUDE_NATIVE_HEADERS 1
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <juce_audio_processors/utilities/juce_FlagCache.h>

#include <juce_audio_processors/format_types/juce_LV2PluginFormat.cpp>
