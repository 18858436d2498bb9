#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <jpeglib.h>

#include "rtl/Exception.h"
#include "rtl/RunBudget.h"
#include "rtl/TBitmap.h"
#include "support/TestSupport.h"

namespace korvel {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.what();
  }
  return "(no exception)";
}

void LoadBytes(TBitmap& bmp, const Bytes& b, const std::string& name) { bmp.LoadFromMemory(b.data(), b.size(), name); }

// A picture with distinct values in every channel.
TBitmap Gradient(int w, int h) {
  TBitmap bmp(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      bmp.SetPixel(x, y, MakeColor(static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 11),
                                   static_cast<std::uint8_t>(x + y), static_cast<std::uint8_t>(255 - x)));
  return bmp;
}

// PNG in another layout than RGBA, written by libpng itself.
Bytes WritePng(png_uint_32 format, int w, int h, const void* pixels, const void* colormap = nullptr, int entries = 0) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = format;
  image.colormap_entries = static_cast<png_uint_32>(entries);
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, colormap)) << image.message;
  Bytes out(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels, 0, colormap)) << image.message;
  out.resize(size);
  return out;
}

// JPEG in a colour space other than RGB, written straight with libjpeg.
Bytes WriteJpeg(J_COLOR_SPACE space, int components, int w, int h, const std::uint8_t* pixels) {
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buf, &size);
  info.image_width = static_cast<JDIMENSION>(w);
  info.image_height = static_cast<JDIMENSION>(h);
  info.input_components = components;
  info.in_color_space = space;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels + info.next_scanline * w * components);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes out(buf, buf + size);
  std::free(buf);
  return out;
}

int ChannelDiff(TAlphaColor a, TAlphaColor b) {
  return std::max({std::abs(RedOf(a) - RedOf(b)), std::abs(GreenOf(a) - GreenOf(b)), std::abs(BlueOf(a) - BlueOf(b))});
}

TEST(Bitmap, SizeAndPixelAccess) {
  TBitmap bmp(3, 2);
  EXPECT_EQ(bmp.Width(), 3);
  EXPECT_EQ(bmp.Height(), 2);
  EXPECT_EQ(bmp.Stride(), 12u);
  EXPECT_EQ(bmp.GetPixel(2, 1), 0u);
  bmp.SetPixel(2, 1, 0x80112233);
  EXPECT_EQ(bmp.GetPixel(2, 1), 0x80112233u);
  // Bytes are red, green, blue, alpha.
  const std::uint8_t* p = bmp.ScanLine(1) + 8;
  EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{0x11, 0x22, 0x33, 0x80}));
  bmp.Clear(0xFF0000FF);
  EXPECT_EQ(bmp.GetPixel(0, 0), 0xFF0000FFu);
  EXPECT_THROW(bmp.GetPixel(3, 0), Exception);
  EXPECT_THROW(bmp.SetPixel(0, -1, 0), Exception);

  TBitmap empty(0, 5);
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.Height(), 0);
}

TEST(Bitmap, SizesThatCannotBeHeldAreRefusedAndLeaveTheBitmapAlone) {
  TBitmap bmp(4, 4);
  for (auto [w, h] : std::vector<std::pair<int, int>>{{-1, 4}, {4, -1}, {100000, 100000}, {2147483647, 2147483647},
                                                       {1 << 28, 2}}) {
    EXPECT_THROW(bmp.SetSize(w, h), Exception) << w << " x " << h;
    EXPECT_EQ(bmp.Width(), 4);
    EXPECT_EQ(bmp.Height(), 4);
  }
  EXPECT_THROW(TBitmap(70000, 70000), Exception);
  EXPECT_NE(ErrorOf([] { TBitmap(70000, 70000); }).find("70000 x 70000"), std::string::npos);
}

