#include "rtl/TBitmap.h"

#include <png.h>
// jpeglib.h needs size_t and FILE declared before it.
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>

#include "rtl/Exception.h"
#include "rtl/PngWriter.h"
#include "rtl/RunBudget.h"
#include "rtl/TextFile.h"

namespace korvel {

namespace {

std::string SizeText(std::int64_t width, std::int64_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

// Empty when the size is acceptable, otherwise why it is not.
std::string SizeProblem(std::int64_t width, std::int64_t height) {
  if (width < 0 || height < 0) return "invalid bitmap size " + SizeText(width, height);
  if (width > 0 && height > 0 && width > TBitmap::kMaxPixels / height)
    return "bitmap of " + SizeText(width, height) + " pixels is too large to hold in memory";
  return {};
}

std::vector<std::uint8_t> AllocatePixels(int width, int height) {
  const std::string problem = SizeProblem(width, height);
  if (!problem.empty()) throw Exception(problem);
  const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  try {
    return std::vector<std::uint8_t>(bytes, 0);
  } catch (const std::bad_alloc&) {
    throw Exception("not enough memory for a bitmap of " + SizeText(width, height) + " pixels");
  }
}

// The reason a file's declared size is not decoded, or "".
std::string DecodedSizeProblem(std::int64_t width, std::int64_t height) {
  std::string problem = SizeProblem(width, height);
  if (problem.empty() && width > 0 && height > 0 && width > TBitmap::kMaxDecodedPixels / height)
    problem = "picture of " + SizeText(width, height) + " pixels is too large (more than " +
              std::to_string(TBitmap::kMaxDecodedPixels / 1'000'000) + " megapixels)";
  return problem;
}

Exception LoadError(const std::string& name, const std::string& reason) {
  return Exception("Cannot load image \"" + name + "\": " + reason);
}

// ---- JPEG ---------------------------------------------------------------------
//
// libjpeg reports fatal errors through error_exit, which must not return. It
// jumps back to the setjmp in the routine that called libjpeg. Those routines keep
// all their state in a caller-owned struct and hold no object with a destructor
// in their own frame, so the jump skips nothing that needs cleaning up.

struct TJpegErrorMgr {
  jpeg_error_mgr Pub;
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
};

void JpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<TJpegErrorMgr*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->Message);
  std::longjmp(err->Jump, 1);
}

// Warnings (for example a file that ends early) are not printed; libjpeg
// substitutes grey for missing data, as picture viewers do.
void JpegOutputMessage(j_common_ptr) {}

void InitJpegErrors(TJpegErrorMgr& err) {
  jpeg_std_error(&err.Pub);
  err.Pub.error_exit = JpegErrorExit;
  err.Pub.output_message = JpegOutputMessage;
  err.Message[0] = '\0';
}

struct TJpegDecodeState;

// libjpeg's progress hook with the way back to the decoder's state.
struct TJpegProgress {
  jpeg_progress_mgr Pub;
  TJpegDecodeState* State;
};

struct TJpegDecodeState {
  jpeg_decompress_struct Info;
  TJpegErrorMgr Err;
  TJpegProgress Progress;
  const std::uint8_t* Data = nullptr;
  std::size_t Size = 0;
  TBitmap* Out = nullptr;
  std::string Problem;  // a refusal found by this code rather than by libjpeg
  int MaxScans = 0;     // for this picture's size (MaxJpegScans)
  bool DeadlineReached = false;  // stopped for the run budget; the caller raises its error
  TBudgetCharge Coefficients;  // a multi-scan picture's coefficients, held while decoding
};

// Most scans a JPEG picture may have: each scan of a progressive picture runs over
// every block of it again, so a small file that repeats its scans can cost minutes.
// Real pictures have about ten. A picture may have 500 scans, and a large one fewer,
// so that scans times pixels stays under 5 billion (50 scans at 100 megapixels).
int MaxJpegScans(std::int64_t pixels) {
  constexpr std::int64_t kMaxScanPixels = 5'000'000'000;
  return static_cast<int>(std::clamp<std::int64_t>(pixels > 0 ? kMaxScanPixels / pixels : 500, 50, 500));
}

// Bytes libjpeg holds for the coefficients of a picture read in more than one scan (a
// progressive one, or one whose components come in separate scans): a block of 64
// coefficients for every 8 x 8 pixels of each component.
std::uint64_t JpegCoefficientBytes(const jpeg_decompress_struct& info) {
  if (!info.progressive_mode && info.comps_in_scan >= info.num_components) return 0;
  std::uint64_t bytes = 0;
  for (int i = 0; i < info.num_components; ++i) {
    const jpeg_component_info& c = info.comp_info[i];
    const auto roundUp = [](std::uint64_t n, std::uint64_t m) { return m > 0 ? (n + m - 1) / m * m : n; };
    bytes += roundUp(c.width_in_blocks, static_cast<std::uint64_t>(c.h_samp_factor)) *
             roundUp(c.height_in_blocks, static_cast<std::uint64_t>(c.v_samp_factor)) * sizeof(JBLOCK);
  }
  return bytes;
}

// Called by libjpeg for every row of blocks it reads or writes: stops a picture with
// too many scans, and a run whose time is up (the error itself is raised outside
// libjpeg's frames, by the caller).
void JpegProgress(j_common_ptr cinfo) {
  TJpegDecodeState* s = reinterpret_cast<TJpegProgress*>(cinfo->progress)->State;
  if (s->Info.input_scan_number > s->MaxScans) {
    s->Problem = "the picture has more than " + std::to_string(s->MaxScans) + " scans, the most read for a picture of " +
                 SizeText(s->Info.image_width, s->Info.image_height) + " pixels";
    std::longjmp(s->Err.Jump, 1);
  }
  {
    const std::shared_ptr<TRunBudget> budget = CurrentRunBudget();
    s->DeadlineReached = budget && budget->DeadlineReached();
  }  // (the jump below must skip no destructor)
  if (s->DeadlineReached) std::longjmp(s->Err.Jump, 1);
}

// CMYK samples as libjpeg delivers them, converted in place to RGBA. Files with an
// Adobe marker store the inks inverted, which is what nearly every CMYK JPEG has.
void CmykRowToRgba(std::uint8_t* row, int width, bool inverted) {
  for (int x = 0; x < width; ++x) {
    std::uint8_t* p = row + 4 * static_cast<std::size_t>(x);
    unsigned c = p[0], m = p[1], y = p[2], k = p[3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    p[0] = static_cast<std::uint8_t>((c * k + 127) / 255);
    p[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
    p[2] = static_cast<std::uint8_t>((y * k + 127) / 255);
    p[3] = 255;
  }
}

// True on success. On a libjpeg error the message is in s->Err.Message.
bool DecodeJpeg(TJpegDecodeState* s) {
  s->Info.err = &s->Err.Pub;
  InitJpegErrors(s->Err);
  if (setjmp(s->Err.Jump)) {
    jpeg_destroy_decompress(&s->Info);
    return false;
  }
  jpeg_create_decompress(&s->Info);
  s->Progress.Pub.progress_monitor = JpegProgress;
  s->Progress.State = s;
  s->Info.progress = &s->Progress.Pub;
  jpeg_mem_src(&s->Info, s->Data, static_cast<unsigned long>(s->Size));
  jpeg_read_header(&s->Info, TRUE);
  const bool cmyk = s->Info.jpeg_color_space == JCS_CMYK || s->Info.jpeg_color_space == JCS_YCCK;
  s->Info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  s->Problem = DecodedSizeProblem(s->Info.image_width, s->Info.image_height);
  if (!s->Problem.empty()) {
    jpeg_destroy_decompress(&s->Info);
    return false;
  }
  s->MaxScans = MaxJpegScans(std::int64_t{s->Info.image_width} * s->Info.image_height);
  // The memory of the picture counts against the run's limit before libjpeg reads its
  // scans (a progressive picture is read whole into its coefficients first).
  try {
    const std::uint64_t coefficients = JpegCoefficientBytes(s->Info);
    if (coefficients > 0 && BudgetInstalled())
      s->Coefficients.Add(coefficients, ("the coefficients of a picture of " +
                                         SizeText(s->Info.image_width, s->Info.image_height) + " pixels")
                                            .c_str());
    s->Out->SetSize(static_cast<int>(s->Info.image_width), static_cast<int>(s->Info.image_height));
  } catch (...) {
    jpeg_destroy_decompress(&s->Info);
    throw;
  }
  jpeg_start_decompress(&s->Info);
  if (s->Info.output_components != 4 || s->Info.output_width != s->Info.image_width ||
      s->Info.output_height != s->Info.image_height) {
    s->Problem = "unsupported JPEG colour layout";
    jpeg_destroy_decompress(&s->Info);
    return false;
  }
  while (s->Info.output_scanline < s->Info.output_height) {
    JSAMPROW row = s->Out->ScanLine(static_cast<int>(s->Info.output_scanline));
    if (jpeg_read_scanlines(&s->Info, &row, 1) != 1) break;
    if (cmyk) CmykRowToRgba(row, s->Out->Width(), s->Info.saw_Adobe_marker);
  }
  jpeg_finish_decompress(&s->Info);
  jpeg_destroy_decompress(&s->Info);
  return true;
}

struct TJpegEncodeState {
  jpeg_compress_struct Info;
  TJpegErrorMgr Err;
  const TBitmap* Bmp = nullptr;
  int Quality = 90;
  std::uint8_t* Row = nullptr;  // caller's buffer of one row; set when some pixel is not opaque
  unsigned char* Buffer = nullptr;  // malloc'ed by libjpeg; freed by the caller
  unsigned long Size = 0;
};

// Colours scaled by their alpha, as premultiplied pixels hold them: once the alpha
// byte is dropped, transparent parts come out black rather than in whatever colour
// happens to be stored under them.
void PremultiplyRow(const std::uint8_t* src, std::uint8_t* dst, int width) {
  for (int x = 0; x < width; ++x, src += 4, dst += 4) {
    const unsigned a = src[3];
    for (int c = 0; c < 3; ++c) dst[c] = static_cast<std::uint8_t>((src[c] * a + 127) / 255);
    dst[3] = 255;
  }
}

bool HasTransparency(const TBitmap& bmp) {
  const std::uint8_t* p = bmp.Bits();
  const std::size_t n = bmp.Stride() * static_cast<std::size_t>(bmp.Height());
  for (std::size_t i = 3; i < n; i += 4)
    if (p[i] != 255) return true;
  return false;
}

bool EncodeJpegRaw(TJpegEncodeState* s) {
  s->Info.err = &s->Err.Pub;
  InitJpegErrors(s->Err);
  if (setjmp(s->Err.Jump)) {
    jpeg_destroy_compress(&s->Info);
    return false;
  }
  jpeg_create_compress(&s->Info);
  jpeg_mem_dest(&s->Info, &s->Buffer, &s->Size);
  s->Info.image_width = static_cast<JDIMENSION>(s->Bmp->Width());
  s->Info.image_height = static_cast<JDIMENSION>(s->Bmp->Height());
  s->Info.input_components = 4;
  s->Info.in_color_space = JCS_EXT_RGBA;  // the alpha byte is skipped
  jpeg_set_defaults(&s->Info);
  jpeg_set_quality(&s->Info, s->Quality, TRUE);  // baseline tables
  jpeg_start_compress(&s->Info, TRUE);
  while (s->Info.next_scanline < s->Info.image_height) {
    const std::uint8_t* src = s->Bmp->ScanLine(static_cast<int>(s->Info.next_scanline));
    JSAMPROW row = const_cast<JSAMPROW>(src);
    if (s->Row != nullptr) {
      PremultiplyRow(src, s->Row, s->Bmp->Width());
      row = s->Row;
    }
    jpeg_write_scanlines(&s->Info, &row, 1);
  }
  jpeg_finish_compress(&s->Info);
  jpeg_destroy_compress(&s->Info);
  return true;
}

// ---- PNG ----------------------------------------------------------------------
// libpng's simplified interface handles its errors internally and reports them
// in png_image::message.

std::uint32_t ReadBigEndian32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The reason the chunks of a PNG file cannot be read, or "": every chunk up to IEND
// must fit in the file. libpng allocates what a chunk declares before it finds that
// the bytes are missing, so a small file could otherwise make it take gigabytes.
std::string PngChunkProblem(const std::uint8_t* data, std::size_t size) {
  std::size_t pos = 8;
  while (size - pos >= 8) {
    const std::uint32_t length = ReadBigEndian32(data + pos);
    std::string type(reinterpret_cast<const char*>(data + pos + 4), 4);
    for (char& c : type)
      if (!std::isalpha(static_cast<unsigned char>(c))) c = '?';
    const std::size_t left = size - pos - 8;
    if (length > left || left - length < 4)
      return "chunk \"" + type + "\" declares " + std::to_string(length) + " bytes, but the file has only " +
             std::to_string(left < 4 ? 0 : left - 4) + " more";
    if (type == "IEND") return {};
    pos += 12 + std::size_t{length};
  }
  return {};  // libpng says what is missing
}

void DecodePng(const std::uint8_t* data, std::size_t size, const std::string& name, TBitmap& out) {
  const std::string chunkProblem = PngChunkProblem(data, size);
  if (!chunkProblem.empty()) throw LoadError(name, chunkProblem);
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) throw LoadError(name, image.message);
  image.format = PNG_FORMAT_RGBA;
  const std::string problem = DecodedSizeProblem(image.width, image.height);
  if (!problem.empty()) {
    png_image_free(&image);
    throw LoadError(name, problem);
  }
  TBitmap bmp;
  try {
    bmp.SetSize(static_cast<int>(image.width), static_cast<int>(image.height));
  } catch (const Exception& e) {
    png_image_free(&image);
    throw LoadError(name, e.what());
  }
  if (!png_image_finish_read(&image, nullptr, bmp.Bits(), static_cast<png_int_32>(bmp.Stride()), nullptr))
    throw LoadError(name, image.message);
  out = std::move(bmp);
}

bool StartsWith(const std::uint8_t* data, std::size_t size, const char* magic, std::size_t n) {
  return size >= n && std::memcmp(data, magic, n) == 0;
}

}  // namespace

TBitmap::TBitmap(int width, int height) { SetSize(width, height); }

void TBitmap::SetSize(int width, int height) {
  // The pixels count against the memory limit of the run budget before they exist.
  TBudgetCharge charge;
  if (BudgetInstalled() && SizeProblem(width, height).empty() && width > 0 && height > 0)
    charge.Add(static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4,
               ("a picture of " + SizeText(width, height) + " pixels").c_str());
  std::vector<std::uint8_t> pixels = AllocatePixels(width, height);
  if (width == 0 || height == 0) {
    width = 0;
    height = 0;
  }
  FPixels = std::move(pixels);
  FCharge = std::move(charge);
  FWidth = width;
  FHeight = height;
}

void TBitmap::Clear(TAlphaColor color) {
  const std::uint8_t px[4] = {RedOf(color), GreenOf(color), BlueOf(color), AlphaOf(color)};
  for (std::size_t i = 0; i < FPixels.size(); i += 4) std::memcpy(&FPixels[i], px, 4);
}

TAlphaColor TBitmap::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= FWidth || y >= FHeight)
    throw Exception("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is outside the bitmap of " +
                    SizeText(FWidth, FHeight));
  const std::uint8_t* p = ScanLine(y) + 4 * static_cast<std::size_t>(x);
  return MakeColor(p[0], p[1], p[2], p[3]);
}

