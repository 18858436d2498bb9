#pragma once

// A small PNG writer for 8-bit greyscale and RGBA images.

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/Export.h"

namespace korvel {

enum class TPngPixelFormat : uint8_t {
  Grey8,  // one byte per pixel, 0 = black
  Rgba8,  // four bytes per pixel: red, green, blue, straight alpha
};

// Rows of pixels, top row first, without padding between rows.
struct TPngImage {
  int Width = 0;
  int Height = 0;
  TPngPixelFormat Format = TPngPixelFormat::Grey8;
  std::vector<uint8_t> Pixels;
};

// Bytes of a PNG file for the image. Raises Exception when the image's size does
// not match its pixel buffer or is empty or too large.
KORVEL_EXPORT std::string EncodePng(const TPngImage& image);

// The same for pixels held elsewhere: `stride` bytes from one row to the next.
KORVEL_EXPORT std::string EncodePng(const std::uint8_t* pixels, int width, int height, TPngPixelFormat format,
                                   size_t stride);

// Writes the image as a PNG file (temporary file, then rename). Raises Exception
// naming the file on any failure.
KORVEL_EXPORT void WritePngFile(const std::string& path, const TPngImage& image);

}  // namespace korvel
