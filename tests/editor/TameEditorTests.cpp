// Tame's editor side: the parameter glide as the host sees it, the chaos pulse, the message
// toast (tick by tick and as a picture) and what a click on the Tame button does.
#include "content/Presets.h"
#include "editor/ChaosPulse.h"
#include "editor/EditorTestSupport.h"
#include "editor/TameAnimator.h"
#include "editor/TameButtonLogic.h"
#include "editor/TameToast.h"
#include "library/Tame.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

namespace Vellarin::EditorTest
{
namespace
{

using LAF = VellarinLookAndFeel;

/** Sets a parameter in its own units, the way the host would. */
void setParam (juce::AudioProcessorValueTreeState& state, const char* id, float value)
{
    auto* p = state.getParameter (id);
    // ASSERT_NE is fatal and returns from this void helper, so a mistyped id fails the test
    // instead of dereferencing null.
    ASSERT_NE (p, nullptr) << id;
    // The value is given in the parameter's own range, and convertTo0to1 maps it to the normalised
    // value the host sees.
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

/** The ease-out cubic after j of 18 ticks. */
float eased (int j)
{
    // rest is the share of the 18 ticks still to go, clamped at 0 once j reaches 18, and cubing it
    // gives the ease-out. For example, j = 9 gives rest 0.5 and 1 - 0.125 = 0.875, while j = 18
    // gives exactly 1.
    const auto rest = 1.0f - juce::jmin ((float) j / 18.0f, 1.0f);
    return 1.0f - rest * rest * rest;
}

/** Everything the host hears from the processor about its parameters, in order. */
struct HostLog : juce::AudioProcessorListener
{
    // Kind tells the three host callbacks apart, so one ordered log can hold begins, values and
    // ends together.
    enum class Kind
    {
        begin,
        value,
        end
    };

    struct Event
    {
        Kind kind;
        juce::String id;
        // Only Kind::value events carry a value here; begin and end events leave it at 0.
        float normalised = 0.0f;
    };

    // The listener is registered on construction and removed in the destructor, so the log records
    // only what happens during its own lifetime.
    explicit HostLog (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostLog() override { processor.removeListener (this); }

    juce::String idOf (int index) const
    {
        // Callbacks report parameters by index. This turns the index back into the tree's ID so
        // events can be matched by name, and a parameter without an ID yields an empty string.
        if (auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]))
            return p->paramID;
        return {};
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float v) override
    {
        events.push_back ({ Kind::value, idOf (index), v });
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ Kind::begin, idOf (index) });
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ Kind::end, idOf (index) });
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { }

    // Collects the normalised values sent for one ID in arrival order, skipping begins and ends.
    std::vector<float> valuesOf (const juce::String& id) const
    {
        std::vector<float> v;
        for (const auto& e : events)
            if (e.kind == Kind::value && e.id == id)
                v.push_back (e.normalised);
        return v;
    }

    int count (Kind kind) const
    {
        int n = 0;
        for (const auto& e : events)
            n += e.kind == kind ? 1 : 0;
        return n;
    }

    /** Every gesture is begun before it ends, never nested, and none is left open. */
    ::testing::AssertionResult gesturesPaired() const
    {
        // operator[] starts each ID at zero, so the count per ID is the number of gestures
        // currently open on it.
        std::map<juce::String, int> open;
        for (const auto& e : events)
        {
            // A count above one means a second begin arrived before the first gesture on that ID
            // ended.
            if (e.kind == Kind::begin && ++open[e.id] > 1)
                return ::testing::AssertionFailure() << "gesture on " << e.id << " begun twice";
            if (e.kind == Kind::end && --open[e.id] < 0)
                return ::testing::AssertionFailure() << "gesture on " << e.id << " ended without a begin";
        }
        // Any count still non-zero after the whole log has been read had a begin with no matching
        // end.
        for (const auto& [id, n] : open)
            if (n != 0)
                return ::testing::AssertionFailure() << "gesture on " << id << " left open";
        return ::testing::AssertionSuccess();
    }

    juce::AudioProcessor& processor;
    // Appended by the three callbacks in the order the processor reports them.
    std::vector<Event> events;
};

// ---------------------------------------------------------------------------------------------
// The glide

using TameAnimatorTest = EditorFixture;

