#include "text/uBidi.h"

#include <fribidi.h>

#include <algorithm>
#include <numeric>

#include "rtl/Exception.h"

namespace korvel {

namespace {

// Rule P2 over character types: the first L, R or AL outside isolates, before a
// paragraph separator. Returns 0 (left to right), 1 (right to left) or -1 (none).
int FirstStrongLevel(const FriBidiCharType* Types, std::size_t N) {
  int depth = 0;
  for (std::size_t i = 0; i < N; ++i) {
    const FriBidiCharType t = Types[i];
    if (t == FRIBIDI_TYPE_BS) break;
    if (t == FRIBIDI_TYPE_LRI || t == FRIBIDI_TYPE_RLI || t == FRIBIDI_TYPE_FSI) {
      ++depth;
    } else if (t == FRIBIDI_TYPE_PDI) {
      if (depth > 0) --depth;
    } else if (depth == 0) {
      if (t == FRIBIDI_TYPE_LTR) return 0;
      if (t == FRIBIDI_TYPE_RTL || t == FRIBIDI_TYPE_AL) return 1;
    }
  }
  return -1;
}

}  // namespace

bool FirstStrongIsRtl(std::u32string_view Text) {
  std::vector<FriBidiCharType> types(Text.size());
  fribidi_get_bidi_types(reinterpret_cast<const FriBidiChar*>(Text.data()), static_cast<FriBidiStrIndex>(Text.size()),
                         types.data());
  return FirstStrongLevel(types.data(), types.size()) == 1;
}

TBidiParagraph::TBidiParagraph(std::u32string_view Text, TTextDirection Direction) {
  const std::size_t n = Text.size();
  const auto len = static_cast<FriBidiStrIndex>(n);
  const auto* str = reinterpret_cast<const FriBidiChar*>(Text.data());
  std::vector<FriBidiCharType> types(n);
  std::vector<FriBidiBracketType> brackets(n);
  std::vector<FriBidiLevel> levels(n);
  fribidi_get_bidi_types(str, len, types.data());
  fribidi_get_bracket_types(str, len, types.data(), brackets.data());
  // FriBidi's own automatic direction looks into isolates; the first strong
  // character outside them decides here, and FriBidi gets the direction fixed.
  int base = Direction == TTextDirection::Rtl ? 1 : Direction == TTextDirection::Ltr ? 0 : -1;
  if (base < 0) base = std::max(0, FirstStrongLevel(types.data(), n));
  FBaseLevel = static_cast<std::uint8_t>(base);
  FriBidiParType parType = base ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR;
  if (n > 0 && fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), len, &parType, levels.data()) == 0)
    throw Exception("Metin yonu belirlenemedi (FriBidi)");
  FTypes.assign(types.begin(), types.end());
  FLevels.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    FLevels[i] = static_cast<std::uint8_t>(levels[i]);
    if (FLevels[i] != 0) FAllLtr = false;
  }
  if (FBaseLevel != 0) FAllLtr = false;
}

bool TBidiParagraph::IsRemoved(std::size_t I) const {
  return FRIBIDI_IS_EXPLICIT_OR_BN(static_cast<FriBidiCharType>(FTypes[I]));
}

TBidiLine TBidiParagraph::Line(std::size_t Start, std::size_t End) const {
  TBidiLine line;
  End = std::min(End, FLevels.size());
  if (Start >= End) return line;
  const std::size_t n = End - Start;
  // The line is reordered on copies of its own types and levels, so that lines cut
  // anywhere in the paragraph are independent of each other.
  std::vector<FriBidiCharType> types(FTypes.begin() + static_cast<std::ptrdiff_t>(Start),
                                     FTypes.begin() + static_cast<std::ptrdiff_t>(End));
  std::vector<FriBidiLevel> levels(n);
  for (std::size_t i = 0; i < n; ++i) levels[i] = static_cast<FriBidiLevel>(FLevels[Start + i]);
  std::vector<FriBidiStrIndex> map(n);
  std::iota(map.begin(), map.end(), 0);
  const FriBidiParType parType = FBaseLevel ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR;
  if (fribidi_reorder_line(0, types.data(), static_cast<FriBidiStrIndex>(n), 0, parType, levels.data(), nullptr,
                           map.data()) == 0)
    throw Exception("Metin satiri siralanamadi (FriBidi)");
  line.Levels.assign(levels.begin(), levels.end());
  line.Order.reserve(n);
  for (FriBidiStrIndex k : map) {
    const auto i = static_cast<std::size_t>(k);
    if (!FRIBIDI_IS_EXPLICIT_OR_BN(types[i])) line.Order.push_back(Start + i);
  }
  return line;
}

}  // namespace korvel
