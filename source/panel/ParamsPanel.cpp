/*
 * Builds and lays out the parameter panel. A fixed top row holds the engine choice, the TIME
 * column with its sync toggle and division stepper, five knobs and the KEY group; below it, four
 * tabs switch a lower area between three knob rows and the motion controls. Controls are bound
 * through attachments, ChoiceStrips and the shape selector. The panel itself listens to five
 * parameters that change what is shown or dimmed; its listener only stores values and raises
 * flags, and `timerCallback` turns them into dimming, tooltips and, for the two sync switches, a
 * fresh layout. `resized` places everything from the current tab and sync states.
 */
#include "ParamsPanel.h"

#include "ChoiceStrip.h"
#include "LfoShapeSelector.h"
#include "PanelTooltips.h"
#include "../ui/LabelStyle.h"

#include "../ui/ValueText.h"
#include "../ui/VellarinLookAndFeel.h"
#include "engine/core/ParamIds.h"
#include "engine/core/BpmSync.h"
#include "../processor/ParameterLayout.h"

namespace Vellarin
{

using LAF = VellarinLookAndFeel;
namespace P = ParamIds;

namespace
{
// Indexed by `currentTab`. The order matches `resized`: 0 shows the physics knobs, 1 the motion
// controls, 2 the character knobs and 3 the space knobs.
const char* const kTabNames[] = { "PHYSICS", "MOTION", "CHARACTER", "SPACE" };
// Component property under which `explainInactive` keeps a control's own tooltip, separate from
// any added reason.
const char* const kOwnTooltipProperty = "ownTooltip";
// Pixels taken off the free TIME knob's height, so its value box stays clear of the SYNC toggle
// below.
constexpr int kTimeBoxGap = 4;
using PanelTooltips::kNeedsTrigger;
using PanelTooltips::kNeedsFreeTime;
using PanelTooltips::kNeedsQuantize;
using PanelTooltips::kNeedsAScale;
using PanelTooltips::kNeedsAimSway;

// The layout's "min": the smaller of the two, but never below zero, so a tiny panel gets empty
// bounds instead of negative ones.
int mn (int a, int b)
{
    // `mn (30, 14)` is 14 and `mn (-5, 14)` is 0, so a remaining size that has run negative yields
    // an empty rectangle.
    return juce::jmax (0, juce::jmin (a, b));
}

int nonNegative (int v)
{
    return juce::jmax (0, v);
}

juce::StringArray labelsOf (const char* paramID)
{
    // Labels come from the parameter table's choice list. An unknown ID gives an empty array, and
    // a ChoiceStrip with no labels neither paints nor responds.
    if (const auto* spec = findParamSpec (paramID))
        return choiceLabels (*spec);
    return {};
}
} // namespace

ParamsPanel::ParamsPanel (juce::AudioProcessorValueTreeState& t) : tree (t)
{
    styleSectionLabel (engineLabel, "ENGINE");
    addAndMakeVisible (engineLabel);
    styleSectionLabel (timeLabel, "TIME");
    addAndMakeVisible (timeLabel);

    addAndMakeVisible (aimSwayToggle);
    // The four toggles are attached through `attachButton`; `getControlledParameterIDs` later
    // reads their parameters back through these attachments.
    aimSwayAttachment = attachButton (tree, P::lfoEnabled, aimSwayToggle);
    addAndMakeVisible (lfoSyncToggle);
    lfoSyncAttachment = attachButton (tree, P::lfoSync, lfoSyncToggle);
    rateKnob = makeKnob (P::lfoRate, "RATE");
    depthKnob = makeKnob (P::lfoDepth, "DEPTH");
    styleSectionLabel (shapeLabel, "SHAPE");
    addAndMakeVisible (shapeLabel);
    // The shape selector binds itself to the parameter and keeps its own listener and timer,
    // separate from the panel's.
    shapeSelector = std::make_unique<LfoShapeSelector> (tree, P::lfoShape);
    addAndMakeVisible (*shapeSelector);

    addAndMakeVisible (gravitySyncToggle);
    gravitySyncAttachment = attachButton (tree, P::gravitySync, gravitySyncToggle);

    topKnobs.push_back (makeKnob (P::wetMix, "WET"));
    topKnobs.push_back (makeKnob (P::feedback, "FEEDBACK"));
    topKnobs.push_back (makeKnob (P::highCut, "HI CUT"));
    topKnobs.push_back (makeKnob (P::tone, "TONE"));
    topKnobs.push_back (makeKnob (P::bounce, "BOUNCE"));
    // TIME is kept out of `topKnobs` because `resized` gives it its own column, and gravity sync
    // reshapes it.
    timeKnob = makeKnob (P::gravity, "TIME");

    physicsKnobs.push_back (makeKnob (P::noteLength, "TAP LEN"));
    physicsKnobs.push_back (makeKnob (P::velocityDamping, "DAMPING"));
    physicsKnobs.push_back (makeKnob (P::launchSpeed, "SPEED"));
    physicsKnobs.push_back (makeKnob (P::ballRadius, "RADIUS"));
    physicsKnobs.push_back (makeKnob (P::cooldown, "COOLDOWN"));
    characterKnobs.push_back (makeKnob (P::age, "AGE"));
    characterKnobs.push_back (makeKnob (P::diffusion, "DIFFUSE"));
    characterKnobs.push_back (makeKnob (P::fbDamp, "FB DAMP"));
    characterKnobs.push_back (makeKnob (P::threshold, "THRESHOLD"));
    characterKnobs.push_back (makeKnob (P::inputGain, "IN GAIN"));
    spaceKnobs.push_back (makeKnob (P::duckAmount, "DUCK"));
    spaceKnobs.push_back (makeKnob (P::duckRelease, "DUCK REL"));
    spaceKnobs.push_back (makeKnob (P::outputTrim, "OUT TRIM"));

    // "DELAY" comes first but writes index 1.
    engineStrip = std::make_unique<ChoiceStrip> (tree, P::engineMode, juce::StringArray { "DELAY", "TRIGGER" },
                                                 false, juce::Array<float> { 1.0f, 0.0f });
    addAndMakeVisible (*engineStrip);
    // The division strips start hidden. `resized` shows the gravity one only while gravity sync is
    // on, and the LFO one only on the motion tab with LFO sync on.
    gravityDivisionStrip = std::make_unique<ChoiceStrip> (tree, P::gravityDivision, BpmSync::divisionLabels(), true);
    addChildComponent (*gravityDivisionStrip);
    lfoDivisionStrip = std::make_unique<ChoiceStrip> (tree, P::lfoDivision, labelsOf (P::lfoDivision), true);
    addChildComponent (*lfoDivisionStrip);

    styleSectionLabel (keyLabel, "KEY");
    addAndMakeVisible (keyLabel);
    addAndMakeVisible (quantizeToggle);
    quantizeAttachment = attachButton (tree, P::scaleEnabled, quantizeToggle);
    styleSectionLabel (rootLabel, "ROOT");
    rootLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (rootLabel);
    styleSectionLabel (scaleLabel, "SCALE");
    scaleLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (scaleLabel);
    rootStrip = std::make_unique<ChoiceStrip> (tree, P::scaleRoot, labelsOf (P::scaleRoot), true);
    addAndMakeVisible (*rootStrip);
    scaleStrip = std::make_unique<ChoiceStrip> (tree, P::scaleType, labelsOf (P::scaleType), true);
    addAndMakeVisible (*scaleStrip);

    // Each bound control takes its tooltip from the parameter table. `explainInactive` later
    // stores this text as the control's own the first time it dims the control.
    const auto tip = [] (const char* paramID) { return PanelTooltips::forParameter (paramID); };
    aimSwayToggle.setTooltip (tip (P::lfoEnabled));
    lfoSyncToggle.setTooltip (tip (P::lfoSync));
    shapeSelector->setTooltip (tip (P::lfoShape));
    gravitySyncToggle.setTooltip (tip (P::gravitySync));
    engineStrip->setTooltip (tip (P::engineMode));
    gravityDivisionStrip->setTooltip (tip (P::gravityDivision));
    lfoDivisionStrip->setTooltip (tip (P::lfoDivision));
    quantizeToggle.setTooltip (tip (P::scaleEnabled));
    rootStrip->setTooltip (tip (P::scaleRoot));
    scaleStrip->setTooltip (tip (P::scaleType));

    // The column label stands in for the TIME knob's own.
    timeKnob->label.setVisible (false);

    tree.addParameterListener (P::lfoSync, this);
    tree.addParameterListener (P::gravitySync, this);
    tree.addParameterListener (P::engineMode, this);
    tree.addParameterListener (P::scaleEnabled, this);
    tree.addParameterListener (P::scaleType, this);

    // The left and right keys on the tab bar step tabs; `selectTab` limits the result, so stepping
    // past either end changes nothing.
    tabKeys.onStep = [this] (int step) { selectTab (currentTab + step); };
    addAndMakeVisible (tabKeys);
    // Runs only after every control exists, since the order takes the address of each one.
    setFocusOrder();

    // Every dimming rule holds from the start, not only after the first change.
    lfoSyncOn = currentValue (P::lfoSync) > 0.5f;
    // These read the tree directly and run the same updates as `timerCallback`. `applyGravitySync`
    // needs the TIME and launch speed knobs, and the UI updates need the sway and KEY controls, so
    // they come after all controls are built.
    applyGravitySync (currentValue (P::gravitySync) > 0.5f);
    updateEngineModeUI (currentValue (P::engineMode) > 0.5f);
    updateKeyUI (currentValue (P::scaleEnabled) > 0.5f, juce::roundToInt (currentValue (P::scaleType)));

    // From here the panel's timer drains the flags that `parameterChanged` raises.
    startTimer (kPollMs);
}

ParamsPanel::~ParamsPanel()
{
    // Removal waits for a callback running on another thread, so none can follow.
    tree.removeParameterListener (P::lfoSync, this);
    tree.removeParameterListener (P::gravitySync, this);
    tree.removeParameterListener (P::engineMode, this);
    tree.removeParameterListener (P::scaleEnabled, this);
    tree.removeParameterListener (P::scaleType, this);
    stopTimer();
}

float ParamsPanel::currentValue (const char* paramID) const
{
    // Reads the live value when the tree has the parameter. Otherwise it falls back to the table
    // default, and to 0 when the table has no row either.
    if (const auto* value = tree.getRawParameterValue (paramID))
        return value->load();
    const auto* row = findParamSpec (paramID);
    return row != nullptr ? row->defaultValue : 0.0f;
}

std::unique_ptr<ParamsPanel::Knob> ParamsPanel::makeKnob (const juce::String& paramID, const juce::String& labelText)
{
    // The knob is owned by the returned pointer, while its label and slider are child components
    // of the panel, so the knob must outlive its place in the layout.
    auto knob = std::make_unique<Knob>();
    knob->paramID = paramID;
    styleSectionLabel (knob->label, labelText);
    addAndMakeVisible (knob->label);

    auto& s = knob->slider;
    s.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    s.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 60, 14);
    // No value bubble: the box below shows the value live, and a bubble covered the neighbours.
    s.setMouseDragSensitivity (kDragSensitivity);
    s.setWantsKeyboardFocus (true); // Tab reaches it; the arrow keys then turn it
    s.setTooltip (PanelTooltips::forParameter (paramID));