TEST_F (TameAnimatorTest, GlideIsOneGesturePerParameterWithEighteenValuesLandingOnTheTarget)
{
    auto& state = processor().getAPVTS();
    setParam (state, "tone", 0.9f);
    setParam (state, "age", 0.8f);
    // The log is attached only after the starting values are set, so the two setParam calls above
    // stay out of it.
    HostLog host (processor());

    TameAnimator animator;
    // Each entry maps an ID to its from and to values in parameter units. The unknown ID sits
    // between the real ones to show it is skipped without disturbing their order.
    animator.start (state,
                    { { "tone", { 0.9f, 0.4f } }, { "noSuchParameter", { 0.0f, 1.0f } }, { "age", { 0.8f, 0.25f } } });
    // Starting a glide opens one gesture per known parameter at once and sends no values yet, so
    // there are exactly two begin events, in the order given.
    ASSERT_EQ (host.events.size(), 2u);
    EXPECT_EQ (host.events[0].kind, HostLog::Kind::begin);
    EXPECT_EQ (host.events[0].id, "tone");
    EXPECT_EQ (host.events[1].id, "age");
    EXPECT_TRUE (animator.isTimerRunning());

    // After 17 of the 18 ticks every value but the last has been sent and no gesture has ended.
    tick (animator, 17);
    EXPECT_EQ (host.count (HostLog::Kind::end), 0) << "gestures stay open until the last tick";
    // The 18th tick writes the targets, ends both gestures, stops the timer and clears the items.
    tick (animator);
    EXPECT_FALSE (animator.isTimerRunning());
    EXPECT_TRUE (animator.getItems().empty());
    EXPECT_TRUE (host.gesturesPaired());
    EXPECT_EQ (host.count (HostLog::Kind::begin), 2);

    const struct
    {
        const char* id;
        float from, to;
    } glides[] = { { "tone", 0.9f, 0.4f }, { "age", 0.8f, 0.25f } };
    for (const auto& glide : glides)
    {
        SCOPED_TRACE (glide.id);
        auto* p = state.getParameter (glide.id);
        const auto values = host.valuesOf (glide.id);
        // One value per tick gives 18 values for each parameter, none of them sent by start
        // itself.
        ASSERT_EQ (values.size(), 18u);
        // Tick j + 1 sends from + (to - from) * eased(j + 1) in parameter units. For tone after 9
        // ticks that is 0.9 - 0.5 * 0.875 = 0.4625, then converted to normalised.
        for (int j = 0; j < 17; ++j)
            EXPECT_NEAR (values[(size_t) j], p->convertTo0to1 (glide.from + (glide.to - glide.from) * eased (j + 1)),
                         1.0e-6f)
                << "tick " << j;
        // The final value is compared exactly, not within a tolerance, because it is the converted
        // target rather than an eased step.
        EXPECT_EQ (values[17], p->convertTo0to1 (glide.to)) << "the last tick writes the target itself";
        // The raw value read back from the tree is in parameter units, checked within a small
        // tolerance.
        EXPECT_NEAR (state.getRawParameterValue (glide.id)->load(), glide.to, 1.0e-4f);
    }
    // The unknown ID never reaches the host, neither as a gesture nor as a value.
    EXPECT_TRUE (host.valuesOf ("noSuchParameter").empty());

    // A stray tick after the end changes nothing.
    const auto before = host.events.size();
    tick (animator);
    EXPECT_EQ (host.events.size(), before);
}

TEST_F (TameAnimatorTest, RestartWhileRunningEndsTheOldGesturesBeforeBeginningNewOnes)
{
    auto& state = processor().getAPVTS();
    HostLog host (processor());
    TameAnimator animator;

    animator.start (state, { { "tone", { 0.9f, 0.4f } }, { "age", { 0.8f, 0.25f } } });
    // Five ticks leave both gestures open midway.
    tick (animator, 5);
    const auto restartAt = host.events.size();
    // tone is in both glides, which shows its old gesture ending before a new one on the same ID
    // begins.
    animator.start (state, { { "threshold", { 0.4f, 0.08f } }, { "tone", { 0.6f, 0.4f } } });

    // The restart itself sends four events and no values: the two ends of the old glide in its own
    // order, then the two begins of the new one.
    ASSERT_EQ (host.events.size(), restartAt + 4);
    EXPECT_EQ (host.events[restartAt + 0].kind, HostLog::Kind::end);
    EXPECT_EQ (host.events[restartAt + 0].id, "tone");
    EXPECT_EQ (host.events[restartAt + 1].kind, HostLog::Kind::end);
    EXPECT_EQ (host.events[restartAt + 1].id, "age");
    EXPECT_EQ (host.events[restartAt + 2].kind, HostLog::Kind::begin);
    EXPECT_EQ (host.events[restartAt + 2].id, "threshold");
    EXPECT_EQ (host.events[restartAt + 3].kind, HostLog::Kind::begin);
    EXPECT_EQ (host.events[restartAt + 3].id, "tone");
    EXPECT_EQ (animator.getTick(), 0) << "the new glide starts from its first step";

    tick (animator, 18);
    EXPECT_TRUE (host.gesturesPaired());
    EXPECT_EQ (host.valuesOf ("threshold").size(), 18u);
    // age keeps only the five values sent before the restart.
    EXPECT_EQ (host.valuesOf ("age").size(), 5u) << "the dropped glide moves no further";
    // tone now follows the new glide from 0.6 and lands on 0.4.
    EXPECT_NEAR (state.getRawParameterValue ("tone")->load(), 0.4f, 1.0e-4f);
}