void TBitmap::SetPixel(int x, int y, TAlphaColor color) {
  if (x < 0 || y < 0 || x >= FWidth || y >= FHeight)
    throw Exception("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is outside the bitmap of " +
                    SizeText(FWidth, FHeight));
  std::uint8_t* p = ScanLine(y) + 4 * static_cast<std::size_t>(x);
  p[0] = RedOf(color);
  p[1] = GreenOf(color);
  p[2] = BlueOf(color);
  p[3] = AlphaOf(color);
}

void TBitmap::LoadFromFile(const std::string& fileName) {
  std::string bytes;
  std::error_code ec;
  const auto status = std::filesystem::status(fileName, ec);
  if (!ec && std::filesystem::is_regular_file(status)) {
    const std::uintmax_t fileBytes = std::filesystem::file_size(fileName, ec);
    if (!ec && fileBytes > static_cast<std::uintmax_t>(kMaxFileBytes))
      throw LoadError(fileName, "the file has " + std::to_string(fileBytes) + " bytes, more than the " +
                                    std::to_string(kMaxFileBytes >> 20) + " MiB a picture file may have");
  }
  // The file's bytes count against the run's memory limit while it is decoded.
  TBudgetCharge fileCharge;
  try {
    bytes = ReadFileBytes(fileName);
    fileCharge.Add(bytes.size(), ("the file of picture \"" + fileName + "\"").c_str());
  } catch (const EBudgetExceeded&) {
    throw;
  } catch (const Exception& e) {
    throw LoadError(fileName, e.what());
  }
  LoadFromMemory(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), fileName);
}

