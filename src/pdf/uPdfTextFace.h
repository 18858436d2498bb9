#pragma once

// The PDF fonts of a document as faces of the text layout: every face a layout
// uses for a canvas is one of these, so the canvas finds the font to set its
// glyphs in.

#include <map>
#include <memory>
#include <string>

#include "text/uTextFace.h"

namespace korvel {

class TPDFFont;

class TPdfTextFace final : public ITextFace {
 public:
  explicit TPdfTextFace(TPDFFont& Font) : FFont(Font) {}
  int GlyphOf(char32_t C) override;
  int Advance1000(int Gid) override;
  std::string_view FontData() const override;
  TPDFFont& Font() const { return FFont; }
  // The font's page resource name and object number, where the document has them.
  std::string ResName;
  int ObjNum = 0;

 private:
  TPDFFont& FFont;
};

// One face per PDF font, made on first use; the fonts outlive the faces.
class TPdfTextFaces {
 public:
  TPdfTextFace& Of(TPDFFont& Font, const std::string& ResName = {}, int ObjNum = 0) {
    std::unique_ptr<TPdfTextFace>& f = FFaces[&Font];
    if (!f) f = std::make_unique<TPdfTextFace>(Font);
    if (!ResName.empty()) {
      f->ResName = ResName;
      f->ObjNum = ObjNum;
    }
    return *f;
  }

 private:
  std::map<const TPDFFont*, std::unique_ptr<TPdfTextFace>> FFaces;
};

}  // namespace korvel
