// vellarin-render --help: every option it documents, with its value and example, and the order
// in which the options are applied.
#include "RenderOptions.h"

#include <gtest/gtest.h>

namespace
{
using namespace Vellarin;

struct UsageCase
{
    const char* name;
    const char* shown;  // text the usage must hold
    bool anyWrapping;   // true: shown may be split across lines anywhere a space is
};

class UsageText : public ::testing::TestWithParam<UsageCase> {};

TEST_P (UsageText, Shows)
{
    const auto& c = GetParam();
    auto usage = Cli::usageText();
    if (c.anyWrapping)
        usage = usage.replaceCharacter ('\n', ' ');
    EXPECT_TRUE (usage.contains (c.shown)) << c.shown;
}

INSTANTIATE_TEST_SUITE_P (
    Options, UsageText,
    ::testing::Values (
        // Names with their values beside the help, one column wide, or alone on their line when too long.
        UsageCase { "BpmColumn", "\n  --bpm B            tempo the host reports", false },
        UsageCase { "SaveUserPresetOwnLine", "\n  --save-user-preset NAME\n                     save the sound", false },
        UsageCase { "CaptureFile", "\n  --capture FILE", false },
        UsageCase { "CaptureMidiFile", "\n  --capture-midi FILE", false },
        UsageCase { "UserPresetFile", "\n  --user-preset FILE", false },
        UsageCase { "ListDesigns", "\n  --list-designs", false },
        // Examples.
        UsageCase { "SetExample", "e.g. --set", false },
        UsageCase { "CaptureExample", "e.g. --capture hits.csv", false },
        UsageCase { "CaptureMidiExample", "e.g. --capture-midi hits.mid", false },
        UsageCase { "PatternExample", "e.g. --preset \"Dotted Slap\" --bpm 100 --pattern", false },
        UsageCase { "PatternJsonExample", "--pattern-json >", false },
        UsageCase { "PatternPngExample", "--pattern-png bloom.png", false },
        UsageCase { "RateExample", "e.g. --rate 44100 --pattern", false },
        UsageCase { "DesignExample", "e.g. --design", false },
        UsageCase { "RollExample", "e.g. --roll", false },
        // The order paragraph, however it is wrapped.
        UsageCase { "ApplicationOrder",
                    "--state, then --preset, then --user-preset, then --design, then --roll, then each --set in turn, "
                    "then --save-state, then --save-user-preset",
                    true }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

} // namespace
