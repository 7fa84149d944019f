/*
 * Resolves typed text against a fixed list of names. Text made only of digits, at most three of
 * them, is read as an index. Any other text must match a whole name, ignoring letter case. On a
 * miss the error lists every entry with its index.
 */
#include "NameLookup.h"

namespace Vellarin::Cli
{

int findByIndexOrName (const juce::StringArray& names, const juce::String& text, const juce::String& what,
                       const juce::String& listName, juce::String& error)
{
    const auto wanted = text.trim();

    // Text made only of digits never reaches the name search, so "12" can only ever be index 12,
    // and a miss such as "1000" falls through to the error.
    if (wanted.isNotEmpty() && wanted.containsOnly ("0123456789"))
    {
        // More than three digits is never an index, and must not overflow on the way.
        const int index = wanted.length() <= 3 ? wanted.getIntValue() : -1;
        if (index >= 0 && index < names.size())
            return index;
    }
    else
    {
        for (int i = 0; i < names.size(); ++i)
            if (names[i].equalsIgnoreCase (wanted))
                return i;
    }

    juce::StringArray listed;
    for (int i = 0; i < names.size(); ++i)
        listed.add (juce::String (i) + " \"" + names[i] + "\"");
    error = "no " + what + " '" + text + "'; the " + listName + " are " + listed.joinIntoString (", ");
    return -1;
}

} // namespace Vellarin::Cli
