#pragma once

// The built VST3 module loaded as a Linux VST3 host loads it: its shared object opened, entered
// and asked for its factory, with the class list read through the SDK's own interfaces.

#include "HostTestHelpers.h"

// The VST3 SDK's interface headers, from the framework's copy of the SDK.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow")
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstunits.h>
#if JUCE_MAJOR_VERSION >= 8
#include <pluginterfaces/base/iplugincompatibility.h>
#endif
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

namespace host_testing
{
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
            if (auto get = (Steinberg::IPluginFactory * (*) ()) dlsym (handle, "GetPluginFactory"))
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

    inline std::vector<ClassInfo> allClasses (Steinberg::IPluginFactory& factory)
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

    // Keeps what the module writes, as a host's stream does; nothing is read back through it.
    // One of the host's own objects, handed to the module for the length of a call: it lives on
    // the host's stack, so it counts no references and offers no other interface.
    template <typename Interface>
    class HostOwned : public Interface
    {
    public:
        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** object) override
        {
            *object = nullptr;
            return Steinberg::kNoInterface;
        }
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }
    };

    class CollectingStream final : public HostOwned<Steinberg::IBStream>
    {
    public:
        Steinberg::tresult PLUGIN_API read (void*, Steinberg::int32, Steinberg::int32* numBytesRead) override
        {
            if (numBytesRead != nullptr)
                *numBytesRead = 0;
            return Steinberg::kResultFalse;
        }

        Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override
        {
            text.append (static_cast<const char*> (buffer), (size_t) numBytes);
            if (numBytesWritten != nullptr)
                *numBytesWritten = numBytes;
            return Steinberg::kResultOk;
        }

        Steinberg::tresult PLUGIN_API seek (Steinberg::int64, Steinberg::int32, Steinberg::int64*) override
        {
            return Steinberg::kResultFalse;
        }

        Steinberg::tresult PLUGIN_API tell (Steinberg::int64* position) override
        {
            if (position != nullptr)
                *position = (Steinberg::int64) text.size();
            return Steinberg::kResultOk;
        }

        std::string text;
    };

    template <typename Interface>
    Interface* query (Steinberg::FUnknown* object, const Steinberg::TUID iid)
    {
        Interface* result = nullptr;
        if (object != nullptr)
            object->queryInterface (iid, (void**) &result);
        return result;
    }
}
