// duzozod-render: renders audio files through a VST3 or CLAP plug-in (the Duzozod Radizaz VST3
// module unless told otherwise), offline and as fast as the machine allows; many files at once on all cores.

#include "BatchRender.h"
#include "DemoSignal.h"
#include "FactoryPresets.h"
#include "HostedClap.h"
#include "StateFile.h"
#include "ToolMain.h"
#include "VersionText.h"

#include <iostream>
#include <optional>
#include <thread>

namespace
{
    using duzozod::UserError;

    // Also the source of the manual page, which help2man writes from it at build time: the GNU
    // layout ("Usage:", "  or:", "Options:") gives the page its synopsis and sections.
    constexpr const char* usage = "Usage: duzozod-render IN OUT [SOUND] [RENDER OPTIONS]\n"
                                  "  or:  duzozod-render IN... --out-dir DIR [--jobs N] [SOUND] [RENDER OPTIONS]\n"
                                  "  or:  duzozod-render --list [--plugin PATH]\n"
                                  "  or:  duzozod-render --list-presets\n"
                                  "  or:  duzozod-render [SOUND] --save-state FILE\n"
                                  "  or:  duzozod-render --generate-demo FILE\n"
                                  "  or:  duzozod-render --help | --version\n"
                                  "\n"
                                  "SOUND:          [--preset NAME | --state FILE] [--set ID=VALUE]...\n"
                                  "RENDER OPTIONS: [--automation FILE] [--block N] [--bits 16|24|32f] [--no-tail] [--plugin PATH]\n"
                                  "\n"
                                  "Renders IN (WAV, AIFF or FLAC; mono or stereo) through the plug-in into OUT (WAV, at IN's\n"
                                  "sample rate), followed by the plug-in's tail unless --no-tail. With --out-dir, renders every\n"
                                  "IN (a folder stands for its WAV, AIFF and FLAC files) into DIR/<name>.wav, in parallel.\n"
                                  "\n"
                                  "Options:\n"
                                  "  --preset NAME      start from a factory preset (--list-presets shows them)\n"
                                  "  --state FILE       start from a state saved with --save-state (with the same format of\n"
                                  "                     plug-in), or a .vstpreset file\n"
                                  "  --set ID=VALUE     a parameter in its own units, or a choice by name or index (--list shows them)\n"
                                  "  --save-state FILE  save the plug-in's state once the preset or state and --set are applied\n"
                                  "  --automation FILE  one change a line, \"TIME_SECONDS ID VALUE\", applied at the first block\n"
                                  "                     boundary at or after its time; blank lines and # comments allowed\n"
                                  "  --block N          samples per processing block (default 512)\n"
                                  "  --bits B           output sample format: 16, 24 (default) or 32f (32-bit float)\n"
                                  "  --plugin PATH      a .vst3 bundle or a .clap module (default: the VST3 module beside this tool,\n"
                                  "                     else the one in ../lib/vst3 from its folder, the one built with it, or\n"
                                  "                     the one in ~/.vst3)\n"
                                  "  --out-dir DIR      render every input into DIR (created if missing); never over an input\n"
                                  "  --jobs N           files rendered at once with --out-dir (default: one per core)\n"
                                  "  --generate-demo F  write a short stereo demo input to F\n"
                                  "  --list             list the parameters as a host sees them, after the module's path\n"
                                  "  --list-presets     list the factory presets, with a line on each\n"
                                  "  --help             print this text and exit\n"
                                  "  --version          print the version and the JUCE version it was built on, and exit\n";

    // The plug-in is loaded at this rate before any input is read. renderFile prepares it again at
    // each input file's own rate, so the value matters only until a render starts.
    constexpr double loadingSampleRate = 48000.0;
    constexpr int defaultBlockSize = 512;

    // The mode follows from files and outDir. With --out-dir every positional argument is an
    // input; without it, exactly two are an input and an output, and parseArguments refuses other
    // counts.
    struct Options
    {
        juce::StringArray files;
        // Each raw "ID=VALUE" text is applied in order by applySettings, so a later --set of the
        // same ID wins.
        juce::StringArray settings;
        std::optional<juce::File> plugin, stateIn, stateOut, automation, demo, outDir;
        std::optional<juce::String> preset;
        int blockSize = defaultBlockSize;
        // hardware_concurrency gives 0 when the count is unknown; the floor of 1 keeps one job.
        int jobs = (int) std::max (1u, std::thread::hardware_concurrency());
        duzozod::SampleFormat format = duzozod::SampleFormat::int24;
        bool renderTail = true, list = false, listPresets = false, help = false, version = false;

