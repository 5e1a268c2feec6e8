// duzozod-render: renders audio files through a VST3 plug-in (the Duzozod Radizaz module unless
// told otherwise), offline and as fast as the machine allows.

#include "DemoSignal.h"
#include "FileRenderer.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <optional>
#include <unistd.h>

namespace
{
    using duzozod::UserError;

    constexpr const char* usage =
        "usage: duzozod-render IN OUT [--set ID=VALUE]... [--state FILE] [--save-state FILE]\n"
        "                      [--automation FILE] [--block N] [--bits 16|24|32f] [--no-tail] [--plugin PATH]\n"
        "       duzozod-render --list [--plugin PATH]\n"
        "       duzozod-render [--set ID=VALUE]... [--state FILE] --save-state FILE\n"
        "       duzozod-render --generate-demo FILE\n"
        "\n"
        "Renders IN (WAV, AIFF or FLAC; mono or stereo) through the plug-in into OUT (WAV, at IN's\n"
        "sample rate), followed by the plug-in's tail unless --no-tail.\n"
        "  --set ID=VALUE     a parameter in its own units, or a choice by name or index (--list shows them)\n"
        "  --state FILE       load a state saved with --save-state before applying --set\n"
        "  --save-state FILE  save the plug-in's state once --state and --set are applied\n"
        "  --automation FILE  one change a line, \"TIME_SECONDS ID VALUE\", applied at the first block\n"
        "                     boundary at or after its time; blank lines and # comments allowed\n"
        "  --block N          samples per processing block (default 512)\n"
        "  --bits B           output sample format: 16, 24 (default) or 32f (32-bit float)\n"
        "  --plugin PATH      a .vst3 bundle (default: the module built with this tool, else the one\n"
        "                     installed in ~/.vst3)\n"
        "  --generate-demo F  write a short stereo demo input to F\n";

    constexpr double loadingSampleRate = 48000.0;
    constexpr int defaultBlockSize = 512;

    struct Options
    {
        juce::StringArray files;
        juce::StringArray settings;
        std::optional<juce::File> plugin, stateIn, stateOut, automation, demo;
        int blockSize = defaultBlockSize;
        duzozod::SampleFormat format = duzozod::SampleFormat::int24;
        bool renderTail = true, list = false, help = false;
    };

