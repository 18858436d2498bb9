/*
 * Finds the installed face that can draw a character the requested face lacks, and cuts text into
 * spans by the face that draws each character. SortedFaces asks fontconfig for its sorted list of
 * scalable faces for a family and style. It keeps only single-face .ttf and .otf files, together
 * with their character sets. TFallbackCache holds one such list per (family, bold, italic) and
 * remembers each answer per character, all under one mutex, so a list is built once and a repeated
 * character never walks it. SplitByCoverage gets its fallback faces from a caller-supplied FaceFor
 * rather than from the cache.
 */
#include "text/uFontFallback.h"

#include <fontconfig/fontconfig.h>
#include <hb.h>

#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace korvel {

namespace {

// One installed face a fallback may come from, with its characters.
struct TCandidate {
  std::string File;
  FcCharSet* Chars;  // owned (a reference taken from fontconfig)
};

// Owns one charset reference per face and releases each when the list is destroyed.
struct TCandidates {
  std::vector<TCandidate> Faces;
  ~TCandidates() {
    for (TCandidate& c : Faces) FcCharSetDestroy(c.Chars);
  }
};

// Accepts a name ending in .ttf or .otf in any letter case, so "Font.TTF" passes; a name with no
// dot, or one ending in ".ttc", is rejected.
bool ReadableFile(const std::string& File) {
  const std::size_t dot = File.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = File.substr(dot + 1);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext == "ttf" || ext == "otf";
}

// The installed faces fontconfig sorts first for the family and style, those the
// font reader cannot load left out.
std::unique_ptr<TCandidates> SortedFaces(const std::string& Family, bool Bold, bool Italic) {
  auto result = std::make_unique<TCandidates>();
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return result;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(Family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, Bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult res = FcResultNoMatch;
  // Untrimmed sort: every match is listed best first, including faces that add no new characters,
  // so lower-ranked faces can still serve as fallbacks.
  FcFontSet* set = FcFontSort(nullptr, pattern, FcFalse, nullptr, &res);
  FcPatternDestroy(pattern);
  if (!set) return result;
  for (int i = 0; i < set->nfont; ++i) {
    const FcPattern* face = set->fonts[i];
    FcChar8* file = nullptr;
    int index = 0;
    FcCharSet* chars = nullptr;
    FcBool scalable = FcFalse;
    if (FcPatternGetString(face, FC_FILE, 0, &file) != FcResultMatch || !file) continue;
    // A non-zero index marks one face of a collection file, which the font reader does not load.
    if (FcPatternGetInteger(face, FC_INDEX, 0, &index) == FcResultMatch && index != 0) continue;
    if (FcPatternGetBool(face, FC_SCALABLE, 0, &scalable) == FcResultMatch && !scalable) continue;
    if (FcPatternGetCharSet(face, FC_CHARSET, 0, &chars) != FcResultMatch || !chars) continue;
    const std::string path = reinterpret_cast<const char*>(file);
    if (!ReadableFile(path)) continue;
    // The copied reference keeps the charset alive after the font set is destroyed below.
    result->Faces.push_back({path, FcCharSetCopy(chars)});
  }
  FcFontSetDestroy(set);
  return result;
}

class TFallbackCache {
 public:
  std::string Find(char32_t C, const std::string& Family, bool Bold, bool Italic) {
    const std::lock_guard<std::mutex> lock(FLock);
    // The first ask for a key inserts an empty pointer, which is filled once. When FcInit fails,
    // an empty list is stored, so later asks for that key return "" without retrying.
    auto& faces = FSorted[{Family, Bold, Italic}];
    if (!faces) {
      if (!FcInit()) faces = std::make_unique<TCandidates>();
      else faces = SortedFaces(Family, Bold, Italic);
    }
    // Answers are keyed by the list's address, which stays valid because FSorted entries are never
    // replaced or erased.
    auto& found = FFound[faces.get()];
    if (const auto it = found.find(C); it != found.end()) return it->second;
    std::string file;
    for (const TCandidate& c : faces->Faces) {
      if (FcCharSetHasChar(c.Chars, static_cast<FcChar32>(C))) {
        file = c.File;
        break;
      }
    }
    // A miss ("") is remembered too, so a character no face has is searched only once.
    found.emplace(C, file);
    return file;
  }

 private:
  std::mutex FLock;
  std::map<std::tuple<std::string, bool, bool>, std::unique_ptr<TCandidates>> FSorted;
  std::map<const TCandidates*, std::unordered_map<char32_t, std::string>> FFound;
};

// Characters that go with the one before them.
bool Attaches(char32_t c) {
  if (c == U' ' || c == 0xA0 || c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) ||
      (c >= 0xE0100 && c <= 0xE01EF) || (c >= 0x200E && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
      (c >= 0x2066 && c <= 0x2069) || c == 0x034F)
    return true;
  const hb_unicode_general_category_t cat = hb_unicode_general_category(hb_unicode_funcs_get_default(), c);
  return cat == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK || cat == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK ||
         cat == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK;
}

}  // namespace

void SplitByCoverage(std::u32string_view Text, std::size_t Start, std::size_t End, ITextFace& Default,
                     const std::function<ITextFace*(char32_t)>& FaceFor, std::vector<TFaceSpan>& Out) {
  ITextFace* current = nullptr;
  for (std::size_t i = Start; i < End; ++i) {
    const char32_t c = Text[i];
    ITextFace* face = &Default;
    // A trailing character stays with the previous face only if that face is Default or actually
    // has it. A mark after a fallback-drawn letter that the fallback face lacks goes back to
    // Default.
    if (current && Attaches(c) && (current == &Default || current->GlyphOf(c) != 0)) {
      face = current;
    } else if (c >= 0x20 && Default.GlyphOf(c) == 0 && !Attaches(c)) {
      if (ITextFace* other = FaceFor(c)) face = other;
    }
    // A span is recorded when it ends, as its end index and face. Default drawing "ab" and a
    // fallback drawing "c" give {2, Default}, then {3, fallback}.
    if (current && face != current) Out.push_back({i, current});
    current = face;
  }
  // When Start >= End, nothing is recorded.
  if (current) Out.push_back({End, current});
}

std::string FindFallbackFontFile(char32_t C, const std::string& Family, bool Bold, bool Italic) {
  // Never destroyed: other threads may still ask while the process ends.
  static TFallbackCache* cache = new TFallbackCache;
  return cache->Find(C, Family, Bold, Italic);
}

}  // namespace korvel
