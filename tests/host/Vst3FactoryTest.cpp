// The module's factory read as a VST3 host reads it: straight from GetPluginFactory.

#include "HostTestHelpers.h"

// The VST3 SDK's interface headers, from the framework's copy of the SDK.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow")
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstunits.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <array>
#include <dlfcn.h>

namespace
{
    using namespace host_testing;
    using ClassId = std::array<unsigned char, 16>;

    // The framework derives every class ID from the manufacturer and plug-in codes: two fixed
    // words chosen by the kind of class, then the two codes, each word written high byte first.
    ClassId juceClassId (juce::uint32 word0, juce::uint32 word1, const char* manufacturerCode, const char* pluginCode)
    {
        ClassId id {};
        for (int i = 0; i < 4; ++i)
        {
            id[(size_t) i] = (unsigned char) (word0 >> (24 - 8 * i));
            id[(size_t) i + 4] = (unsigned char) (word1 >> (24 - 8 * i));
            id[(size_t) i + 8] = (unsigned char) manufacturerCode[i];
            id[(size_t) i + 12] = (unsigned char) pluginCode[i];
        }
        return id;
    }

    ClassId toClassId (const Steinberg::TUID tuid)
    {
        ClassId id {};
        std::memcpy (id.data(), tuid, id.size());
        return id;
    }

    // Loads the module's shared object the way a Linux VST3 host does, entry and exit included.
    class RawModule
    {
    public:
        RawModule()
        {
            const auto bundle = builtVst3();
            const auto binary = bundle.getChildFile ("Contents/x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");
            // Binding every symbol now also proves that the module leaves none unresolved.
            handle = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr)
                return;

            using Entry = bool (*) (void*);
            if (auto entry = (Entry) dlsym (handle, "ModuleEntry"))
                entered = entry (handle);
            if (auto get = (Steinberg::IPluginFactory* (*)()) dlsym (handle, "GetPluginFactory"))
                factory = get();
        }

        ~RawModule()
        {
            if (factory != nullptr)
                factory->release();
            if (entered)
                if (auto exit = (bool (*)()) dlsym (handle, "ModuleExit"))
                    exit();
            if (handle != nullptr)
                dlclose (handle);
        }

        void* handle = nullptr;
        bool entered = false;
        Steinberg::IPluginFactory* factory = nullptr;
    };

    struct ClassInfo
    {
        Steinberg::PClassInfo basic;
        Steinberg::PClassInfo2 extended;
    };

    std::vector<ClassInfo> allClasses (Steinberg::IPluginFactory& factory)
    {
        Steinberg::IPluginFactory2* factory2 = nullptr;
        factory.queryInterface (Steinberg::IPluginFactory2_iid, (void**) &factory2);

        std::vector<ClassInfo> classes;
        for (Steinberg::int32 i = 0; i < factory.countClasses(); ++i)
        {
            ClassInfo info {};
            factory.getClassInfo (i, &info.basic);
            if (factory2 != nullptr)
                factory2->getClassInfo2 (i, &info.extended);
            classes.push_back (info);
        }
        if (factory2 != nullptr)
            factory2->release();
        return classes;
    }

    const ClassInfo* findByCategory (const std::vector<ClassInfo>& classes, const std::string& category)
    {
        for (const auto& c : classes)
            if (category == c.basic.category)
                return &c;
        return nullptr;
    }
}

TEST (Vst3Factory, PublishesTheVendorAndTheTwoClassesWithTheirIdentity)
{
    RawModule module;
    ASSERT_NE (module.handle, nullptr) << dlerror();
    ASSERT_TRUE (module.entered);
    ASSERT_NE (module.factory, nullptr);

    Steinberg::PFactoryInfo factoryInfo {};
    ASSERT_EQ (module.factory->getFactoryInfo (&factoryInfo), Steinberg::kResultOk);
    EXPECT_STREQ (factoryInfo.vendor, "Dirada Lab");
    EXPECT_STREQ (factoryInfo.url, "");
    EXPECT_STREQ (factoryInfo.email, "");
    EXPECT_EQ (factoryInfo.flags, Steinberg::PFactoryInfo::kUnicode);

    const auto classes = allClasses (*module.factory);
    const auto* component = findByCategory (classes, "Audio Module Class");
    const auto* controller = findByCategory (classes, "Component Controller Class");
    ASSERT_NE (component, nullptr);
    ASSERT_NE (controller, nullptr);

    for (const auto* c : { component, controller })
    {
        EXPECT_STREQ (c->basic.name, "Duzozod Radizaz");
        EXPECT_EQ (c->basic.cardinality, Steinberg::PClassInfo::kManyInstances);
        EXPECT_STREQ (c->extended.subCategories, "Fx");
        EXPECT_STREQ (c->extended.vendor, "Dirada Lab");
        EXPECT_STREQ (c->extended.version, "0.3.0");
        EXPECT_EQ (c->extended.classFlags, 0u);
    }

    EXPECT_EQ (toClassId (component->basic.cid), juceClassId (0xABCDEF01, 0x9182FAEB, "Zode", "Zadu"));
    EXPECT_EQ (toClassId (controller->basic.cid), juceClassId (0xABCDEF01, 0x1234ABCD, "Zode", "Zadu"));
}

namespace
{
    template <typename Interface>
    Interface* query (Steinberg::FUnknown* object, const Steinberg::TUID iid)
    {
        Interface* result = nullptr;
        if (object != nullptr)
            object->queryInterface (iid, (void**) &result);
        return result;
    }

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
    ASSERT_EQ (module.factory->createInstance (findByCategory (classes, "Audio Module Class")->basic.cid,
                                               Vst::IComponent_iid, (void**) &component), kResultOk);
    ASSERT_EQ (module.factory->createInstance (findByCategory (classes, "Component Controller Class")->basic.cid,
                                               Vst::IEditController_iid, (void**) &controller), kResultOk);
    component->initialize (nullptr);
    controller->initialize (nullptr);
    auto* componentPoint = query<Vst::IConnectionPoint> (component, Vst::IConnectionPoint_iid);
    auto* controllerPoint = query<Vst::IConnectionPoint> (controller, Vst::IConnectionPoint_iid);
    ASSERT_NE (componentPoint, nullptr);
    ASSERT_NE (controllerPoint, nullptr);
    componentPoint->connect (controllerPoint);
    controllerPoint->connect (componentPoint);

    auto* units = query<Vst::IUnitInfo> (controller, Vst::IUnitInfo_iid);
    ASSERT_NE (units, nullptr);
    EXPECT_EQ (units->getProgramListCount(), 1);
    Vst::ProgramListInfo list {};
    EXPECT_EQ (units->getProgramListInfo (0, list), kResultOk);
    EXPECT_EQ (fromVst (list.name), "Factory Presets");
    EXPECT_EQ (list.programCount, 1);
    Vst::String128 programName {};
    EXPECT_EQ (units->getProgramName (list.id, 0, programName), kResultOk);
    EXPECT_EQ (fromVst (programName), "");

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