TEST(Bitmap, PngRoundTripKeepsEveryPixelAndAlpha) {
  const TBitmap src = Gradient(37, 19);
  const Bytes png = src.EncodePng();
  ASSERT_GT(png.size(), 8u);
  TBitmap back;
  LoadBytes(back, png, "mem.png");
  ASSERT_EQ(back.Width(), 37);
  ASSERT_EQ(back.Height(), 19);
  EXPECT_EQ(std::memcmp(back.Bits(), src.Bits(), src.Stride() * 19), 0);

  test::TempDir dir;
  src.SaveToFile(dir.File("g.PNG"));
  EXPECT_EQ(std::memcmp(TBitmap::FromFile(dir.File("g.PNG")).Bits(), src.Bits(), src.Stride() * 19), 0);
}

TEST(Bitmap, PngLayoutsOtherThanRgbaAreExpanded) {
  // Grey 8 bit.
  const std::uint8_t grey[4] = {0, 100, 200, 255};
  TBitmap bmp;
  LoadBytes(bmp, WritePng(PNG_FORMAT_GRAY, 2, 2, grey), "grey.png");
  EXPECT_EQ(bmp.GetPixel(1, 0), 0xFF646464u);
  EXPECT_EQ(bmp.GetPixel(0, 1), 0xFFC8C8C8u);

  // Palette with a transparent entry.
  const std::uint8_t palette[2 * 4] = {255, 0, 0, 255, 0, 0, 255, 0};
  const std::uint8_t indices[3] = {0, 1, 0};
  LoadBytes(bmp, WritePng(PNG_FORMAT_RGBA | PNG_FORMAT_FLAG_COLORMAP, 3, 1, indices, palette, 2), "pal.png");
  EXPECT_EQ(bmp.GetPixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(AlphaOf(bmp.GetPixel(1, 0)), 0);

  // 16 bits per channel, linear light: full white stays white, black black.
  const std::uint16_t deep[2 * 3] = {65535, 65535, 65535, 0, 0, 0};
  LoadBytes(bmp, WritePng(PNG_FORMAT_LINEAR_RGB, 2, 1, deep), "deep.png");
  EXPECT_EQ(bmp.GetPixel(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(bmp.GetPixel(1, 0), 0xFF000000u);
}

TEST(Bitmap, JpegIsBaselineAndDecodesCloseToTheOriginal) {
  TBitmap src(64, 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) src.SetPixel(x, y, MakeColor(static_cast<std::uint8_t>(x * 4), 128, static_cast<std::uint8_t>(y * 5)));
  const Bytes jpg = src.EncodeJpeg(90);
  ASSERT_GT(jpg.size(), 4u);
  EXPECT_EQ(jpg[0], 0xFF);
  EXPECT_EQ(jpg[1], 0xD8);
  const std::string s(jpg.begin(), jpg.end());
  EXPECT_NE(s.find("\xFF\xC0"), std::string::npos);  // baseline frame header
  EXPECT_EQ(s.find("\xFF\xC2"), std::string::npos);  // not progressive
  EXPECT_LT(src.EncodeJpeg(10).size(), src.EncodeJpeg(95).size());
  EXPECT_EQ(src.EncodeJpeg(-5), src.EncodeJpeg(1));  // clamped

  TBitmap back;
  LoadBytes(back, jpg, "mem.jpg");
  ASSERT_EQ(back.Width(), 64);
  ASSERT_EQ(back.Height(), 48);
  int worst = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      worst = std::max(worst, ChannelDiff(back.GetPixel(x, y), src.GetPixel(x, y)));
      ASSERT_EQ(AlphaOf(back.GetPixel(x, y)), 255);  // alpha is not carried
    }
  EXPECT_LE(worst, 12);
  EXPECT_TRUE(TBitmap().EncodeJpeg(90).empty());
}

TEST(Bitmap, JpegTakesColoursOverBlackWhereTheyAreTransparent) {
  // Left 8x8 block: white at alpha 0; right block: white at half alpha.
  TBitmap src(16, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) src.SetPixel(x, y, x < 8 ? 0x00FFFFFF : 0x80FFFFFF);
  TBitmap back;
  LoadBytes(back, src.EncodeJpeg(100), "mem.jpg");
  EXPECT_LE(ChannelDiff(back.GetPixel(3, 3), 0xFF000000), 3);
  EXPECT_LE(ChannelDiff(back.GetPixel(12, 3), 0xFF808080), 3);
  // The encoder's own limits come back as errors naming the size.
  const std::string msg = ErrorOf([] { TBitmap(70000, 1).EncodeJpeg(90); });
  EXPECT_NE(msg.find("70000 x 1"), std::string::npos) << msg;
}

TEST(Bitmap, GreyAndCmykJpegsBecomeRgb) {
  const std::uint8_t grey[4] = {10, 10, 240, 240};
  TBitmap bmp;
  LoadBytes(bmp, WriteJpeg(JCS_GRAYSCALE, 1, 2, 2, grey), "grey.jpg");
  EXPECT_LE(ChannelDiff(bmp.GetPixel(0, 0), 0xFF0A0A0A), 3);
  EXPECT_LE(ChannelDiff(bmp.GetPixel(1, 1), 0xFFF0F0F0), 3);

  // CMYK with an Adobe marker holds inverted inks: 255 means no ink.
  // Pixel 0: pure cyan ink; pixel 1: no ink at all; both uniform over 8x8 blocks.
  std::vector<std::uint8_t> cmyk(16 * 8 * 4);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      std::uint8_t* p = &cmyk[(y * 16 + x) * 4];
      const bool cyan = x < 8;
      p[0] = cyan ? 0 : 255;
      p[1] = 255;
      p[2] = 255;
      p[3] = 255;
    }
  LoadBytes(bmp, WriteJpeg(JCS_CMYK, 4, 16, 8, cmyk.data()), "cmyk.jpg");
  EXPECT_LE(ChannelDiff(bmp.GetPixel(3, 3), 0xFF00FFFF), 4);
  EXPECT_LE(ChannelDiff(bmp.GetPixel(12, 3), 0xFFFFFFFF), 4);
}

Bytes PngHeaderOnly(std::uint32_t w, std::uint32_t h) {
  Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (std::uint32_t v : {w, h}) {
    b.push_back(static_cast<std::uint8_t>(v >> 24));
    b.push_back(static_cast<std::uint8_t>(v >> 16));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
  }
  for (int v : {8, 6, 0, 0, 0}) b.push_back(static_cast<std::uint8_t>(v));  // 8-bit RGBA
  const uLong crc = crc32(0, b.data() + 12, 17);
  for (int s : {24, 16, 8, 0}) b.push_back(static_cast<std::uint8_t>(crc >> s));
  // An empty IDAT and IEND so that the header is all a reader can object to.
  for (const char* chunk : {"IDAT", "IEND"}) {
    for (int i = 0; i < 4; ++i) b.push_back(0);
    b.insert(b.end(), chunk, chunk + 4);
    const uLong c = crc32(0, reinterpret_cast<const Bytef*>(chunk), 4);
    for (int s : {24, 16, 8, 0}) b.push_back(static_cast<std::uint8_t>(c >> s));
  }
  return b;
}

TEST(Bitmap, UnreadableFilesRaiseErrorsNamingFileAndReason) {
  test::TempDir dir;
  const Bytes png = Gradient(20, 20).EncodePng();
  const Bytes jpg = Gradient(20, 20).EncodeJpeg(90);

  // A JPEG whose frame header claims 60000 x 60000 pixels.
  Bytes hugeJpeg = jpg;
  const std::string js(jpg.begin(), jpg.end());
  const auto sof = js.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  hugeJpeg[sof + 5] = 0xEA;  // height 0xEA60
  hugeJpeg[sof + 6] = 0x60;
  hugeJpeg[sof + 7] = 0xEA;  // width
  hugeJpeg[sof + 8] = 0x60;
  // 16384 x 16384 declared in a few bytes: fits in memory, but far beyond a picture.
  Bytes bombJpeg = jpg;
  for (int i : {5, 7}) {
    bombJpeg[sof + i] = 0x40;
    bombJpeg[sof + i + 1] = 0x00;
  }

  struct Case {
    const char* name;
    Bytes bytes;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"empty.png", {}, "empty"},
      {"text.png", {'h', 'e', 'l', 'l', 'o'}, "not a PNG or JPEG"},
      {"cut.png", Bytes(png.begin(), png.begin() + static_cast<long>(png.size() / 2)), ""},
      {"cut-header.jpg", Bytes(jpg.begin(), jpg.begin() + 20), ""},
      {"huge.png", PngHeaderOnly(100000, 100000), "too large"},
      {"huge.jpg", hugeJpeg, "too large"},
      {"bomb.png", PngHeaderOnly(16384, 16384), "16384 x 16384 pixels is too large (more than 100 megapixels)"},
      {"bomb.jpg", bombJpeg, "16384 x 16384 pixels is too large (more than 100 megapixels)"},
  };
  for (const Case& c : cases) {
    const std::string path = dir.File(c.name);
    test::WriteFile(path, std::string(c.bytes.begin(), c.bytes.end()));
    TBitmap bmp(2, 2);
    const std::string msg = ErrorOf([&] { bmp.LoadFromFile(path); });
    EXPECT_NE(msg.find(path), std::string::npos) << c.name << ": " << msg;
    EXPECT_NE(msg.find(c.reason), std::string::npos) << c.name << ": " << msg;
    EXPECT_GT(msg.size(), path.size() + 20) << c.name << ": " << msg;  // carries a reason
    EXPECT_EQ(bmp.Width(), 2) << c.name;                               // unchanged on failure
  }
  // A file too big for a picture fails before it is read (the file is sparse).
  const std::string big = dir.File("big.png");
  test::WriteFile(big, std::string(png.begin(), png.end()));
  std::filesystem::resize_file(big, TBitmap::kMaxFileBytes + 1);
  const std::string bigMsg = ErrorOf([&] { TBitmap::FromFile(big); });
  EXPECT_NE(bigMsg.find(big + "\": the file has 268435457 bytes, more than the 256 MiB"), std::string::npos) << bigMsg;
  const std::string missing = ErrorOf([&] { TBitmap::FromFile(dir.File("nope.jpg")); });
  EXPECT_NE(missing.find("nope.jpg"), std::string::npos) << missing;
}

