/*
 * Checks the kParameters table at compile time and offers lookups on it: a spec by ID, the specs
 * in reset order and a choice parameter's labels.
 */
#include "ParameterTable.h"

namespace Vellarin
{
namespace
{
// Constexpr string equality, since std::strcmp cannot run at compile time; true only when both
// strings match and end together.
constexpr bool sameText (const char* a, const char* b)
{
    while (*a != 0 && *a == *b)
        ++a, ++b;
    return *a == *b;
}

constexpr bool idsAreUnique()
{
    for (int i = 0; i < kNumParameters; ++i)
        for (int j = i + 1; j < kNumParameters; ++j)
            if (sameText (kParameters[(size_t) i].id, kParameters[(size_t) j].id))
                return false;
    return true;
}

// Each position from 0 to kNumParameters − 1 must be held by exactly one row, so resetOrder fills
// every slot exactly once.
constexpr bool resetPositionsArePermutation()
{
    for (int position = 0; position < kNumParameters; ++position)
    {
        int holders = 0;
        for (const auto& p : kParameters)
            holders += p.resetPosition == position ? 1 : 0;
        if (holders != 1)
            return false;
    }
    return true;
}

static_assert (idsAreUnique(), "two rows share an ID");
static_assert (resetPositionsArePermutation(), "every row needs its own place in the reset pass");
} // namespace

// Linear scan by ID; returns nullptr when no row matches.
const ParamSpec* findParamSpec (juce::StringRef id)
{
    for (const auto& p : kParameters)
        if (id == juce::StringRef (p.id))
            return &p;
    return nullptr;
}

const std::array<const ParamSpec*, kNumParameters>& resetOrder()
{
    // Built on the first call and kept for the rest of the program.
    static const auto order = []
    {
        std::array<const ParamSpec*, kNumParameters> o {};
        for (const auto& p : kParameters)
            o[(size_t) p.resetPosition] = &p;
        return o;
    }();
    return order;
}

juce::StringArray choiceLabels (const ParamSpec& p)
{
    // Parameters that are not choices give an empty list.
    return p.kind == ParamKind::choice ? juce::StringArray (p.choices, p.numChoices) : juce::StringArray();
}

} // namespace Vellarin
