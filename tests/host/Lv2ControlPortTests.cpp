// The LV2 bundle under a minimal LV2 host of our own: what the plug-in plays follows the values
// the host writes to its control ports, and a state saved through the LV2 state extension brings
// them back in a new instance whose ports the host left at their defaults. The plug-in's sound
// is the proof, not the port: the host owns the port's value and would read back its own.
#include "Lv2TestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
using namespace Lv2TestHost;

// A 5 ms, -6 dBFS, 1 kHz click at the start; what follows it from here on is echoes only (the
// click and the output's DC blocker have died away).
constexpr double kEchoesFrom = 0.3;
constexpr double kListenFor = 1.5; // seconds: the first preset's first echoes, at 120 BPM

/** The click through the plug-in; returns the output's sum of squares from kEchoesFrom on. */
double echoEnergyAfterAClick (Plugin& plugin)
{
    const int blocks = (int) std::ceil (kListenFor * kSampleRate / kBlock);
    const auto clickLength = (int64_t) (0.005 * kSampleRate);
    const auto echoesFrom = (int64_t) (kEchoesFrom * kSampleRate);
    double energy = 0.0;
    for (int b = 0; b < blocks; ++b)
    {
        for (uint32_t i = 0; i < kBlock; ++i)
        {
            const int64_t n = (int64_t) b * kBlock + i;
            const float x = n < clickLength ? 0.5f * (float) std::sin (2.0 * M_PI * 1000.0 * (double) n / kSampleRate) : 0.0f;
            plugin.audio[0][i] = plugin.audio[1][i] = x;
        }
        plugin.run();
        for (uint32_t i = 0; i < kBlock; ++i)
            if ((int64_t) b * kBlock + i >= echoesFrom)
                for (int ch : { 2, 3 })
                    energy += (double) plugin.audio[ch][i] * plugin.audio[ch][i];
    }
    return energy;
}

/** Blocks of silence, so a value written to a port has been taken and its ramp has finished. */
void settle (Plugin& plugin)
{
    for (int ch = 0; ch < 2; ++ch)
        std::fill (plugin.audio[ch].begin(), plugin.audio[ch].end(), 0.0f);
    for (int b = 0; b < 20; ++b)
        plugin.run();
}

double decibels (double ratio) { return 10.0 * std::log10 (std::max (ratio, 1.0e-30)); }

struct PortCase
{
    const char* name;
    const char* symbol;
    float value;
    double lowestDb, highestDb; // the echoes' level against those at the ports' defaults
};

// Wet Mix 0 leaves the dry signal alone (silence after the click); Output Trim scales the wet
// output only, so the echoes drop by exactly its value.
const PortCase kPortCases[] = {
    { "WetMixZeroLeavesOnlyTheDry", "wetMix", 0.0f, -400.0, -100.0 },
    { "OutputTrimScalesTheEchoes", "outputTrim", -12.0f, -12.2, -11.8 },
};

class Lv2ControlPorts : public ::testing::TestWithParam<PortCase>
{
};

TEST_P (Lv2ControlPorts, ThePluginPlaysWhatTheHostWroteAndKeepsItInItsState)
{
    const auto& c = GetParam();
    UridMap map;

    // The same click through an instance at the ports' defaults.
    double atDefaults = 0.0;
    {
        Plugin plugin (map);
        ASSERT_NE (plugin.handle, nullptr) << dlerror();
        settle (plugin);
        atDefaults = echoEnergyAfterAClick (plugin);
    }
    ASSERT_GT (atDefaults, 1.0e-3) << "the first preset echoes a click";

    StoredState saved;
    {
        Plugin plugin (map);
        ASSERT_NE (plugin.handle, nullptr);
        auto& port = plugin.port (c.symbol);
        ASSERT_NE (port.value, c.value) << "the port's default is the value under test";
        port.value = c.value;
        settle (plugin);
        const double written = decibels (echoEnergyAfterAClick (plugin) / atDefaults);
        RecordProperty ("echoesDbAsWritten", std::to_string (written));
        EXPECT_TRUE (written >= c.lowestDb && written <= c.highestDb)
            << c.symbol << " = " << c.value << " as the host wrote it: echoes at " << written << " dB";

        const LV2_Feature* none[] = { nullptr };
        ASSERT_EQ (plugin.state()->save (plugin.handle, StoredState::store, &saved, LV2_STATE_IS_POD, none), LV2_STATE_SUCCESS);
    }

    // Restored into a new instance whose ports still hold their defaults, as a host restores a
    // project: the plug-in plays the value it saved.
    Plugin restored (map);
    ASSERT_NE (restored.handle, nullptr);
    ASSERT_NE (restored.port (c.symbol).value, c.value);
    const LV2_Feature* none[] = { nullptr };
    ASSERT_EQ (restored.state()->restore (restored.handle, StoredState::retrieve, &saved, 0, none), LV2_STATE_SUCCESS);
    settle (restored);
    const double afterRestore = decibels (echoEnergyAfterAClick (restored) / atDefaults);
    RecordProperty ("echoesDbRestored", std::to_string (afterRestore));
    EXPECT_TRUE (afterRestore >= c.lowestDb && afterRestore <= c.highestDb)
        << c.symbol << " = " << c.value << " restored from the state: echoes at " << afterRestore << " dB";
}

INSTANTIATE_TEST_SUITE_P (Ports, Lv2ControlPorts, ::testing::ValuesIn (kPortCases),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace
