#include "preview/uRptSavePagesToPDF.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "rtl/Exception.h"
#include "rtl/TBitmap.h"
#include "rtl/TextFile.h"

namespace korvel {

namespace {

constexpr int kJpegQuality = 85;
constexpr std::size_t kBlockSize = 1048576;  // copies run in blocks of 1 MiB

// The document in memory with the offsets of its objects.
class TRasterPdf {
 public:
  explicit TRasterPdf(int ObjectCount) : FOffsets(static_cast<std::size_t>(ObjectCount) + 1, -1) {}

  void Line(const std::string& Text) {
    FBytes += Text;
    FBytes += '\n';
  }
  void BeginObject(int Num) {
    FOffsets[static_cast<std::size_t>(Num)] = static_cast<long long>(FBytes.size());
    Line(std::to_string(Num) + " 0 obj");
  }
  void EndObject() { Line("endobj"); }
  void Append(const std::uint8_t* Data, std::size_t Size) {
    FBytes.reserve(FBytes.size() + Size);
    for (std::size_t at = 0; at < Size; at += kBlockSize) {
      const std::size_t n = std::min(kBlockSize, Size - at);
      FBytes.append(reinterpret_cast<const char*>(Data + at), n);
    }
  }
  void Finish(int ObjectCount) {
    const std::size_t xref = FBytes.size();
    Line("xref");
    Line("0 " + std::to_string(ObjectCount + 1));
    Line("0000000000 65535 f ");
    char entry[32];
    for (int i = 1; i <= ObjectCount; ++i) {
      const long long off = FOffsets[static_cast<std::size_t>(i)];
      std::snprintf(entry, sizeof entry, "%010lld 00000 n ", off < 0 ? 0LL : off);
      Line(entry);
    }
    Line("trailer");
    Line("<< /Size " + std::to_string(ObjectCount + 1) + " /Root 1 0 R >>");
    Line("startxref");
    Line(std::to_string(xref));
    FBytes += "%%EOF";
  }
  const std::string& Bytes() const { return FBytes; }

 private:
  std::string FBytes;
  std::vector<long long> FOffsets;
};

}  // namespace

std::string FormatPdfNumber(float Value) {
  double v = std::round(static_cast<double>(Value) * 100) / 100;
  if (v == 0) v = 0;  // no "-0"
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
  std::string s(buf, res.ptr);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

void RptSavePagesToPDF(const std::vector<const TBitmap*>& Pages, const std::string& FileName, float PageWidthPt,
                       float PageHeightPt) {
  if (Pages.empty()) return;
  const int n = static_cast<int>(Pages.size());

  std::vector<std::vector<std::uint8_t>> jpegs;
  jpegs.reserve(Pages.size());
  for (int i = 0; i < n; ++i) {
    const TBitmap* bmp = Pages[static_cast<std::size_t>(i)];
    if (bmp == nullptr || bmp->IsEmpty())
      throw Exception("Cannot save PDF file \"" + FileName + "\": page " + std::to_string(i + 1) +
                      " has no picture");
    jpegs.push_back(bmp->EncodeJpeg(kJpegQuality));
  }

  const std::string W = FormatPdfNumber(PageWidthPt);
  const std::string H = FormatPdfNumber(PageHeightPt);
  const std::string content = "q\n" + W + " 0 0 " + H + " 0 0 cm\n/Im0 Do\nQ\n";
  const int objects = 3 * n + 2;

  TRasterPdf pdf(objects);
  pdf.Line("%PDF-1.4");
  pdf.Line("% Korvel");
  pdf.BeginObject(1);
  pdf.Line("<< /Type /Catalog /Pages 2 0 R >>");
  pdf.EndObject();
  std::string kids;
  for (int i = 0; i < n; ++i) {
    if (i > 0) kids += ' ';
    kids += std::to_string(3 * i + 3) + " 0 R";
  }
  pdf.BeginObject(2);
  pdf.Line("<< /Type /Pages /Count " + std::to_string(n) + " /Kids [" + kids + "] >>");
  pdf.EndObject();
  for (int i = 0; i < n; ++i) {
    const TBitmap& bmp = *Pages[static_cast<std::size_t>(i)];
    const std::vector<std::uint8_t>& jpeg = jpegs[static_cast<std::size_t>(i)];
    pdf.BeginObject(3 * i + 3);
    pdf.Line("<< /Type /Page /Parent 2 0 R");
    pdf.Line("   /MediaBox [0 0 " + W + " " + H + "]");
    pdf.Line("   /Resources << /XObject << /Im0 " + std::to_string(3 * i + 4) + " 0 R >> >>");
    pdf.Line("   /Contents " + std::to_string(3 * i + 5) + " 0 R");
    pdf.Line(">>");
    pdf.EndObject();
    pdf.BeginObject(3 * i + 4);
    pdf.Line("<< /Type /XObject /Subtype /Image");
    pdf.Line("   /Width " + std::to_string(bmp.Width()) + " /Height " + std::to_string(bmp.Height()));
    pdf.Line("   /ColorSpace /DeviceRGB /BitsPerComponent 8");
    pdf.Line("   /Filter /DCTDecode /Length " + std::to_string(jpeg.size()));
    pdf.Line(">>");
    pdf.Line("stream");
    pdf.Append(jpeg.data(), jpeg.size());
    pdf.Line("");
    pdf.Line("endstream");
    pdf.EndObject();
    pdf.BeginObject(3 * i + 5);
    pdf.Line("<< /Length " + std::to_string(content.size()) + " >>");
    pdf.Line("stream");
    pdf.Append(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
    pdf.Line("endstream");
    pdf.EndObject();
  }
  jpegs.clear();
  pdf.Finish(objects);
  // Written beside the target under a temporary name and renamed into place: the
  // file appears only complete, and a failed write keeps any previous file.
  WriteFileAtomic(FileName, pdf.Bytes());
}

}  // namespace korvel