        bool batch() const { return outDir.has_value(); }
        bool single() const { return !batch() && files.size() == 2; }
        bool rendering() const { return batch() || single(); }
    };

    juce::File fileArgument (const juce::String& path)
    {
        // getChildFile leaves an absolute path as it is and puts a relative one under the current
        // folder.
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    // Only one to seven decimal digits with a value of at least 1 pass, so "0", "-3", "+5", "1e3"
    // and "12345678" are refused. The length cap keeps the value within int. Example: "0512" gives
    // 512.
    int countArgument (const char* option, const char* what, const juce::String& text)
    {
        if (!text.containsOnly ("0123456789") || text.isEmpty() || text.length() > 7 || text.getIntValue() < 1)
            throw UserError (std::string (option) + " needs a whole number of " + what + " from 1 to 9999999, not \""
                             + text.toStdString() + "\"");
        return text.getIntValue();
    }

    duzozod::SampleFormat formatArgument (const juce::String& text)
    {
        if (text == "16") return duzozod::SampleFormat::int16;
        if (text == "24") return duzozod::SampleFormat::int24;
        // Only these exact texts are accepted; "32" alone is refused.
        if (text == "32f") return duzozod::SampleFormat::float32;
        throw UserError ("--bits takes 16, 24 or 32f, not \"" + text.toStdString() + "\"");
    }

    // One pass over the arguments. An option that takes a value consumes the next argument even if
    // it starts with "-", and a repeated single-valued option keeps its last value. A lone "-"
    // counts as a file.
    Options parseArguments (const juce::StringArray& args)
    {
        Options o;
        for (int i = 0; i < args.size(); ++i)
        {
            const auto& arg = args[i];
            // Advances i past the value it returns, so the loop continues after it; with no
            // argument left it throws naming the option.
            const auto value = [&] {
                if (i + 1 >= args.size())
                    throw UserError (arg.toStdString() + " needs a value; see --help");
                return args[++i];
            };

            if (arg == "--set")
                o.settings.add (value());
            else if (arg == "--plugin")
                o.plugin = fileArgument (value());
            else if (arg == "--state")
                o.stateIn = fileArgument (value());
            else if (arg == "--save-state")
                o.stateOut = fileArgument (value());
            else if (arg == "--automation")
                o.automation = fileArgument (value());
            else if (arg == "--generate-demo")
                o.demo = fileArgument (value());
            else if (arg == "--preset")
                o.preset = value();
            else if (arg == "--out-dir")
                o.outDir = fileArgument (value());
            else if (arg == "--jobs")
                o.jobs = countArgument ("--jobs", "files", value());
            else if (arg == "--block")
                o.blockSize = countArgument ("--block", "samples", value());
            else if (arg == "--bits")
                o.format = formatArgument (value());
            else if (arg == "--no-tail")
                o.renderTail = false;
            else if (arg == "--list")
                o.list = true;
            else if (arg == "--list-presets")
                o.listPresets = true;
            else if (arg == "--help" || arg == "-h")
                o.help = true;
            else if (arg == "--version")
                o.version = true;
            else if (arg.startsWith ("-") && arg != "-")
                throw UserError ("unknown option " + arg.toStdString() + "; see --help");
            else
                o.files.add (arg);
        }

        // Checked after every argument is read, so their order does not matter. One file, or three
        // or more, without --out-dir is refused.
        if (o.batch() && o.files.isEmpty())
            throw UserError ("give the files or folders to render into " + o.outDir->getFullPathName().toStdString());
        if (!o.batch() && o.files.size() != 0 && o.files.size() != 2)
            throw UserError ("give both an input and an output file, or inputs and --out-dir DIR; see --help");
        if (o.preset && o.stateIn)
            throw UserError ("--preset and --state each give a whole sound; choose one");
        // A command that would neither render, list, save state, write a demo nor print help or
        // version is an error rather than a silent success.
        if (!o.rendering() && !o.list && !o.listPresets && !o.stateOut && !o.demo && !o.help && !o.version)
            throw UserError ("nothing to do; see --help");
        return o;
    }

    // The folder of this very program. The framework finds a program started by its name by
    // searching the PATH itself, from its last folder to its first, which can name another copy
    // (say /usr/bin's while the shell ran /usr/local/bin's); the kernel's link names this one.
    juce::File toolFolder()
    {
        // /proc/self/exe exists on Linux; elsewhere the framework's own answer is used instead.
        const juce::File self ("/proc/self/exe");
        const auto program = self.exists() ? self.getLinkedTarget()
                                           : juce::File::getSpecialLocation (juce::File::currentExecutableFile);
        return program.getParentDirectory();
    }

    // Without --plugin: the module beside the tool (the release archive's folder), the one under
    // the tool's own install prefix, the one built with it, else the user's own.
    juce::File defaultPlugin()
    {
        // The file name of the bundle built with the tool is the name looked for in every other
        // place.
        const juce::File built (DUZOZOD_BUILT_VST3);
        const auto bundleName = built.getFileName();
        const auto toolFolder = ::toolFolder();
        // A tool in PREFIX/bin thus looks in PREFIX/lib/vst3.
        const auto prefixFolder = toolFolder.getSiblingFile ("lib/vst3");
        // Tried in this order, and the first existing folder wins, so a bundle beside the tool
        // beats an installed, built or user one.
        const juce::File candidates[] { toolFolder.getChildFile (bundleName), prefixFolder.getChildFile (bundleName),
                                        built, juce::File ("~/.vst3").getChildFile (bundleName) };
        for (const auto& candidate : candidates)
            if (candidate.isDirectory())
                return candidate;
        throw UserError ("no " + bundleName.toStdString() + " beside this tool, in " + prefixFolder.getFullPathName().toStdString()
                         + " or in ~/.vst3; give one with --plugin PATH");
    }

    // A state saved with --save-state (the framework host's own form, or a CLAP plug-in's own), or
    // a VST3 preset file.
    void loadState (juce::AudioPluginInstance& plugin, const juce::File& module, const juce::File& file)
    {
        juce::MemoryBlock state;
        if (!file.loadFileAsData (state))
            throw UserError (file.getFullPathName().toStdString() + ": cannot read the state file");

        // The module, not the file's content, decides: with a CLAP module only a CLAP plug-in's
        // own state is accepted.
        if (duzozod::isClapModule (module))
        {
            if (!duzozod::loadClapState (plugin, state))
                throw UserError (file.getFullPathName().toStdString() + " is not a state saved by --save-state with a CLAP module");
            return;
        }

        // A VST3 preset goes to the preset loader; any other data is handed to the plug-in as a
        // framework host state.
        if (duzozod::stateFileKind (state, file.getFullPathName()) == duzozod::StateFileKind::vst3Preset)
            return duzozod::loadVst3PresetFile (plugin, file);

        plugin.setStateInformation (state.getData(), (int) state.getSize());
    }

    void saveState (juce::AudioPluginInstance& plugin, const juce::File& file)
    {
        juce::MemoryBlock state;
        plugin.getStateInformation (state);

        // Written beside the target and moved over it only when complete, so a failed save leaves
        // an existing file as it was.
        juce::TemporaryFile temporary (file);
        if (!temporary.getFile().replaceWithData (state.getData(), state.getSize())
            || !temporary.overwriteTargetFileWithTemporary())
            throw UserError ("cannot write the state to " + file.getFullPathName().toStdString());
    }

    void applySettings (const duzozod::ParameterTable& parameters, const juce::StringArray& settings)
    {
        for (const auto& setting : settings)
        {
            const auto wanted = duzozod::parseSetting (parameters, setting);
            wanted.parameter->setValue (wanted.normalisedValue);
        }
    }

    void listParameters (const juce::File& module, const duzozod::ParameterTable& parameters)
    {
        std::cout << "Plug-in: " << module.getFullPathName() << "\n"
                  << "ID          Name      Range, unit and default\n";
        for (const auto& entry : parameters.entries())
            std::cout << duzozod::ParameterTable::describe (entry) << "\n";
    }

    void listPresets()
    {
        for (const auto& preset : duzozod::factoryPresets())
            std::cout << preset.name.paddedRight (' ', 20) << preset.description << "\n";
    }

    // The plug-in of a VST3 bundle or a CLAP module.
    std::unique_ptr<juce::AudioPluginInstance> loadModule (const juce::File& module, const Options& o)
    {
        // Only the .clap extension selects the CLAP path; anything else is loaded as VST3.
        if (duzozod::isClapModule (module))
            return duzozod::loadClap (module, loadingSampleRate, o.blockSize);
        return duzozod::loadVst3 (module, loadingSampleRate, o.blockSize);
    }

    // A plug-in instance with the sound that the options give: a preset or a saved state first,
    // then each --set on top.
    struct ConfiguredPlugin
    {
        // Members are initialised in declaration order, which these initialisers rely on: the
        // module is chosen, then loaded, then its parameters tabled. Without --plugin and with no
        // bundle found, defaultPlugin throws before anything loads.
        explicit ConfiguredPlugin (const Options& o)
            : module (o.plugin ? *o.plugin : defaultPlugin()),
              instance (loadModule (module, o)),
              parameters (*instance)
        {
            // The order sets precedence: a saved state or preset first, then each --set over it.
            // parseArguments refuses --preset together with --state.
            if (o.stateIn)
                loadState (*instance, module, *o.stateIn);
            if (o.preset)
                duzozod::applyPreset (parameters, duzozod::findFactoryPreset (*o.preset));
            applySettings (parameters, o.settings);
        }

        // Built per instance because readAutomation resolves the IDs through this instance's
        // table, so each worker's events point at its own parameters. Input and output are left
        // for the caller.
        duzozod::RenderSettings renderSettings (const Options& o) const
        {
            duzozod::RenderSettings settings;
            settings.blockSize = o.blockSize;
            settings.format = o.format;
            settings.renderTail = o.renderTail;
            if (o.automation)
                settings.automation = duzozod::readAutomation (*o.automation, parameters);
            return settings;
        }

        juce::File module;
        std::unique_ptr<juce::AudioPluginInstance> instance;
        duzozod::ParameterTable parameters;
    };

    void printSummary (const duzozod::RenderSettings& settings, const duzozod::RenderSummary& s)
    {
        // Example: 96000 samples at 48000 Hz print "2.000 s".
        const auto inputSeconds = (double) s.inputSamples / s.sampleRate;
        std::cout << "Rendered " << settings.output.getFullPathName() << "\n"
                  << "  duration    " << juce::String (inputSeconds, 3) << " s at " << s.sampleRate << " Hz, plus "
                  << juce::String ((double) s.tailSamples / s.sampleRate, 3) << " s of tail\n"
                  << "  input       peak " << duzozod::decibelsText (s.input.peak) << ", RMS "
                  << duzozod::decibelsText (s.input.rms()) << "\n"
                  << "  output      peak " << duzozod::decibelsText (s.output.peak) << ", RMS "
                  << duzozod::decibelsText (s.output.rms()) << "\n"
                  << "  time taken  " << juce::String (s.secondsTaken, 3) << " s, "
                  << juce::String (s.realTimeFactor(), 1) << " x real time\n";
    }

    void renderOneFile (ConfiguredPlugin& plugin, const Options& o)
    {
        auto settings = plugin.renderSettings (o);
        settings.input = fileArgument (o.files[0]);
        settings.output = fileArgument (o.files[1]);

        // The console exists only while the render runs and is destroyed before the summary is
        // printed.
        duzozod::RenderSummary summary;
        {
            duzozod::Console console;
            // Called after each block, and it checks for an interrupt first, so a stop takes
            // effect within one block.
            summary = duzozod::renderFile (*plugin.instance, settings, [&console] (double f) {
                // The throw unwinds renderFile, whose temporary file is then deleted, so nothing
                // appears at the output path.
                if (duzozod::stopRequested())
                    throw UserError ("interrupted; nothing was written");
                console.progress (f);
            });
        }
        printSummary (settings, summary);
    }

    juce::String batchSummary (const duzozod::BatchResult& result, const juce::File& outDir, double seconds)
    {
        // Example: 7 rendered, 1 failed and 2 not started give "Rendered 7 of 10 files into DIR in
        // T s; 1 failed; 2 not started (interrupted)".
        const auto total = result.rendered + result.failed + result.notStarted;
        auto text = "Rendered " + juce::String (result.rendered) + " of " + juce::String (total) + " files into "
            + outDir.getFullPathName() + " in " + juce::String (seconds, 2) + " s";
        if (result.failed > 0)
            text << "; " << result.failed << " failed";
        if (result.notStarted > 0)
            text << "; " << result.notStarted << " not started (interrupted)";
        return text;
    }

    // Every worker gets an instance of its own, set up here on the message thread as a host does.
    int renderManyFiles (ConfiguredPlugin& first, const Options& o)
    {
        // createDirectory also succeeds when the folder already exists.
        if (!o.outDir->createDirectory())
            throw UserError ("cannot create the output folder " + o.outDir->getFullPathName().toStdString());

        juce::Array<juce::File> inputs;
        for (const auto& f : o.files)
            inputs.add (fileArgument (f));
        // An empty plan, such as folders holding no WAV, AIFF or FLAC files, is an error.
        const auto jobs = duzozod::planBatch (inputs, *o.outDir);
        if (jobs.empty())
            throw UserError ("no WAV, AIFF or FLAC files to render");

        const auto started = juce::Time::getMillisecondCounterHiRes();
        // Owns the extra configured instances that later workers refer to, so it must outlive
        // renderBatch, as it does here.
        std::vector<std::unique_ptr<ConfiguredPlugin>> more;
        // The instance already configured is the first worker. More are built only up to the
        // smaller of --jobs and the file count, so three files with --jobs 8 load two more
        // plug-ins.
        std::vector<duzozod::RenderWorker> workers { { *first.instance, first.renderSettings (o) } };
        while ((int) workers.size() < std::min (o.jobs, (int) jobs.size()))
        {
            // Each extra instance repeats the whole setup (module, state, preset and --set), so
            // all workers start with the same sound.
            more.push_back (std::make_unique<ConfiguredPlugin> (o));
            workers.push_back ({ *more.back()->instance, more.back()->renderSettings (o) });
        }

        duzozod::Console console;
        const auto result = duzozod::renderBatch (jobs, workers, console);
        console.line (std::cout, batchSummary (result, *o.outDir, (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0));
        // The exit status is 1 unless every planned file was rendered.
        return result.rendered == (int) jobs.size() ? 0 : 1;
    }

    int run (const juce::StringArray& args)
    {
        const auto o = parseArguments (args);
        // Help and version print and exit before anything else runs, whatever other options are
        // given.
        if (o.help || o.version)
        {
            std::cout << (o.help ? juce::String (usage) : duzozod::versionText ("duzozod-render"));
            return 0;
        }
        // Listing presets and writing the demo need no plug-in and run before one is loaded; a
        // command with only these ends at the next check.
        if (o.listPresets)
            listPresets();
        if (o.demo)
        {
            duzozod::writeDemoInput (*o.demo);
            std::cout << "Wrote the demo input " << o.demo->getFullPathName() << "\n";
        }
        if (!o.rendering() && !o.list && !o.stateOut)
            return 0;
        // Checked before the plug-in is loaded, so an output that names the input fails at once;
        // renderFile checks again.
        if (o.single())
            duzozod::checkOutputIsNotInput (fileArgument (o.files[0]), fileArgument (o.files[1]));

        // One instance serves listing, saving state and the first render.
        ConfiguredPlugin plugin (o);
        if (o.list)
            listParameters (plugin.module, plugin.parameters);
        // Saved before any render, so the state holds the preset, state and --set values but no
        // automation.
        if (o.stateOut)
            saveState (*plugin.instance, *o.stateOut);

        duzozod::stopOnInterrupt();
        // Batch mode reports failed files through its exit status, while a single render reports
        // failure by throwing.
        if (o.batch())
            return renderManyFiles (plugin, o);
        if (o.single())
            renderOneFile (plugin, o);
        return 0;
    }
}

int main (int argc, char* argv[])
{
    return duzozod::runToolMain ("duzozod-render", argc, argv, run);
}