// ---- Picture bombs: small files that declare huge amounts of work or memory ----

void PutChunk(Bytes& b, const char* type, const Bytes& data, std::uint32_t declared) {
  for (int s : {24, 16, 8, 0}) b.push_back(static_cast<std::uint8_t>(declared >> s));
  Bytes typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  b.insert(b.end(), typed.begin(), typed.end());
  const uLong crc = crc32(0, typed.data(), static_cast<uInt>(typed.size()));
  for (int s : {24, 16, 8, 0}) b.push_back(static_cast<std::uint8_t>(crc >> s));
}

// A 1 x 1 PNG with a text chunk that declares `declared` bytes and holds 18.
Bytes PngWithOversizedChunk(std::uint32_t declared) {
  const Bytes ok = PngHeaderOnly(1, 1);
  Bytes b(ok.begin(), ok.begin() + 33);  // signature and IHDR
  const char* text = "Comment\0overgrown!";
  PutChunk(b, "tEXt", Bytes(text, text + 18), declared);
  PutChunk(b, "IEND", {}, 0);
  return b;
}

void PutSegment(Bytes& b, std::uint8_t marker, const Bytes& payload) {
  b.push_back(0xFF);
  b.push_back(marker);
  b.push_back(static_cast<std::uint8_t>((payload.size() + 2) >> 8));
  b.push_back(static_cast<std::uint8_t>(payload.size() + 2));
  b.insert(b.end(), payload.begin(), payload.end());
}

