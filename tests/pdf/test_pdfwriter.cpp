#include <gtest/gtest.h>
#include <zlib.h>

#include <ctime>
#include <sstream>
#include <string>

#include "pdf/uPDFVectorWriter.h"
#include "rtl/Exception.h"
#include "support/TestSupport.h"

namespace korvel {
namespace {

std::tm FixedTime() {
  std::tm t{};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 2;  // March
  t.tm_mday = 5;
  t.tm_hour = 7;
  t.tm_min = 8;
  t.tm_sec = 9;
  return t;
}

std::string Save(TPDFVectorWriter& w) {
  std::ostringstream out;
  w.SaveToStream(out);
  return out.str();
}

std::string Inflate(const std::string& packed) {
  std::string out(1 << 20, '\0');
  uLongf size = out.size();
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(packed.data()),
                       packed.size()),
            Z_OK);
  out.resize(size);
  return out;
}

std::string Entry(size_t offset) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%010zu 00000 n \n", offset);
  return buf;
}

TEST(PDFVectorWriter, EmptyDocumentToTheByte) {
  TPDFVectorWriter w;
  w.SetCreationDate(FixedTime());
  const std::string pdf = Save(w);

  std::string expected = "%PDF-1.4\n% Korvel vector\n";
  const size_t o1 = expected.size();
  expected += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
  const size_t o2 = expected.size();
  expected += "2 0 obj\n<< /Type /Pages /Count 0 /Kids [] >>\nendobj\n";
  const size_t o3 = expected.size();
  expected += "3 0 obj\n<< /Producer <FEFF004B006F007200760065006C> /CreationDate (D:20240305070809) >>\nendobj\n";
  const size_t xref = expected.size();
  expected += "xref\n0 4\n0000000000 65535 f \n" + Entry(o1) + Entry(o2) + Entry(o3);
  expected += "trailer\n<< /Size 4 /Root 1 0 R /Info 3 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF";
  EXPECT_EQ(pdf, expected);
}

TEST(PDFVectorWriter, PagesStreamsAndInformationPassQpdf) {
  if (!test::HaveProgram("qpdf")) GTEST_SKIP() << "qpdf missing";
  test::TempDir dir;
  TPDFVectorWriter w;
  w.SetInfoTitle("Fatura \xC5\x9E\xC4\x9F \xF0\x9D\x84\x9E");  // Şğ and U+1D11E
  w.SetInfoAuthor("A");
  w.SetInfoCreator("Korvel tests");
  w.SetCreationDate(FixedTime());
  const int c1 = w.AddContentStream("0 0 1 rg 10 10 100 100 re f\n");
  w.AddPage(595.2756f, 841.8898f, c1, "<< >>");
  const int c2 = w.AddContentStream("");
  w.AddPage(612, 792, c2, "<< >>");
  w.SaveToFile(dir.File("out.pdf"));
  const std::string pdf = test::ReadFile(dir.File("out.pdf"));

  EXPECT_NE(pdf.find("   /MediaBox [0 0 595.276 841.89]\n"), std::string::npos);
  EXPECT_NE(pdf.find("   /MediaBox [0 0 612 792]\n"), std::string::npos);
  EXPECT_NE(pdf.find("<< /Type /Pages /Count 2 /Kids [4 0 R 6 0 R] >>"), std::string::npos);
  EXPECT_NE(pdf.find("/Title <FEFF0046006100740075007200610020015E011F0020D834DD1E> /Author <FEFF0041> "
                     "/Creator <FEFF004B006F007200760065006C002000740065007300740073> /Producer "),
            std::string::npos);
  const size_t xref = pdf.rfind("\nxref\n") + 1;
  const size_t first = xref + std::string("xref\n0 8\n").size();
  // startxref points at "xref", and every written object's entry at its "N 0 obj" line.
  EXPECT_EQ(pdf.substr(pdf.rfind("startxref\n") + 10), std::to_string(xref) + "\n%%EOF");
  for (int n = 1; n <= 7; ++n) {
    const size_t off = std::stoull(pdf.substr(first + 20 * n, 10));
    EXPECT_EQ(pdf.compare(off, std::to_string(n).size() + 6, std::to_string(n) + " 0 obj"), 0) << n;
  }

  const test::ProcessResult check = test::RunProcess({"qpdf", "--check", dir.File("out.pdf")});
  EXPECT_EQ(check.ExitCode, 0) << check.Out << check.Err;
  const test::ProcessResult content =
      test::RunProcess({"qpdf", "--show-object=" + std::to_string(c1), "--filtered-stream-data", dir.File("out.pdf")});
  EXPECT_EQ(content.Out, "0 0 1 rg 10 10 100 100 re f\n");
}

