#include "pdf/uPdfTextFace.h"

#include "pdf/uPDFFont.h"

namespace korvel {

int TPdfTextFace::GlyphOf(char32_t C) { return FFont.GidOf(static_cast<int>(C)); }

int TPdfTextFace::Advance1000(int Gid) { return FFont.GidWidth1000(Gid); }

std::string_view TPdfTextFace::FontData() const { return FFont.Data(); }

}  // namespace korvel