// A progressive three-component JPEG of w x h pixels whose first scan is repeated
// `scans` times, each with one byte of data: libjpeg makes up the missing data, so
// a few bytes per scan stand for a pass over the whole picture.
Bytes ProgressiveJpegBomb(std::uint16_t w, std::uint16_t h, int scans) {
  Bytes b = {0xFF, 0xD8};
  Bytes dqt = {0};
  dqt.insert(dqt.end(), 64, 1);
  PutSegment(b, 0xDB, dqt);
  Bytes sof = {8, static_cast<std::uint8_t>(h >> 8), static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(w >> 8),
               static_cast<std::uint8_t>(w), 3};
  for (std::uint8_t id : {1, 2, 3}) sof.insert(sof.end(), {id, 0x11, 0});
  PutSegment(b, 0xC2, sof);
  for (std::uint8_t table : {0x00, 0x10}) {  // one code of one bit, for symbol 0
    Bytes dht = {table, 1};
    dht.insert(dht.end(), 15, 0);
    dht.push_back(0);
    PutSegment(b, 0xC4, dht);
  }
  for (int i = 0; i < scans; ++i) {
    PutSegment(b, 0xDA, {3, 1, 0, 2, 0, 3, 0, 0, 0, 0});
    b.push_back(0);
  }
  b.push_back(0xFF);
  b.push_back(0xD9);
  return b;
}

