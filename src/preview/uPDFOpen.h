#pragma once

#include <string>

namespace korvel {

// Opens an existing PDF file in the desktop's default viewer (xdg-open, started with
// an argument vector and not waited for). A missing file shows "PDF file not found: "
// and the name through the message handler instead.
void PDFOpen(const std::string& FileName);

}  // namespace korvel
