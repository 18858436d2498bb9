#pragma once

// The current printer of the process, as the preview's printing and the engine's
// PrintReport use it. Selecting a printer by name changes it; an application (or the
// command line's --to-pdf) may also point it at a PDF file through Qt's PDF printer.

#include <string>

class QPrinter;
class QImage;

namespace korvel {

class TBitmap;

// The process's printer, created on first use (with the Qt application if needed).
QPrinter& RptPrinter();

// Sends the printer's output into a PDF file (Qt's PDF printer) instead of a device;
// an empty name returns to the selected device.
void SetPrinterOutputFile(const std::string& FileName);

// Copies between Qt images and bitmaps (RGBA, straight alpha).
TBitmap ImageToBitmap(const QImage& Image);
QImage BitmapToImage(const TBitmap& Bmp);

}  // namespace korvel
