#pragma once

// An in-memory picture: rows of RGBA pixels (red, green, blue, alpha bytes in that
// order, straight alpha, top row first). Loads PNG and JPEG files and encodes
// baseline JPEG and PNG.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rtl/Color.h"
#include "rtl/Export.h"
#include "rtl/RunBudget.h"

namespace korvel {

class KORVEL_EXPORT TBitmap {
 public:
  // Largest pixel count a bitmap may hold (1 GiB of RGBA bytes). Larger sizes,
  // whether asked for directly or declared by a file, are refused with an error.
  static constexpr std::int64_t kMaxPixels = std::int64_t{1} << 28;
  // Largest pixel count a PNG or JPEG file may declare (100 megapixels, far beyond
  // any picture a report shows); a larger one fails before any pixel is allocated.
  static constexpr std::int64_t kMaxDecodedPixels = 100'000'000;
  // Largest picture file read (256 MiB); a larger file fails before it is read.
  static constexpr std::int64_t kMaxFileBytes = std::int64_t{256} << 20;

  TBitmap() = default;
  // A bitmap of the given size with every pixel 0 (transparent black).
  TBitmap(int width, int height);

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  bool IsEmpty() const { return FWidth <= 0 || FHeight <= 0; }

  // Resizes to width x height, every pixel 0. A size of 0 in either direction
  // gives an empty bitmap; a negative or too large size raises Exception and
  // leaves the bitmap unchanged.
  void SetSize(int width, int height);
  // Sets every pixel to the colour.
  void Clear(TAlphaColor color);

  // Pixel access with bounds checks (Exception outside the bitmap).
  TAlphaColor GetPixel(int x, int y) const;
  void SetPixel(int x, int y, TAlphaColor color);

  // Raw RGBA bytes; Stride() bytes per row, Height() rows.
  std::size_t Stride() const { return static_cast<std::size_t>(FWidth) * 4; }
  const std::uint8_t* Bits() const { return FPixels.data(); }
  std::uint8_t* Bits() { return FPixels.data(); }
  const std::uint8_t* ScanLine(int y) const { return FPixels.data() + Stride() * static_cast<std::size_t>(y); }
  std::uint8_t* ScanLine(int y) { return FPixels.data() + Stride() * static_cast<std::size_t>(y); }

  // Decodes a PNG or JPEG picture (recognised by its leading bytes, not by the
  // name). On failure raises Exception naming the file and the reason and leaves
  // the bitmap unchanged.
  void LoadFromFile(const std::string& fileName);
  // The same for bytes already in memory; `name` is used in error messages.
  void LoadFromMemory(const std::uint8_t* data, std::size_t size, const std::string& name);
  static TBitmap FromFile(const std::string& fileName);

  // Baseline JPEG at a quality of 1..100 (values outside are clamped). JPEG has no
  // alpha: colours are written premultiplied by their alpha, so transparent parts
  // come out black. Empty bitmap: no bytes. Raises Exception when the encoder
  // refuses the bitmap (for example wider or higher than 65500 pixels).
  std::vector<std::uint8_t> EncodeJpeg(int quality) const;
  // PNG with the alpha channel. Empty bitmap: no bytes.
  std::vector<std::uint8_t> EncodePng() const;
  // Writes a ".png" file as PNG and anything else as JPEG at `jpegQuality`.
  void SaveToFile(const std::string& fileName, int jpegQuality = 90) const;

 private:
  int FWidth = 0;
  int FHeight = 0;
  std::vector<std::uint8_t> FPixels;
  TBudgetCharge FCharge;  // the pixels, against the run budget's memory limit
};

}  // namespace korvel
