#include "Lv2Presets.h"

namespace duzozod
{
    namespace
    {
        constexpr const char* presetFolder = "presets";

        // Everything from this line on in manifest.ttl is written here, and replaced on every run.
        constexpr const char* manifestMarker = "# Factory presets: written by duzozod-presets from presets/factory-presets.txt on every build.";

        constexpr const char* prefixes = "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                                         "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                                         "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                         "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n";

        // The key under which the framework's LV2 wrapper stores the plug-in's state, and under
        // which it looks for it when a host restores a state or a preset.
        juce::String stateKey (const juce::String& pluginUri) { return pluginUri + ":StateString"; }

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

        // As the wrapper stores it: the blob in the framework's base64 form, as a plain string.
        juce::String presetFile (const juce::String& pluginUri, const Lv2Preset& p)
        {
            return juce::String (prefixes) + "\n" + presetHead (pluginUri, p.preset)
                + "\trdfs:comment " + turtleString (p.preset.description) + " ;\n"
                                                                            "\tstate:state [\n"
                                                                            "\t\t<"
                + stateKey (pluginUri) + "> " + turtleString (p.processorState.toBase64Encoding()) + "\n"
                                                                                                     "\t] .\n";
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
