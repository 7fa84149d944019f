// What a click on the Tame button does, and the short-lived preset offer it can leave behind.
// The editor owns one, fills in the hooks below and forwards the button's click and the chaos
// pulse to it. Message thread only.
//
// Wiring in the editor, roughly:
//
//     tameLogic.hooks.getGeometrySnapshot = [this] { return physicsHost.getGeometrySnapshot(); };
//     tameLogic.hooks.pushCanvasUndo      = [this] { canvas.pushUndoWithState(); };
//     tameLogic.hooks.publishGeometry     = [this] (const Geometry& g) { physicsHost.publishGeometry (g);
//                                                                        canvas.replaceGeometry (g); };
//     tameLogic.hooks.markModified        = [this] { setModified (true); };
//     tameLogic.hooks.setCanvasFlash      = [this] (float f) { canvas.tameFlash = f; canvas.repaint(); };
//     tameLogic.hooks.countCanvasLines    = [this] { return (int) canvas.getGeometry().numLines; };
//     tameLogic.hooks.loadFactoryPreset   = [this] (int i) { processor.loadPreset (i);
//                                                            presetBox.setSelectedId (i + 1, dontSendNotification);
//                                                            clearModifiedFlag(); };
//     tameLogic.hooks.showToast           = [this] (const juce::String& s) { showToast (s); };
//     tameButton.onClick = [this] { tameLogic.click(); };
//     chaosPulse.onPulse = [safe] (bool active, float level) { if (safe && safe->tameLogic.pulse (active, level))
//                                                                  safe->repaint (glow area); };
//
// and paints the glow from tameLogic.pulseActive and tameLogic.pulseLevel.
#pragma once

#include "engine/core/Geometry.h"
#include "../library/Tame.h"
#include "TameAnimator.h"
#include "engine/core/PhysicsHost.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace Vellarin
{

class TameButtonLogic
{
public:
    /** The outside world, as the editor sees it. A hook left empty is skipped (the snapshot then
        counts as an empty canvas). */
    struct Hooks
    {
        /** The engine's current geometry (PhysicsHost::getGeometrySnapshot). */
        std::function<Geometry()> getGeometrySnapshot;

        /** Takes a canvas undo snapshot; called just before Tame rewrites line pitches, so the
            fix can be undone like any other edit. */
        std::function<void()> pushCanvasUndo;

        /** Hands a changed geometry to the engine (publishGeometry) and has the canvas take it. */
        std::function<void (const Geometry&)> publishGeometry;

        /** Tame changed the sound (parameters or line pitches): what is heard is no longer the
            preset shown. */
        std::function<void()> markModified;

        /** Sets the canvas's Tame flash strength (1 = full; the canvas fades it itself). */
        std::function<void (float)> setCanvasFlash;

        /** The number of lines on the editor's canvas now. */
        std::function<int()> countCanvasLines;

        /** Loads factory preset i (loadPreset), selects item i + 1 in the preset box without
            notification, and clears the "modified" flag and hides its label. The glide is
            already cancelled when this is called. */
        std::function<void (int)> loadFactoryPreset;

        /** Shows a message in the toast. */
        std::function<void (const juce::String&)> showToast;
    };

    /** How long an offered preset can be loaded with a second click, and the pulse period that
        counts it down. */
    static constexpr int kOfferMs = 4000;
    static constexpr int kPulseMs = 33;

    TameButtonLogic (juce::AudioProcessorValueTreeState& state, TameAnimator& animator);

    /** The Tame button was clicked: fix what is out of range, or offer a preset, or load the
        preset offered a moment ago. */
    void click();

    /** One chaos pulse tick: stores the glow and counts the offer down. Returns true when the
        stored glow changed, i.e. when the button's surroundings need repainting. */
    bool pulse (bool active, float level);

    /** The factory preset offered for a canvas with this many lines. */
    static juce::String offerFor (int numLines);

    Hooks hooks;

    juce::String tameSuggestion; // the factory preset offered; empty when none
    int tameSuggestionMs = 0; // how much longer the offer stands
    bool pulseActive = false; // the glow the editor paints around the button
    float pulseLevel = 0.0f;

private:
    void tame (const Geometry& snapshot, const Tame::ChaosReport& report);
    void loadOffer();
    void clearOffer();

    juce::AudioProcessorValueTreeState& state;
    TameAnimator& animator;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TameButtonLogic)
};

} // namespace Vellarin
