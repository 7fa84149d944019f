/*
 * Screens XML bytes from outside before they reach JUCE's parser. readXmlContainer unwraps the
 * binary container and cuts the text at its first zero byte. parseCheckedXml then refuses text
 * that isWellFormedUtf8 rejects, or that holds a processing instruction after the declaration. Any
 * refusal yields null, as text that is not XML does.
 */
#include "StateContainer.h"

#include <cstring>
#include <limits>
#include <string_view>

namespace Vellarin
{

bool isWellFormedUtf8 (const char* text, size_t numBytes) noexcept
{
    const auto* s = reinterpret_cast<const unsigned char*> (text);
    size_t i = 0;
    while (i < numBytes)
    {
        const unsigned lead = s[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        size_t extra = 0;
        unsigned codePoint = 0;
        // Lead bytes 0xc2–0xdf, 0xe0–0xef and 0xf0–0xf4 start two-, three- and four-byte
        // sequences, and their low bits seed the code point.
        if (lead >= 0xc2 && lead <= 0xdf) { extra = 1; codePoint = lead & 0x1fu; }
        else if (lead >= 0xe0 && lead <= 0xef) { extra = 2; codePoint = lead & 0x0fu; }
        else if (lead >= 0xf0 && lead <= 0xf4) { extra = 3; codePoint = lead & 0x07u; }
        else
            return false; // a continuation byte, an overlong two-byte lead, or beyond U+10FFFF

        // Fewer than extra bytes follow the lead, so the sequence is truncated.
        if (numBytes - i <= extra)
            return false;

        for (size_t k = 1; k <= extra; ++k)
        {
            const unsigned c = s[i + k];
            if ((c & 0xc0u) != 0x80u)
                return false;
            codePoint = (codePoint << 6) | (c & 0x3fu);
        }

        // Overlong three- and four-byte forms show only once decoded, e.g. E0 80 80 decodes to 0,
        // below 0x800; the 0xc2 lead bound has already refused two-byte overlongs.
        const bool overlong = (extra == 2 && codePoint < 0x800) || (extra == 3 && codePoint < 0x10000);
        if (overlong || (codePoint >= 0xd800 && codePoint <= 0xdfff) || codePoint > 0x10ffff)
            return false;

        i += extra + 1;
    }
    return true;
}

std::unique_ptr<juce::XmlElement> readXmlContainer (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magicXmlNumber = 0x21324356; // "VC2!"

    if (data == nullptr || sizeInBytes <= 8)
        return nullptr;

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != magicXmlNumber)
        return nullptr;

    const auto stringLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (stringLength <= 0)
        return nullptr;

    // The text ends at its terminating zero byte, as the framework's string would.
    const auto* text = bytes + 8;
    // Reads no further than both the bytes after the 8-byte header and the declared length allow.
    const auto available = (size_t) juce::jmin (sizeInBytes - 8, stringLength);
    const auto* zero = static_cast<const char*> (std::memchr (text, 0, available));
    const auto length = zero != nullptr ? (size_t) (zero - text) : available;

    return parseCheckedXml (text, length);
}

std::unique_ptr<juce::XmlElement> parseCheckedXml (const char* text, size_t numBytes)
{
    if (numBytes > (size_t) std::numeric_limits<int>::max() || ! isWellFormedUtf8 (text, numBytes))
        return nullptr;

    std::string_view rest (text, numBytes);
    // Skips a leading XML declaration; if it never closes, nothing is left to search and the
    // parser judges the whole text.
    const auto start = rest.find_first_not_of (" \t\r\n\xef\xbb\xbf"); // whitespace, a byte-order mark
    if (start != std::string_view::npos && rest.substr (start, 5) == "<?xml")
    {
        const auto end = rest.find ("?>", start);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr (end + 2);
    }
    if (rest.find ("<?") != std::string_view::npos)
        return nullptr;

    return juce::parseXML (juce::String::fromUTF8 (text, (int) numBytes));
}

} // namespace Vellarin
