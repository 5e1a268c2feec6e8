#include "PluginEditor.h"
#include "ProcessorSupport.h"

#include <iostream>

// Renders the plug-in's editor, exactly as it paints itself, into PNG files: the whole editor at
// the parameters' defaults and with every control moved away from its default (the README's
// screenshots), or one of its knobs alone, scaled up, as the standalone application's icon.
namespace
{
    const processor_support::Settings nonDefaultSettings {
        { ParamID::hpRes, 0.35f }, { ParamID::lpRes, 0.6f }, { ParamID::motion, -0.5f }, { ParamID::drive, 0.75f }, { ParamID::wide, 0.4f }, { ParamID::hpFreq, 2500.0f }, { ParamID::lpFreq, 12000.0f }, { ParamID::time, 0.3f }, { ParamID::gain, 6.0f }, { ParamID::mix, 0.8f }, { ParamID::type, engine::warpsFold }, { ParamID::resonator, engine::targetDrive }
    };

    // The icon: the DRIVE knob turned up, the fourth knob in the editor's order.
    constexpr int iconKnobIndex = 3;
    constexpr float iconDrive = 0.75f;

    bool writePng (const juce::Image& image, const juce::File& file)
    {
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

    bool renderEditor (DuzozodFiltersAudioProcessor& processor, const juce::File& file)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        return writePng (editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f), file);
    }

    // The knob alone, painted by the editor's own look and feel at the scale that fills the icon;
    // around the disc the image stays transparent.
    bool renderIcon (const juce::File& file, int size)
    {
        DuzozodFiltersAudioProcessor processor;
        processor_support::setPlain (processor, ParamID::drive, iconDrive);
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());

        std::vector<juce::Slider*> knobs;
        for (auto* child : editor->getChildren())
            if (auto* knob = dynamic_cast<juce::Slider*> (child))
                knobs.push_back (knob);
        if (knobs.size() <= (size_t) iconKnobIndex)
        {
            std::cerr << "The editor has no knob " << iconKnobIndex << "\n";
            return false;
        }

        auto& knob = *knobs[(size_t) iconKnobIndex];
        const auto scale = (float) size / (float) knob.getWidth();
        return writePng (knob.createComponentSnapshot (knob.getLocalBounds(), false, scale), file);
    }

    int renderScreenshots (const juce::File& folder)
    {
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
}

int main (int argc, char** argv)
{
    const juce::StringArray args (argv + 1, argc - 1);
    const bool icon = args.size() == 3 && args[0] == "--icon" && args[2].getIntValue() > 0;
    if (!icon && args.size() != 1)
    {
        std::cerr << "Usage: " << argv[0] << " <output folder>\n"
                  << "       " << argv[0] << " --icon <file.png> <size in pixels>\n"
                  << "Writes editor.png (default values) and editor-settings.png (other values), or the\n"
                  << "application's icon: the DRIVE knob, square.\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI framework;
    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (args[icon ? 1 : 0]);
    if (icon)
        return renderIcon (target, args[2].getIntValue()) ? 0 : 1;
    return renderScreenshots (target);
}
