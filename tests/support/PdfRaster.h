#pragma once

// Pages of a PDF file rasterised by pdftoppm into grey or RGB pixels for tests.

#include <cstdint>
#include <string>
#include <vector>

namespace korvel::test {

struct TRaster {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Rgb;  // 3 bytes a pixel, top row first

  bool Empty() const { return Width == 0; }
  // Red, green and blue of the pixel as 0xRRGGBB.
  std::uint32_t At(int X, int Y) const {
    const std::size_t i = (static_cast<std::size_t>(Y) * Width + X) * 3;
    return (std::uint32_t(Rgb[i]) << 16) | (std::uint32_t(Rgb[i + 1]) << 8) | Rgb[i + 2];
  }
  // Mean of the three channels.
  int Grey(int X, int Y) const {
    const std::size_t i = (static_cast<std::size_t>(Y) * Width + X) * 3;
    return (Rgb[i] + Rgb[i + 1] + Rgb[i + 2]) / 3;
  }
};

// Page Page (from 1) of the PDF at Dpi through `pdftoppm -ppm`; empty when it fails.
TRaster RasterizePdfPage(const std::string& PdfFile, int Page, int Dpi);

}  // namespace korvel::test