TEST_F (TameAnimatorTest, CancelAndDestructionEndTheGesturesOfAGlideInProgress)
{
    auto& state = processor().getAPVTS();
    HostLog host (processor());

    {
        TameAnimator animator;
        animator.start (state, { { "tone", { 0.9f, 0.4f } }, { "age", { 0.8f, 0.25f } } });
        tick (animator, 6);
        // Six ticks in, tone lies between 0.9 and 0.4; cancel must keep that value rather than
        // jump to either end.
        const auto toneMidway = state.getRawParameterValue ("tone")->load();
        animator.cancel();

        EXPECT_TRUE (host.gesturesPaired());
        EXPECT_FALSE (animator.isTimerRunning());
        EXPECT_TRUE (animator.getItems().empty());
        EXPECT_EQ (animator.getTick(), 0);
        EXPECT_EQ (state.getRawParameterValue ("tone")->load(), toneMidway) << "left where the glide was";

        const auto afterCancel = host.events.size();
        // A tick after cancel and a second cancel both leave the event count unchanged.
        tick (animator);
        animator.cancel();
        EXPECT_EQ (host.events.size(), afterCancel) << "nothing more once cancelled, not even a second end";

        // An editor closing mid-glide must not leave the host with an open edit.
        animator.start (state, { { "tone", { 0.5f, 0.4f } } });
        // Three ticks into a fresh glide the animator leaves scope, so the check after the block
        // relies on its destructor ending the open gesture.
        tick (animator, 3);
    }
    EXPECT_TRUE (host.gesturesPaired());
}

TEST_F (TameAnimatorTest, NothingReachesTheHostForAnEmptyListOrOnlyUnknownParameters)
{
    auto& state = processor().getAPVTS();
    HostLog host (processor());
    TameAnimator animator;

    // An empty list does not even start the timer.
    animator.start (state, {});
    EXPECT_FALSE (animator.isTimerRunning());

    // A list of only unknown IDs opens no gesture, so the ticks and the cancel that follow have
    // nothing to send or end.
    animator.start (state, { { "noSuchParameter", { 0.0f, 1.0f } } });
    tick (animator, 18);
    animator.cancel();
    EXPECT_TRUE (host.events.empty());
}

// ---------------------------------------------------------------------------------------------
// The chaos pulse

using ChaosPulseTest = EditorFixture;

TEST_F (ChaosPulseTest, ChecksEveryFifteenthTickAndGlowsOneCyclePerSecondWhileChaotic)
{
    auto& state = processor().getAPVTS();
    // With no geometry passed, the report covers parameters only; the default patch must show none
    // out of range for the counts below to hold.
    ASSERT_TRUE (Tame::computeChaosReport (state, nullptr).params.empty());

    std::vector<std::pair<bool, float>> pulses;
    ChaosPulse pulse;
    pulse.setState (state);
    // onPulse fires on every tick with the current chaotic flag and glow level, which is why the
    // pulse counts below equal the tick counts.
    pulse.onPulse = [&] (bool chaotic, float level) { pulses.emplace_back (chaotic, level); };

    setParam (state, "tone", 0.9f); // runaway from the start, but only seen on the 15th tick
    // Ticks 1 to 14 come before the first check, so each reports calm at level 0 even though tone
    // is already runaway.
    tick (pulse, 14);
    ASSERT_EQ (pulses.size(), 14u);
    for (const auto& [chaotic, level] : pulses)
    {
        EXPECT_FALSE (chaotic);
        EXPECT_EQ (level, 0.0f);
    }

    pulses.clear();
    tick (pulse, 15); // ticks 15..29: chaotic from the check on; the patch is calmed meanwhile
    setParam (state, "tone", 0.4f);
    ASSERT_EQ (pulses.size(), 15u);
    // Glow step n, counted from the check tick, is 0.5 + 0.5 * sin(2π n / 30), so 30 steps make
    // one full cycle. Step 15 gives sin(π) = 0 and a level of 0.5.
    for (int j = 0; j < 15; ++j)
    {
        SCOPED_TRACE ("glow step " + juce::String (j + 1));
        EXPECT_TRUE (pulses[(size_t) j].first);
        EXPECT_NEAR (pulses[(size_t) j].second,
                     0.5f + 0.5f * std::sin (juce::MathConstants<float>::twoPi * (float) (j + 1) / 30.0f), 1.0e-5f);
    }
    EXPECT_NEAR (pulses[14].second, 0.5f, 1.0e-5f) << "half a cycle after 15 steps";

    // The calm patch is noticed at the next check (tick 30), and stays calm.
    pulses.clear();
    tick (pulse);
    ASSERT_EQ (pulses.size(), 1u);
    EXPECT_FALSE (pulses[0].first);
    EXPECT_EQ (pulses[0].second, 0.0f);
    // Going calm also resets the phase to 0, so a later chaotic run starts its glow from step 1
    // again.
    EXPECT_EQ (pulse.getPhase(), 0.0f);
}

