// With SOURCE_DATE_EPOCH set, `korvel render` writes the same bytes for the same
// input. The fixed reports under reproducible/ are compared with PDFs committed beside
// them, so any change to the written operators, numbers, fonts, compression or object
// order shows up here.
//
// The comparison does not depend on the machine: the reports are set in the fonts of
// reproducible/fonts/ (made by make_golden_fonts.py), and fontconfig is given a
// configuration that knows only that folder. Compressed streams are compared after
// decompression (with zlib, a reader independent of the writer's deflater), with their
// lengths and the cross-reference offsets left out, so a deflater that compresses
// differently changes nothing; where the deflater in use is the one the golden files
// were made with (reproducible/deflate-version), the bytes must match exactly as well.
//
// After a deliberate change of the output, rewrite the golden files with
//   KORVEL_UPDATE_GOLDEN=1 ../../build/tests/test_apps --gtest_filter='*Reproducible*'
// (run in tests/apps/) and check the new files with qpdf and a viewer.

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace korvel::test {
namespace {

// 2024-06-01 12:34:56 UTC.
constexpr const char* kEpoch = "1717245296";

bool Contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

std::string Fixture(const std::string& name) { return SourceDir() + "/tests/apps/reproducible/" + name; }

// The deflater the writer compresses with, as reproducible/deflate-version records it.
std::string DeflaterVersion() { return std::string("libdeflate ") + LIBDEFLATE_VERSION_STRING + "\n"; }

bool UpdatingGolden() {
  const char* update = std::getenv("KORVEL_UPDATE_GOLDEN");
  return update != nullptr && std::string(update) == "1";
}

// A fontconfig configuration that sees the committed fonts and nothing else, with its
// cache in the folder. Arial (the face of barcode texts and the fallback) is the
// golden sans, bound as strongly as machines bind it to their metric-compatible face.
std::string WriteFontConfig(const TempDir& dir) {
  const std::string path = dir.File("fonts.conf");
  WriteFile(path, "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                  "<fontconfig>\n  <dir>" + Fixture("fonts") + "</dir>\n  <cachedir>" + dir.File("fc-cache") +
                  "</cachedir>\n  <alias binding=\"same\"><family>Arial</family>"
                  "<accept><family>Korvel Golden Sans</family></accept></alias>\n</fontconfig>\n");
  return path;
}

ProcessResult Render(const TempDir& dir, const std::string& report, const std::string& pdf, const std::string& epoch,
                     const std::string& tz = "UTC") {
  // HOME and XDG_CONFIG_HOME point into the folder too, so that no font of the user's
  // documents folder takes part either.
  return RunProcess({"env", "SOURCE_DATE_EPOCH=" + epoch, "TZ=" + tz, "FONTCONFIG_FILE=" + WriteFontConfig(dir),
                     "HOME=" + dir.Path(), "XDG_CONFIG_HOME=" + dir.File("config"), KorvelBin(), "render",
                     Fixture(report), "-o", pdf, "--data", "Lines=" + Fixture("lines.csv"), "--quiet"});
}

std::string Inflate(const std::string& packed, bool& ok) {
  z_stream z{};
  ok = inflateInit(&z) == Z_OK;
  std::string out;
  if (!ok) return out;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = static_cast<uInt>(packed.size());
  char buf[65536];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buf, sizeof buf - z.avail_out);
  }
  ok = rc == Z_STREAM_END;
  inflateEnd(&z);
  return out;
}

// The document with every Flate stream decompressed and what depends on the
// compressed sizes left out: the streams' /Length, the cross-reference table and
// startxref. Everything else stays byte for byte.
std::string Normalized(const std::string& pdf) {
  std::string out;
  size_t pos = 0;
  for (;;) {
    const size_t stream = pdf.find("\nstream\n", pos);
    if (stream == std::string::npos) break;
    const size_t dictStart = pdf.rfind('\n', stream - 1) + 1;
    std::string dict = pdf.substr(dictStart, stream - dictStart);
    const size_t lengthAt = dict.find("/Length ");
    if (lengthAt == std::string::npos) return "stream without /Length at byte " + std::to_string(stream);
    const size_t numberAt = lengthAt + 8;
    const size_t length = std::stoul(dict.substr(numberAt));
    dict.replace(numberAt, dict.find_first_not_of("0123456789", numberAt) - numberAt, "*");
    std::string data = pdf.substr(stream + 8, length);
    if (Contains(dict, "/FlateDecode")) {
      bool ok = false;
      data = Inflate(data, ok);
      if (!ok) return "stream that does not inflate at byte " + std::to_string(stream);
    }
    out.append(pdf, pos, dictStart - pos);
    out += dict + "\nstream\n" + data;
    pos = stream + 8 + length;
  }
  const size_t xref = pdf.find("\nxref\n", pos);
  const size_t trailer = pdf.find("\ntrailer\n", pos);
  if (xref == std::string::npos || trailer == std::string::npos) return "no cross-reference table";
  out.append(pdf, pos, xref - pos);
  out += "\nxref *";
  const size_t startxref = pdf.find("\nstartxref\n", trailer);
  if (startxref == std::string::npos) return "no startxref";
  out.append(pdf, trailer, startxref - trailer);
  out += "\nstartxref *\n%%EOF";
  return out;
}

