#include "pdf/uPDFVectorWriter.h"

#include <libdeflate.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <system_error>

#include "pdf/uPDFFlateQueue.h"
#include "pdf/uPDFSink.h"
#include "rtl/Exception.h"
#include "rtl/TextFile.h"
#include "rtl/Utf8.h"

namespace korvel {

void AppendPdfNum(std::string& Out, double V, int Decimals) {
  if (!std::isfinite(V)) {
    Out += '0';
    return;
  }
  if (Decimals < 0) Decimals = 0;
  if (Decimals > 6) Decimals = 6;
  long double scale = 1;
  for (int i = 0; i < Decimals; ++i) scale *= 10;
  // The product of a double and a power of ten up to 10^6 is exact in long double, so
  // the rounding sees the true value; std::round rounds halves away from zero.
  const long double scaled = std::round(static_cast<long double>(V) * scale);
  if (scaled == 0) {
    Out += '0';
    return;
  }
  const bool negative = scaled < 0;
  const long double mag = negative ? -scaled : scaled;
  // Up to about 1e18 fits an unsigned 64-bit integer; PDF numbers never come near it.
  const unsigned long long whole = mag >= 1.8e19L ? 18000000000000000000ULL : static_cast<unsigned long long>(mag);
  const unsigned long long unit = static_cast<unsigned long long>(scale);
  char buf[48];
  char* p = buf;
  if (negative) *p++ = '-';
  p = std::to_chars(p, buf + sizeof buf, whole / unit).ptr;
  unsigned long long frac = whole % unit;
  if (frac != 0) {
    // Decimals digits with leading zeros, then the trailing zeros dropped.
    char digits[8];
    for (int i = Decimals - 1; i >= 0; --i) {
      digits[i] = static_cast<char>('0' + frac % 10);
      frac /= 10;
    }
    int n = Decimals;
    while (n > 0 && digits[n - 1] == '0') --n;
    *p++ = '.';
    for (int i = 0; i < n; ++i) *p++ = digits[i];
  }
  Out.append(buf, static_cast<size_t>(p - buf));
}

std::string PdfNum(double V, int Decimals) {
  std::string out;
  AppendPdfNum(out, V, Decimals);
  return out;
}

std::string PdfHexTextString(const std::string& Utf8) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out = "<FEFF";
  for (char16_t u : Utf8ToUtf16(Utf8)) {
    out += kHex[(u >> 12) & 0xF];
    out += kHex[(u >> 8) & 0xF];
    out += kHex[(u >> 4) & 0xF];
    out += kHex[u & 0xF];
  }
  out += ">";
  return out;
}

std::string PdfDateString(const std::tm& T) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "D:%04d%02d%02d%02d%02d%02d", T.tm_year + 1900, T.tm_mon + 1, T.tm_mday, T.tm_hour,
                T.tm_min, T.tm_sec);
  return buf;
}

namespace {

// One compressor per thread, kept between streams so that its tables are set up once.
// libdeflate at level 7 is the fastest setting that still compresses page content and
// font programs into no more bytes than zlib at level 9 did: on the 20,000-line
// listing about a third of zlib's CPU time for 1.7 % fewer bytes (bench/flate_compare
// measures every level of both). The output is an ordinary zlib stream.
constexpr int kDeflateLevel = 7;

class TDeflater {
 public:
  TDeflater() : FCompressor(libdeflate_alloc_compressor(kDeflateLevel)) {}
  ~TDeflater() {
    if (FCompressor) libdeflate_free_compressor(FCompressor);
  }
  TDeflater(const TDeflater&) = delete;
  TDeflater& operator=(const TDeflater&) = delete;

  std::string Compress(std::string_view Data) {
    if (!FCompressor) throw Exception("PDF: compression failed (the compressor could not be set up)");
    std::string out(libdeflate_zlib_compress_bound(FCompressor, Data.size()), '\0');
    const size_t size = libdeflate_zlib_compress(FCompressor, Data.data(), Data.size(), out.data(), out.size());
    // The bound always suffices; nothing written means the compressor failed.
    if (size == 0) throw Exception("PDF: compression failed");
    out.resize(size);
    return out;
  }