    if (auto* param = tree.getParameter (paramID))
    {
        // A double-click returns the parameter's default, converted from the normalised range to
        // the slider's own units.
        s.setDoubleClickReturnValue (true, param->convertFrom0to1 (param->getDefaultValue()));
        // The slider is shown and attached only when the parameter exists; `showKnob` keeps an
        // unattached slider hidden, while its label still appears.
        addAndMakeVisible (s);
        knob->attachment = std::make_unique<PolledSliderAttachment> (*param, s);
    }
    return knob;
}

juce::StringArray ParamsPanel::getControlledParameterIDs() const
{
    juce::StringArray ids;
    // Only parameters that carry an ID are counted, and `addIfNotAlreadyThere` drops duplicates,
    // so a parameter bound twice is listed once.
    const auto add = [&ids] (const juce::AudioProcessorParameter& p) {
        if (const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (&p))
            ids.addIfNotAlreadyThere (withId->paramID);
    };
    for (const auto* list : { &topKnobs, &physicsKnobs, &characterKnobs, &spaceKnobs })
        for (const auto& k : *list)
            if (k->attachment != nullptr)
                add (k->attachment->link().getParameter());
    // The three separately held knobs are searched as well; a knob whose parameter was missing has
    // no attachment and adds nothing.
    for (const auto* k : { timeKnob.get(), rateKnob.get(), depthKnob.get() })
        if (k->attachment != nullptr)
            add (k->attachment->link().getParameter());
    // Toggle attachments may be null, and only existing ones add their parameter.
    for (auto* toggle : { aimSwayAttachment.get(), lfoSyncAttachment.get(), gravitySyncAttachment.get(),
                          quantizeAttachment.get() })
        if (toggle != nullptr)
            add (toggle->link().getParameter());
    // Strips and the shape selector report their IDs directly, whether or not the parameter exists
    // in the tree.
    for (const auto* strip : { engineStrip.get(), gravityDivisionStrip.get(), lfoDivisionStrip.get(), rootStrip.get(),
                               scaleStrip.get() })
        ids.addIfNotAlreadyThere (strip->getParameterID());
    ids.addIfNotAlreadyThere (shapeSelector->getParameterID());
    return ids;
}

