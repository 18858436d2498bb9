#pragma once

#include <string>

#include "rtl/Export.h"

namespace korvel {

// Writes a one-page A4 document of filled and outlined shapes (rectangle, lines,
// rounded rectangle, ellipses, triangle) drawn through the PDF report canvas.
KORVEL_EXPORT void PDFVectorSelfTest(const std::string& FileName);

}  // namespace korvel
