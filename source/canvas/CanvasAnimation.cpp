// The canvas's 16 ms tick: polls the engine's balls, extends and shrinks the trails, lights the
// lines the balls touch, spawns sparkles where a contact begins, moves the sparkles, and repaints
// only when something on screen can have changed. Fixed arrays only: a tick allocates nothing.
#include "CanvasComponent.h"

#include "CanvasMath.h"
#include "engine/core/ParamIds.h"

#include <cmath>

namespace Vellarin
{

namespace
{
// Flash levels at or below this snap to zero. The multiplicative decays then reach exactly zero,
// and the idle check can stop repainting.
constexpr float kFlashFloor = 0.001f;
constexpr int kSparklesPerContact = 6;

// Trail length in 60 Hz frames. Without a note-length parameter it is 9.6 frames. A note under 40
// ms gives 2.4 frames; longer notes give seconds × 60, capped at 6 s. Sustain stretches this by up
// to 1.8×. Four or more live balls shrink it by 3/n, floored at 0.35. Example: a 0.5 s note,
// sustain 0.5 and 6 balls give 30 × 1.4 × 0.5 = 21 frames. The result is clamped to 2..150.
int trailLength (float noteLengthSeconds, bool hasNoteLength, float sustain, int aliveBalls)
{
    float frames = 9.6f;
    if (hasNoteLength)
        frames = noteLengthSeconds < 0.04f ? 2.4f : juce::jmin (noteLengthSeconds, 6.0f) * 60.0f;
    const float density = aliveBalls < 4 ? 1.0f : juce::jlimit (0.35f, 1.0f, 3.0f / (float) aliveBalls);
    return juce::jlimit (2, 150, (int) std::lround (frames * (1.0f + 0.8f * sustain) * density));
}
} // namespace

void CanvasComponent::timerCallback()
{
    // Everything after this reads this tick's copy of the balls, not the engine's live state.
    physics.snapshotBalls (balls, ballCount);
    updateTrails();

    // Multiplying by 0.92 each tick takes a full flash below the floor after about 83 ticks.
    for (auto& f : lineFlash)
        f = f > kFlashFloor ? f * 0.92f : 0.0f;

    // Contacts run after the decay, so a line touched on this tick stays at full brightness for
    // the repaint.
    updateContacts();
    moveSparkles();
    tameFlash = tameFlash > kFlashFloor ? tameFlash * 0.88f : 0.0f;

    // The grid's lines sit where a ball falls in a division's time: they move with anything that
    // moves that (TIME, or its fine offset when synced; the division; the tempo; the anchor).
    // SYNC also greys the aim beads, grid or not.
    const bool sync = readParam (ParamIds::gravitySync) > 0.5f;
    // This starts from the sync change alone, so toggling SYNC repaints the aim beads even with
    // the grid off.
    bool gridChanged = sync != lastGravitySync;
    if (beatGridEnabled)
    {
        const int division = hasParam (ParamIds::gravityDivision)
                                 ? (int) std::lround (readParam (ParamIds::gravityDivision))
                                 : -1;
        const float gravity = beatGridGravity();
        const double bpm = physics.getHostBpm();
        // Exact comparison is enough here: any parameter or tempo change alters these values, and
        // a repaint is only needed when they differ.
        gridChanged = gridChanged || division != lastGravityDivision || gravity != lastGridGravity || bpm != lastGridBpm;
        lastGravityDivision = division;
        lastGridGravity = gravity;
        lastGridBpm = bpm;
    }
    lastGravitySync = sync;
    const bool nowFrozen = readParam (ParamIds::freeze) > 0.5f;
    // A freeze toggle forces one repaint, even when nothing else moves.
    const bool freezeChanged = nowFrozen != frozen;
    frozen = nowFrozen;

    bool flashing = tameFlash > kFlashFloor;
    for (auto f : lineFlash)
        flashing = flashing || f > kFlashFloor;

    // A tick repaints only while balls, sparkles or flashes remain, the grid or freeze changed, or
    // a drag is in progress. A stopped canvas costs no painting.
    const bool idle = ballCount <= 0 && countActiveSparkles() == 0 && ! flashing && ! gridChanged && ! freezeChanged
                      && dragMode == None;
    lastTickRepainted = ! idle;
    if (! idle)
        repaint();
}

void CanvasComponent::updateTrails()
{
    // The live count feeds the trail density below.
    activeBallCount = 0;
    for (const auto& b : balls)
        activeBallCount += b.alive ? 1 : 0;

    const bool hasNoteLength = hasParam (ParamIds::noteLength);
    const int maxLength = trailLength (readParam (ParamIds::noteLength), hasNoteLength, physics.getSustainVis(),
                                       activeBallCount);

    // Trails and balls are indexed together, one trail per ball slot.
    for (size_t i = 0; i < trails.size(); ++i)
    {
        auto& trail = trails[i];
        const auto& ball = balls[i];
        trail.maxLength = maxLength;
        if (ball.alive)
        {
            // A ball newly alive in this slot, or one now playing another note, starts a fresh
            // trail, so it is never joined to the previous path.
            if (! trail.active || trail.note != ball.note)
            {
                trail.head = 0;
                trail.count = 0;
            }
            // The points form a ring: head is the next slot to write, and count is capped by
            // maxLength. A shorter maxLength therefore trims the trail at once.
            trail.points[(size_t) trail.head] = { ball.x, ball.y };
            trail.head = (trail.head + 1) % CanvasVisuals::kTrailCapacity;
            trail.count = juce::jmin (trail.count + 1, maxLength);
            trail.note = ball.note;
            trail.velocity = ball.velocity;
            trail.active = true;
        }
        else
        {
            // A dead ball's trail loses one point per tick, so the tail fades out instead of
            // vanishing.
            if (trail.count > 0)
                --trail.count;
            trail.active = false;
        }
    }
}

void CanvasComponent::updateContacts()
{
    // Contact distance is the engine's radius plus 3 px, a little beyond the ball's edge.
    const float reach = physics.getBallRadius() + 3.0f;
    // Clamped so that a bad line count cannot index past the flag and flash arrays.
    const int lines = juce::jlimit (0, Geometry::kMaxLines, geometry.numLines);
    for (size_t i = 0; i < balls.size(); ++i)
    {
        const auto& ball = balls[i];
        auto& touched = contactFlags[i];
        if (! ball.alive)
        {
            // Flags are cleared for a dead slot, so the next ball in it sparkles on its first
            // touch.
            for (int j = 0; j < lines; ++j)
                touched[(size_t) j] = false;
            continue;
        }
        for (int j = 0; j < lines; ++j)
        {
            const bool touching = CanvasMath::distanceToLine ({ ball.x, ball.y }, geometry, j) <= reach;
            if (touching)
            {
                // The flash is refreshed on every tick of contact, but sparkles come only on the
                // tick a contact begins.
                lineFlash[(size_t) j] = 1.0f;
                if (! touched[(size_t) j])
                    spawnSparkles (ball.x, ball.y, CanvasVisuals::ballColour (ball.note, ball.velocity));
            }
            touched[(size_t) j] = touching;
        }
    }
}

void CanvasComponent::spawnSparkles (float x, float y, juce::Colour colour)
{
    for (int n = 0; n < kSparklesPerContact; ++n)
    {
        // The sparkle pool is a ring: once every slot is in use, new sparkles overwrite the
        // oldest.
        auto& s = sparkles[(size_t) sparkleWriteIndex];
        const float u1 = rng.nextFloat();
        const float u2 = rng.nextFloat();
        const float u3 = rng.nextFloat();
        const float angle = juce::MathConstants<float>::twoPi * u1;
        // Speed runs from 40 to 130 px/s in a random direction. The -25 on vy pushes sparkles
        // upward, because y grows downward.
        const float speed = 40.0f + 90.0f * u2;
        s.x = x;
        s.y = y;
        s.vx = std::cos (angle) * speed;
        s.vy = std::sin (angle) * speed - 25.0f;
        s.life = 1.0f;
        // A decay of 0.04..0.065 per tick gives each sparkle a life of about 16 to 25 ticks.
        s.decay = 0.04f + 0.025f * u3;
        s.colour = colour.getARGB();
        s.active = true;
        sparkleWriteIndex = (sparkleWriteIndex + 1) % CanvasVisuals::kNumSparkles;
    }
}

void CanvasComponent::moveSparkles()
{
    for (auto& s : sparkles)
    {
        if (! s.active)
            continue;
        // Velocities are in px/s and are advanced by one 60th of a second per tick.
        s.x += s.vx / 60.0f;
        s.y += s.vy / 60.0f;
        s.vx *= 0.93f;
        // Drag of 0.93 per tick on both axes, plus 2 px/s downward per tick as gravity.
        s.vy = s.vy * 0.93f + 2.0f;
        s.life -= s.decay;
        if (s.life <= 0.0f)
            s.active = false;
    }
}

} // namespace Vellarin