ParamsPanel::Knob* ParamsPanel::findKnob (const juce::String& labelText)
{
    // Matches the label text as shown, such as "TAP LEN", not the parameter ID. TIME still matches
    // "TIME" while its label is hidden.
    return findKnobWhere ([&labelText] (const Knob& k) { return k.label.getText() == labelText; });
}

ParamsPanel::Knob* ParamsPanel::knobFor (const juce::String& paramID)
{
    // Returns nullptr for an ID no knob was made for. Callers in this file dereference the result
    // only for IDs the constructor always creates.
    return findKnobWhere ([&paramID] (const Knob& k) { return k.paramID == paramID; });
}

ParamsPanel::Knob* ParamsPanel::findKnobWhere (const std::function<bool (const Knob&)>& matches)
{
    // Searches the four rows in order, then TIME, RATE and DEPTH. The first match wins, and
    // nullptr comes back when nothing matches.
    for (const auto* list : { &topKnobs, &physicsKnobs, &characterKnobs, &spaceKnobs })
        for (const auto& k : *list)
            if (matches (*k))
                return k.get();
    for (auto* k : { timeKnob.get(), rateKnob.get(), depthKnob.get() })
        if (matches (*k))
            return k;
    return nullptr;
}

void ParamsPanel::parameterChanged (const juce::String& parameterID, float newValue)
{
    // Possibly the audio thread: no allocation, no lock, no message. The value goes first, so the
    // timer never sees a raised flag with an older value.
    if (parameterID == P::lfoSync)
    {
        pendingLfoSync.store (newValue);
        lfoSyncDirty.store (true);
    }
    else if (parameterID == P::gravitySync)
    {
        pendingGravitySync.store (newValue);
        gravitySyncDirty.store (true);
    }
    else if (parameterID == P::engineMode)
    {
        pendingEngineMode.store (newValue);
        engineModeDirty.store (true);
    }
    else if (parameterID == P::scaleEnabled || parameterID == P::scaleType)
        keyDirty.store (true);
    else if (parameterID == P::lfoEnabled)
        swayDirty.store (true);
}

