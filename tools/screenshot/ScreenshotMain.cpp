#include "PluginEditor.h"
#include "ProcessorSupport.h"

#include <iostream>

// Renders the plug-in's editor, exactly as it paints itself, into two PNG files: one at the
// parameters' defaults and one with every control moved away from its default.
namespace
{
    const processor_support::Settings nonDefaultSettings {
        { ParamID::hpRes, 0.35f }, { ParamID::lpRes, 0.6f }, { ParamID::motion, -0.5f }, { ParamID::drive, 0.75f }, { ParamID::wide, 0.4f }, { ParamID::hpFreq, 2500.0f }, { ParamID::lpFreq, 12000.0f }, { ParamID::time, 0.3f }, { ParamID::gain, 6.0f }, { ParamID::mix, 0.8f }, { ParamID::type, engine::warpsFold }, { ParamID::resonator, engine::targetDrive }
    };

    bool renderEditor (DuzozodFiltersAudioProcessor& processor, const juce::File& file)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);

        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;
        if (!stream.openedOk() || !png.writeImageToStream (image, stream))
        {
            std::cerr << "Cannot write " << file.getFullPathName() << "\n";
            return false;
        }

        std::cout << "Wrote " << file.getFullPathName() << "\n";
        return true;
    }
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "Usage: " << argv[0] << " <output folder>\n"
                  << "Writes editor.png (default values) and editor-settings.png (other values).\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI framework;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    if (!folder.createDirectory())
    {
        std::cerr << "Cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    DuzozodFiltersAudioProcessor processor;
    if (!renderEditor (processor, folder.getChildFile ("editor.png")))
        return 1;

    processor_support::setAll (processor, nonDefaultSettings);

    return renderEditor (processor, folder.getChildFile ("editor-settings.png")) ? 0 : 1;
}
