#include "TameButtonLogic.h"

#include "../content/Presets.h"
#include "../library/Tame.h"

namespace Vellarin
{

TameButtonLogic::TameButtonLogic (juce::AudioProcessorValueTreeState& s, TameAnimator& a) : state (s), animator (a) { }

juce::String TameButtonLogic::offerFor (int numLines)
{
    // A preset that suits what is already drawn: a busier canvas gets a busier preset.
    if (numLines <= 0)
        return "Octave Sparkle";
    if (numLines <= 2)
        return "Quarter Echo";
    if (numLines <= 5)
        return "Staircase";
    return "Pendulum Wave";
}

void TameButtonLogic::clearOffer()
{
    tameSuggestion.clear();
    tameSuggestionMs = 0;
}

void TameButtonLogic::click()
{
    const auto snapshot = hooks.getGeometrySnapshot ? hooks.getGeometrySnapshot() : Geometry {};
    const auto report = Tame::computeChaosReport (state, &snapshot);

    if (! report.params.empty() || ! report.lineFixes.empty() || report.emptyReason != 0)
    {
        tame (snapshot, report);
        return;
    }

    if (tameSuggestion.isNotEmpty() && tameSuggestionMs > 0)
    {
        loadOffer();
        return;
    }

    tameSuggestion = offerFor (hooks.countCanvasLines ? hooks.countCanvasLines() : 0);
    tameSuggestionMs = kOfferMs;
    if (hooks.showToast)
        hooks.showToast ("Already tame. Try " + tameSuggestion + " -- click Tame again to load.");
}

void TameButtonLogic::tame (const Geometry& snapshot, const Tame::ChaosReport& report)
{
    clearOffer();
    if (hooks.setCanvasFlash)
        hooks.setCanvasFlash (1.0f);

    std::vector<TameAnimator::Item> items;
    for (const auto& s : report.params)
        items.push_back ({ s.paramID, { s.from, s.to } });

    // One undo step for all Tame does, taken before anything moves: the settings it glides and
    // the pitches it clamps come back together. (The canvas keeps its own copy until the reload
    // arrives, so the step records the lines as they were.)
    if ((! items.empty() || ! report.lineFixes.empty()) && hooks.pushCanvasUndo)
        hooks.pushCanvasUndo();
    if (! items.empty())
        animator.start (state, std::move (items));

    if (! report.lineFixes.empty())
    {
        auto fixed = snapshot;
        for (const auto& fix : report.lineFixes)
            if (fix.lineIndex >= 0 && fix.lineIndex < fixed.numLines)
                fixed.props[(size_t) fix.lineIndex].pitchOffset = fix.to;

        if (hooks.publishGeometry)
            hooks.publishGeometry (fixed);
    }

    if ((! items.empty() || ! report.lineFixes.empty()) && hooks.markModified)
        hooks.markModified();
    if (hooks.showToast)
        hooks.showToast (Tame::message (report));
}

void TameButtonLogic::loadOffer()
{
    const auto name = tameSuggestion;
    clearOffer();

    if (const int i = Presets::indexOf (name); i >= 0)
    {
        // A glide still running would keep pulling parameters away from the preset's values.
        animator.cancel();
        if (hooks.loadFactoryPreset)
            hooks.loadFactoryPreset (i);
        if (hooks.showToast)
            hooks.showToast ("Loaded: " + name);
        return;
    }

    if (hooks.showToast)
        hooks.showToast ("Couldn't find preset: " + name);
}

bool TameButtonLogic::pulse (bool active, float level)
{
    const bool changed = active != pulseActive || level != pulseLevel;
    pulseActive = active;
    pulseLevel = level;

    if (tameSuggestionMs > 0)
    {
        const auto before = tameSuggestionMs;
        tameSuggestionMs -= kPulseMs;
        if (before <= kPulseMs)
            tameSuggestion.clear();
    }
    return changed;
}

} // namespace Vellarin