void ParamsPanel::timerCallback()
{
    bool relayout = false;
    // `exchange` clears each flag as it reads it, so a change that lands during this tick raises
    // the flag again for the next one.
    if (lfoSyncDirty.exchange (false))
    {
        lfoSyncOn = pendingLfoSync.load() > 0.5f;
        // Only the two sync switches move or swap controls, so only they call for a relayout.
        relayout = true;
    }
    if (gravitySyncDirty.exchange (false))
    {
        applyGravitySync (pendingGravitySync.load() > 0.5f);
        relayout = true;
    }
    if (engineModeDirty.exchange (false))
        updateEngineModeUI (pendingEngineMode.load() > 0.5f);
    if (swayDirty.exchange (false))
        updateEngineModeUI (currentValue (P::engineMode) > 0.5f);
    if (keyDirty.exchange (false))
        updateKeyUI (currentValue (P::scaleEnabled) > 0.5f, juce::roundToInt (currentValue (P::scaleType)));

    if (relayout)
        resized();
}

void ParamsPanel::applyGravitySync (bool on)
{
    // While synced, gravity comes from the division, so the launch speed knob has nothing to say.
    gravitySyncOn = on;

    // Synced, the TIME knob is only a fine offset beside the division stepper: small and dimmed,
    // its box saying how far it moves the spacing from the division's own, caught at the centre
    // and turning finely, so no drag slips the grid by a whole division unawares.
    auto& time = timeKnob->slider;
    // Synced, the value box shrinks to `kFineBoxWidth`; unsynced, it returns to the usual 60 by 14
    // px used in `makeKnob`.
    time.setTextBoxStyle (juce::Slider::TextBoxBelow, false, on ? kFineBoxWidth : 60, 14);
    time.setAlpha (on ? kSyncedTimeAlpha : 1.0f);
    time.setMouseDragSensitivity (on ? kFineDragSensitivity : kDragSensitivity);
    if (auto* gravity = tree.getParameter (P::gravity))
    {
        const auto range = gravity->getNormalisableRange();
        // The centre is gravity's default in its own units. It is both the zero of the synced
        // offset text and the detent.
        const auto centre = (double) gravity->convertFrom0to1 (gravity->getDefaultValue());
        // Synced, the box shows how far the knob moves the spacing from the centre; free, it shows
        // the parameter's usual text.
        ValueText::attach (time, on ? ValueText::spacingOffset (range, centre) : ValueText::forParameter (P::gravity, range));
        time.setDetent (on ? std::optional<double> (centre) : std::nullopt);
    }

    // Dereferenced directly: the constructor always puts a launch speed knob in the physics row.
    auto& speed = *knobFor (P::launchSpeed);
    speed.slider.setEnabled (! on);
    speed.slider.setAlpha (on ? kDimmedAlpha : 1.0f);
    speed.label.setAlpha (on ? kDimmedAlpha : 1.0f);
    // An empty reason puts the knob's own tooltip back.
    explainInactive (speed.slider, on ? kNeedsFreeTime : juce::String());
}

void ParamsPanel::setFocusOrder()
{
    // Tab follows the panel as it reads: the top row column by column (a column top to bottom),
    // the tabs, then whatever the open tab shows. Hidden controls are skipped by the traversal.
    std::vector<juce::Component*> order { engineStrip.get(), gravityDivisionStrip.get(), &timeKnob->slider,
                                          &gravitySyncToggle };
    for (auto& k : topKnobs)
        order.push_back (&k->slider);
    for (juce::Component* c : { static_cast<juce::Component*> (&quantizeToggle),
                                static_cast<juce::Component*> (rootStrip.get()),
                                static_cast<juce::Component*> (scaleStrip.get()),
                                static_cast<juce::Component*> (&tabKeys) })
        order.push_back (c);
    for (auto& k : physicsKnobs)
        order.push_back (&k->slider);
    for (juce::Component* c : { static_cast<juce::Component*> (&aimSwayToggle),
                                static_cast<juce::Component*> (&lfoSyncToggle), static_cast<juce::Component*> (&rateKnob->slider),
                                static_cast<juce::Component*> (lfoDivisionStrip.get()),
                                static_cast<juce::Component*> (&depthKnob->slider),
                                static_cast<juce::Component*> (shapeSelector.get()) })
        order.push_back (c);
    for (auto* list : { &characterKnobs, &spaceKnobs })
        for (auto& k : *list)
            order.push_back (&k->slider);
    // Focus numbers start at 1 and follow the vector order.
    int n = 0;
    for (auto* c : order)
        c->setExplicitFocusOrder (++n);
}