// The first position where two byte strings differ, for a readable failure.
std::string FirstDifference(const std::string& a, const std::string& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  const size_t from = i < 40 ? 0 : i - 40;
  return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at byte " +
         std::to_string(i) + " after \"" + a.substr(from, i - from) + "\"";
}

class Reproducible : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!HaveProgram("env") || !HaveProgram("qpdf")) GTEST_SKIP() << "env and qpdf are needed";
  }
  TempDir dir;
};

TEST_P(Reproducible, RenderMatchesGolden) {
  const std::string name = GetParam();
  const std::string pdf = dir.File(name + ".pdf");
  const ProcessResult r = Render(dir, name + ".json", pdf, kEpoch);
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const std::string bytes = ReadFile(pdf);
  EXPECT_TRUE(Contains(bytes, "/CreationDate (D:20240601123456)"));
  const ProcessResult check = RunProcess({"qpdf", "--check", pdf});
  EXPECT_EQ(check.ExitCode, 0) << check.Out << check.Err;
  // The committed fonts, not the machine's, are in the document.
  EXPECT_TRUE(Contains(bytes, "+KorvelGoldenSans-Regular")) << "the report's fonts were not found";

  const std::string golden = Fixture(name + ".golden.pdf");
  const std::string deflaterVersionFile = Fixture("deflate-version");
  if (UpdatingGolden()) {
    WriteFile(golden, bytes);
    WriteFile(deflaterVersionFile, DeflaterVersion());
    GTEST_SKIP() << "golden file rewritten: " << golden;
  }
  const std::string expected = ReadFile(golden);
  ASSERT_FALSE(expected.empty()) << "missing golden file " << golden;
  const std::string normalized = Normalized(bytes), expectedNormalized = Normalized(expected);
  EXPECT_TRUE(normalized == expectedNormalized) << name << " (decompressed): "
                                                 << FirstDifference(normalized, expectedNormalized);
  if (ReadFile(deflaterVersionFile) == DeflaterVersion()) {
    EXPECT_TRUE(bytes == expected) << name << ": " << FirstDifference(bytes, expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Reports, Reproducible, ::testing::Values("listing", "shapes"));

TEST(ReproducibleCompare, NormalizingKeepsAllButTheCompressedForm) {
  // Two compressions of the same content at different levels read the same; a change
  // of one content byte does not.
  const std::string content = "BT /F0 12 Tf (Same text) Tj ET\n0 0 m 100 100 l S\n";
  auto pdf = [](const std::string& data, int level) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string packed(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                        static_cast<uLong>(data.size()), level),
              Z_OK);
    packed.resize(size);
    const std::string head = "%PDF-1.4\n3 0 obj\n<< /Filter /FlateDecode /Length " + std::to_string(size) + " >>";
    return head + "\nstream\n" + packed + "\nendstream\nendobj\nxref\n0 4\n0000000000 65535 f \n" +
           "0000000042 00000 n \ntrailer\n<< /Size 4 >>\nstartxref\n" + std::to_string(head.size() + size) +
           "\n%%EOF";
  };
  const std::string fast = pdf(content, 1), best = pdf(content, 9);
  EXPECT_EQ(Normalized(fast), Normalized(best));
  EXPECT_TRUE(Contains(Normalized(best), "/Length * >>\nstream\n" + content + "\nendstream"));
  std::string changed = content;
  changed[20] = 'X';
  EXPECT_NE(Normalized(pdf(changed, 9)), Normalized(best));
}

TEST(ReproducibleDate, SameEpochSameBytesInAnyTimeZone) {
  if (!HaveProgram("env")) GTEST_SKIP() << "env is needed";
  TempDir dir;
  ASSERT_EQ(Render(dir, "listing.json", dir.File("a.pdf"), "0", "UTC").ExitCode, 0);
  ASSERT_EQ(Render(dir, "listing.json", dir.File("b.pdf"), "0", "Asia/Tokyo").ExitCode, 0);
  const std::string a = ReadFile(dir.File("a.pdf"));
  EXPECT_TRUE(Contains(a, "/CreationDate (D:19700101000000)"));
  EXPECT_TRUE(a == ReadFile(dir.File("b.pdf")));
}

TEST(ReproducibleDate, MalformedEpochIsRefused) {
  if (!HaveProgram("env")) GTEST_SKIP() << "env is needed";
  TempDir dir;
  for (const char* bad : {"yesterday", "-5", "12.5", "1e9", "99999999999999999999"}) {
    const ProcessResult r = Render(dir, "listing.json", dir.File("bad.pdf"), bad);
    EXPECT_EQ(r.ExitCode, 1) << bad;
    EXPECT_TRUE(Contains(r.Err, "SOURCE_DATE_EPOCH")) << bad << ": " << r.Err;
  }
}

TEST(ReproducibleDate, EmptyEpochMeansNow) {
  if (!HaveProgram("env")) GTEST_SKIP() << "env is needed";
  TempDir dir;
  const ProcessResult r = Render(dir, "listing.json", dir.File("now.pdf"), "");
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_FALSE(Contains(ReadFile(dir.File("now.pdf")), "/CreationDate (D:2024060112"));
}

}  // namespace
}  // namespace korvel::test
