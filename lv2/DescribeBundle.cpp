// duzozod-lv2-describe: writes the LV2 bundle's description (manifest.ttl, dsp.ttl, ui.ttl) from
// the parameter table and the port layout that the plug-in itself is built from, so the two never
// disagree. The build runs it whenever the plug-in is linked. Standard C++ only.
#include "PortLayout.h"
#include "StateKeys.h"

#include <charconv>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace
{
    constexpr const char* usage = "usage: duzozod-lv2-describe BUNDLE_FOLDER PLUGIN_BINARY UI_BINARY\n";

    constexpr const char* prefixes = "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
                                     "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
                                     "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
                                     "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                                     "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
                                     "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
                                     "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                                     "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                     "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                                     "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
                                     "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                                     "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n";

    const std::string pluginUri = DUZOZOD_LV2_URI;
    const std::string uiUri = pluginUri + ":UI";

    // The shortest decimal that reads back as the same float, in any locale.
    std::string number (float value)
    {
        // std::to_chars with no format or precision writes the shortest text that reads back as
        // the same float, and it ignores the locale, so 0.1f becomes "0.1" and 1.0f becomes "1";
        // 32 characters hold any float, so the result's error code is left unchecked.
        char text[32];
        const auto written = std::to_chars (text, text + sizeof text, value);
        return { text, written.ptr };
    }

    // Only double quotes and backslashes are escaped, each with a backslash: the text a"b\c comes
    // out as "a\"b\\c", quotes included.
    std::string quoted (const std::string& text)
    {
        std::string escaped;
        for (const char c : text)
            escaped += (c == '"' || c == '\\') ? std::string ("\\") + c : std::string (1, c);
        return "\"" + escaped + "\"";
    }

    std::string uriRef (const std::string& uri) { return "<" + uri + ">"; }

    // The channel is 0-based here but 1-based in the symbol and name: input channel 0 becomes
    // symbol audio_in_1, name "Audio In 1", designation pg:left. Any channel other than 0 is
    // designated pg:right.
    std::string audioPort (std::uint32_t index, bool input, int channel)
    {
        const std::string direction = input ? "in" : "out";
        const std::string number = std::to_string (channel + 1);
        std::ostringstream port;
        port << "[\n\t\ta lv2:" << (input ? "InputPort" : "OutputPort") << " , lv2:AudioPort ;\n"
             << "\t\tlv2:index " << index << " ;\n"
             << "\t\tlv2:symbol \"audio_" << direction << "_" << number << "\" ;\n"
             << "\t\tlv2:name \"Audio " << (input ? "In " : "Out ") << number << "\" ;\n"
             << "\t\tpg:group " << uriRef (pluginUri + (input ? ":input" : ":output")) << " ;\n"
             << "\t\tlv2:designation pg:" << (channel == 0 ? "left" : "right") << " ;\n\t]";
        return port.str();
    }

    // Each scale point's value is the choice's index, so a three-choice control lists 0, 1 and 2
    // with the choices' labels. The integer and enumeration properties tell the host to offer only
    // those values. Points after the first are joined with " , ".
    std::string scalePoints (const engine::ParameterInfo& p)
    {
        std::ostringstream points;
        points << "\t\tlv2:portProperty lv2:integer , lv2:enumeration ;\n\t\tlv2:scalePoint ";
        for (int i = 0; i < p.numChoices; ++i)
            points << (i > 0 ? " , " : "") << "[\n\t\t\trdfs:label " << quoted (p.choices[i]) << " ;\n\t\t\trdf:value " << i
                   << " ;\n\t\t]";
        return points.str() + " ;\n";
    }

    // The unit's property, and the hint that the frequencies read best on a logarithmic scale.
    std::string unitAndScale (const engine::ParameterInfo& p)
    {
        // The frequency test comes first, so a frequency parameter gets Hz and the logarithmic
        // hint whatever its unit string says. Only the exact unit "dB" maps to decibels; any other
        // unit gets no unit property.
        if (p.isFrequency())
            return "\t\tunits:unit units:hz ;\n\t\tlv2:portProperty pprop:logarithmic ;\n";
        if (std::string (p.unit) == "dB")
            return "\t\tunits:unit units:db ;\n";
        return "";
    }

    std::string controlPort (int parameter)
    {
        // The port index comes from lv2port::ofParameter, so control ports are numbered by the
        // port layout the plug-in shares, not by table position alone. The symbol is the
        // parameter's ID. The default, minimum and maximum are written in the parameter's own
        // units.
        const auto& p = engine::parameterTable[(size_t) parameter];
        std::ostringstream port;
        port << "[\n\t\ta lv2:InputPort , lv2:ControlPort ;\n"
             << "\t\tlv2:index " << lv2port::ofParameter (parameter) << " ;\n"
             << "\t\tlv2:symbol " << quoted (p.id) << " ;\n"
             << "\t\tlv2:name " << quoted (p.name) << " ;\n"
             << "\t\tlv2:default " << number (p.defaultValue) << " ;\n"
             << "\t\tlv2:minimum " << number (p.minimum) << " ;\n"
             << "\t\tlv2:maximum " << number (p.maximum) << " ;\n"
             << unitAndScale (p) << (p.isChoice() ? scalePoints (p) : "") << "\t]";
        return port.str();
    }

    std::string bypassPort()
    {
        std::ostringstream port;
        // The lv2:enabled designation lets the host drive bypass through this port, with 1 meaning
        // the plug-in processes. The toggled property makes it a 0/1 switch, and notOnGUI keeps it
        // out of generic host controls.
        port << "[\n\t\ta lv2:InputPort , lv2:ControlPort ;\n"
             << "\t\tlv2:index " << lv2port::enabled << " ;\n"
             << "\t\tlv2:symbol \"enabled\" ;\n"
             << "\t\tlv2:name \"Enabled\" ;\n"
             << "\t\tlv2:designation lv2:enabled ;\n"
             << "\t\tlv2:default 1 ;\n\t\tlv2:minimum 0 ;\n\t\tlv2:maximum 1 ;\n"
             << "\t\tlv2:portProperty lv2:toggled , pprop:notOnGUI ;\n\t]";
        return port.str();
    }

    std::string portGroup (const std::string& symbol, const std::string& name, const char* direction)
    {
        // The direction word builds the group class: "Input" gives pg:InputGroup. The group URI is
        // the plug-in URI plus ":" and the symbol, the same form the main-input and main-output
        // lines and each audio port's pg:group use.
        return uriRef (pluginUri + ":" + symbol) + "\n\ta pg:StereoGroup , pg:" + direction + "Group ;\n\tlv2:symbol "
             + quoted (symbol) + " ;\n\tlv2:name " + quoted (name) + " .\n\n";
    }

    // The state keys, each a property that the description defines.
    std::string stateKeys()
    {
        std::string keys;
        // Each key comes from lv2plugin::parameterStateKey, the same function StateKeys.h provides
        // for building the keys, so the properties defined here use those keys' spelling.
        for (const auto& p : engine::parameterTable)
            keys += uriRef (lv2plugin::parameterStateKey (pluginUri, p)) + "\n\ta rdf:Property ;\n\trdfs:label "
                  + quoted (std::string ("Saved ") + p.name) + " ;\n\trdfs:comment \"The value of the control port "
                  + p.id + " in a saved state.\" ;\n\trdfs:range atom:Float .\n\n";
        // The earlier-state key is defined as a string-valued property, unlike the float
        // per-parameter keys.
        keys += uriRef (lv2plugin::earlierStateKey (pluginUri))
              + "\n\ta rdf:Property ;\n\trdfs:label \"Earlier saved state\" ;\n"
                "\trdfs:comment \"The whole state as the plug-in's earlier builds saved it: read when a state has it, never written.\" ;\n"
                "\trdfs:range atom:String .\n";
        return keys;
    }

    std::string pluginDescription()
    {
        std::ostringstream ttl;
        ttl << prefixes << "\n"
            << portGroup ("input", "Input", "Input") << portGroup ("output", "Output", "Output")
            << uriRef (pluginUri) << "\n"
            << "\ta lv2:Plugin , lv2:FilterPlugin , doap:Project ;\n"
            << "\tdoap:name " << quoted (DUZOZOD_PRODUCT_NAME) << " ;\n"
            << "\tdoap:license <https://spdx.org/licenses/AGPL-3.0-or-later> ;\n"
            << "\tdoap:maintainer [\n\t\ta foaf:Person ;\n\t\tfoaf:name " << quoted (DUZOZOD_COMPANY_NAME) << " ;\n\t] ;\n"
            << "\tdoap:release [\n\t\ta doap:Version ;\n\t\tdoap:revision " << quoted (DUZOZOD_VERSION) << " ;\n\t] ;\n"
            << "\tlv2:minorVersion " << DUZOZOD_VERSION_MINOR << " ;\n\tlv2:microVersion " << DUZOZOD_VERSION_PATCH << " ;\n"
            << "\tlv2:optionalFeature lv2:hardRTCapable , urid:map ;\n"
            << "\tlv2:extensionData state:interface ;\n"
            << "\tui:ui " << uriRef (uiUri) << " ;\n"
            << "\tpg:mainInput " << uriRef (pluginUri + ":input") << " ;\n"
            << "\tpg:mainOutput " << uriRef (pluginUri + ":output") << " ;\n"
            << "\tlv2:port ";
        // Ports are listed in this order: two audio inputs, two audio outputs, one control per
        // parameter, then bypass. Each is followed by " , " except bypass, which ends the
        // statement with " .".
        for (int channel = 0; channel < 2; ++channel)
            ttl << audioPort (lv2port::audioInputs[channel], true, channel) << " , ";
        for (int channel = 0; channel < 2; ++channel)
            ttl << audioPort (lv2port::audioOutputs[channel], false, channel) << " , ";
        for (int parameter = 0; parameter < engine::numParameters; ++parameter)
            ttl << controlPort (parameter) << " , ";
        ttl << bypassPort() << " .\n\n" << stateKeys();
        return ttl.str();
    }

    // The editor in the host's window: the host gives the parent window and drives the editor's
    // events from its idle calls.
    std::string uiDescription()
    {
        // The UI needs the host's parent window and idle interface, and may use resize, touch and
        // noUserResize.
        return std::string (prefixes) + "\n" + uriRef (uiUri)
             + "\n\tlv2:requiredFeature ui:idleInterface , ui:parent ;\n"
               "\tlv2:optionalFeature ui:resize , ui:touch , ui:noUserResize ;\n"
               "\tlv2:extensionData ui:idleInterface .\n";
    }

    std::string manifest (const std::string& pluginBinary, const std::string& uiBinary)
    {
        // The binaries are written exactly as given on the command line. The seeAlso references
        // name dsp.ttl and ui.ttl relative to the manifest, which is why main writes all three
        // files into the same bundle folder.
        return std::string (prefixes) + "\n" + uriRef (pluginUri) + "\n\ta lv2:Plugin , lv2:FilterPlugin ;\n\tlv2:binary "
             + uriRef (pluginBinary) + " ;\n\trdfs:seeAlso <dsp.ttl> .\n\n" + uriRef (uiUri) + "\n\ta ui:X11UI ;\n\tlv2:binary "
             + uriRef (uiBinary) + " ;\n\trdfs:seeAlso <ui.ttl> .\n";
    }

    bool write (const std::string& path, const std::string& text)
    {
        // trunc replaces any existing file. Closing before the check flushes the stream, so a
        // write that fails only at flush still sets the fail state and is reported.
        std::ofstream file (path, std::ios::binary | std::ios::trunc);
        file << text;
        file.close();
        if (!file)
            std::cerr << "duzozod-lv2-describe: cannot write " << path << "\n";
        return !file.fail();
    }
}

int main (int argc, char* argv[])
{
    // The exit status is 2 for wrong usage and 1 when a file cannot be written.
    if (argc != 4)
    {
        std::cerr << usage;
        return 2;
    }
    const std::string bundle = argv[1];
    // The && chain stops at the first failed write: if manifest.ttl fails, dsp.ttl and ui.ttl are
    // not attempted.
    const bool written = write (bundle + "/manifest.ttl", manifest (argv[2], argv[3]))
                      && write (bundle + "/dsp.ttl", pluginDescription())
                      && write (bundle + "/ui.ttl", uiDescription());
    return written ? 0 : 1;
}
