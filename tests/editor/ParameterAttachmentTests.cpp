// Controls bound to parameters: a change on the message thread shows at once, a change from
// another thread (automation on the audio thread) only raises a flag that the message thread
// picks up, and a user's edit reaches the host as one gesture.
#include "EditorTestSupport.h"
#include "ui/ParameterAttachments.h"
#include "engine/core/ParamIds.h"

#include <thread>

namespace Vellarin::EditorTest
{
namespace
{

// Counts value changes and gesture begins and ends reported to processor listeners; structural
// changes are ignored.
class GestureLog : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }
    int changes = 0, begins = 0, ends = 0;
};

class ParameterAttachmentTest : public EditorFixture
{
protected:
    juce::RangedAudioParameter& param (const char* id) { return *processor().getAPVTS().getParameter (id); }

    // Writes in the parameter's own units, converted to 0..1 as a host would send it.
    void setFromAnotherThread (juce::RangedAudioParameter& p, float value)
    {
        // The join means the write has finished, on a thread other than the message thread, before
        // the test checks anything.
        std::thread ([&p, value] { p.setValueNotifyingHost (p.convertTo0to1 (value)); }).join();
    }
};

TEST_F (ParameterAttachmentTest, ASliderFollowsTheParameterAndWritesOneGesture)
{
    juce::Slider slider;
    auto& feedback = param (ParamIds::feedback);
    PolledSliderAttachment attachment (feedback, slider);
    // The attachment hands the parameter's range to the slider.
    EXPECT_EQ (slider.getMinimum(), (double) feedback.getNormalisableRange().start);
    EXPECT_EQ (slider.getMaximum(), (double) feedback.getNormalisableRange().end);

    feedback.setValueNotifyingHost (feedback.convertTo0to1 (0.3f));
    EXPECT_NEAR (slider.getValue(), 0.3, 1e-4) << "message thread: at once";

    setFromAnotherThread (feedback, 0.6f);
    // From the other thread only the pending flag is raised. Applying it on the message thread is
    // what moves the slider.
    EXPECT_NEAR (slider.getValue(), 0.3, 1e-4) << "nothing touched the slider from the other thread";
    EXPECT_TRUE (attachment.link().hasPendingChange());
    attachment.link().applyPendingChange();
    EXPECT_NEAR (slider.getValue(), 0.6, 1e-4);

    GestureLog log;
    processor().addListener (&log);
    // A synchronous user edit must deliver exactly one begin and one end to the listener and leave
    // the parameter at 0.45.
    slider.setValue (0.45, juce::sendNotificationSync);
    processor().removeListener (&log);
    EXPECT_NEAR (feedback.convertFrom0to1 (feedback.getValue()), 0.45f, 1e-4f);
    EXPECT_EQ (log.begins, 1);
    EXPECT_EQ (log.ends, 1);
}

TEST_F (ParameterAttachmentTest, AButtonAndAComboBoxFollowTheirParameters)
{
    juce::ToggleButton toggle;
    auto& wrap = param (ParamIds::wrap);
    PolledButtonAttachment buttonAttachment (wrap, toggle);
    juce::ComboBox box;
    box.addItemList ({ "Sequence", "Random", "Pitch", "All" }, 1);
    auto& mode = param (ParamIds::dropperMode);
    PolledComboBoxAttachment boxAttachment (mode, box);

    setFromAnotherThread (wrap, 1.0f);
    // Choice value 2 is item index 2, "Pitch".
    setFromAnotherThread (mode, 2.0f);
    const bool toggleBefore = toggle.getToggleState();
    const int indexBefore = box.getSelectedItemIndex();
    EXPECT_TRUE (buttonAttachment.link().hasPendingChange());
    EXPECT_TRUE (boxAttachment.link().hasPendingChange());

    // The message thread's timer brings them over.
    runMessageLoopFor (120);
    EXPECT_TRUE (toggle.getToggleState());
    EXPECT_EQ (box.getSelectedItemIndex(), 2);
    // At least one control really changed, so the checks above cannot pass on the starting state
    // alone.
    EXPECT_TRUE (toggleBefore != toggle.getToggleState() || indexBefore != box.getSelectedItemIndex());

    toggle.setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (wrap.getValue(), 0.0f);
    box.setSelectedItemIndex (3, juce::sendNotificationSync);
    EXPECT_EQ (mode.convertFrom0to1 (mode.getValue()), 3.0f);
}

TEST_F (ParameterAttachmentTest, ChangesAfterTheControlIsGoneAreHarmless)
{
    auto& tone = param (ParamIds::tone);
    {
        juce::Slider slider;
        PolledSliderAttachment attachment (tone, slider);
        setFromAnotherThread (tone, 0.7f);
    }
    // The slider and its attachment are gone. This write must still reach the parameter, and the
    // message loop below runs with nothing left to update.
    setFromAnotherThread (tone, 0.2f);
    runMessageLoopFor (60);
    EXPECT_NEAR (tone.convertFrom0to1 (tone.getValue()), 0.2f, 1e-4f);
}

} // namespace
} // namespace Vellarin::EditorTest
