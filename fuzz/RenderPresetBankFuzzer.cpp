// Feeds arbitrary text to the render tool's reader of preset banks (tools/render/FactoryPresets.*),
// as the text of a file in the form of presets/factory-presets.txt (valid UTF-8, as the bank in
// the repository that the build embeds must be; other bytes are skipped). A bank is either refused with
// a message that names it and the line at fault, or read into presets that keep the bank's
// rules: a name of safe characters, none too like another, a description, no control set twice
// and not the host's bypass. A bank that was read, written back in the same form, reads back the
// same; and each preset either sets the plug-in's parameters to values within [0, 1] or is
// refused with a message that names it. The factory bank itself must be read and applied whole.
#include "RenderFuzzSupport.h"

#include "FactoryPresets.h"
#include "StateTextGuard.h"

#include <set>

using namespace fuzz_support;

namespace
{
    const std::string sourceName = "bank.txt";

    bool samePresets (const std::vector<duzozod::Preset>& a, const std::vector<duzozod::Preset>& b)
    {
        return std::equal (a.begin(), a.end(), b.begin(), b.end(), [] (const auto& x, const auto& y) {
            return x.name == y.name && x.description == y.description && x.settings == y.settings;
        });
    }

    juce::String bankText (const std::vector<duzozod::Preset>& bank)
    {
        juce::String text;
        for (const auto& preset : bank)
        {
            text << "[" << preset.name << "]\ndescription = " << preset.description << "\n";
            for (const auto& [id, value] : preset.settings)
                text << id << " = " << value << "\n";
        }
        return text;
    }

    void requireBankRulesKept (const std::vector<duzozod::Preset>& bank)
    {
        std::set<juce::String> slugs;
        for (const auto& preset : bank)
        {
            require (preset.name.isNotEmpty() && preset.description.isNotEmpty(), "a preset has a name and a description");
            require (slugs.insert (duzozod::presetSlug (preset.name)).second, "no preset name is too like another");

            std::set<juce::String> ids;
            for (const auto& [id, value] : preset.settings)
                require (id != duzozod::bypassId && ids.insert (id).second, "a preset sets each control once, not the bypass");
        }
    }

    // Applies the preset; false when it was refused.
    bool applied (const duzozod::Preset& preset)
    {
        try
        {
            duzozod::applyPreset (renderToolParameters(), preset);
        }
        catch (const duzozod::UserError& refusal)
        {
            require (std::string (refusal.what()).rfind ("preset \"" + preset.name.toStdString() + "\": ", 0) == 0,
                     "a refused preset is named");
            return false;
        }

        for (const auto& entry : renderToolParameters().entries())
        {
            const auto value = entry.parameter->getValue();
            require (std::isfinite (value) && value >= 0.0f && value <= 1.0f, "a preset sets values within [0, 1]");
        }
        return true;
    }

    void requireFactoryBankApplies()
    {
        static const bool checked = [] {
            for (const auto& preset : duzozod::factoryPresets())
                require (applied (preset), "every factory preset applies");
            return true;
        }();
        juce::ignoreUnused (checked);
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    requireFactoryBankApplies();
    if (!stateText::isValidUtf8 (data, size))
        return 0;

    std::vector<duzozod::Preset> bank;
    try
    {
        bank = duzozod::parsePresetBank (juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size), sourceName);
    }
    catch (const duzozod::UserError& refusal)
    {
        require (std::string (refusal.what()).rfind (sourceName + " line ", 0) == 0,
                 "a refused bank is named with the line at fault");
        return 0;
    }

    requireBankRulesKept (bank);
    require (samePresets (duzozod::parsePresetBank (bankText (bank), sourceName), bank),
             "a bank written back in the same form reads back the same");
    for (const auto& preset : bank)
        applied (preset);
    return 0;
}