 private:
  libdeflate_compressor* FCompressor;
};

}  // namespace

std::string FlateCompress(std::string_view Data) {
  thread_local TDeflater deflater;
  return deflater.Compress(Data);
}

std::optional<std::time_t> SourceDateEpoch() {
  const char* env = std::getenv("SOURCE_DATE_EPOCH");
  if (env == nullptr || *env == '\0') return std::nullopt;
  // Seconds since 1970-01-01 00:00 UTC, decimal digits only; anything else is refused
  // rather than silently replaced by the current time.
  const std::string_view text(env);
  std::time_t value = 0;
  bool valid = text.size() <= 12;
  for (char c : text) {
    if (!valid) break;
    if (c < '0' || c > '9') valid = false;
    else value = value * 10 + (c - '0');
  }
  // Four-digit years only: the date is written as yyyymmddhhnnss.
  if (!valid || value > 253402300799)
    throw Exception("SOURCE_DATE_EPOCH: \"" + std::string(text) +
                    "\" is not a number of seconds since 1970-01-01 (0 to 253402300799)");
  return value;
}

TPDFVectorWriter::TPDFVectorWriter() : FOffsets(3, 0), FInfoProducer("Korvel") {
  WL("%PDF-1.4");
  WL("% Korvel vector");
}

TPDFVectorWriter::~TPDFVectorWriter() = default;

void TPDFVectorWriter::WB(std::string_view Bytes) { FStream.append(Bytes); }

void TPDFVectorWriter::W(std::string_view S) {
  // Everything the writer emits is ASCII; anything else becomes "?".
  for (char c : S) FStream += (static_cast<unsigned char>(c) < 0x80) ? c : '?';
}

void TPDFVectorWriter::WL(std::string_view S) {
  W(S);
  FStream += '\n';
}

void TPDFVectorWriter::BeginObj(int N) {
  if (static_cast<size_t>(N) + 1 > FOffsets.size()) FOffsets.resize(static_cast<size_t>(N) + 1, 0);
  FOffsets[static_cast<size_t>(N)] = Position();
  WL(std::to_string(N) + " 0 obj");
}

void TPDFVectorWriter::EndObj() {
  WL("endobj");
  FlushToSink(false);
}

void TPDFVectorWriter::SetSink(TPdfSink* ASink) {
  if (FSink || FSaved) throw Exception("PDF: the document already has its output");
  if (ASink) ASink->Open();
  FSink = ASink;
}

void TPDFVectorWriter::FlushToSink(bool All) {
  // Blocks of this size keep the sink's calls few and the memory held small.
  constexpr size_t kBlock = 256 * 1024;
  if (!FSink || FStream.empty() || (!All && FStream.size() < kBlock)) return;
  FSink->Write(FStream);
  FSent += static_cast<std::int64_t>(FStream.size());
  FStream.clear();
}

void TPDFVectorWriter::RequireNoSink() const {
  if (FSink) throw Exception("PDF: the document is being sent to its sink; save it with SaveToSink");
}

int TPDFVectorWriter::AllocObj() {
  ++FObjCount;
  if (static_cast<size_t>(FObjCount) >= FOffsets.size()) FOffsets.resize(static_cast<size_t>(FObjCount) + 1, 0);
  return FObjCount;
}

int TPDFVectorWriter::AddRawObject(const std::string& Body) {
  const int n = AllocObj();
  PutRaw(n, Body);
  return n;
}

void TPDFVectorWriter::WriteRawObjectAt(int N, const std::string& Body) {
  if (N < 1 || N > FObjCount)
    throw Exception("PDF: object number " + std::to_string(N) + " was never reserved");
  PutRaw(N, Body);
}

void TPDFVectorWriter::WriteRawNow(int N, std::string_view Body) {
  BeginObj(N);
  WL(Body);
  EndObj();
}

