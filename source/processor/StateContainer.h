// Reading XML that arrives from outside: a host's saved state, a preset file.
//
// JUCE 7's XML parser has two faults on hostile text: it steps over a malformed UTF-8 sequence by
// the length its lead byte claims, which can carry it past the end of the text, and it loops
// forever on a processing instruction followed by text inside an element. Everything we parse
// is therefore checked first: it must be well-formed UTF-8 and hold no processing instruction
// after the XML declaration (we never write one; a '<' in a value is always escaped). Text that
// fails is treated like text that is not XML.
#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace Vellarin
{

/** True when the bytes are complete, well-formed UTF-8 (no stray continuation bytes, no
    truncated or overlong sequences, no surrogates, nothing above U+10FFFF). */
bool isWellFormedUtf8 (const char* text, size_t numBytes) noexcept;

/** Parses XML text after the checks above; null if they fail or the text is not XML. */
std::unique_ptr<juce::XmlElement> parseCheckedXml (const char* text, size_t numBytes);

/** The XML element inside the framework's XML-in-binary container (the magic number, a length,
    the UTF-8 text), read by the same rules as AudioProcessor::getXmlFromBinary: more than 8
    bytes, the magic number, a positive length, at most the bytes available. Null when any of
    that fails, or when parseCheckedXml refuses the text. */
std::unique_ptr<juce::XmlElement> readXmlContainer (const void* data, int sizeInBytes);

} // namespace Vellarin
