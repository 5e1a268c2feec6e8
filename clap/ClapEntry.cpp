// The CLAP module's entry point and its factory of one plug-in, with the plug-in's description.
// Standard C++ with CLAP's interfaces.
#include "ClapInstance.h"

#include <clap/entry.h>
#include <clap/plugin-factory.h>

#include <cstring>
#include <new>

namespace clapplugin
{
    namespace
    {
        // CLAP reads the feature list up to a null pointer, so the trailing nullptr must stay
        // last.
        const char* const features[] = { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_FILTER,
                                         CLAP_PLUGIN_FEATURE_DISTORTION, CLAP_PLUGIN_FEATURE_STEREO, nullptr };

        // Hosts key saved sessions on the ID, so it never changes.
        const clap_plugin_descriptor_t descriptor {
            CLAP_VERSION_INIT,
            DUZOZOD_CLAP_ID,
            DUZOZOD_PRODUCT_NAME,
            DUZOZOD_COMPANY_NAME,
            "",
            "",
            "",
            DUZOZOD_VERSION,
            "A stereo filter-and-drive effect",
            const_cast<const char**> (features)
        };

        const clap_plugin_t* createPlugin (const clap_plugin_factory_t*, const clap_host_t* host, const char* id)
        {
            // Refuses to build an instance for a null host, a missing or different ID, or a host
            // whose CLAP version is not compatible; the host then sees nullptr.
            if (host == nullptr || id == nullptr || std::strcmp (id, descriptor.id) != 0
                || !clap_version_is_compatible (host->clap_version))
                return nullptr;
            // The nothrow form turns a failed allocation into nullptr, so no exception crosses the
            // C interface back into the host.
            auto* instance = new (std::nothrow) Instance (*host, descriptor);
            return instance != nullptr ? instance->plugin() : nullptr;
        }

        // A factory of exactly one plug-in: the count is 1, index 0 gives the descriptor and any
        // other index gives nullptr.
        const clap_plugin_factory_t factory {
            [] (const clap_plugin_factory_t*) -> std::uint32_t { return 1; },
            [] (const clap_plugin_factory_t*, std::uint32_t index) { return index == 0 ? &descriptor : nullptr; },
            createPlugin
        };
    }
}

// In CLAP's order: version, init (which always succeeds), deinit (which does nothing) and
// get_factory.
extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry {
    CLAP_VERSION_INIT,
    [] (const char*) { return true; },
    [] {},
    [] (const char* id) -> const void* {
        // The null check comes first because strcmp must not be given a null pointer.
        return id != nullptr && std::strcmp (id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &clapplugin::factory : nullptr;
    }
};