void TPDFVectorWriter::WriteStreamNow(int N, std::string_view Dict, std::string_view Data) {
  BeginObj(N);
  WL(Dict);
  WL("stream");
  WB(Data);
  WL("");
  WL("endstream");
  EndObj();
}

void TPDFVectorWriter::PutRaw(int N, std::string Body) {
  if (FPending.empty()) {
    WriteRawNow(N, Body);
    return;
  }
  TPendingObj& p = FPending.emplace_back();
  p.Kind = TPendingObj::Raw;
  p.N = N;
  p.Head = std::move(Body);
  DrainReady();
}

void TPDFVectorWriter::WritePending(TPendingObj& P) {
  switch (P.Kind) {
    case TPendingObj::Raw:
      WriteRawNow(P.N, P.Head);
      break;
    case TPendingObj::Stream:
      WriteStreamNow(P.N, P.Head, P.Data);
      break;
    case TPendingObj::Content: {
      const std::string packed = P.Packed.get();
      WriteStreamNow(P.N, "<< /Filter /FlateDecode /Length " + std::to_string(packed.size()) + " >>", packed);
      break;
    }
  }
}

// Writes the objects at the front whose data is ready, keeping their order.
void TPDFVectorWriter::DrainReady() {
  while (!FPending.empty()) {
    TPendingObj& front = FPending.front();
    if (front.Kind == TPendingObj::Content &&
        front.Packed.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
      return;
    TPendingObj p = std::move(front);
    FPending.pop_front();
    WritePending(p);
  }
}

void TPDFVectorWriter::DrainAll() {
  while (!FPending.empty()) {
    TPendingObj p = std::move(FPending.front());
    FPending.pop_front();
    WritePending(p);
  }
}

int TPDFVectorWriter::WriteStream(const std::string& Dict, std::string_view Data) {
  const int n = AllocObj();
  if (FPending.empty()) {
    WriteStreamNow(n, Dict, Data);
    return n;
  }
  TPendingObj& p = FPending.emplace_back();
  p.Kind = TPendingObj::Stream;
  p.N = n;
  p.Head = Dict;
  p.Data = std::string(Data);
  DrainReady();
  return n;
}

int TPDFVectorWriter::AddStreamObject(const std::string& DictExtra, std::string_view Data) {
  return WriteStream("<< " + DictExtra + " /Length " + std::to_string(Data.size()) + " >>", Data);
}

int TPDFVectorWriter::AddStreamObjectFlate(const std::string& DictExtra, std::string_view Data) {
  const std::string packed = FlateCompress(Data);
  return WriteStream("<< " + DictExtra + " /Filter /FlateDecode /Length " + std::to_string(packed.size()) + " >>",
                     packed);
}

int TPDFVectorWriter::AddContentStream(std::string_view Data) {
  if (FParallel && !FQueueTried) {
    FQueueTried = true;
    if (const unsigned workers = TFlateQueue::DefaultWorkers(); workers > 0) {
      try {
        FQueue = std::make_unique<TFlateQueue>(workers);
      } catch (const std::system_error&) {
        FQueue.reset();  // no threads to be had: compress here
      }
    }
  }
  if (!FParallel || !FQueue) {
    const std::string packed = FlateCompress(Data);
    return WriteStream("<< /Filter /FlateDecode /Length " + std::to_string(packed.size()) + " >>", packed);
  }
  const int n = AllocObj();
  TPendingObj& p = FPending.emplace_back();
  p.Kind = TPendingObj::Content;
  p.N = n;
  p.Packed = FQueue->Submit(std::string(Data));
  DrainReady();
  // A few pages ahead of the writing keep the workers busy; more would only hold
  // memory.
  constexpr size_t kMaxPending = 24;
  while (FPending.size() > kMaxPending) {
    TPendingObj front = std::move(FPending.front());
    FPending.pop_front();
    WritePending(front);
  }
  return n;
}

void TPDFVectorWriter::AddPage(float WidthPt, float HeightPt, int ContentObj, const std::string& ResourcesDict) {
  const int n = AllocObj();
  std::string body = "<< /Type /Page /Parent " + std::to_string(FPagesObj) + " 0 R\n   /MediaBox [0 0 ";
  AppendPdfNum(body, WidthPt);
  body += ' ';
  AppendPdfNum(body, HeightPt);
  body += "]\n   /Resources " + ResourcesDict + "\n   /Contents " + std::to_string(ContentObj) + " 0 R\n>>";
  PutRaw(n, std::move(body));
  FKids.push_back(n);
}

std::string TPDFVectorWriter::BuildInfoDict() const {
  std::string s = "<<";
  const std::pair<const char*, const std::string*> fields[] = {
      {" /Title ", &FInfoTitle},     {" /Author ", &FInfoAuthor},   {" /Subject ", &FInfoSubject},
      {" /Keywords ", &FInfoKeywords}, {" /Creator ", &FInfoCreator}, {" /Producer ", &FInfoProducer},
  };
  for (const auto& [key, value] : fields)
    if (!value->empty()) s += key + PdfHexTextString(*value);
  std::tm t{};
  if (FCreationDate) {
    t = *FCreationDate;
  } else if (const std::optional<std::time_t> fixed = SourceDateEpoch()) {
    // A fixed moment makes identical input give identical files; it is written in
    // UTC so that the bytes do not depend on the machine's time zone either.
    gmtime_r(&*fixed, &t);
  } else {
    const std::time_t now = std::time(nullptr);
    localtime_r(&now, &t);
  }
  s += " /CreationDate (" + PdfDateString(t) + ")";
  s += " >>";
  return s;
}

void TPDFVectorWriter::Finish() {
  // The closing objects are written once; a second save copies the same file again.
  DrainAll();
  if (!FSaved) {
    FSaved = true;
    BeginObj(FCatalogObj);
    WL("<< /Type /Catalog /Pages " + std::to_string(FPagesObj) + " 0 R >>");
    EndObj();

    BeginObj(FPagesObj);
    std::string kids;
    for (size_t i = 0; i < FKids.size(); ++i) {
      if (i) kids += ' ';
      kids += std::to_string(FKids[i]) + " 0 R";
    }
    WL("<< /Type /Pages /Count " + std::to_string(FKids.size()) + " /Kids [" + kids + "] >>");
    EndObj();

    const int info = AddRawObject(BuildInfoDict());

    const std::int64_t xref = Position();
    WL("xref");
    WL("0 " + std::to_string(FObjCount + 1));
    WL("0000000000 65535 f ");
    for (int n = 1; n <= FObjCount; ++n) {
      const std::int64_t off = static_cast<size_t>(n) < FOffsets.size() ? FOffsets[static_cast<size_t>(n)] : 0;
      char entry[32];
      std::snprintf(entry, sizeof entry, "%010lld 00000 n ", static_cast<long long>(off > 0 ? off : 0));
      WL(entry);
    }
    WL("trailer");
    WL("<< /Size " + std::to_string(FObjCount + 1) + " /Root " + std::to_string(FCatalogObj) + " 0 R /Info " +
       std::to_string(info) + " 0 R >>");
    WL("startxref");
    WL(std::to_string(xref));
    W("%%EOF");
  }
}

void TPDFVectorWriter::SaveToSink() {
  if (!FSink) throw Exception("PDF: the document has no sink to be saved to");
  if (FSaved) throw Exception("PDF: the document was saved already");
  Finish();
  FlushToSink(true);
  FSink->Commit();
}

void TPDFVectorWriter::SaveToStream(std::ostream& AOut) {
  RequireNoSink();
  Finish();
  AOut.write(FStream.data(), static_cast<std::streamsize>(FStream.size()));
  if (!AOut) throw Exception("PDF: writing the document failed");
}

void TPDFVectorWriter::SaveToFile(const std::string& FileName) {
  RequireNoSink();
  Finish();
  WriteFileAtomic(FileName, FStream);
}

}  // namespace korvel