TEST_F (ChaosPulseTest, ALongChaoticRunKeepsTheSameOneSecondCycle)
{
    auto& state = processor().getAPVTS();
    setParam (state, "age", 0.95f);
    std::vector<float> levels;
    ChaosPulse pulse;
    pulse.setState (state);
    pulse.onPulse = [&] (bool, float level) { levels.push_back (level); };

    // The first glow step comes on tick 15; 200 cycles later the steps are the same to well
    // below what a glow can show.
    tick (pulse, 14 + 30 * 201);
    // Index 14 is tick 15, the first glow step. late lies exactly 200 cycles of 30 steps after it,
    // so both windows start at the same point of the cycle.
    const size_t first = 14, late = first + 30 * 200;
    ASSERT_EQ (levels.size(), late + 30);
    for (size_t j = 0; j < 30; ++j)
        EXPECT_NEAR (levels[late + j], levels[first + j], 1.0e-3f) << "glow step " << j + 1;
}

TEST_F (ChaosPulseTest, WithoutATreeItOnlyReportsCalm)
{
    std::vector<std::pair<bool, float>> pulses;
    ChaosPulse pulse;
    pulse.onPulse = [&] (bool chaotic, float level) { pulses.emplace_back (chaotic, level); };
    // 31 ticks pass the check ticks 15 and 30; without setState there is no tree to check, so
    // every pulse stays calm.
    tick (pulse, 31);
    ASSERT_EQ (pulses.size(), 31u);
    for (const auto& p : pulses)
        EXPECT_EQ (p, std::make_pair (false, 0.0f));
    EXPECT_FALSE (pulse.isChaotic());
}

// ---------------------------------------------------------------------------------------------
// The toast

using TameToastTest = EditorFixture;

/** The canvas colour behind the toast, as in the editor. */
struct DarkBackdrop : juce::Component
{
    // Fills with the editor's background colour so composited toast pixels can be predicted
    // exactly.
    void paint (juce::Graphics& g) override { g.fillAll (LAF::kBackground); }
};

TEST_F (TameToastTest, FadesInHoldsAndFadesOutOverFortyEightTicksThenHides)
{
    TameToast toast;
    dress (toast, 600, 60);
    EXPECT_FALSE (toast.isVisible());
    // Before show the toast is hidden and draws nothing.
    EXPECT_TRUE (isFullyTransparent (render (toast))) << "nothing before the first tick";

    toast.show ("Tamed: Tone");
    EXPECT_TRUE (toast.isVisible());
    EXPECT_TRUE (toast.isTimerRunning());

    // The fade-in climbs by 0.25 per tick, reaching full opacity on the fourth tick.
    std::vector<float> expected { 0.25f, 0.5f, 0.75f };
    expected.insert (expected.end(), 37, 1.0f); // ticks 3..39
    // Ticks 40 to 47, counted from 0, fade out by 0.125 each: from 0.875 on tick 40 down to 0 on
    // tick 47, while the toast stays visible.
    for (int k = 40; k <= 47; ++k)
        expected.push_back (1.0f - (float) (k - 39) * 0.125f);
    ASSERT_EQ (expected.size(), 48u);

    for (size_t k = 0; k < expected.size(); ++k)
    {
        tick (toast);
        EXPECT_FLOAT_EQ (toast.getAlpha(), expected[k]) << "tick " << k;
        EXPECT_TRUE (toast.isVisible()) << "tick " << k;
    }
    EXPECT_TRUE (isFullyTransparent (render (toast))) << "faded out completely on the 48th tick";

    // Only the 49th tick hides the toast and stops its timer.
    tick (toast);
    EXPECT_FALSE (toast.isVisible());
    EXPECT_FALSE (toast.isTimerRunning());
    EXPECT_EQ (toast.getAlpha(), 0.0f);
}

TEST_F (TameToastTest, ANewMessageRestartsTheFadeInWithTheNewText)
{
    TameToast toast;
    dress (toast, 600, 60);
    toast.show ("first");
    // After 44 ticks, index 43, the alpha is 1 - 4 * 0.125 = 0.5, part way through the fade-out.
    tick (toast, 44); // fading out
    EXPECT_LT (toast.getAlpha(), 1.0f);

    // show during the fade-out replaces the text and restarts from the first fade-in step, as the
    // 0.25 on the next tick shows.
    toast.show ("second");
    EXPECT_EQ (toast.getText(), "second");
    tick (toast);
    EXPECT_FLOAT_EQ (toast.getAlpha(), 0.25f);
    // 1 + 47 ticks keep it visible, and the 49th after the restart hides it.
    tick (toast, 47);
    EXPECT_TRUE (toast.isVisible()) << "a full 48 ticks for the new message";
    tick (toast);
    EXPECT_FALSE (toast.isVisible());
}