void TBitmap::LoadFromMemory(const std::uint8_t* data, std::size_t size, const std::string& name) {
  if (data == nullptr || size == 0) throw LoadError(name, "the file is empty");
  if (StartsWith(data, size, "\x89PNG\r\n\x1A\n", 8)) {
    DecodePng(data, size, name, *this);
    return;
  }
  if (StartsWith(data, size, "\xFF\xD8\xFF", 3)) {
    TBitmap bmp;
    auto state = std::make_unique<TJpegDecodeState>();
    state->Data = data;
    state->Size = size;
    state->Out = &bmp;
    bool ok;
    try {
      ok = DecodeJpeg(state.get());
    } catch (const Exception& e) {
      throw LoadError(name, e.what());
    }
    if (state->DeadlineReached) BudgetCheckDeadlineAtPlace(("decoding picture \"" + name + "\"").c_str());
    if (!ok) throw LoadError(name, state->Problem.empty() ? std::string(state->Err.Message) : state->Problem);
    *this = std::move(bmp);
    return;
  }
  throw LoadError(name, "not a PNG or JPEG picture");
}

TBitmap TBitmap::FromFile(const std::string& fileName) {
  TBitmap bmp;
  bmp.LoadFromFile(fileName);
  return bmp;
}

std::vector<std::uint8_t> TBitmap::EncodeJpeg(int quality) const {
  if (IsEmpty()) return {};
  auto state = std::make_unique<TJpegEncodeState>();
  state->Bmp = this;
  state->Quality = std::clamp(quality, 1, 100);
  std::vector<std::uint8_t> row;
  if (HasTransparency(*this)) {
    row.resize(Stride());
    state->Row = row.data();
  }
  const bool ok = EncodeJpegRaw(state.get());
  std::vector<std::uint8_t> result;
  if (ok) {
    try {
      result.assign(state->Buffer, state->Buffer + state->Size);
    } catch (...) {
      std::free(state->Buffer);
      throw;
    }
  }
  std::free(state->Buffer);
  if (!ok)
    throw Exception("Cannot encode a bitmap of " + SizeText(FWidth, FHeight) + " pixels as JPEG: " +
                    state->Err.Message);
  return result;
}

std::vector<std::uint8_t> TBitmap::EncodePng() const {
  if (IsEmpty()) return {};
  const std::string bytes = korvel::EncodePng(Bits(), FWidth, FHeight, TPngPixelFormat::Rgba8, Stride());
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

void TBitmap::SaveToFile(const std::string& fileName, int jpegQuality) const {
  std::string ext;
  const auto dot = fileName.find_last_of('.');
  if (dot != std::string::npos) ext = fileName.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const std::vector<std::uint8_t> bytes = ext == ".png" ? EncodePng() : EncodeJpeg(jpegQuality);
  WriteFileAtomic(fileName, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace korvel