void ParamsPanel::selectTab (int tab)
{
    tab = juce::jlimit (0, 3, tab);
    // Selecting the current tab is a no-op, with no relayout or repaint.
    if (tab == currentTab)
        return;
    currentTab = tab;
    resized();
    repaint();
}

bool ParamsPanel::TabKeys::keyPressed (const juce::KeyPress& key)
{
    // A key with any modifier, or a key arriving while no handler is set, is left to others; only
    // plain left and right are taken.
    if (key.getModifiers().isAnyModifierKeyDown() || ! onStep)
        return false;
    const int step = key == juce::KeyPress::rightKey ? 1 : (key == juce::KeyPress::leftKey ? -1 : 0);
    if (step == 0)
        return false;
    onStep (step);
    return true;
}

void ParamsPanel::explainInactive (juce::Component& c, const juce::String& reason)
{
    // The control's own tooltip is kept aside the first time, so an active control always gets
    // exactly its own text back.
    auto* client = dynamic_cast<juce::SettableTooltipClient*> (&c);
    if (client == nullptr)
        return;
    auto& props = c.getProperties();
    // The tooltip is stored only once, so a later call never records an already-explained text as
    // the control's own.
    if (! props.contains (kOwnTooltipProperty))
        props.set (kOwnTooltipProperty, client->getTooltip());
    const auto own = props[kOwnTooltipProperty].toString();
    // The reason is combined with the control's own text by `InactiveReasons::explain`, never
    // stacked on an earlier reason.
    client->setTooltip (reason.isEmpty() ? own : InactiveReasons::explain (reason, own));
}

void ParamsPanel::updateEngineModeUI (bool isDelayMode)
{
    const bool enabled = ! isDelayMode;
    // An engine value above 0.5 means delay mode: TAP LEN and AIM SWAY dim and stop taking input
    // there.
    const auto alpha = isDelayMode ? kDimmedAlpha : 1.0f;

    const auto reason = isDelayMode ? kNeedsTrigger : juce::String();
    auto& tapLength = *knobFor (P::noteLength);
    tapLength.slider.setEnabled (enabled);
    tapLength.slider.setAlpha (alpha);
    tapLength.label.setAlpha (alpha);
    explainInactive (tapLength.slider, reason);
    aimSwayToggle.setEnabled (enabled);
    aimSwayToggle.setAlpha (alpha);
    explainInactive (aimSwayToggle, reason);

    // The sway's own controls also wait for AIM SWAY.
    const bool swayOn = currentValue (P::lfoEnabled) > 0.5f;
    // A sway control is live only in trigger mode with AIM SWAY on.
    const bool swaying = enabled && swayOn;
    const auto swayAlpha = swaying ? 1.0f : kDimmedAlpha;
    // Delay mode outranks the sway switch: in delay mode the reason is `kNeedsTrigger` even while
    // sway is off, and `kNeedsAimSway` shows only in trigger mode.
    const auto swayReason = isDelayMode ? juce::String (kNeedsTrigger) : (swayOn ? juce::String() : juce::String (kNeedsAimSway));
    for (auto* knob : { rateKnob.get(), depthKnob.get() })
    {
        knob->slider.setEnabled (swaying);
        knob->slider.setAlpha (swayAlpha);
        knob->label.setAlpha (swayAlpha);
        explainInactive (knob->slider, swayReason);
    }
    // The sync toggle, LFO division stepper and shape selector follow the same rule as RATE and
    // DEPTH but have no separate labels to dim.
    for (juce::Component* c : { static_cast<juce::Component*> (&lfoSyncToggle),
                                static_cast<juce::Component*> (lfoDivisionStrip.get()),
                                static_cast<juce::Component*> (shapeSelector.get()) })
    {
        c->setEnabled (swaying);
        c->setAlpha (swayAlpha);
        explainInactive (*c, swayReason);
    }
    shapeLabel.setAlpha (swayAlpha);
}

