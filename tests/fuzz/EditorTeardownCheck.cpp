// The editor closed at awkward moments, under AddressSanitizer: with reloads, preset loads, a
// Roll glide, a Tame click and a first-run message still queued, while an audio thread processes
// and automation writes parameters from another thread. Any use of a destroyed editor, a leak or
// undefined behaviour ends the run with the sanitizer's report. Headless: the editor is never put
// on screen. It runs inside the user preset fuzz binary (see there), which is built with the same
// instrumentation, so no third copy of JUCE is compiled for it.
#include "../TestSupport.h"
#include "editor/PluginEditor.h"
#include "engine/core/ParamIds.h"
#include "processor/AudioPluginProcessor.h"

#include <atomic>
#include <cstdio>
#include <thread>

namespace Vellarin::Fuzz
{

int runEditorTeardownCheck()
{
    const juce::ScopedJuceInitialiser_GUI juceInit;

    {
        AudioPluginProcessor processor;
        processor.prepareToPlay (48000.0, 256);
        std::atomic<bool> running { true };

        std::thread audio ([&] {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            juce::Random random (3);
            while (running.load())
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 256; ++i)
                        buffer.setSample (ch, i, (random.nextFloat() - 0.5f) * (i < 16 ? 1.0f : 0.01f));
                processor.processBlock (buffer, midi);
            }
        });
        std::thread automation ([&] {
            auto* tone = processor.getAPVTS().getParameter (ParamIds::tone);
            auto* age = processor.getAPVTS().getParameter (ParamIds::age);
            float v = 0.0f;
            while (running.load())
            {
                tone->setValueNotifyingHost (v);
                age->setValueNotifyingHost (1.0f - v);
                v = v > 0.95f ? 0.0f : v + 0.01f;
            }
        });

        for (int round = 0; round < 40; ++round)
        {
            processor.firstOpenHandled = round % 4 == 3; // a first-run message queued in most rounds
            auto editor = std::make_unique<PluginEditor> (processor, processor);
            processor.callOnGeometryReloaded();
            switch (round % 4)
            {
                case 0: editor->getPresetBox().setSelectedId (1 + round % 7, juce::sendNotificationSync); break;
                case 1: editor->roll(); break;
                case 2: editor->getTameLogic().click(); break;
                default: editor->applyShapeMenuResult (PluginEditor::kDesignIdBase + round % 5); break;
            }
            editor->getFreezeButton().press (100);
            // Some rounds let part of the queue through first, so the editor dies mid-reload.
            if (round % 3 == 0)
                juce::dispatchNextMessageOnSystemQueue (true);
            editor.reset();
            TestUtil::deliverPostedMessages();
        }

        running = false;
        audio.join();
        automation.join();
        TestUtil::deliverPostedMessages();
        processor.releaseResources();
    }
    std::puts ("editor teardown: 40 windows closed with work in flight, no sanitizer report");
    return 0;
}

} // namespace Vellarin::Fuzz