TEST_F (TameToastTest, BoxIsCentredThirtyHighAndSizedByTheText)
{
    // The cases show the width is 3.5 pixels per character plus 240, capped at 20 less than the
    // component width, and centred across. Ten characters in 984 give a width of 275 at x = (984 -
    // 275) / 2 = 354.5. The top sits 42 above the bottom edge, giving 18 in a 60-high component
    // and 58 in a 100-high one. A 20-wide component leaves no room and gives an empty rectangle.
    const struct
    {
        int chars, width, height;
        juce::Rectangle<float> box;
    } cases[] = {
        { 20, 600, 60, { 145.0f, 18.0f, 310.0f, 30.0f } }, // 20 x 3.5 + 240 wide
        { 0, 600, 60, { 180.0f, 18.0f, 240.0f, 30.0f } },
        { 100, 400, 60, { 10.0f, 18.0f, 380.0f, 30.0f } }, // capped 10 pixels from each side
        { 10, 984, 100, { 354.5f, 58.0f, 275.0f, 30.0f } },
        { 10, 20, 60, {} }, // no room at all
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.chars) + " chars in " + juce::String (c.width) + " x " + juce::String (c.height));
        // boxBounds is static, so the layout is checked from text and size alone without showing a
        // toast.
        const auto box = TameToast::boxBounds (juce::String::repeatedString ("x", c.chars), c.width, c.height);
        EXPECT_EQ (box, c.box);
    }
}

TEST_F (TameToastTest, PictureOverTheCanvasBackground)
{
    DarkBackdrop backdrop;
    dress (backdrop, 600, 60);
    TameToast toast;
    // addChildComponent leaves the toast hidden until show makes it visible.
    backdrop.addChildComponent (toast);
    toast.setBounds (backdrop.getLocalBounds());

    const juce::String text ("Tamed: Tone, 2 line pitches");
    const auto box = TameToast::boxBounds (text, 600, 60);
    // A point 12 pixels in from the box's left edge, at mid-height, lies past the outline, where
    // only the fill should show.
    const auto fillPoint = juce::Point<int> ((int) box.getX() + 12, (int) box.getCentreY());
    const auto fillAt = [] (float alpha) {
        // The fill is drawn at 230/255 opacity scaled by the toast's alpha, composited over the
        // background.
        return composite ({ LAF::kBackground, TameToast::kFill.withAlpha (alpha * 230.0f / 255.0f) });
    };

    toast.show (text);
    // Two ticks give an alpha of 0.5.
    tick (toast, 2);
    EXPECT_TRUE (pixelIs (render (backdrop), fillPoint.x, fillPoint.y, fillAt (0.5f))) << "half way into the fade";

    // Two more ticks make four in all, by which point the alpha has reached 1.
    tick (toast, 2);
    const auto image = snapshot (backdrop);
    EXPECT_TRUE (pixelIs (image, fillPoint.x, fillPoint.y, fillAt (1.0f)));
    EXPECT_TRUE (pixelIs (image, fillPoint.x, 5, LAF::kBackground)) << "above the box";
    // Three pixels left of the box is outside the 2-pixel margin the outline may occupy, so only
    // background shows there.
    EXPECT_TRUE (pixelIs (image, (int) box.getX() - 3, fillPoint.y, LAF::kBackground)) << "left of the box";

    // The outline is the only yellow; the text the only near-white. Both stay on the box.
    int outline = 0, letters = 0;
    const auto around = box.expanded (2.0f);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // Yellow here means red and green both clearly above blue; white means all three
            // channels above 180.
            const bool yellow = c.getRed() > c.getBlue() + 40 && c.getGreen() > c.getBlue() + 30;
            const bool white = c.getRed() > 180 && c.getGreen() > 180 && c.getBlue() > 180;
            // Pixel centres are tested, hence the 0.5 offsets.
            const auto inside = around.contains ((float) x + 0.5f, (float) y + 0.5f);
            if (yellow)
            {
                EXPECT_TRUE (inside) << "outline pixel at " << x << ", " << y;
                // Outline pixels must lie within 2 pixels outside and 3 pixels inside the box
                // edge.
                EXPECT_FALSE (box.reduced (3.0f).contains ((float) x + 0.5f, (float) y + 0.5f))
                    << "outline pixel inside the box at " << x << ", " << y;
                ++outline;
            }
            if (white)
            {
                EXPECT_TRUE (box.contains ((float) x + 0.5f, (float) y + 0.5f)) << "text at " << x << ", " << y;
                ++letters;
            }
        }
    // This is the box perimeter less 60 pixels of slack. For this 27-character text the box is
    // 334.5 by 30, so the bound is 2 * 364 - 60 = 668.
    EXPECT_GT (outline, 2 * (int) (box.getWidth() + box.getHeight()) - 60) << "an outline all round";
    EXPECT_GT (letters, 40);
}

