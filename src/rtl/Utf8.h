#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvel {

// Code points of UTF-8 text. Malformed bytes (stray continuation bytes, overlong or
// truncated sequences, surrogates, values above U+10FFFF) each decode as U+FFFD, so
// every input has a well-defined result.
std::u32string Utf8ToUtf32(std::string_view text);

// UTF-16 code units of UTF-8 text (characters above U+FFFF become surrogate pairs).
std::u16string Utf8ToUtf16(std::string_view text);

// UTF-8 from UTF-16; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// UTF-8 from code points; invalid code points become U+FFFD.
std::string Utf32ToUtf8(std::u32string_view text);

// Appends one code point as UTF-8 (U+FFFD for an invalid one).
void AppendUtf8(std::string& out, char32_t cp);

// The text itself when it is well-formed UTF-8; otherwise a copy in which every
// malformed sequence is replaced by U+FFFD exactly as Utf8ToUtf32 decodes it.
std::string ToValidUtf8(std::string_view text);

// Number of UTF-16 code units the text takes.
size_t Utf16Length(std::string_view text);

// Longest excerpt of a value that error messages quote.
inline constexpr size_t kExcerptLength = 60;

// The text for an error message: itself when it has at most kExcerptLength bytes,
// else its start cut at a character boundary and followed by "...".
std::string Excerpt(std::string_view text);

}  // namespace korvel
