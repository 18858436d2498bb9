#pragma once

#include <string>

#include "rtl/Export.h"

namespace korvel {

// The QR sample text of the elements document.
extern KORVEL_EXPORT const char* const ElementsSelfTestQRText;

// Writes a one-page A4 document of report primitives drawn through the PDF report
// canvas: Code 128, Code 39 and EAN-13 barcodes, a QR symbol, a 3 x 3 table and a
// generated picture scaled to fit, each with a small label.
KORVEL_EXPORT void PDFElementsSelfTest(const std::string& FileName);

}  // namespace korvel