void ParamsPanel::updateKeyUI (bool quantizeOn, int scaleIndex)
{
    // ROOT counts only while quantizing with a scale other than index 0. With quantize on and
    // scale 0, ROOT dims with `kNeedsAScale`.
    const bool rootMatters = quantizeOn && scaleIndex != 0;
    const std::pair<juce::Component*, bool> parts[] = { { scaleStrip.get(), quantizeOn },
                                                        { &scaleLabel, quantizeOn },
                                                        { rootStrip.get(), rootMatters },
                                                        { &rootLabel, rootMatters } };
    for (const auto& [c, active] : parts)
    {
        c->setEnabled (active);
        c->setAlpha (active ? 1.0f : kDimmedAlpha);
    }
    explainInactive (*scaleStrip, quantizeOn ? juce::String() : kNeedsQuantize);
    // `kNeedsQuantize` outranks `kNeedsAScale`: with quantize off, ROOT names the switch whatever
    // the scale.
    explainInactive (*rootStrip, ! quantizeOn ? kNeedsQuantize : (rootMatters ? juce::String() : kNeedsAScale));
}

void ParamsPanel::showKnob (Knob& knob, bool shouldShow)
{
    knob.label.setVisible (shouldShow);
    // A knob whose parameter is missing shows only its label, never its slider.
    knob.slider.setVisible (shouldShow && knob.attachment != nullptr);
}

void ParamsPanel::layoutKnobRow (KnobList& knobs, juce::Rectangle<int> area, int columnWidth)
{
    const auto labelH = mn (area.getHeight(), 14);
    // Height split: the label takes up to 14 px, then a 2 px gap, and the slider gets the rest
    // less 8 px. A 92 px row gives label 14, gap 2, s = 76 and a 68 px slider.
    const auto s = nonNegative (area.getHeight() - labelH - mn (area.getHeight() - labelH, 2));
    const auto sliderH = s - mn (s, 8);
    auto x = area.getX();
    auto remaining = area.getWidth();
    for (auto& knob : knobs)
    {
        // Each column takes `columnWidth` until the width runs out; later columns get what is
        // left, down to zero.
        const auto cw = mn (remaining, columnWidth);
        const auto inner = nonNegative (cw - 4);
        knob->label.setBounds (x + 2, area.getY(), inner, labelH);
        knob->slider.setBounds (x + 2, area.getY() + labelH + 2, inner, sliderH);
        x += cw;
        remaining -= cw;
    }
}

void ParamsPanel::layoutMotionTab (juce::Rectangle<int> lower, int innerW)
{
    const auto ly = lower.getY();
    const auto lowerH = lower.getHeight();
    const auto lh = mn (lowerH, 14);

    const auto colA = mn (innerW, 120);
    // Centres a 58 px block of two 26 px toggles, 6 px apart, in the lower area.
    const auto blockY = ly + (lowerH - 58) / 2;
    aimSwayToggle.setBounds (12, blockY, colA - 8, 26);
    lfoSyncToggle.setBounds (12, blockY + 32, colA - 8, 26);
    aimSwayToggle.setVisible (true);
    lfoSyncToggle.setVisible (true);

    auto remaining = innerW - colA;
    const auto gap1 = mn (remaining, 8);
    remaining -= gap1;
    const auto rateX = colA + gap1 + 10;
    const auto rw = mn (remaining, 150);
    remaining -= rw;
    const auto sliderH = nonNegative (lowerH - lh - 2);
    rateKnob->label.setBounds (rateX, ly, nonNegative (rw - 4), lh);
    rateKnob->slider.setBounds (rateX, ly + lh + 2, nonNegative (rw - 4), sliderH);
    // RATE and the LFO division stepper share one spot: the knob while free, the stepper while
    // synced.
    showKnob (*rateKnob, ! lfoSyncOn);
    const auto stripH = mn (sliderH, 28);
    // The stepper is centred vertically in the slider's space and is at most 28 px high.
    lfoDivisionStrip->setBounds (rateX, ly + lh + 2 + (sliderH - stripH) / 2, nonNegative (rw - 4), stripH);
    lfoDivisionStrip->setVisible (lfoSyncOn);

    const auto gap2 = mn (remaining, 8);
    remaining -= gap2;
    const auto depthX = colA + gap1 + rw + gap2 + 8;
    const auto dw = mn (remaining, 120);
    remaining -= dw;
    depthKnob->label.setBounds (depthX + 2, ly, nonNegative (dw - 4), lh);
    // DEPTH's slider is 8 px shorter than RATE's, keeping the same foot margin as the rows from
    // `layoutKnobRow`.
    depthKnob->slider.setBounds (depthX + 2, ly + lh + 2, nonNegative (dw - 4), sliderH - mn (sliderH, 8));
    showKnob (*depthKnob, true);

    const auto gap3 = mn (remaining, 8);
    const auto shapeX = depthX + dw + gap3;
    // The shape selector takes whatever width remains after the depth column.
    const auto shapeW = nonNegative (remaining - gap3);
    const auto shapeLabelH = mn (lowerH, 14);
    const auto gap = mn (lowerH - shapeLabelH, 4);
    shapeLabel.setBounds (shapeX, ly, shapeW, shapeLabelH);
    // The selector is at most 34 px high and sits under its label with up to 4 px between them.
    shapeSelector->setBounds (shapeX, ly + shapeLabelH + gap, shapeW, mn (lowerH - shapeLabelH - gap, 34));
    shapeLabel.setVisible (true);
    shapeSelector->setVisible (true);
}

