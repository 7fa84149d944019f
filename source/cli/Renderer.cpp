/*
 * Runs the processor offline over an input buffer as a host would, and provides the parameter,
 * preset and state helpers that the command-line tool uses around that run. applySetting checks a
 * --set value against the parameter table, then sends it to the processor's parameter in
 * normalised form. loadStateFile and saveStateFile move the processor's state to and from disk,
 * and describeParameters and describePresets build the listings. render sets the bus layout, rate,
 * block size and play head, and prepares the processor. It then feeds fixed-size blocks of input
 * followed by silence, gathers the output and any captured collisions, and releases the processor.
 */
#include "Renderer.h"

#include "CaptureCollector.h"
#include "NameLookup.h"

#include "content/Presets.h"

#include "processor/ParameterLayout.h"

#include <optional>

namespace Vellarin::Cli
{
namespace
{
/** Reports a running transport and a tempo, steady or gliding linearly from one value to another
    across the render, as a host does during playback. */
class OfflinePlayHead : public juce::AudioPlayHead
{
public:
    // total is the divisor for the glide: one less than the sample count, so the last sample
    // reports exactly toTempo, and at least 1, so a render of 0 or 1 samples never divides by
    // zero. From 90 to 140 over 1001 samples, total is 1000 and sample 500 reports 115 BPM.
    OfflinePlayHead (double fromTempo, double toTempo, juce::int64 totalSamples)
        : bpm (fromTempo), rampTo (toTempo), total (std::max<juce::int64> (1, totalSamples - 1))
    {
    }

    // Linear in the sample index. With equal tempos it returns the same tempo everywhere, which is
    // how a steady --bpm is served.
    double tempoAt (juce::int64 sample) const { return bpm + (rampTo - bpm) * (double) sample / (double) total; }

    // Reads position, which render sets to each block's first sample before processing it, so the
    // tempo changes once per block, not per sample. It always reports playing in 4/4.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (tempoAt (position));
        info.setTimeInSamples (position);
        info.setIsPlaying (true);
        info.setTimeSignature (TimeSignature { 4, 4 });
        return info;
    }

    double bpm, rampTo;
    juce::int64 total;
    juce::int64 position = 0;
};

// Column text for --list-params; a kind outside the switch gives an empty string.
juce::String kindName (ParamKind k)
{
    switch (k)
    {
        case ParamKind::floating: return "float";
        case ParamKind::boolean: return "bool";
        case ParamKind::choice: return "choice";
    }
    return {};
}

// Every ID in parameterTable order, joined for the unknown-parameter message.
juce::String allIds()
{
    juce::StringArray ids;
    for (const auto& p : parameterTable())
        ids.add (p.id);
    return ids.joinIntoString (", ");
}
} // namespace

bool applySetting (AudioPluginProcessor& processor, const juce::String& id, const juce::String& value,
                   juce::String& error)
{
    const auto* spec = findParamSpec (id);
    auto* param = processor.getAPVTS().getParameter (id);
    // Both must exist: the spec gives the kind and range for checking, and the parameter receives
    // the value.
    if (spec == nullptr || param == nullptr)
    {
        error = "unknown parameter '" + id + "'; valid IDs: " + allIds();
        return false;
    }

    double number = 0.0;
    bool ok = parseNumber (value, number);
    // The number is cast to float before the checks, so every bound is compared in float.
    auto plain = (float) number;

    if (spec->kind == ParamKind::choice)
    {
        const auto labels = choiceLabels (*spec);
        if (! ok)
        {
            // A failed lookup gives -1 and leaves ok false, which the check below turns into the
            // choices message.
            const int index = labels.indexOf (value, true);
            ok = index >= 0;
            plain = (float) index;
        }
        if (! ok || plain < 0.0f || plain > (float) (labels.size() - 1) || plain != std::floor (plain))
        {
            error = id + " takes an index 0.." + juce::String (labels.size() - 1) + " or one of: "
                    + labels.joinIntoString (", ") + " (not '" + value + "')";
            return false;
        }
    }
    else if (spec->kind == ParamKind::boolean)
    {
        const auto v = value.trim().toLowerCase();
        // These words are recognised after trimming and lowering case, so "ON" and " Off " work.
        // Any other non-numeric text leaves ok false.
        if (v == "on" || v == "true")
            plain = 1.0f, ok = true;
        else if (v == "off" || v == "false")
            plain = 0.0f, ok = true;
        if (! ok || (plain != 0.0f && plain != 1.0f))
        {
            error = id + " is a switch: use 0, 1, on or off (not '" + value + "')";
            return false;
        }
    }
    else if (! ok || plain < spec->min || plain > spec->max)
    {
        error = id + " takes a number from " + juce::String (spec->min) + " to " + juce::String (spec->max)
                + " (not '" + value + "')";
        return false;
    }

    // The parameter takes a normalised 0..1 value, so the plain value goes through the parameter's
    // own range. The begin and end gesture calls mark the change as one host gesture.
    const auto& range = param->getNormalisableRange();
    param->beginChangeGesture();
    param->setValueNotifyingHost (range.convertTo0to1 (plain));
    param->endChangeGesture();
    return true;
}

