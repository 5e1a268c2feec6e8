// The extensions that the CLAP plug-in offers its hosts, by CLAP's extension IDs. Standard C++
// with CLAP's interfaces.
#pragma once

namespace clapplugin
{
    // The extension's table of functions, or null for one the plug-in does not offer.
    const void* extensionOf (const char* id) noexcept;
}
