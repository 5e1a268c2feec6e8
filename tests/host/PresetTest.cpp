// The factory presets as hosts meet them: the VST3 preset files loaded as a DAW loads them, the
// LV2 presets as LV2 hosts list and load them, and what every preset does to the demo input.

#include "DemoSignal.h"
#include "HostTestHelpers.h"
#include "Lv2LilvHost.h"

#include <map>
#include <set>

namespace
{
    using namespace host_testing;
    using duzozod::Preset;

    // Plain parameter values (a choice as its index) by parameter ID.
    using Values = std::map<juce::String, double>;

    Values valuesInState (const juce::MemoryBlock& processorState)
    {
        Values values;
        if (auto xml = juce::AudioProcessor::getXmlFromBinary (processorState.getData(), (int) processorState.getSize()))
            for (auto* param : xml->getChildIterator())
                values[param->getStringAttribute ("id")] = param->getDoubleAttribute ("value");
        return values;
    }

    // The state blob of a fresh in-process processor given the preset's values.
    juce::MemoryBlock inProcessState (const Preset& preset)
    {
        DuzozodFiltersAudioProcessor processor;
        applyPresetInProcess (processor, preset);
        return processor_support::savedState (processor);
    }

    Values hostedValues (juce::AudioPluginInstance& vst3)
    {
        return valuesInState (duzozod::processorStateInside (duzozod::vst3ComponentState (vst3)));
    }

    juce::File vst3PresetFile (const Preset& preset)
    {
        return vst3PresetFolder().getChildFile (preset.name + ".vstpreset");
    }

    std::unique_ptr<juce::AudioPluginInstance> vst3WithPreset (const Preset& preset)
    {
        auto plugin = loadBuiltVst3();
        duzozod::loadVst3PresetFile (*plugin, vst3PresetFile (preset));
        return plugin;
    }

    std::string presetTestName (const ::testing::TestParamInfo<Preset>& test)
    {
        return duzozod::presetSlug (test.param.name).replace ("-", "_").toStdString();
    }

    const Preset& anotherPreset (const Preset& preset)
    {
        const auto& bank = duzozod::factoryPresets();
        return preset.name == bank.front().name ? bank.back() : bank.front();
    }
}

TEST (FactoryBank, HasAboutSixteenDescribedPresetsCoveringEveryDriveTypeAndModulatorTarget)
{
    const auto& bank = duzozod::factoryPresets();
    EXPECT_GE (bank.size(), 14u);
    EXPECT_LE (bank.size(), 20u);

    // Choice values are indices; a target only counts where the modulator is on.
    std::set<int> types, targets;
    for (const auto& preset : bank)
    {
        SCOPED_TRACE (preset.name);
        EXPECT_GT (preset.description.length(), 20);
        EXPECT_FALSE (preset.description.containsAnyOf ("\r\n"));
        const auto values = valuesInState (inProcessState (preset));
        types.insert ((int) values.at ("type"));
        if (values.at ("motion") != 0.0)
            targets.insert ((int) values.at ("resonator"));
    }
    const DuzozodFiltersAudioProcessor reference;
    const auto numChoices = [&] (const char* id) {
        return (size_t) dynamic_cast<juce::AudioParameterChoice&> (*reference.parameters.getParameter (id)).choices.size();
    };
    EXPECT_EQ (types.size(), numChoices ("type"));
    EXPECT_EQ (targets.size(), numChoices ("resonator"));
}

// The bank's numbers are the values the plug-in ends up with (within the single precision in
// which a parameter holds its plain value), its choice names are the choices', and every control
// that a preset does not name is at its default.
TEST (FactoryBank, ValuesAreTakenInTheParametersOwnUnitsAndEverythingElseIsAtItsDefault)
{
    const DuzozodFiltersAudioProcessor reference;
    for (const auto& preset : duzozod::factoryPresets())
    {
        SCOPED_TRACE (preset.name);
        auto values = valuesInState (inProcessState (preset));
        ASSERT_EQ (values.size(), 12u);

        for (const auto& [id, text] : preset.settings)
        {
            SCOPED_TRACE (id);
            auto* p = reference.parameters.getParameter (id);
            ASSERT_NE (p, nullptr);
            if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p))
                EXPECT_EQ (values.at (id), choice->choices.indexOf (text));
            else
                EXPECT_NEAR (values.at (id), text.getDoubleValue(), 1e-6 * std::max (1.0, std::abs (text.getDoubleValue())));
            values.erase (id);
        }
        for (const auto& [id, value] : values)
        {
            auto* p = reference.parameters.getParameter (id);
            EXPECT_EQ (value, p->convertFrom0to1 (p->getDefaultValue())) << id << " is not at its default";
        }
    }
}