juce::String describeParameters (AudioPluginProcessor& processor)
{
    // Every column is as wide as its longest entry; the choices, which can run long, come last.
    std::vector<juce::StringArray> rows;
    // The header is one of the rows, so each column is at least as wide as its title.
    rows.push_back ({ "#", "ID", "Name", "Kind", "Unit", "Default", "Host text", "Range / choices" });

    int index = 0;
    for (const auto& spec : parameterTable())
    {
        auto* param = processor.getAPVTS().getParameter (spec.id);
        juce::String range;
        if (spec.kind == ParamKind::floating)
            range << juce::String (spec.min) << " .. " << juce::String (spec.max) << " (step " << juce::String (spec.interval) << ")";
        else if (spec.kind == ParamKind::boolean)
            range << "0 / 1";
        else
        {
            const auto labels = choiceLabels (spec);
            for (int i = 0; i < labels.size(); ++i)
                range << (i > 0 ? ", " : "") << i << "=" << labels[i];
        }

        // Host text is the parameter's own text for its default value, at most 64 characters. A
        // parameter missing from the processor leaves the cell empty.
        const auto hostText = param != nullptr ? param->getText (param->getDefaultValue(), 64) : juce::String();
        rows.push_back ({ juce::String (index++), spec.id, spec.name, kindName (spec.kind),
                          juce::String (spec.unit).isEmpty() ? juce::String ("-") : juce::String (spec.unit),
                          juce::String (spec.defaultValue), hostText, range });
    }

    std::vector<int> widths ((size_t) rows.front().size(), 0);
    for (const auto& row : rows)
        for (int c = 0; c < row.size(); ++c)
            widths[(size_t) c] = std::max (widths[(size_t) c], row[c].length());

    juce::String out;
    for (const auto& row : rows)
    {
        juce::String line;
        for (int c = 0; c < row.size(); ++c)
            line << (c + 1 < row.size() ? row[c].paddedRight (' ', widths[(size_t) c] + 2) : row[c]);
        out << line.trimEnd() << "\n";
    }
    return out;
}

juce::String describePresets()
{
    juce::String out;
    // Fixed widths of 4, 18 and 10 characters match the spacing of this header.
    out << "#   Name              Category  Description\n";
    const auto& presets = Presets::all();
    for (size_t i = 0; i < presets.size(); ++i)
        out << juce::String ((int) i).paddedRight (' ', 4) << presets[i].name.paddedRight (' ', 18)
            << presets[i].category.paddedRight (' ', 10) << presets[i].description << "\n";
    return out;
}

int findPreset (const juce::String& text, juce::String& error)
{
    juce::StringArray names;
    // Names are collected in Presets::all order, so an index the user types matches the numbers
    // describePresets prints.
    for (const auto& preset : Presets::all())
        names.add (preset.name);
    return findByIndexOrName (names, text, "factory preset", "presets", error);
}

bool loadStateFile (AudioPluginProcessor& processor, const juce::File& file, juce::String& error)
{
    juce::MemoryBlock data;
    // A missing file and an unreadable one give the same message.
    if (! file.existsAsFile() || ! file.loadFileAsData (data))
    {
        error = "cannot read state file " + file.getFullPathName();
        return false;
    }

    // A state that the processor accepts marks itself restored; anything else leaves it untouched.
    processor.stateRestored = false;
    processor.setStateInformation (data.getData(), (int) data.getSize());
    if (! processor.stateRestored.load())
    {
        error = file.getFullPathName() + " is not a Vellarin FX state; nothing was loaded";
        return false;
    }
    return true;
}

