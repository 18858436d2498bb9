#include "text/uLineBreak.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

#include "rtl/Exception.h"

namespace korvel {

namespace {

// The text as UTF-16 for ICU, with the index of the character each code unit
// belongs to.
icu::UnicodeString ToIcu(std::u32string_view Text, std::vector<std::size_t>& CharOfUnit) {
  icu::UnicodeString s;
  CharOfUnit.clear();
  CharOfUnit.reserve(Text.size() + 1);
  for (std::size_t i = 0; i < Text.size(); ++i) {
    char32_t c = Text[i];
    // Lone surrogates and values outside Unicode cannot be written as UTF-16.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    s.append(static_cast<UChar32>(c));
    while (CharOfUnit.size() < static_cast<std::size_t>(s.length())) CharOfUnit.push_back(i);
  }
  CharOfUnit.push_back(Text.size());
  return s;
}

enum class TKind { Line, Character };

// One iterator of each kind per thread: creating one loads rules and dictionaries.
icu::BreakIterator& Iterator(TKind Kind) {
  thread_local std::unique_ptr<icu::BreakIterator> line, character;
  std::unique_ptr<icu::BreakIterator>& it = Kind == TKind::Line ? line : character;
  if (!it) {
    UErrorCode status = U_ZERO_ERROR;
    it.reset(Kind == TKind::Line ? icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status)
                                 : icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !it) {
      it.reset();
      throw Exception(std::string("Satir kesme kurallari yuklenemedi (ICU): ") + u_errorName(status));
    }
  }
  return *it;
}

std::vector<std::uint8_t> Boundaries(std::u32string_view Text, TKind Kind) {
  std::vector<std::uint8_t> out(Text.size() + 1, 0);
  if (Text.size() < 2) return out;
  std::vector<std::size_t> charOfUnit;
  const icu::UnicodeString s = ToIcu(Text, charOfUnit);
  icu::BreakIterator& it = Iterator(Kind);
  it.setText(s);
  for (int32_t b = it.next(); b != icu::BreakIterator::DONE; b = it.next()) {
    const std::size_t i = charOfUnit[static_cast<std::size_t>(b)];
    if (i > 0 && i < Text.size()) out[i] = 1;
  }
  // The iterator is left pointing at s: the next call gives it new text before use.
  return out;
}

}  // namespace

std::vector<std::uint8_t> LineBreakOpportunities(std::u32string_view Text) {
  return Boundaries(Text, TKind::Line);
}

std::vector<std::uint8_t> CharacterBoundaries(std::u32string_view Text) {
  return Boundaries(Text, TKind::Character);
}

}  // namespace korvel
