// The typeface cache of TPDFDrawing and how a font name and style become a typeface.

#include <map>
#include <memory>
#include <string>

#include "android/PDFDrawing.h"
#include "platform/DocumentsFolder.h"
#include "rtl/Exception.h"
#include "rtl/Paths.h"

namespace korvel {

namespace {

// Process-wide, not locked: one thread draws at a time.
std::map<std::string, std::unique_ptr<TTypeface>>& Cache() {
  static std::map<std::string, std::unique_ptr<TTypeface>> cache;
  return cache;
}

bool SafeFileName(const std::string& Name) {
  return !Name.empty() && Name.find_first_of(std::string("/\\\0", 3)) == std::string::npos &&
         Name.find("..") == std::string::npos;
}

}  // namespace

std::unique_ptr<TTypeface> CreateTypefaceUncached(const std::string& FontName, const std::string& Style) {
  int flags = TTypeface::NORMAL;
  std::string suffix;
  if (Style.find("Bold") != std::string::npos) {
    suffix += "Bold";
    flags |= TTypeface::BOLD;
  }
  if (Style.find("Italic") != std::string::npos) {
    suffix += "Italic";
    flags |= TTypeface::ITALIC;
  }
  const auto style = static_cast<TTypeface::TStyle>(flags);
  const std::string docs = DocumentsFolder();
  // A name that would reach outside the documents folder names no file there.
  // A file that cannot be read as a font is passed over like a missing one: fonts
  // that cannot be loaded are replaced without an error.
  if (!docs.empty() && SafeFileName(FontName)) {
    try {
      if (!suffix.empty()) {
        const std::string styled = CombinePath(docs, FontName + "-" + suffix + ".otf");
        if (FileExists(styled)) return TTypeface::CreateFromFile(styled);
      }
    } catch (const Exception&) {
    }
    try {
      const std::string plain = CombinePath(docs, FontName + ".otf");
      if (FileExists(plain)) {
        std::unique_ptr<TTypeface> face = TTypeface::CreateFromFile(plain);
        return style == TTypeface::NORMAL ? std::move(face) : TTypeface::Create(*face, style);
      }
    } catch (const Exception&) {
    }
  }
  if (std::unique_ptr<TTypeface> face = TTypeface::CreateFromFamily(FontName, style)) return face;
  return TTypeface::DefaultFromStyle(style);
}

const TTypeface* CreateTypeface(const std::string& FontName, const std::string& Style) {
  const std::string key = FontName + "|" + Style;
  auto& cache = Cache();
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.emplace(key, CreateTypefaceUncached(FontName, Style)).first;
  return it->second.get();
}

void ClearTypefaceCache() { Cache().clear(); }

std::size_t TypefaceCacheSize() { return Cache().size(); }

}  // namespace korvel
