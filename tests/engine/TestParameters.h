// Parameter values a test can set: one per row of the parameter table, bound to the engine the
// way the processor binds the tree. The one rig every engine test builds its parameters from.
#pragma once

#include "engine/AudioEngine.h"
#include "engine/core/EngineParams.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <initializer_list>
#include <utility>

namespace Vellarin::TestUtil
{

class TestParameters
{
public:
    /** Where every value starts before the test's own settings: the host defaults, zero, or
        unbound (only the settings given are bound; every other read takes the unbound value). */
    enum class Start
    {
        defaults,
        zero,
        unbound
    };

    explicit TestParameters (Start start, std::initializer_list<std::pair<const char*, float>> settings = {})
    {
        for (size_t i = 0; i < kParameters.size(); ++i)
        {
            values[i].store (start == Start::defaults ? kParameters[i].defaultValue : 0.0f);
            bound[i] = start != Start::unbound;
        }
        for (const auto& [id, v] : settings)
            if (const int row = rowFor (id); row >= 0)
            {
                values[(size_t) row].store (v);
                bound[(size_t) row] = true;
            }
        engineView.bind (lookup());
    }

    /** Only the IDs given are bound ({} binds none). */
    TestParameters (std::initializer_list<std::pair<const char*, float>> settings)
        : TestParameters (Start::unbound, settings)
    {
    }

    /** Changes a bound value; the engine reads it at its next block. */
    void set (const char* id, float v)
    {
        if (const int row = rowFor (id); row >= 0)
        {
            EXPECT_TRUE (bound[(size_t) row]) << id << " is not bound";
            values[(size_t) row].store (v);
        }
    }

    float get (const char* id) const
    {
        const int row = rowFor (id);
        return row >= 0 ? values[(size_t) row].load() : 0.0f;
    }

    /** What the processor's tree lookup would give: null for an unbound ID. */
    std::function<std::atomic<float>* (const char*)> lookup()
    {
        return [this] (const char* id) -> std::atomic<float>*
        {
            const int row = rowFor (id);
            return row >= 0 && bound[(size_t) row] ? &values[(size_t) row] : nullptr;
        };
    }

    void bindTo (AudioEngine& engine) { engine.bindParameters (lookup()); }

    /** An engine view already bound to these values. */
    const EngineParams& params() const { return engineView; }

private:
    static int rowFor (const char* id)
    {
        for (size_t i = 0; i < kParameters.size(); ++i)
            if (juce::StringRef (kParameters[i].id) == juce::StringRef (id))
                return (int) i;
        ADD_FAILURE() << "no parameter " << id;
        return -1;
    }

    std::array<std::atomic<float>, kNumParameters> values;
    std::array<bool, kNumParameters> bound {};
    EngineParams engineView;
};

} // namespace Vellarin::TestUtil