bool saveStateFile (AudioPluginProcessor& processor, const juce::File& file, juce::String& error)
{
    juce::MemoryBlock data;
    processor.getStateInformation (data);

    // The data goes to a hidden temporary file beside the target, which replaces the target only
    // once it is fully written. If writing fails, an existing file at the path is left as it was.
    // The parent folder must already exist; it is not created.
    juce::TemporaryFile temp (file, juce::TemporaryFile::useHiddenFile);
    if (! file.getParentDirectory().isDirectory() || ! temp.getFile().replaceWithData (data.getData(), data.getSize())
        || ! temp.overwriteTargetFileWithTemporary())
    {
        error = "cannot write state file " + file.getFullPathName();
        return false;
    }
    return true;
}

RenderResult render (AudioPluginProcessor& processor, const juce::AudioBuffer<float>& input,
                     double sampleRate, const RenderOptions& options, const ProgressCallback& progress,
                     const BlockCallback& afterBlock)
{
    const int channels = input.getNumChannels();
    const int block = options.blockSize;
    const int inputLength = input.getNumSamples();
    // The tail is rounded up to whole samples. A one-second input at 48000 Hz with the default
    // 4-second tail gives 48000 + 192000 = 240000 samples.
    const int total = inputLength + (int) std::ceil (options.tailSeconds * sampleRate);

    // One channel is run as mono, any other count as stereo, for both input and output.
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);
    processor.setRateAndBufferSizeDetails (sampleRate, block);
    processor.setNonRealtime (true);

    // The play head is a local object, so it is detached at the end before render returns.
    OfflinePlayHead playHead (options.bpm, options.bpmRampTo.value_or (options.bpm), total);
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (sampleRate, block);

    // A fixed seed: the same input, settings and canvas render the same audio every time and
    // at every block size, lines that sound only sometimes included.
    processor.getEngine().setRandomSeed (kRenderSeed);

    // Armed after preparing, so the events' sample positions count from the render's start.
    std::optional<CaptureCollector> capture;
    if (options.wantsCapture())
        capture.emplace (processor.getCaptureSink()).start();

    RenderResult result;
    result.output.setSize (channels, total);
    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer midi;

    const auto started = juce::Time::getMillisecondCounterHiRes();
    // Every block but the last is full. At 240000 samples and a block of 512, that is 468 full
    // blocks followed by one of 384.
    for (int pos = 0; pos < total; pos += block)
    {
        const int n = juce::jmin (block, total - pos);
        // avoidReallocating keeps the storage of the full size, so the shorter last block needs no
        // new memory.
        buffer.setSize (channels, n, false, false, true);
        buffer.clear();
        // Clamped to 0..n: with 1000 input samples, the block at 512 copies 488 samples and leaves
        // the rest silent, and blocks past the input copy nothing.
        const int fromInput = juce::jlimit (0, n, inputLength - pos);
        for (int ch = 0; ch < channels && fromInput > 0; ++ch)
            buffer.copyFrom (ch, 0, input, ch, pos, fromInput);

        // Set before processBlock, so the processor sees this block's start sample and its tempo.
        playHead.position = pos;
        processor.processBlock (buffer, midi);
        if (capture)
            capture->collect(); // every block: only a single block of 4096 collisions could overflow the log

        for (int ch = 0; ch < channels; ++ch)
            result.output.copyFrom (ch, pos, buffer, ch, 0, n);

        // The fraction counts samples done, so it reaches exactly 1.0 on the last block.
        if (progress)
            progress ((double) (pos + n) / (double) total);
        if (afterBlock)
            afterBlock (pos + n, total);
    }
    result.renderSeconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    if (capture)
        result.captured = capture->finish();

    // Releases the processor and detaches the play head, which does not outlive this call.
    processor.releaseResources();
    processor.setPlayHead (nullptr);
    // The peak is taken over every channel and the whole output, tail included.
    result.peak = result.output.getMagnitude (0, total);
    return result;
}

} // namespace Vellarin::Cli