// ---------------------------------------------------------------------------------------------
// The Tame button

/** A canvas with one line per pitch, its droppers on or off. */
Geometry canvasWith (const std::vector<float>& pitches, bool droppersOn = true)
{
    Geometry g;
    // numLines follows the vector's size, so an empty vector gives an empty canvas.
    g.numLines = (int) pitches.size();
    for (size_t i = 0; i < pitches.size(); ++i)
    {
        // Lines are spaced 30 pixels apart vertically; only the pitch offsets vary between cases.
        g.lines[i] = { 20.0f, 60.0f + 30.0f * (float) i, 300.0f, 70.0f + 30.0f * (float) i };
        g.props[i].pitchOffset = pitches[i];
    }
    // Every dropper is cleared first, so dropper 0 alone decides whether any is enabled.
    for (auto& d : g.droppers)
        d.enabled = false;
    g.droppers[0].enabled = droppersOn;
    return g;
}

/** The logic wired to a stand-in editor: the engine's geometry is a value here, and every hook
    writes what it was asked into one log, in order. */
class TameClickFixture : public EditorFixture
{
protected:
    TameClickFixture()
    {
        auto& h = logic.hooks;
        // The lambda returns Geometry by value, so each snapshot is a copy and a test may change
        // engineGeometry before clicking.
        h.getGeometrySnapshot = [this] { return engineGeometry; };
        h.pushCanvasUndo = [this] { log.add ("undo"); };
        h.publishGeometry = [this] (const Geometry& g)
        {
            log.add ("publish");
            // The published geometry is kept so its pitches can be compared with engineGeometry,
            // which the click never modifies.
            published = g;
        };
        // The flash strength enters the log through juce::String's float formatting, which the
        // expected log reproduces the same way.
        h.setCanvasFlash = [this] (float f) { log.add ("flash " + juce::String (f)); };
        h.countCanvasLines = [this] { return (int) engineGeometry.numLines; };
        h.loadFactoryPreset = [this] (int i)
        {
            log.add ("load " + Presets::all()[(size_t) i].name);
            // Besides logging, the preset is really loaded so getLastPresetName can be checked.
            processor().loadPreset (i);
        };
        h.showToast = [this] (const juce::String& s) { log.add ("toast " + s); };
    }

    juce::AudioProcessorValueTreeState& state() { return processor().getAPVTS(); }

    // Each calm, zero-level pulse also counts down the offer timer, as the offer tests below
    // measure.
    void pulses (int n)
    {
        for (int i = 0; i < n; ++i)
            logic.pulse (false, 0.0f);
    }

    // Four lines with pitches already inside the clamp range and dropper 0 on, so the default
    // canvas is calm.
    Geometry engineGeometry = canvasWith ({ 0.0f, 5.0f, -7.0f, 12.0f });
    std::optional<Geometry> published;
    juce::StringArray log;
    // Declared before logic, which holds a reference to it, so the animator is built first and
    // destroyed last.
    TameAnimator animator;
    // logic takes the processor's tree; its hooks are filled in the constructor body after all
    // members exist.
    TameButtonLogic logic { processor().getAPVTS(), animator };
};

struct ClickCase
{
    const char* name;
    // Parameter values set before the click, in parameter units.
    std::vector<std::pair<const char*, float>> settings;
    // One canvas line per entry, with that pitch offset.
    std::vector<float> pitches;
    bool droppersOn;
    std::vector<juce::String> glide; // parameter IDs the animator is given
    std::optional<std::vector<float>> publishedPitches; // none: the geometry is left alone
    // The text expected in the toast.
    juce::String message;
};

/** Names the case instead of dumping its bytes in test listings. */
void PrintTo (const ClickCase& c, std::ostream* os)
{
    *os << c.name;
}

class TameClick : public TameClickFixture, public ::testing::WithParamInterface<ClickCase>
{
};