TEST (FactoryBank, ReaderNamesTheLineOfEachFault)
{
    const struct
    {
        const char* text;
        const char* message;
    } faults[] {
        { "drive = 1\n", "bank line 1: a setting before the first [Preset Name]" },
        { "[One]\ndescription = fine\n\n[One]\ndescription = again\n", "bank line 4: \"One\" is too like the earlier preset \"One\"" },
        { "[Two/Three]\ndescription = x\n", "bank line 1: a preset name needs letters" },
        { "[One]\ndrive = 0.5\n[Two]\ndescription = x\n", "bank line 3: \"One\" has no description" },
        { "[One]\ndescription = x\ndrive = 0.5\ndrive = 0.6\n", "bank line 4: drive is set twice in \"One\"" },
        { "[One]\ndescription = x\nbypass = 1\n", "bank line 3: a preset holds the plug-in's sound" },
        { "[One]\ndescription = x\ndrive 0.5\n", "bank line 3: expected \"ID = VALUE\"" },
        { "# nothing", "bank line 1: no [Preset Name] at all" },
    };
    for (const auto& fault : faults)
    {
        SCOPED_TRACE (fault.text);
        try
        {
            duzozod::parsePresetBank (fault.text, "bank");
            ADD_FAILURE() << "accepted";
        }
        catch (const duzozod::UserError& e)
        {
            EXPECT_TRUE (juce::String (e.what()).startsWith (fault.message)) << e.what();
        }
    }
}

// The guide's table shows each preset with its description and its controls as the window names
// them, in the bank's words, so the two cannot drift apart.
TEST (FactoryBank, TheUsersGuideShowsEveryPresetAsTheBankMakesIt)
{
    const auto guide = juce::File (DUZOZOD_USERS_GUIDE).loadFileAsString();
    const DuzozodFiltersAudioProcessor reference;
    for (const auto& preset : duzozod::factoryPresets())
    {
        juce::StringArray controls;
        for (const auto& [id, value] : preset.settings)
        {
            const auto* p = reference.parameters.getParameter (id);
            controls.add ((p->getName (64) + " " + value + " " + p->getLabel()).trim());
        }
        const auto row = "| " + preset.name + " | " + preset.description + " | " + controls.joinIntoString (", ") + " |";
        EXPECT_TRUE (guide.contains (row)) << "missing from docs/GUIDE.md: " << row;
    }
}

class Vst3PresetFile : public ::testing::TestWithParam<Preset>
{};

// The VST3 SDK's layout: "VST3", version 1, the component's class ID as 32 ASCII hex digits, the
// offset of the chunk list; the list ("List", a count, then ID, offset and size of each chunk)
// names a "Comp" chunk that holds the component's state.
TEST_P (Vst3PresetFile, IsTheSdkLayoutAroundTheComponentStateThatThePluginSavesForThePreset)
{
    juce::MemoryBlock file;
    ASSERT_TRUE (vst3PresetFile (GetParam()).loadFileAsData (file));
    const auto* bytes = static_cast<const char*> (file.getData());
    constexpr size_t headerSize = 48, listEntrySize = 20;
    ASSERT_GT (file.getSize(), headerSize);

    EXPECT_EQ (juce::String (bytes, 4), "VST3");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), 1u);
    // The component's class ID (see the factory test): two fixed words, then the codes "Zode" and "Zadu".
    EXPECT_EQ (juce::String (bytes + 8, 32), "ABCDEF019182FAEB" + juce::String::toHexString ("ZodeZadu", 8, 0).toUpperCase());

    const auto listOffset = (size_t) juce::ByteOrder::littleEndianInt64 (bytes + 40);
    ASSERT_LE (listOffset + 8, file.getSize());
    EXPECT_EQ (juce::String (bytes + listOffset, 4), "List");
    const auto count = (size_t) juce::ByteOrder::littleEndianInt (bytes + listOffset + 4);
    ASSERT_LE (listOffset + 8 + count * listEntrySize, file.getSize());

    juce::MemoryBlock component;
    for (size_t i = 0; i < count; ++i)
    {
        const auto* entry = bytes + listOffset + 8 + i * listEntrySize;
        const auto offset = (size_t) juce::ByteOrder::littleEndianInt64 (entry + 4);
        const auto size = (size_t) juce::ByteOrder::littleEndianInt64 (entry + 12);
        ASSERT_LE (offset + size, listOffset);
        if (juce::String (entry, 4) == "Comp")
            component = juce::MemoryBlock (bytes + offset, size);
    }

    // What the module saves for these settings: the processor's own blob, then the framework's trailer.
    const auto own = inProcessState (GetParam());
    ASSERT_GT (component.getSize(), own.getSize());
    EXPECT_EQ (juce::MemoryBlock (component.getData(), own.getSize()), own);
    const auto* componentEnd = static_cast<const char*> (component.getData()) + component.getSize();
    EXPECT_EQ (juce::String (componentEnd - 15, 15), "JUCEPrivateData");
}

