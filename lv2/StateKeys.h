// The URIs under which the LV2 plug-in's state keeps its values, in standard C++ with the
// parameter table only: the plug-in, its description and its tests name them from here.
#pragma once

#include "ParameterTable.h"

#include <string>

namespace lv2plugin
{
    // A parameter's value: the plug-in's URI, a colon and the parameter's ID.
    inline std::string parameterStateKey (const std::string& pluginUri, const engine::ParameterInfo& p)
    {
        return pluginUri + ":" + p.id;
    }

    // Where the earlier build's wrapper kept the processor's whole state, as text.
    inline std::string earlierStateKey (const std::string& pluginUri)
    {
        return pluginUri + ":StateString";
    }
}
