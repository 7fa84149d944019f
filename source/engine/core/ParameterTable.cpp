/*
 * Checks at compile time that the parameter table has unique IDs, a complete reset order and
 * engine clamps no narrower than the host range, then serves lookups from it at run time.
 * resetSequence computes the preset-load order as row indices in a constexpr pass; resetOrder
 * turns those indices into row pointers on its first call and keeps them in a function-local
 * static.
 */
#include "ParameterTable.h"

namespace Vellarin
{
namespace
{
// Every pair of rows is compared once: 39 rows make 741 comparisons, all at compile time.
constexpr bool idsAreUnique()
{
    for (int i = 0; i < kNumParameters; ++i)
        for (int j = i + 1; j < kNumParameters; ++j)
            if (sameId (kParameters[(size_t) i].id, kParameters[(size_t) j].id))
                return false;
    return true;
}

/** The rows in reset order: host order, each row followed by the rows that reset after it. A row
    whose anchor is missing or resets after another row itself is left out, so the order comes up
    short. */
struct ResetSequence
{
    std::array<int, kNumParameters> rows {};
    int length = 0;
};

constexpr ResetSequence resetSequence()
{
    ResetSequence seq;
    for (int i = 0; i < kNumParameters; ++i)
    {
        const auto& anchor = kParameters[(size_t) i];
        if (anchor.resetAfter != nullptr)
            continue;
        seq.rows[(size_t) seq.length++] = i;
        // Followers come out in host order: scaleEnabled is followed by engineMode,
        // gravityDivision, panZones, panZoneL and panZoneR, which are skipped at their own host
        // positions.
        for (int j = 0; j < kNumParameters; ++j)
            if (const char* after = kParameters[(size_t) j].resetAfter; after != nullptr && sameId (after, anchor.id))
                seq.rows[(size_t) seq.length++] = j;
    }
    return seq;
}

constexpr bool floatLimitsHoldTheHostRange()
{
    for (const auto& p : kParameters)
        if (p.kind == ParamKind::floating && (p.engineMin > p.min || p.engineMax < p.max))
            return false;
    return true;
}

static_assert (idsAreUnique(), "two rows share an ID");
// Each row is placed at most once, so the length reaches 39 only when every row has been placed.
static_assert (resetSequence().length == kNumParameters,
               "a row resets after one that is not in the table or resets after another row itself");
static_assert (floatLimitsHoldTheHostRange(), "the engine would clamp a value the host can send");
} // namespace

const ParamSpec* findParamSpec (juce::StringRef id)
{
    for (const auto& p : kParameters)
        if (id == juce::StringRef (p.id))
            return &p;
    return nullptr;
}

const std::array<const ParamSpec*, kNumParameters>& resetOrder()
{
    // Built on the first call; the language guarantees the initialiser runs once even when threads
    // race.
    static const auto order = []
    {
        constexpr auto sequence = resetSequence();
        std::array<const ParamSpec*, kNumParameters> o {};
        for (size_t i = 0; i < o.size(); ++i)
            o[i] = &kParameters[(size_t) sequence.rows[i]];
        return o;
    }();
    return order;
}

juce::StringArray choiceLabels (const ParamSpec& p)
{
    // Non-choice rows give an empty array, not a failure.
    return p.kind == ParamKind::choice ? juce::StringArray (p.choices, p.numChoices) : juce::StringArray();
}

} // namespace Vellarin