TEST_P (TameClick, FixesWhatIsOutOfRangeAndSaysWhat)
{
    const auto& c = GetParam();
    ASSERT_TRUE (Tame::computeChaosReport (state(), nullptr).params.empty()) << "the test starts from a calm patch";
    for (const auto& [id, value] : c.settings)
        setParam (state(), id, value);
    engineGeometry = canvasWith (c.pitches, c.droppersOn);

    // An earlier offer dies with any click that finds something to fix.
    logic.tameSuggestion = "Staircase";
    logic.tameSuggestionMs = 2000;

    logic.click();

    // Every click here starts with a full-strength flash.
    juce::StringArray expectedLog { "flash " + juce::String (1.0f) };
    // One undo step for whatever Tame changes, before it changes it.
    if (! c.glide.empty() || c.publishedPitches)
        expectedLog.add ("undo");
    // publish appears only when some line pitch was clamped.
    if (c.publishedPitches)
        expectedLog.add ("publish");
    expectedLog.add ("toast " + c.message);
    EXPECT_EQ (log.joinIntoString (" | "), expectedLog.joinIntoString (" | "));

    std::vector<juce::String> glide;
    // The comparison with c.glide needs the same IDs in the same order.
    for (const auto& item : animator.getItems())
        glide.push_back (item.first);
    EXPECT_EQ (glide, c.glide);
    EXPECT_EQ (animator.isTimerRunning(), ! c.glide.empty());

    ASSERT_EQ (published.has_value(), c.publishedPitches.has_value());
    if (published)
    {
        // Out-of-range pitches are clamped to ±12 and the rest kept as they were: 14 becomes 12,
        // -20 becomes -12, and 3 stays 3.
        ASSERT_EQ (published->numLines, (int) c.publishedPitches->size());
        for (size_t i = 0; i < c.publishedPitches->size(); ++i)
        {
            EXPECT_EQ (published->props[i].pitchOffset, (*c.publishedPitches)[i]) << "line " << i;
            EXPECT_EQ (published->lines[i].y1, engineGeometry.lines[i].y1) << "only pitches change";
        }
        EXPECT_EQ (published->droppers[0].enabled, engineGeometry.droppers[0].enabled);
    }

    // Every case expects the planted offer gone, including those that fix nothing.
    EXPECT_TRUE (logic.tameSuggestion.isEmpty());
    EXPECT_EQ (logic.tameSuggestionMs, 0);
}

// Fixed parameters are listed by display name, followed by the count of clamped line pitches with
// its plural. An empty canvas or no enabled dropper replaces the message, while parameter and
// pitch fixes still happen. The last argument names each instance after its case.
INSTANTIATE_TEST_SUITE_P (
    Cases, TameClick,
    ::testing::Values (
        ClickCase { "runaway_parameters",
                    { { "tone", 0.9f }, { "age", 0.8f } },
                    { 0.0f, 7.0f },
                    true,
                    { "tone", "age" },
                    {},
                    "Tamed: Tone, Age" },
        ClickCase { "parameter_and_two_lines",
                    { { "tone", 0.9f } },
                    { 14.0f, -20.0f },
                    true,
                    { "tone" },
                    std::vector<float> { 12.0f, -12.0f },
                    "Tamed: Tone, 2 line pitches" },
        ClickCase { "line_pitches_only",
                    {},
                    { 14.0f, 3.0f, -20.0f },
                    true,
                    {},
                    std::vector<float> { 12.0f, 3.0f, -12.0f },
                    "Tamed: 2 line pitches" },
        ClickCase { "one_line_pitch",
                    {},
                    { 0.0f, 13.0f },
                    true,
                    {},
                    std::vector<float> { 0.0f, 12.0f },
                    "Tamed: 1 line pitch" },
        ClickCase { "empty_canvas", {}, {}, true, {}, {}, "Canvas is empty -- try Roll or load a preset." },
        ClickCase { "empty_canvas_still_glides",
                    { { "age", 0.8f } },
                    {},
                    true,
                    { "age" },
                    {},
                    "Canvas is empty -- try Roll or load a preset." },
        ClickCase {
            "no_droppers", {}, { 0.0f, 4.0f }, false, {}, {}, "No droppers enabled -- click A in the Droppers row." },
        ClickCase { "no_droppers_still_fixes_lines",
                    { { "tone", 0.95f } },
                    { 24.0f },
                    false,
                    { "tone" },
                    std::vector<float> { 12.0f },
                    "No droppers enabled -- click A in the Droppers row." }),
    [] (const ::testing::TestParamInfo<ClickCase>& c) { return std::string (c.param.name); });

using TameOffer = TameClickFixture;

TEST_F (TameOffer, OfferedPresetFollowsTheNumberOfLines)
{
    // The tested counts set the boundaries: 0 lines give Octave Sparkle, 1 and 2 give Quarter
    // Echo, 3 and 5 give Staircase, and 6 and 32 give Pendulum Wave.
    const std::pair<int, const char*> cases[]
        = { { 0, "Octave Sparkle" }, { 1, "Quarter Echo" },  { 2, "Quarter Echo" },  { 3, "Staircase" },
            { 5, "Staircase" },      { 6, "Pendulum Wave" }, { 32, "Pendulum Wave" } };
    for (const auto& [n, name] : cases)
    {
        EXPECT_EQ (TameButtonLogic::offerFor (n), name) << n << " lines";
        const auto& presets = Presets::all();
        // A structured binding cannot be captured in C++17 (clang refuses it): capture a copy.
        const juce::String offered (name);
        // Each offered name must also exist among the factory presets, or a second click would
        // only report it missing, as the unknown-name test shows.
        EXPECT_TRUE (std::any_of (presets.begin(), presets.end(), [&offered] (const auto& p) { return p.name == offered; }))
            << name << " is a factory preset";
    }
}

