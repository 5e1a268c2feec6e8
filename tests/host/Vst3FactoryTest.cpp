// The module's factory read as a VST3 host reads it: straight from GetPluginFactory.

#include "RawVst3Module.h"

#include <array>

namespace
{
    using namespace host_testing;
    using ClassId = std::array<unsigned char, 16>;

    // The framework derives every class ID from the manufacturer and plug-in codes: two fixed
    // words chosen by the kind of class, then the two codes, each word written high byte first.
    ClassId juceClassId (juce::uint32 word0, juce::uint32 word1, const char* manufacturerCode, const char* pluginCode)
    {
        // The sixteen bytes fill in four groups of four: bytes 0 to 3 from word0, 4 to 7 from
        // word1, 8 to 11 from the manufacturer code and 12 to 15 from the plug-in code.
        ClassId id {};
        for (int i = 0; i < 4; ++i)
        {
            // Each shift brings one byte to the bottom, and the cast keeps only that byte. For i =
            // 0 the shift is 24 and keeps the top byte; for i = 3 it is 0 and keeps the lowest. So
            // 0x11223344 is written as 11, 22, 33, 44.
            id[(size_t) i] = (unsigned char) (word0 >> (24 - 8 * i));
            id[(size_t) i + 4] = (unsigned char) (word1 >> (24 - 8 * i));
            // Only the first four characters of each code are read, so both codes need at least
            // four characters.
            id[(size_t) i + 8] = (unsigned char) manufacturerCode[i];
            id[(size_t) i + 12] = (unsigned char) pluginCode[i];
        }
        return id;
    }

    ClassId toClassId (const Steinberg::TUID tuid)
    {
        ClassId id {};
        // A TUID is a raw 16-byte array. Copied into a std::array, it can be compared with == and
        // printed by EXPECT_EQ when the IDs differ.
        std::memcpy (id.data(), tuid, id.size());
        return id;
    }

    // Returns the first class whose category equals the given text, or nullptr when no class has
    // it.
    const ClassInfo* findByCategory (const std::vector<ClassInfo>& classes, const std::string& category)
    {
        for (const auto& c : classes)
            if (category == c.basic.category)
                return &c;
        return nullptr;
    }
}

namespace
{
    // One row per class the factory should publish. Rows are matched to the factory's classes by
    // position, not by name.
    struct ExpectedClass
    {
        const char* category;
        const char* subCategories;
        juce::uint32 word0, word1; // the fixed words of the class's kind in the ID derivation
    };

    // Component, edit controller and (JUCE 8's VST3 client only) compatibility class, in the
    // factory's order.
    constexpr ExpectedClass expectedClasses[]
    {
        { "Audio Module Class", "Fx", 0xABCDEF01, 0x9182FAEB },
            { "Component Controller Class", "Fx", 0xABCDEF01, 0x1234ABCD },
#if JUCE_MAJOR_VERSION >= 8
            { "Plugin Compatibility Class", "", 0xABCDEF01, 0xC0DEF00D },
#endif
    };

#if JUCE_MAJOR_VERSION >= 8
    // Each class reports the SDK version built into the framework, so the expected text follows
    // JUCE_MAJOR_VERSION, just as the class list does.
    constexpr const char* expectedSdkVersion = "VST 3.7.12";
#else
    constexpr const char* expectedSdkVersion = "VST 3.7.2"; // the SDK inside Debian's JUCE 7.0.5
#endif
}

// Every class must share the name, vendor, version, SDK version and the two codes. Classes differ
// only in category, subcategories and the two words that start their ID.
TEST (Vst3Factory, PublishesTheVendorAndItsClassesWithTheirIdentityInOrder)
{
    RawModule module;
    // dlerror reports the loader's reason when the module did not open. ASSERT stops the test here
    // because every later step needs the loaded module.
    ASSERT_NE (module.handle, nullptr) << dlerror();
    ASSERT_TRUE (module.entered);
    ASSERT_NE (module.factory, nullptr);

    // Zero-initialised, so any field the factory leaves unwritten compares as an empty string.
    Steinberg::PFactoryInfo factoryInfo {};
    ASSERT_EQ (module.factory->getFactoryInfo (&factoryInfo), Steinberg::kResultOk);
    EXPECT_STREQ (factoryInfo.vendor, "Dirada Lab");
    EXPECT_STREQ (factoryInfo.url, "");
    EXPECT_STREQ (factoryInfo.email, "");
    // The flags must equal kUnicode exactly; any other bit set fails the test.
    EXPECT_EQ (factoryInfo.flags, Steinberg::PFactoryInfo::kUnicode);

    const auto classes = allClasses (*module.factory);
    // ASSERT rather than EXPECT, so the loop below never indexes past the end of expectedClasses.
    ASSERT_EQ (classes.size(), std::size (expectedClasses));

    for (size_t i = 0; i < classes.size(); ++i)
    {
        const auto& c = classes[i];
        const auto& expected = expectedClasses[i];
        // Labels every failure from this iteration with the class's category.
        SCOPED_TRACE (expected.category);
        EXPECT_STREQ (c.basic.category, expected.category);
        EXPECT_STREQ (c.extended.subCategories, expected.subCategories);
        // For the component row, the expected ID is the bytes of 0xABCDEF01, then those of
        // 0x9182FAEB, then the characters "Zode" and then "Zadu".
        EXPECT_EQ (toClassId (c.basic.cid), juceClassId (expected.word0, expected.word1, "Zode", "Zadu"));
        EXPECT_STREQ (c.basic.name, "Duzozod Radizaz");
        EXPECT_EQ (c.basic.cardinality, Steinberg::PClassInfo::kManyInstances);
        EXPECT_STREQ (c.extended.vendor, "Dirada Lab");
        EXPECT_STREQ (c.extended.version, "0.3.0");
        EXPECT_STREQ (c.extended.sdkVersion, expectedSdkVersion);
        EXPECT_EQ (c.extended.classFlags, 0u);
    }
}