TEST(Bitmap, PictureBombsFailBeforeTheyCostMemoryOrTime) {
  // A chunk that declares 2 GB in a 75-byte file, and one that runs past the end by
  // a byte: refused from the chunk lengths, before libpng allocates anything.
  const std::string oversized = ErrorOf([] {
    TBitmap bmp;
    LoadBytes(bmp, PngWithOversizedChunk(0x7FFFFF00), "chunk.png");
  });
  EXPECT_EQ(oversized,
            "Cannot load image \"chunk.png\": chunk \"tEXt\" declares 2147483392 bytes, but the file has only 30 more");
  EXPECT_NE(ErrorOf([] {
              TBitmap bmp;
              LoadBytes(bmp, PngWithOversizedChunk(31), "short.png");
            }).find("chunk \"tEXt\" declares 31 bytes, but the file has only 30 more"),
            std::string::npos);

  // A progressive picture of 100 megapixels in 150 bytes: its coefficients (600 MB)
  // count against the memory limit before libjpeg allocates them.
  {
    TRunLimits limits;
    limits.MaxMemoryBytes = 64 << 20;
    TRunBudgetScope budget(limits);
    TBitmap bmp;
    EXPECT_EQ(ErrorOf([&] { LoadBytes(bmp, ProgressiveJpegBomb(10000, 10000, 1), "bomb.jpg"); }),
              "Cannot load image \"bomb.jpg\": memory limit of 64 MB reached by the coefficients of a picture of "
              "10000 x 10000 pixels");
    EXPECT_EQ(budget.Budget()->PeakMemory(), 0u);
  }

  // Scans beyond the limit for the picture's size.
  const std::string scans = ErrorOf([] {
    TBitmap bmp;
    LoadBytes(bmp, ProgressiveJpegBomb(64, 64, 501), "scans.jpg");
  });
  EXPECT_EQ(scans, "Cannot load image \"scans.jpg\": the picture has more than 500 scans, the most read for a "
                   "picture of 64 x 64 pixels");
  TBitmap fine;
  LoadBytes(fine, ProgressiveJpegBomb(64, 64, 500), "500 scans.jpg");
  EXPECT_EQ(fine.Width(), 64);

  // The run's deadline is checked while the scans are read: a clock that moves at
  // every look passes it inside the decoder.
  double looks = 0;
  TRunLimits limits;
  limits.TimeoutSeconds = 100;
  limits.TimeSetting = "--timeout";
  TRunBudgetScope budget(limits, [&] { return looks++; });
  TBitmap bmp;
  try {
    LoadBytes(bmp, ProgressiveJpegBomb(64, 64, 400), "slow.jpg");
    ADD_FAILURE() << "decoded past the deadline";
  } catch (const EBudgetExceeded& e) {
    EXPECT_STREQ(e.what(), "time limit of 100 s reached while decoding picture \"slow.jpg\" (--timeout)");
  }
  EXPECT_LT(looks, 200);
}

}  // namespace
}  // namespace korvel