TEST(PDFVectorWriter, StreamObjectLayout) {
  TPDFVectorWriter v;
  const int empty = v.AddStreamObject("/Type /Test", "");
  const int flate = v.AddStreamObjectFlate("/Length1 11", "hello world");
  const std::string pdf = Save(v);
  EXPECT_NE(pdf.find(std::to_string(empty) + " 0 obj\n<< /Type /Test /Length 0 >>\nstream\n\nendstream\nendobj\n"),
            std::string::npos);
  const std::string head = std::to_string(flate) + " 0 obj\n<< /Length1 11 /Filter /FlateDecode /Length ";
  const size_t at = pdf.find(head);
  ASSERT_NE(at, std::string::npos);
  const size_t lenEnd = pdf.find(" >>\nstream\n", at);
  const size_t len = std::stoul(pdf.substr(at + head.size(), lenEnd - at - head.size()));
  const std::string packed = pdf.substr(lenEnd + 11, len);
  // A zlib header: deflate with a 32 KB window, and a check value that makes the first
  // two bytes a multiple of 31.
  EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x78);
  EXPECT_EQ((static_cast<unsigned char>(packed[0]) * 256 + static_cast<unsigned char>(packed[1])) % 31, 0);
  EXPECT_EQ(Inflate(packed), "hello world");
  EXPECT_EQ(pdf.compare(lenEnd + 11 + len, 18, "\nendstream\nendobj\n"), 0);
  EXPECT_EQ(Inflate(FlateCompress("")), "");
}

TEST(PDFVectorWriter, NumberFormat) {
  struct Case {
    double v;
    int decimals;
    const char* text;
  } cases[] = {
      {612, 3, "612"},         {595.2756f, 3, "595.276"}, {841.8898f, 3, "841.89"}, {0.5, 3, "0.5"},
      {0.0005, 3, "0.001"},    {-0.0005, 3, "-0.001"},    {0.0004, 3, "0"},         {-0.0004, 3, "0"},
      {-12.25, 3, "-12.25"},   {1e9, 3, "1000000000"},    {1e-9, 3, "0"},           {2.5, 0, "3"},
      {13, 2, "13"},           {0.125, 2, "0.13"},        {1.10, 3, "1.1"},
  };
  for (const Case& c : cases) EXPECT_EQ(PdfNum(c.v, c.decimals), c.text) << c.v;
  EXPECT_EQ(PdfNum(0.0 / 0.0), "0");
}

TEST(PDFVectorWriter, ReservedButUnwrittenObjectKeepsTheFixedEntry) {
  TPDFVectorWriter w;
  w.SetCreationDate(FixedTime());
  EXPECT_EQ(w.AllocObj(), 3);
  const std::string pdf = Save(w);
  EXPECT_NE(pdf.find("xref\n0 5\n0000000000 65535 f \n"), std::string::npos);
  const size_t first = pdf.find("xref\n0 5\n") + 9;
  EXPECT_EQ(pdf.compare(first + 20 * 3, 20, "0000000000 00000 n \n"), 0);
  EXPECT_NE(pdf.find("/Info 4 0 R"), std::string::npos);
}

TEST(PDFVectorWriter, Errors) {
  TPDFVectorWriter w;
  EXPECT_THROW(w.WriteRawObjectAt(3, "<< >>"), Exception);  // never reserved
  EXPECT_THROW(w.WriteRawObjectAt(0, "<< >>"), Exception);
  test::TempDir dir;
  try {
    w.SaveToFile(dir.File("missing/out.pdf"));
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("out.pdf"), std::string::npos);
  }
}

TEST(PDFVectorWriter, SavingTwiceGivesTheSameFile) {
  TPDFVectorWriter w;
  w.AddPage(100, 100, w.AddContentStream("q Q"), "<< >>");
  const std::string a = Save(w);
  EXPECT_EQ(Save(w), a);
}

}  // namespace
}  // namespace korvel
