// Writes the LV2 presets: each preset's port values from the processor's state, its file and its
// entry in the bundle's manifest.
#include "Lv2Presets.h"

#include "ParameterTable.h"

#include <charconv>

namespace duzozod
{
    namespace
    {
        constexpr const char* presetFolder = "presets";

        // Everything from this line on in manifest.ttl is written here, and replaced on every run.
        constexpr const char* manifestMarker = "# Factory presets: written by duzozod-presets from presets/factory-presets.txt on every build.";

        constexpr const char* prefixes = "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                                         "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                                         "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n";

        // The shortest decimal that the plug-in takes to exactly this value of the parameter (the
        // value's own shortest form always does: it lies on the parameter's steps), always with a
        // decimal point: Turtle reads "600" as an integer, which lilv hands a host as an integer
        // atom, and hosts that take every port value for a float (lv2file) read its bits as one.
        juce::String portValueText (const engine::ParameterInfo& p, float value)
        {
            constexpr int mostDecimals = 6;
            char text[64];
            for (int decimals = 1; decimals <= mostDecimals; ++decimals)
            {
                const auto written = std::to_chars (text, text + sizeof text, value, std::chars_format::fixed, decimals);
                float readBack = 0.0f;
                std::from_chars (text, written.ptr, readBack);
                if (engine::onParameterSteps (p, readBack) == value)
                    return juce::String (text, (size_t) (written.ptr - text));
            }
            const juce::String shortest (text, (size_t) (std::to_chars (text, text + sizeof text, value, std::chars_format::fixed).ptr - text));
            return shortest.containsChar ('.') ? shortest : shortest + ".0";
        }

        // Every parameter's value in the processor's state, as the port value that gives it.
        juce::String portValues (const juce::MemoryBlock& processorState)
        {
            const auto xml = juce::AudioProcessor::getXmlFromBinary (processorState.getData(), (int) processorState.getSize());
            juce::StringArray ports;
            for (const auto& p : engine::parameterTable)
            {
                const auto* element = xml != nullptr ? xml->getChildByAttribute ("id", p.id) : nullptr;
                if (element == nullptr || !element->hasAttribute ("value"))
                    throw UserError (std::string ("the plug-in's state holds no value of ") + p.id);
                const auto value = (float) element->getDoubleAttribute ("value");
                ports.add ("[\n\t\tlv2:symbol \"" + juce::String (p.id) + "\" ;\n\t\tpset:value "
                           + portValueText (p, value) + " ;\n\t]");
            }
            return ports.joinIntoString (" , ");
        }

        juce::String presetUri (const juce::String& pluginUri, const Preset& preset)
        {
            return pluginUri + ":factory:" + presetSlug (preset.name);
        }

        juce::String presetFileName (const Preset& preset) { return presetSlug (preset.name) + ".ttl"; }

        juce::String turtleString (const juce::String& text)
        {
            return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
        }

        // The subject and the properties that a host shows without loading the preset's own file.
        juce::String presetHead (const juce::String& pluginUri, const Preset& preset)
        {
            return "<" + presetUri (pluginUri, preset) + ">\n"
                                                         "\ta pset:Preset ;\n"
                                                         "\tlv2:appliesTo <"
                + pluginUri + "> ;\n"
                              "\trdfs:label "
                + turtleString (preset.name) + " ;\n";
        }

        juce::String presetFile (const juce::String& pluginUri, const Lv2Preset& p)
        {
            return juce::String (prefixes) + "\n" + presetHead (pluginUri, p.preset) + "\trdfs:comment "
                 + turtleString (p.preset.description) + " ;\n\tlv2:port " + portValues (p.processorState) + " .\n";
        }

        juce::String manifestEntries (const juce::String& pluginUri, const std::vector<Lv2Preset>& presets)
        {
            juce::String text;
            text << manifestMarker << "\n"
                 << prefixes;
            for (const auto& p : presets)
                text << "\n"
                     << presetHead (pluginUri, p.preset)
                     << "\trdfs:seeAlso <" << presetFolder << "/" << presetFileName (p.preset) << "> .\n";
            return text;
        }

        void write (const juce::File& file, const juce::String& text)
        {
            if (!file.replaceWithText (text, false, false, "\n"))
                throw UserError ("cannot write " + file.getFullPathName().toStdString());
        }
    }

    void writeLv2Presets (const juce::File& bundle, const juce::String& pluginUri, const std::vector<Lv2Preset>& presets)
    {
        const auto manifest = bundle.getChildFile ("manifest.ttl");
        if (!manifest.existsAsFile())
            throw UserError (bundle.getFullPathName().toStdString() + " is not an LV2 bundle: it has no manifest.ttl");

        const auto folder = bundle.getChildFile (presetFolder);
        folder.deleteRecursively();
        if (!folder.createDirectory())
            throw UserError ("cannot create " + folder.getFullPathName().toStdString());

        for (const auto& p : presets)
            write (folder.getChildFile (presetFileName (p.preset)), presetFile (pluginUri, p));

        const auto wrapperPart = manifest.loadFileAsString().upToFirstOccurrenceOf (manifestMarker, false, false);
        write (manifest, wrapperPart.trimEnd() + "\n\n" + manifestEntries (pluginUri, presets));
    }
}
