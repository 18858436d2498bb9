#pragma once

// Standalone QR Code (Model 2) symbol encoder: bytes or text in, the module matrix of
// one symbol out, at error-correction level L.

#include <cstdint>
#include <string_view>
#include <vector>

#include "rtl/Exception.h"
#include "rtl/Export.h"

namespace korvel {

// Rows of modules, indexed [row][column]; true is a dark module. The matrix is
// size x size with size = 4 * version + 17 and carries no quiet zone.
using TQRMatrix = std::vector<std::vector<bool>>;

// Raised when the data does not fit into a version 40 symbol.
class KORVEL_EXPORT EQRCodeError : public Exception {
 public:
  using Exception::Exception;
};

// Encodes the bytes as they are.
KORVEL_EXPORT TQRMatrix GenerateQRCode(const std::vector<uint8_t>& Data);

// Encodes the UTF-8 bytes of the text (no byte-order mark is added; malformed
// sequences are carried as U+FFFD so the symbol always holds valid UTF-8).
KORVEL_EXPORT TQRMatrix GenerateQRCode(std::string_view Text);

}  // namespace korvel
