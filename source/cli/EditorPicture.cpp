#include "EditorPicture.h"

#include "FileWriting.h"
#include "Renderer.h"

#include "editor/PluginEditor.h"
#include "editor/WelcomeFlag.h"

namespace Vellarin::Cli
{

bool writeEditorPicture (AudioPluginProcessor& processor, const juce::AudioBuffer<float>& input, double sampleRate,
                         const RenderOptions& options, const juce::File& file, juce::String& error)
{
    // The settings given on the command line stand; a first opening must not replace them.
    processor.firstOpenHandled = true;

    // A picture is not the user seeing the window: the welcome overlay must still greet them
    // the first time they open the plug-in.
    const bool welcomeShownBefore = welcomeFlagFile().exists();
    struct ForgetWelcome
    {
        bool keep;
        ~ForgetWelcome()
        {
            if (! keep)
                welcomeFlagFile().deleteFile();
        }
    } forgetWelcome { welcomeShownBefore };

    PluginEditor editor (processor, processor);
    editor.setSize (PluginEditor::kDefaultWidth, PluginEditor::kDefaultHeight);

    const int length = (int) std::llround (options.editorSeconds * sampleRate);
    juce::AudioBuffer<float> start (input.getNumChannels(), juce::jmax (1, juce::jmin (length, input.getNumSamples())));
    start.clear();
    for (int ch = 0; ch < input.getNumChannels(); ++ch)
        start.copyFrom (ch, 0, input, ch, 0, juce::jmin (start.getNumSamples(), input.getNumSamples()));

    auto renderOptions = options;
    renderOptions.tailSeconds = juce::jmax (0.0, options.editorSeconds - (double) start.getNumSamples() / sampleRate);

    // The canvas polls the engine every 1/60 s of audio, as its timer would while playing.
    const double frame = sampleRate / 60.0;
    double nextFrame = frame;
    juce::Image picture;
    render (processor, start, sampleRate, renderOptions, {}, [&] (juce::int64 done, juce::int64 total) {
        while ((double) done >= nextFrame)
        {
            editor.getCanvas().timerCallback();
            editor.getOutputMeter().timerCallback();
            nextFrame += frame;
        }
        if (done >= total)
            picture = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    });
    if (picture.isNull())
        picture = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);

    juce::MemoryOutputStream png;
    juce::PNGImageFormat format;
    if (! format.writeImageToStream (picture, png))
    {
        error = "could not encode the editor picture";
        return false;
    }
    return writeWholeFile (file, png.getMemoryBlock(), error);
}

} // namespace Vellarin::Cli
