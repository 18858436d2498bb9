#pragma once

// Rich text of memo elements: a small subset of RTF turned into a flat list of
// formatted runs that the memo layouts place.

#include <string>
#include <string_view>
#include <vector>

#include "rtl/Color.h"

namespace korvel {

// One formatted piece of a memo's rich text.
struct TRTFRun {
  std::string Text;      // UTF-8
  std::string FontName;  // font family
  float FontSize = 0;    // points
  bool Bold = false;
  bool Italic = false;
  TAlphaColor Color = 0;
  bool NewPara = false;  // the run starts a new paragraph

  friend bool operator==(const TRTFRun&, const TRTFRun&) = default;
};

// True when Text is rich text: it starts with "{\rtf".
bool IsRichText(std::string_view Text);

// Splits memo text into runs.
//
// Text that does not start with "{\rtf" is one run: the whole text unchanged, in the
// default font, size and colour. RTF text is read for groups, the font and colour
// tables, \b, \i, \fs (half-points), \f, \cf, \par and \line, the escapes \\ \{ \}
// \~ and \'hh, and the Unicode escapes \uN with \ucN; everything else is skipped, and
// so is the text of "{\*" groups and of the font table, colour table, style sheet,
// info, picture, file table and list table groups. A run's size is at least 1 point.
// Several paragraph marks in a row start one new paragraph.
//
// \'hh is a byte in the code page of the current font's \fcharset when that names a
// single-byte Windows code page, else in the document's \ansicpg code page (874,
// 1250-1258; 1252 when none or another one is named). \uN is a UTF-16 unit (N signed
// 16-bit, negative values adding 65536; two escapes form a surrogate pair) followed by
// N replacement characters to pass over, N from the group's \ucN (1 by default); each
// character, escape or control word counts as one, and a brace ends them. A font-table
// name loses its closing ";" and the spaces around it.
//
// Never raises for malformed input: unknown words are ignored, an unbalanced "}"
// leaves the format as it is, missing table entries give the defaults, and text
// after the last "}" is still collected. Malformed UTF-8 reads as U+FFFD.
std::vector<TRTFRun> ParseRTFRuns(const std::string& Text, const std::string& DefaultFontName, float DefaultFontSize,
                                  TAlphaColor DefaultColor);

}  // namespace korvel
