#pragma once

// Pictures of QR symbols.

#include "qr/uQRCode.h"
#include "rtl/Export.h"
#include "rtl/PngWriter.h"

namespace korvel {

// A greyscale picture of the symbol: `scale` pixels per module, black on white,
// surrounded by a light quiet zone of `quietZone` modules. Raises Exception for a
// scale below 1, a negative quiet zone, or a picture too large to handle.
KORVEL_EXPORT TPngImage QRMatrixToImage(const TQRMatrix& matrix, int scale, int quietZone = 4);

}  // namespace korvel
