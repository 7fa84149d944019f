// The editor's narrow view of the processor: it reaches the engine, the parameters and the
// preset machinery through this interface without knowing the concrete processor class.
#pragma once

#include "engine/core/Geometry.h"
#include "engine/core/PhysicsHost.h"
#include "engine/core/CaptureSink.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

namespace Vellarin
{

class VellarinProcessor
{
public:
    virtual ~VellarinProcessor() = default;

    virtual juce::AudioProcessorValueTreeState& getAPVTS() = 0;
    virtual PhysicsHost& getPhysicsHost() = 0;
    virtual CaptureSink& getCaptureSink() = 0;
    virtual void loadPreset (int index) = 0;
    virtual double getCurrentHostBpm() const = 0;

    /** Highest output magnitude per channel since the previous call, and starts the next
        reading from zero; false when there is no meter to read. */
    virtual bool takeOutputPeaks (float& left, float& right)
    {
        left = right = 0.0f;
        return false;
    }

    std::atomic<bool> stateRestored { false };
    std::atomic<bool> firstOpenHandled { false };

    /** What runs after the geometry was replaced from elsewhere (a preset, a restored state);
        nullptr for nothing. Any thread. */
    void setOnGeometryReloaded (std::function<void()> callback)
    {
        const juce::ScopedLock sl (geometryCallbackLock);
        onGeometryReloaded = std::move (callback);
    }

    bool hasOnGeometryReloaded()
    {
        const juce::ScopedLock sl (geometryCallbackLock);
        return (bool) onGeometryReloaded;
    }

    /** Message thread: runs the installed reload callback, outside the lock so the callback
        may replace or clear itself. */
    void callOnGeometryReloaded()
    {
        std::function<void()> callback;
        {
            const juce::ScopedLock sl (geometryCallbackLock);
            callback = onGeometryReloaded;
        }
        if (callback)
            callback();
    }

    /** The preset the canvas and parameters came from, empty once they no longer match one. */
    juce::String getLastPresetName()
    {
        const juce::ScopedLock sl (lastPresetLock);
        return lastPresetName;
    }

    void setLastPresetName (const juce::String& name)
    {
        const juce::ScopedLock sl (lastPresetLock);
        lastPresetName = name;
    }

private:
    juce::String lastPresetName; // guarded by lastPresetLock
    juce::CriticalSection lastPresetLock;

    std::function<void()> onGeometryReloaded; // guarded by geometryCallbackLock
    juce::CriticalSection geometryCallbackLock;
};

} // namespace Vellarin
