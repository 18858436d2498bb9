#include "platform/SystemFonts.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "rtl/Paths.h"

namespace korvel {

namespace {

// A family name as fontconfig compares it: ASCII letters lower-cased and spaces
// removed, so "DejaVuSans" and "dejavu sans" name the same family.
std::string FamilyKey(const std::string& s) {
  std::string key;
  key.reserve(s.size());
  for (char c : s) {
    if (c == ' ') continue;
    key += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return key;
}

// A name that could reach outside the folder it is looked up in (or that the file
// system would cut short at a NUL byte).
bool IsPathLike(const std::string& name) {
  return name.find_first_of(std::string("/\\\0", 3)) != std::string::npos || name.find("..") != std::string::npos;
}

struct PatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

}  // namespace

std::string FindSystemFontFile(const std::string& Family, bool Bold, bool Italic) {
  if (Family.empty() || !FcInit()) return {};
  PatternPtr pattern(FcPatternCreate());
  if (!pattern) return {};
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(Family.c_str()));
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, Bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern.get(), FC_SLANT, Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
  if (!FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern)) return {};
  FcDefaultSubstitute(pattern.get());

  // The requested family and the aliases bound to it strongly (the metric-compatible
  // substitutes); weakly bound ones are mere fallbacks and do not count as a match.
  std::vector<std::string> accepted;
  FcValue value;
  FcValueBinding binding;
  for (int i = 0; FcPatternGetWithBinding(pattern.get(), FC_FAMILY, i, &value, &binding) == FcResultMatch; ++i) {
    if (value.type == FcTypeString && binding != FcValueBindingWeak)
      accepted.push_back(FamilyKey(reinterpret_cast<const char*>(value.u.s)));
  }

  FcResult result = FcResultNoMatch;
  PatternPtr match(FcFontMatch(nullptr, pattern.get(), &result));
  if (!match || result != FcResultMatch) return {};
  bool familyOk = false;
  FcChar8* family = nullptr;
  for (int i = 0; !familyOk && FcPatternGetString(match.get(), FC_FAMILY, i, &family) == FcResultMatch; ++i)
    familyOk = std::find(accepted.begin(), accepted.end(), FamilyKey(reinterpret_cast<const char*>(family))) !=
               accepted.end();
  FcChar8* file = nullptr;
  if (!familyOk || FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch || !file) return {};
  const std::string path = reinterpret_cast<const char*>(file);
  return FileExists(path) ? path : std::string();
}

std::vector<std::string> DocumentsFontFileNames(const std::string& Name, bool Bold, bool Italic) {
  if (Name.empty() || IsPathLike(Name)) return {};
  std::vector<std::string> names;
  if (Bold || Italic) names.push_back(Name + (Bold && Italic ? "-BoldItalic" : Bold ? "-Bold" : "-Italic") + ".otf");
  names.push_back(Name + ".otf");
  return names;
}

std::string FindDocumentsFontFile(const std::string& Folder, const std::string& Name, bool Bold, bool Italic) {
  if (Folder.empty()) return {};
  for (const std::string& name : DocumentsFontFileNames(Name, Bold, Italic)) {
    const std::string candidate = CombinePath(Folder, name);
    if (FileExists(candidate)) return candidate;
  }
  return {};
}

}  // namespace korvel
