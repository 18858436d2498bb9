#pragma once

#include <string>

#include "rtl/Export.h"

namespace korvel {

// Writes a one-page A4 document of text drawn through the PDF report canvas in
// Arial: a centred bold title, Turkish letters, left/centre/right alignment and a
// word-wrapped, clipped italic paragraph.
KORVEL_EXPORT void PDFCanvasTextSelfTest(const std::string& FileName);

}  // namespace korvel
