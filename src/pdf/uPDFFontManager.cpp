#include <cctype>

#include "pdf/uPDFFont.h"
#include "platform/DocumentsFolder.h"
#include "platform/SystemFonts.h"
#include "rtl/Exception.h"
#include "rtl/Paths.h"

namespace korvel {

std::string ResolveFontFile(const std::string& Name, bool Bold, bool Italic) {
  // fontconfig for the family itself (or a metric-compatible face), then the
  // documents-folder naming rule, then the regular Arial face.
  std::string path = FindSystemFontFile(Name, Bold, Italic);
  if (!path.empty() && FileExists(path)) return path;
  path = FindDocumentsFontFile(DocumentsFolder(), Name, Bold, Italic);
  if (!path.empty() && FileExists(path)) return path;
  path = FindSystemFontFile("Arial", false, false);
  if (!path.empty() && FileExists(path)) return path;
  return {};
}

TPDFFontManager::TPDFFontManager(TPDFVectorWriter& AWriter) : FWriter(&AWriter), FResolver(&ResolveFontFile) {}

TPDFFontManager::~TPDFFontManager() = default;

std::string TPDFFontManager::KeyOf(const std::string& Name, bool Bold, bool Italic) {
  std::string key = Name;
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  key += '|';
  key += Bold ? "-1" : "0";
  key += Italic ? "-1" : "0";
  return key;
}

TPDFFont& TPDFFontManager::GetFont(const std::string& Name, bool Bold, bool Italic, std::string& ResName,
                                   int& ObjNum) {
  ResName.clear();
  const std::string key = KeyOf(Name, Bold, Italic);
  if (auto it = FEntries.find(key); it != FEntries.end()) {
    ResName = it->second->ResName;
    ObjNum = it->second->ObjNum;
    return *it->second->Font;
  }
  std::unique_ptr<TPDFFont> font;
  const std::string path = FResolver(Name, Bold, Italic);
  if (!path.empty()) {
    try {
      font = TPDFFont::LoadFromFile(path, Name, Bold, Italic);
    } catch (const std::exception&) {
      // A font that cannot be read is replaced by Arial below.
    }
  }
  if (!font) {
    const std::string fallback = FResolver("Arial", false, false);
    if (fallback.empty()) throw Exception("Font: Arial bulunamadi (\"" + Name + "\" yerine)");
    font = TPDFFont::LoadFromFile(fallback, "Arial", false, false);
  }
  return Add(key, std::move(font), ResName, ObjNum, Name, Bold, Italic);
}

TPDFFont& TPDFFontManager::GetFontFile(const std::string& Path, std::string& ResName, int& ObjNum) {
  ResName.clear();
  // Keys of families never start with a NUL character.
  const std::string key = std::string(1, '\0') + Path;
  if (auto it = FEntries.find(key); it != FEntries.end()) {
    ResName = it->second->ResName;
    ObjNum = it->second->ObjNum;
    return *it->second->Font;
  }
  std::unique_ptr<TPDFFont> font = TPDFFont::LoadFromFile(Path, "", false, false);
  const std::string family = font->BaseFont();
  const bool bold = font->Bold(), italic = font->Italic();
  return Add(key, std::move(font), ResName, ObjNum, family, bold, italic);
}

TPDFFont& TPDFFontManager::Add(const std::string& Key, std::unique_ptr<TPDFFont> Font, std::string& ResName,
                               int& ObjNum, const std::string& Family, bool Bold, bool Italic) {
  auto entry = std::make_unique<TPDFFontEntry>();
  entry->Family = Family;
  entry->Bold = Bold;
  entry->Italic = Italic;
  entry->ResName = "/F" + std::to_string(FCounter);
  entry->ObjNum = FWriter->AllocObj();
  Font->SetObjNum(entry->ObjNum);
  entry->Font = std::move(Font);
  ++FCounter;
  ResName = entry->ResName;
  ObjNum = entry->ObjNum;
  TPDFFont& result = *entry->Font;
  FByFont[&result] = entry.get();
  FEntries.emplace(Key, std::move(entry));
  return result;
}

const TPDFFontEntry* TPDFFontManager::EntryOf(const TPDFFont& Font) const {
  const auto it = FByFont.find(&Font);
  return it == FByFont.end() ? nullptr : it->second;
}

void TPDFFontManager::EmitAll() {
  if (FEmitted) return;
  FEmitted = true;
  for (auto& [key, entry] : FEntries) entry->Font->EmitTo(*FWriter);
}

}  // namespace korvel
