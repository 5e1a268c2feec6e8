// duzozod-presets: turns the factory bank (presets/factory-presets.txt, built into the program)
// into VST3 preset files and LV2 presets. The build runs it once the plug-in's modules are built:
// every VST3 preset carries the state that the built VST3 module itself saves with the preset's
// values set, so the files hold exactly what the plug-in would save in a host's project, and every
// LV2 preset the port values that give the plug-in the same values.

#include "Lv2Presets.h"
#include "ToolMain.h"

#include <iostream>
#include <map>

namespace
{
    using duzozod::UserError;

    constexpr const char* usage = "usage: duzozod-presets --plugin VST3_BUNDLE --vst3-folder DIR --lv2-bundle LV2_BUNDLE --lv2-uri URI\n"
                                  "Writes DIR/<preset name>.vstpreset for every factory preset (removing older .vstpreset files\n"
                                  "there) and adds the presets to the LV2 bundle of the plug-in whose URI is given.\n";

    constexpr double anySampleRate = 48000.0;
    constexpr int anyBlockSize = 512;
    constexpr const char* vst3PresetExtension = ".vstpreset";

    std::map<juce::String, juce::String> parseArguments (const juce::StringArray& args)
    {
        const juce::StringArray names { "--plugin", "--vst3-folder", "--lv2-bundle", "--lv2-uri" };
        std::map<juce::String, juce::String> values;
        for (int i = 0; i + 1 < args.size(); i += 2)
        {
            if (!names.contains (args[i]))
                throw UserError ("unknown option " + args[i].toStdString());
            values[args[i]] = args[i + 1];
        }
        if (args.size() % 2 != 0 || (int) values.size() != names.size())
            throw UserError (usage);
        return values;
    }

    juce::File fileArgument (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    // A fresh folder of presets each time, so that a renamed or removed preset leaves no file behind.
    void clearVst3Presets (const juce::File& folder)
    {
        if (!folder.createDirectory())
            throw UserError ("cannot create " + folder.getFullPathName().toStdString());
        for (const auto& old : folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + vst3PresetExtension))
            old.deleteFile();
    }

    void writeVst3Preset (const juce::File& folder, const duzozod::Preset& preset, const juce::MemoryBlock& data)
    {
        const auto file = folder.getChildFile (preset.name + vst3PresetExtension);
        if (!file.replaceWithData (data.getData(), data.getSize()))
            throw UserError ("cannot write " + file.getFullPathName().toStdString());
    }

    int run (const juce::StringArray& args)
    {
        const auto options = parseArguments (args);
        const auto vst3Folder = fileArgument (options.at ("--vst3-folder"));
        const auto plugin = duzozod::loadVst3 (fileArgument (options.at ("--plugin")), anySampleRate, anyBlockSize);
        const duzozod::ParameterTable parameters (*plugin);

        clearVst3Presets (vst3Folder);
        std::vector<duzozod::Lv2Preset> lv2Presets;
        for (const auto& preset : duzozod::factoryPresets())
        {
            duzozod::applyPreset (parameters, preset);
            writeVst3Preset (vst3Folder, preset, duzozod::vst3PresetFile (*plugin));
            lv2Presets.push_back ({ preset, duzozod::processorStateInside (duzozod::vst3ComponentState (*plugin)) });
        }
        duzozod::writeLv2Presets (fileArgument (options.at ("--lv2-bundle")), options.at ("--lv2-uri"), lv2Presets);

        std::cout << "Wrote " << lv2Presets.size() << " factory presets as VST3 preset files in "
                  << vst3Folder.getFullPathName() << " and into the LV2 bundle\n";
        return 0;
    }
}

int main (int argc, char* argv[])
{
    return duzozod::runToolMain ("duzozod-presets", argc, argv, run);
}