// Loaded over another sound, as a DAW loads a preset file: the SDK's preset reader hands the
// component state to the module and the controller, and nothing of the earlier sound is left.
TEST_P (Vst3PresetFile, LoadsAsADawLoadsItAndGivesExactlyThePresetsTwelveValues)
{
    const auto plugin = vst3WithPreset (anotherPreset (GetParam()));
    duzozod::loadVst3PresetFile (*plugin, vst3PresetFile (GetParam()));

    const auto expected = inProcessState (GetParam());
    EXPECT_EQ (hostedValues (*plugin), valuesInState (expected));

    // The host shows the values as the plug-in names them.
    DuzozodFiltersAudioProcessor reference;
    processor_support::loadState (reference, expected);
    const duzozod::ParameterTable table (*plugin);
    for (const auto& entry : table.entries())
    {
        // The host's own bypass has no counterpart in the processor.
        if (auto* p = reference.parameters.getParameter (entry.id))
        {
            EXPECT_EQ (entry.parameter->getCurrentValueAsText(), p->getCurrentValueAsText()) << entry.id;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Factory, Vst3PresetFile, ::testing::ValuesIn (duzozod::factoryPresets()), presetTestName);

TEST (Vst3PresetFiles, AreExactlyOnePerPresetNamedAfterIt)
{
    juce::StringArray expected, found;
    for (const auto& preset : duzozod::factoryPresets())
        expected.add (preset.name + ".vstpreset");
    for (const auto& file : vst3PresetFolder().findChildFiles (juce::File::findFiles, false, "*"))
        found.add (file.getFileName());
    expected.sort (false);
    found.sort (false);
    EXPECT_EQ (found, expected);
}

TEST (Vst3PresetFiles, OfAnotherPluginOrDamagedAreRefusedAndChangeNothing)
{
    juce::MemoryBlock good;
    ASSERT_TRUE (vst3PresetFile (duzozod::factoryPresets().front()).loadFileAsData (good));
    const auto before = hostedValues (*vst3WithPreset (duzozod::factoryPresets().back()));

    auto otherPlugin = good;
    static_cast<char*> (otherPlugin.getData())[8] = '0';
    auto cut = good;
    cut.setSize (60);

    for (const auto& bad : { otherPlugin, cut })
    {
        const juce::TemporaryFile file (".vstpreset");
        ASSERT_TRUE (file.getFile().replaceWithData (bad.getData(), bad.getSize()));
        const auto plugin = vst3WithPreset (duzozod::factoryPresets().back());
        EXPECT_THROW (duzozod::loadVst3PresetFile (*plugin, file.getFile()), duzozod::UserError);
        EXPECT_EQ (hostedValues (*plugin), before);
    }
}

namespace
{
    juce::StringArray sorted (juce::StringArray names)
    {
        names.sort (false);
        return names;
    }

    // The bank's names: every LV2 preset is one of the bank, none without a name.
    juce::StringArray expectedLv2PresetNames()
    {
        juce::StringArray names;
        for (const auto& preset : duzozod::factoryPresets())
            names.add (preset.name);
        return sorted (names);
    }
}

TEST (Lv2Presets, Lv2InfoListsEveryPresetByNameAndNoOther)
{
    const auto info = runLilvTool ({ "lv2info", lv2Uri });
    ASSERT_EQ (info.exitCode, 0) << info.output;

    auto lines = juce::StringArray::fromLines (info.output.fromFirstOccurrenceOf ("Presets:", false, false));
    juce::StringArray names;
    for (int i = 1; i < lines.size() && lines[i].isNotEmpty(); ++i)
        names.add (lines[i].trim());
    EXPECT_EQ (sorted (names), expectedLv2PresetNames()) << info.output;
}

// The framework's LV2 host offers a plug-in's presets as its programs.
TEST (Lv2Presets, TheFrameworksLv2HostListsThemAsItsPrograms)
{
    const auto lv2 = loadBuiltLv2();
    juce::StringArray names;
    for (int i = 0; i < lv2->getNumPrograms(); ++i)
        names.add (lv2->getProgramName (i));
    EXPECT_EQ (sorted (names), expectedLv2PresetNames());
}

class Lv2Preset : public ::testing::TestWithParam<Preset>
{};

// Loaded by a host on lilv from the bundle, the preset's port values give the plug-in exactly the
// VST3 preset's values: the same sound, bit for bit.
TEST_P (Lv2Preset, LoadsThroughLilvAndSoundsAsTheVst3PresetBitForBit)
{
    lv2_host::World world (builtLv2().getParentDirectory().getFullPathName().toStdString());
    lv2_host::Instance lv2 (world, lv2_host::everything(), sampleRate);
    const auto presetFile = builtLv2().getChildFile ("presets/" + duzozod::presetSlug (GetParam().name) + ".ttl");
    lv2.restore (presetFile.loadFileAsString().toStdString());

    EXPECT_EQ (firstDifference (lv2.play (testSignal(), blockSize), playThrough (*vst3WithPreset (GetParam()), testSignal())), -1);
}

// The framework's LV2 host loads it as a program and shows the preset's values.
TEST_P (Lv2Preset, TheFrameworksLv2HostShowsThePresetsValues)
{
    const auto lv2 = loadBuiltLv2();
    for (int i = 0; i < lv2->getNumPrograms(); ++i)
        if (lv2->getProgramName (i) == GetParam().name)
            lv2->setCurrentProgram (i);

    DuzozodFiltersAudioProcessor reference;
    processor_support::loadState (reference, inProcessState (GetParam()));
    const duzozod::ParameterTable table (*lv2);
    for (const auto& entry : table.entries())
    {
        if (auto* p = dynamic_cast<juce::RangedAudioParameter*> (reference.parameters.getParameter (entry.id)))
        {
            SCOPED_TRACE (entry.id);
            const auto shown = entry.parameter->getCurrentValueAsText();
            if (entry.choices.isEmpty())
                EXPECT_NEAR (shown.getDoubleValue(), p->convertFrom0to1 (p->getValue()), 1e-3); // the host shows at most 6 digits
            else
                EXPECT_EQ (shown, p->getCurrentValueAsText());
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Factory, Lv2Preset, ::testing::ValuesIn (duzozod::factoryPresets()), presetTestName);

namespace
{
    double rms (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>* minus = nullptr)
    {
        double sum = 0.0;
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
            {
                const double x = (double) a.getSample (ch, i) - (minus != nullptr ? minus->getSample (ch, i) : 0.0f);
                sum += x * x;
            }
        return std::sqrt (sum / (a.getNumChannels() * a.getNumSamples()));
    }

    // How far apart two renders are: the level of their difference, in dB below the louder one.
    double differenceDb (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        return juce::Decibels::gainToDecibels (rms (a, &b) / std::max (rms (a), rms (b)), -200.0);
    }

    juce::AudioBuffer<float> demoInput()
    {
        const juce::TemporaryFile file (".wav");
        duzozod::writeDemoInput (file.getFile());
        return readWav (file.getFile());
    }
}

// Every preset rendered from the demo input through the built module, each preset loaded from its
// file. "Audibly different" is measured as the level of the difference signal below the louder of
// the two renders: at least 14 dB below is required, the difference that a plain level change of
// 2 dB makes, twice the smallest level change that listeners notice (about 1 dB).
TEST (FactoryPresetSound, EachPresetIsFiniteWithinFullScaleAndClearlyUnlikeTheDryInputAndEveryOtherPreset)
{
    constexpr double leastDifferenceDb = -14.0;
    const auto dry = demoInput();
    const auto& bank = duzozod::factoryPresets();

    std::vector<juce::AudioBuffer<float>> renders;
    for (const auto& preset : bank)
    {
        SCOPED_TRACE (preset.name);
        renders.push_back (playThrough (*vst3WithPreset (preset), dry));
        const auto& out = renders.back();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (out.getSample (ch, i)) && std::abs (out.getSample (ch, i)) <= 1.0f)
                    << "sample " << i << " of channel " << ch << " is " << out.getSample (ch, i);

        EXPECT_GT (differenceDb (out, dry), leastDifferenceDb) << "too close to the dry input";
    }

    for (size_t i = 0; i < bank.size(); ++i)
        for (size_t j = i + 1; j < bank.size(); ++j)
            EXPECT_GT (differenceDb (renders[i], renders[j]), leastDifferenceDb)
                << bank[i].name << " and " << bank[j].name << " are too alike";
}
