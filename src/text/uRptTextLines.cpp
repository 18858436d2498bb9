/*
 * Finds line breaks and control characters in UTF-8 text byte by byte. BreakAt recognises CR, CR
 * LF, LF, VT, FF and the UTF-8 forms of NEL, U+2028 and U+2029; SplitTextLines cuts at these, and
 * WithoutControlChars strips C0, DEL and C1 controls.
 */
#include "text/uRptTextLines.h"

namespace korvel {

namespace {

// Length in bytes of the line break that starts at I (a CR LF pair is one), or 0.
std::size_t BreakAt(std::string_view S, std::size_t I) {
  const auto b = static_cast<unsigned char>(S[I]);
  // Reads 0 past the end, so a CR or lead byte at the very end finds no partner; a final "\r" is a
  // 1-byte break.
  const auto next = [&](std::size_t k) { return I + k < S.size() ? static_cast<unsigned char>(S[I + k]) : 0u; };
  switch (b) {
    case '\r':
      return next(1) == '\n' ? 2 : 1;
    case '\n':
    case '\v':
    case '\f':
      return 1;
    case 0xC2:
      return next(1) == 0x85 ? 2 : 0;  // NEL
    case 0xE2:
      return next(1) == 0x80 && (next(2) == 0xA8 || next(2) == 0xA9) ? 3 : 0;  // U+2028, U+2029
    default:
      return 0;
  }
}

// Length in bytes of the control character that starts at I, or 0.
std::size_t ControlAt(std::string_view S, std::size_t I) {
  const auto b = static_cast<unsigned char>(S[I]);
  if (b < 0x20 || b == 0x7F) return 1;
  if (b == 0xC2 && I + 1 < S.size()) {
    const auto c = static_cast<unsigned char>(S[I + 1]);
    // C1 controls are encoded as C2 80 to C2 9F, so NEL (C2 85) is also dropped here.
    if (c >= 0x80 && c <= 0x9F) return 2;  // U+0080-U+009F
  }
  return 0;
}

}  // namespace

std::size_t LineBreakAt(std::string_view S, std::size_t I) { return I < S.size() ? BreakAt(S, I) : 0; }

bool HasLineBreak(std::string_view S) {
  for (std::size_t i = 0; i < S.size(); ++i)
    if (BreakAt(S, i) != 0) return true;
  return false;
}

std::vector<std::string> SplitTextLines(std::string_view S) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < S.size();) {
    const std::size_t n = BreakAt(S, i);
    if (n == 0) {
      ++i;
      continue;
    }
    lines.emplace_back(S.substr(start, i - start));
    i += n;
    start = i;
  }
  // Always pushed, so "a\n" gives "a" and "".
  lines.emplace_back(S.substr(start));
  return lines;
}

std::string WithoutControlChars(std::string Line) {
  std::size_t i = 0;
  while (i < Line.size() && ControlAt(Line, i) == 0) ++i;
  if (i == Line.size()) return Line;
  std::string out(Line, 0, i);
  while (i < Line.size()) {
    const std::size_t n = ControlAt(Line, i);
    if (n == 0) {
      out += Line[i++];
      continue;
    }
    // Tab (0x09) counts as a control, so it becomes a space rather than being dropped.
    if (Line[i] == '\t') out += ' ';
    i += n;
  }
  return out;
}

}  // namespace korvel