TEST_F (TameOffer, ACalmPatchIsOfferedAPresetAndASecondClickLoadsIt)
{
    // Passing engineGeometry makes the report cover the default four-line canvas as well.
    ASSERT_TRUE (Tame::computeChaosReport (state(), &engineGeometry).params.empty());
    // A calm patch gets neither a flash nor a glide, only the offer; four lines give Staircase,
    // held for 4000 ms.
    logic.click();
    EXPECT_EQ (log.joinIntoString (" | "), "toast Already tame. Try Staircase -- click Tame again to load.");
    EXPECT_EQ (logic.tameSuggestion, "Staircase");
    EXPECT_EQ (logic.tameSuggestionMs, 4000);
    EXPECT_FALSE (animator.isTimerRunning());

    // Just inside the offer, with a glide still going that the preset must not fight.
    pulses (121);
    EXPECT_EQ (logic.tameSuggestionMs, 7);
    // A glide is started by hand so the second click has one to cancel.
    animator.start (state(), { { "tone", { 0.2f, 0.3f } } });
    log.clear();
    logic.click();

    // The second click loads the offered preset and toasts it, with no flash and no undo entry.
    EXPECT_EQ (log.joinIntoString (" | "), "load Staircase | toast Loaded: Staircase");
    EXPECT_EQ (processor().getLastPresetName(), "Staircase");
    EXPECT_TRUE (animator.getItems().empty()) << "the glide is cancelled before the preset loads";
    EXPECT_TRUE (logic.tameSuggestion.isEmpty());
    EXPECT_EQ (logic.tameSuggestionMs, 0);
}

TEST_F (TameOffer, AnExpiredOfferIsMadeAgainInsteadOfLoaded)
{
    logic.click();
    // After 121 pulses 7 ms remain, as in the previous test.
    pulses (121);
    EXPECT_EQ (logic.tameSuggestion, "Staircase");
    pulses (1); // 7 ms were left: the offer is gone
    EXPECT_TRUE (logic.tameSuggestion.isEmpty());
    pulses (5);

    log.clear();
    // With the offer expired, the click makes it again with a fresh 4000 ms rather than loading.
    logic.click();
    EXPECT_EQ (log.joinIntoString (" | "), "toast Already tame. Try Staircase -- click Tame again to load.");
    EXPECT_EQ (logic.tameSuggestionMs, 4000);
}

TEST_F (TameOffer, AnOfferedNameThatIsNoFactoryPresetLoadsNothing)
{
    // A pending offer whose name matches no factory preset.
    logic.tameSuggestion = "Nowhere Preset";
    logic.tameSuggestionMs = 1000;
    // With no preset of that name, the click only toasts the failure and still clears the offer.
    logic.click();
    EXPECT_EQ (log.joinIntoString (" | "), "toast Couldn't find preset: Nowhere Preset");
    EXPECT_TRUE (logic.tameSuggestion.isEmpty());
    EXPECT_EQ (logic.tameSuggestionMs, 0);
}

TEST_F (TameOffer, PulseAsksForARepaintOnlyWhenTheGlowChanges)
{
    const struct
    {
        bool active;
        float level;
        bool repaint;
    } steps[] = {
        { false, 0.0f, false }, { true, 0.6f, true },  { true, 0.6f, false },
        { true, 0.7f, true },   { false, 0.0f, true }, { false, 0.0f, false },
    };
    for (const auto& s : steps)
    {
        // pulse stores the flag and level and returns true only when either differs from what it
        // held, so repeating the same pair asks for no repaint.
        EXPECT_EQ (logic.pulse (s.active, s.level), s.repaint) << s.active << " " << s.level;
        EXPECT_EQ (logic.pulseActive, s.active);
        EXPECT_EQ (logic.pulseLevel, s.level);
    }

    // Wired to the real pulse: a calm patch never repaints, a chaotic one on every glow step.
    ChaosPulse pulse;
    pulse.setState (state());
    int repaints = 0;
    pulse.onPulse = [&] (bool active, float level) { repaints += logic.pulse (active, level) ? 1 : 0; };
    // Sixty ticks pass the check ticks 15, 30, 45 and 60, all calm, so the stored pair never
    // changes.
    tick (pulse, 60);
    EXPECT_EQ (repaints, 0);
    setParam (state(), "tone", 0.9f);
    tick (pulse, 14); // seen at the next check, on tick 75
    EXPECT_EQ (repaints, 0);
    // Ticks 75 to 90 are glow steps 1 to 16. Step 1 changes from calm, and every later step
    // changes level except step 8, since sin(2π·7/30) equals sin(2π·8/30).
    tick (pulse, 16);
    EXPECT_EQ (repaints, 15) << "16 glow steps, but steps 7 and 8 straddle the peak and glow alike";
}

} // namespace
} // namespace Vellarin::EditorTest