void ParamsPanel::layoutKeyGroup (juce::Rectangle<int> area)
{
    // Caption, the QUANTIZE switch, then ROOT and SCALE as steppers with their names in front.
    const auto x = area.getX() + 2;
    const auto w = nonNegative (area.getWidth() - 4);
    auto y = area.getY();
    auto remaining = area.getHeight();
    // `take` hands out rows top to bottom: up to the wanted height, then up to the gap, never more
    // than remains. It returns the row's top and height.
    const auto take = [&y, &remaining] (int wanted, int gap) {
        const auto h = mn (remaining, wanted);
        const auto top = y;
        y += h;
        remaining -= h;
        const auto g = mn (remaining, gap);
        y += g;
        remaining -= g;
        return std::make_pair (top, h);
    };

    const auto [labelY, labelH] = take (14, 2);
    keyLabel.setBounds (x, labelY, w, labelH);
    const auto [toggleY, toggleH] = take (18, 4);
    const auto toggleW = mn (w, 120);
    quantizeToggle.setBounds (x + (w - toggleW) / 2, toggleY, toggleW, toggleH);

    // Each row's name gets up to 40 px in front, and the stepper fills the rest of the width.
    const auto nameW = mn (w, 40);
    const std::pair<juce::Label*, ChoiceStrip*> rows[] = { { &rootLabel, rootStrip.get() },
                                                            { &scaleLabel, scaleStrip.get() } };
    for (const auto& [label, strip] : rows)
    {
        const auto [rowY, rowH] = take (22, 4);
        label->setBounds (x, rowY, nameW, rowH);
        strip->setBounds (x + nameW, rowY, w - nameW, rowH);
    }
}

void ParamsPanel::resized()
{
    const auto W = getWidth();
    const auto H = getHeight();

    const auto avail = juce::jmax (H - 12, 0);
    // A panel taller than its usual 230 px gives the extra to the two knob rows, half each.
    const auto extra = juce::jmax (0, H - kUsualHeight);
    // For a 270 px panel, extra is 40, so each knob row grows by 20 to 112 px. With an odd extra
    // of 41, the top row gets 20 and the lower row 21.
    const auto topH = mn (avail, 92 + extra / 2);
    const auto labelH = mn (avail, 14);
    const auto innerW = juce::jmax (W - 16, 0);

    auto remainingH = avail - topH;
    const auto gapA = mn (remainingH, 6);
    remainingH -= gapA;
    const auto tabH = mn (remainingH, 22);
    remainingH -= tabH;
    // `paint` and `mouseDown` both use `tabBarBounds`, so the bar drawn and the bar clicked always
    // agree.
    tabBarBounds = { 8, topH + gapA + 6, innerW, tabH };
    tabKeys.setBounds (tabBarBounds);

    const auto gapB = mn (remainingH, 6);
    remainingH -= gapB;
    // `lowerH` is `mn`-limited by what remains after the top row, gaps and tabs, so a short panel
    // squeezes the lower area first.
    const auto lowerH = mn (remainingH, 92 + extra - extra / 2);
    const juce::Rectangle<int> lower (8, topH + gapA + 6 + tabH + gapB, innerW, lowerH);

    // Engine column.
    const auto engW = mn (innerW, 96);
    engineLabel.setBounds (10, 6, nonNegative (engW - 4), labelH);
    const auto d = topH - labelH;
    // d is the top row's height below its label. The engine strip is centred in d less 10 px and
    // is at most 26 px high.
    const auto g = d - mn (d, 10);
    const auto sh = mn (g, 26);
    engineStrip->setBounds (10, labelH + 6 + (g - sh) / 2, nonNegative (engW - 4), sh);

    // Time column: a full knob, or the division stepper with the knob shrunk beside it as a fine offset.
    const auto x0 = engW + 10;
    const auto timeW = mn (innerW - engW, 176);
    const auto tw = nonNegative (timeW - 4);
    timeLabel.setBounds (x0, 6, tw, labelH);
    const auto knobY = labelH + 8;
    // Up to 18 px under the knob are kept for the 16 px SYNC toggle, which is centred in that
    // space.
    const auto toggleSpace = mn (d - 2, 18);
    const auto kh = nonNegative (d - 2 - toggleSpace);
    const auto toggleW = mn (tw, 120);
    gravitySyncToggle.setBounds (x0 + (tw - toggleW) / 2, knobY + kh + (toggleSpace - 16) / 2, toggleW, 16);

    auto& time = timeKnob->slider;
    if (gravitySyncOn)
    {
        // Synced, the knob shrinks to at most 58 px at the column's right, and the division
        // stepper fills the rest to its left.
        const auto L = mn (tw, 58);
        time.setBounds (x0 + tw - L, knobY, L, kh);
        const auto sh2 = mn (kh, 28);
        gravityDivisionStrip->setBounds (x0, knobY + (kh - sh2) / 2, nonNegative (tw - L), sh2);
        gravityDivisionStrip->setVisible (true);
    }
    else
    {
        // The value box sits at the knob's foot; a few pixels keep it clear of SYNC below.
        time.setBounds (x0, knobY, tw, nonNegative (kh - kTimeBoxGap));
        gravityDivisionStrip->setVisible (false);
    }
    // Hidden again on every layout, since the TIME column's label stands in for it.
    timeKnob->label.setVisible (false);

    // Top row: the five knobs, then the KEY group at the right end.
    const auto topX = engW + timeW + 8;
    const auto topWidth = nonNegative (innerW - engW - timeW);
    // The KEY group takes `kKeyWidth` at the right end first, and the five knobs share what
    // remains equally.
    const auto keyW = mn (topWidth, kKeyWidth);
    const auto knobsWidth = topWidth - keyW;
    layoutKnobRow (topKnobs, { topX, 6, knobsWidth, topH }, knobsWidth / 5);
    layoutKeyGroup ({ topX + knobsWidth, 6, keyW, topH });

    // Lower area.
    for (auto* list : { &physicsKnobs, &characterKnobs, &spaceKnobs })
        for (auto& knob : *list)
        {
            // Every lower-tab knob is hidden and given empty bounds first, so only the row laid
            // out below is shown.
            showKnob (*knob, false);
            knob->label.setBounds ({});
            knob->slider.setBounds ({});
        }

    if (currentTab == 1)
    {
        // The motion tab places its own controls and returns before any knob row is laid out.
        layoutMotionTab (lower, innerW);
        return;
    }

    // Off the motion tab, all sway controls are hidden, including both LFO sync forms.
    for (juce::Component* c : { static_cast<juce::Component*> (&aimSwayToggle),
                                static_cast<juce::Component*> (&lfoSyncToggle),
                                static_cast<juce::Component*> (&shapeLabel),
                                static_cast<juce::Component*> (shapeSelector.get()),
                                static_cast<juce::Component*> (lfoDivisionStrip.get()) })
        c->setVisible (false);
    showKnob (*rateKnob, false);
    showKnob (*depthKnob, false);

    // Tab 0 shows the physics row, 2 the character row and 3 the space row. The row's width is
    // divided equally among its knobs.
    auto& knobs = currentTab == 0 ? physicsKnobs : (currentTab == 2 ? characterKnobs : spaceKnobs);
    layoutKnobRow (knobs, lower, lower.getWidth() / (int) knobs.size());
    for (auto& knob : knobs)
        showKnob (*knob, true);
}

