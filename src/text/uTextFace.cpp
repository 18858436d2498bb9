/*
 * Serves a font file's glyph lookup, advances and bytes to the text layout through its face
 * interface.
 */
#include "text/uTextFace.h"

#include "text/uFontFile.h"

namespace korvel {

// The character goes to the font file's lookup as its code point cast to int.
int TFontFileFace::GlyphOf(char32_t C) { return FFile.GidOf(static_cast<int>(C)); }

int TFontFileFace::Advance1000(int Gid) { return FFile.GidWidth1000(Gid); }

std::string_view TFontFileFace::FontData() const { return FFile.Data(); }

}  // namespace korvel