    juce::File fileArgument (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    int blockSizeArgument (const juce::String& text)
    {
        if (! text.containsOnly ("0123456789") || text.isEmpty() || text.length() > 7 || text.getIntValue() < 1)
            throw UserError ("--block needs a whole number of samples from 1 to 9999999, not \"" + text.toStdString() + "\"");
        return text.getIntValue();
    }

    duzozod::SampleFormat formatArgument (const juce::String& text)
    {
        if (text == "16") return duzozod::SampleFormat::int16;
        if (text == "24") return duzozod::SampleFormat::int24;
        if (text == "32f") return duzozod::SampleFormat::float32;
        throw UserError ("--bits takes 16, 24 or 32f, not \"" + text.toStdString() + "\"");
    }

    Options parseArguments (const juce::StringArray& args)
    {
        Options o;
        for (int i = 0; i < args.size(); ++i)
        {
            const auto& arg = args[i];
            const auto value = [&]
            {
                if (i + 1 >= args.size())
                    throw UserError (arg.toStdString() + " needs a value; see --help");
                return args[++i];
            };

            if (arg == "--set") o.settings.add (value());
            else if (arg == "--plugin") o.plugin = fileArgument (value());
            else if (arg == "--state") o.stateIn = fileArgument (value());
            else if (arg == "--save-state") o.stateOut = fileArgument (value());
            else if (arg == "--automation") o.automation = fileArgument (value());
            else if (arg == "--generate-demo") o.demo = fileArgument (value());
            else if (arg == "--block") o.blockSize = blockSizeArgument (value());
            else if (arg == "--bits") o.format = formatArgument (value());
            else if (arg == "--no-tail") o.renderTail = false;
            else if (arg == "--list") o.list = true;
            else if (arg == "--help" || arg == "-h") o.help = true;
            else if (arg.startsWith ("-") && arg != "-") throw UserError ("unknown option " + arg.toStdString() + "; see --help");
            else o.files.add (arg);
        }

        if (o.files.size() != 0 && o.files.size() != 2)
            throw UserError ("give both an input and an output file; see --help");
        if (o.files.isEmpty() && ! o.list && ! o.stateOut && ! o.demo && ! o.help)
            throw UserError ("nothing to do; see --help");
        return o;
    }

    juce::File defaultPlugin()
    {
        const juce::File built (DUZOZOD_BUILT_VST3);
        if (built.exists())
            return built;
        return juce::File ("~/.vst3/Duzozod Radizaz.vst3");
    }

    void loadState (juce::AudioPluginInstance& plugin, const juce::File& file)
    {
        juce::MemoryBlock state;
        if (! file.loadFileAsData (state))
            throw UserError (file.getFullPathName().toStdString() + ": cannot read the state file");

        const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        if (xml == nullptr || ! xml->hasTagName ("VST3PluginState"))
            throw UserError (file.getFullPathName().toStdString() + " is not a state saved by --save-state");

        plugin.setStateInformation (state.getData(), (int) state.getSize());
    }

    void saveState (juce::AudioPluginInstance& plugin, const juce::File& file)
    {
        juce::MemoryBlock state;
        plugin.getStateInformation (state);

        juce::TemporaryFile temporary (file);
        if (! temporary.getFile().replaceWithData (state.getData(), state.getSize())
            || ! temporary.overwriteTargetFileWithTemporary())
            throw UserError ("cannot write the state to " + file.getFullPathName().toStdString());
    }

    void applySettings (const duzozod::ParameterTable& parameters, const juce::StringArray& settings)
    {
        for (const auto& setting : settings)
        {
            if (! setting.contains ("="))
                throw UserError ("--set needs ID=VALUE, not \"" + setting.toStdString() + "\"");

            const auto& entry = parameters.find (setting.upToFirstOccurrenceOf ("=", false, false));
            entry.parameter->setValue (duzozod::ParameterTable::normalisedValue (
                entry, setting.fromFirstOccurrenceOf ("=", false, false)));
        }
    }

    void listParameters (const duzozod::ParameterTable& parameters)
    {
        std::cout << "ID          Name      Range, unit and default\n";
        for (const auto& entry : parameters.entries())
            std::cout << duzozod::ParameterTable::describe (entry) << "\n";
    }

    // A bar on the terminal, redrawn only when the percentage changes; nothing when stderr is a
    // file or a pipe, so logs stay clean.
    class ProgressBar
    {
    public:
        void show (double fraction)
        {
            if (! onTerminal)
                return;
            const int percent = juce::jlimit (0, 100, (int) (fraction * 100.0));
            if (percent == shown)
                return;
            shown = percent;
            const int filled = percent * width / 100;
            std::cerr << "\r[" << std::string ((size_t) filled, '#') << std::string ((size_t) (width - filled), '.')
                      << "] " << percent << "%" << std::flush;
        }

        ~ProgressBar()
        {
            if (onTerminal && shown >= 0)
                std::cerr << "\r" << std::string ((size_t) width + 8, ' ') << "\r" << std::flush;
        }

    private:
        static constexpr int width = 40;
        const bool onTerminal = isatty (fileno (stderr)) != 0;
        int shown = -1;
    };

    // Ctrl-C or a kill stops the render at the next block; unwinding removes the temporary file.
    volatile std::sig_atomic_t stopRequested = 0;

    void requestStop (int) { stopRequested = 1; }

    void stopOnInterrupt()
    {
        std::signal (SIGINT, requestStop);
        std::signal (SIGTERM, requestStop);
    }

    juce::String decibels (double gain)
    {
        return juce::String (juce::Decibels::gainToDecibels (gain, -150.0), 1) + " dBFS";
    }

    void printSummary (const duzozod::RenderSettings& settings, const duzozod::RenderSummary& s)
    {
        const auto inputSeconds = (double) s.inputSamples / s.sampleRate;
        const auto renderedSeconds = (double) (s.inputSamples + s.tailSamples) / s.sampleRate;
        std::cout << "Rendered " << settings.output.getFullPathName() << "\n"
                  << "  duration    " << juce::String (inputSeconds, 3) << " s at " << s.sampleRate << " Hz, plus "
                  << juce::String ((double) s.tailSamples / s.sampleRate, 3) << " s of tail\n"
                  << "  input       peak " << decibels (s.input.peak) << ", RMS " << decibels (s.input.rms()) << "\n"
                  << "  output      peak " << decibels (s.output.peak) << ", RMS " << decibels (s.output.rms()) << "\n"
                  << "  time taken  " << juce::String (s.secondsTaken, 3) << " s, "
                  << juce::String (renderedSeconds / std::max (s.secondsTaken, 1e-9), 1) << " x real time\n";
    }

    void render (juce::AudioPluginInstance& plugin, const duzozod::ParameterTable& parameters, const Options& o)
    {
        duzozod::RenderSettings settings;
        settings.input = fileArgument (o.files[0]);
        settings.output = fileArgument (o.files[1]);
        settings.blockSize = o.blockSize;
        settings.format = o.format;
        settings.renderTail = o.renderTail;
        if (o.automation)
            settings.automation = duzozod::readAutomation (*o.automation, parameters);

        duzozod::RenderSummary summary;
        {
            ProgressBar bar;
            stopOnInterrupt();
            summary = duzozod::renderFile (plugin, settings, [&bar] (double f)
            {
                if (stopRequested != 0)
                    throw UserError ("interrupted; nothing was written");
                bar.show (f);
            });
        }
        printSummary (settings, summary);
    }

    int run (const juce::StringArray& args)
    {
        const auto o = parseArguments (args);
        if (o.help)
        {
            std::cout << usage;
            return 0;
        }
        if (o.demo)
        {
            duzozod::writeDemoInput (*o.demo);
            std::cout << "Wrote the demo input " << o.demo->getFullPathName() << "\n";
            if (o.files.isEmpty() && ! o.list && ! o.stateOut)
                return 0;
        }
        if (o.files.size() == 2)
            duzozod::checkOutputIsNotInput (fileArgument (o.files[0]), fileArgument (o.files[1]));

        const auto plugin = duzozod::loadVst3 (o.plugin.value_or (defaultPlugin()), loadingSampleRate, o.blockSize);
        if (o.stateIn)
            loadState (*plugin, *o.stateIn);

        const duzozod::ParameterTable parameters (*plugin);
        applySettings (parameters, o.settings);

        if (o.list)
            listParameters (parameters);
        if (o.stateOut)
            saveState (*plugin, *o.stateOut);
        if (o.files.size() == 2)
            render (*plugin, parameters, o);
        return 0;
    }
}

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI framework;
    try
    {
        return run (juce::StringArray (argv + 1, argc - 1));
    }
    catch (const std::exception& e)
    {
        std::cerr << "duzozod-render: " << e.what() << std::endl;
        return 1;
    }
}