#if JUCE_MAJOR_VERSION >= 8
// No older class IDs are declared, so a host finds nothing to replace with this plug-in.
TEST (Vst3Factory, CompatibilityClassListsNoOlderClasses)
{
    RawModule module;
    ASSERT_NE (module.factory, nullptr);
    const auto classes = allClasses (*module.factory);
    // Under JUCE 8 there are exactly three classes, and by the order of expectedClasses the
    // compatibility class is the one at index 2.
    ASSERT_EQ (classes.size(), 3u);

    Steinberg::IPluginCompatibility* compatibility = nullptr;
    // On success the returned interface holds a reference, which the release call at the end gives
    // back.
    ASSERT_EQ (module.factory->createInstance (classes[2].basic.cid, Steinberg::IPluginCompatibility::iid,
                                               (void**) &compatibility),
               Steinberg::kResultOk);
    CollectingStream json;
    EXPECT_EQ (compatibility->getCompatibilityJSON (&json), Steinberg::kResultOk);
    // Spaces and line breaks are removed before comparing, so any layout of an empty JSON array
    // passes. For example, "[\r\n]" becomes "[]".
    EXPECT_EQ (juce::String (json.text).removeCharacters (" \r\n"), "[]");
    compatibility->release();
}
#endif

namespace
{
    // String128 is an array of 128 UTF-16 units. The cast lets JUCE read it as UTF-16 up to the
    // first zero unit.
    juce::String fromVst (const Steinberg::Vst::String128 text)
    {
        return juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) text));
    }
}

// As a host sets it up: component and controller created from the factory, initialised and
// connected to each other; the controller then describes the programs.
TEST (Vst3Factory, ControllerOffersOneProgramListWithOneUnnamedProgram)
{
    using namespace Steinberg;
    RawModule module;
    ASSERT_NE (module.factory, nullptr);
    const auto classes = allClasses (*module.factory);

    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    // Both classes are looked up by category, not by position, so this test does not depend on the
    // compatibility class being present.
    ASSERT_EQ (module.factory->createInstance (findByCategory (classes, "Audio Module Class")->basic.cid,
                                               Vst::IComponent_iid, (void**) &component),
               kResultOk);
    ASSERT_EQ (module.factory->createInstance (findByCategory (classes, "Component Controller Class")->basic.cid,
                                               Vst::IEditController_iid, (void**) &controller),
               kResultOk);
    // Both objects are initialised without a host context. They are connected only after
    // initialising, which is the order a host uses.
    component->initialize (nullptr);
    controller->initialize (nullptr);
    // A connection is made in each direction, as a host does, so component and controller can
    // message each other before the programs are read.
    auto* componentPoint = query<Vst::IConnectionPoint> (component, Vst::IConnectionPoint_iid);
    auto* controllerPoint = query<Vst::IConnectionPoint> (controller, Vst::IConnectionPoint_iid);
    ASSERT_NE (componentPoint, nullptr);
    ASSERT_NE (controllerPoint, nullptr);
    componentPoint->connect (controllerPoint);
    controllerPoint->connect (componentPoint);

    auto* units = query<Vst::IUnitInfo> (controller, Vst::IUnitInfo_iid);
    ASSERT_NE (units, nullptr);
    EXPECT_EQ (units->getProgramListCount(), 1);
    // Zero-initialised, so a name the controller does not write reads as empty.
    Vst::ProgramListInfo list {};
    EXPECT_EQ (units->getProgramListInfo (0, list), kResultOk);
    EXPECT_EQ (fromVst (list.name), "Factory Presets");
    EXPECT_EQ (list.programCount, 1);
    Vst::String128 programName {};
    // The program is addressed by the list ID the controller reported, not by a fixed number, at
    // program index 0.
    EXPECT_EQ (units->getProgramName (list.id, 0, programName), kResultOk);
    EXPECT_EQ (fromVst (programName), "");

    // Teardown runs in reverse of setup. The queried interfaces are released and the two sides
    // disconnected, then the controller and component are terminated and released. Each release
    // gives back one reference taken by a query or by createInstance.
    units->release();
    componentPoint->disconnect (controllerPoint);
    controllerPoint->disconnect (componentPoint);
    componentPoint->release();
    controllerPoint->release();
    controller->terminate();
    component->terminate();
    controller->release();
    component->release();
}