void ParamsPanel::paint (juce::Graphics& g)
{
    g.fillAll (LAF::kPanel);
    g.setColour (LAF::kBorder);
    g.fillRect (0, 0, getWidth(), 1);

    // There is no bar to draw before the first layout, or on a panel too small to give it a size.
    if (tabBarBounds.getWidth() <= 0 || tabBarBounds.getHeight() <= 0)
        return;

    const auto bar = tabBarBounds.toFloat();
    // Four equal tabs, each inset 2 px at the sides and 1 px at the top and bottom.
    const auto tw = bar.getWidth() * 0.25f;
    g.setFont (juce::Font (10.0f, juce::Font::bold));
    for (int i = 0; i < 4; ++i)
    {
        const juce::Rectangle<float> tab (bar.getX() + (float) i * tw + 2.0f, bar.getY() + 1.0f,
                                          juce::jmax (tw - 4.0f, 0.0f), juce::jmax (bar.getHeight() - 2.0f, 0.0f));
        const bool current = i == currentTab;
        g.setColour (current ? LAF::kAccent.withAlpha ((juce::uint8) 217)
                             : juce::Colours::white.withAlpha ((juce::uint8) 12));
        g.fillRoundedRectangle (tab, 3.0f);
        g.setColour (current ? juce::Colours::black : LAF::kTextDim);
        g.drawText (kTabNames[i], tab, juce::Justification::centred, false);
    }
}

void ParamsPanel::mouseDown (const juce::MouseEvent& e)
{
    // The far edge counts as part of the bar (a press on its last pixel can round onto it) and
    // lands on the last tab.
    const auto bar = tabBarBounds.toFloat();
    const auto p = e.position;
    // Presses outside the bar are ignored and leave the current tab unchanged.
    if (bar.isEmpty() || p.x < bar.getX() || p.x > bar.getRight() || p.y < bar.getY() || p.y > bar.getBottom())
        return;

    // The tab comes from x in quarter widths: on a 400 px bar, an offset of 250 gives (int) 2.5 =
    // 2, and an offset of 400 gives 4, limited to 3.
    selectTab (juce::jlimit (0, 3, (int) ((p.x - bar.getX()) * 4.0f / bar.getWidth())));
}

} // namespace Vellarin
