// PDF files of page pictures and opening PDF files in the desktop's viewer.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "support/TestSupport.h"
#include "platform/Messages.h"
#include "preview/uPDFOpen.h"
#include "preview/uRptSavePagesToPDF.h"
#include "rtl/Exception.h"
#include "rtl/TBitmap.h"

namespace korvel {
namespace {

using test::ReadFile;
using test::RunProcess;
using test::TempDir;

TBitmap Filled(int w, int h, TAlphaColor c) {
  TBitmap b(w, h);
  b.Clear(c);
  return b;
}

std::size_t Count(const std::string& s, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

void ExpectQpdfClean(const std::string& file) {
  const test::ProcessResult r = RunProcess({"qpdf", "--check", file});
  EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
  EXPECT_EQ(r.Out.find("WARNING"), std::string::npos) << r.Out;
}

TEST(RasterPdf, OnePageHasFiveObjectsAndTheExactFrame) {
  TempDir dir;
  const TBitmap page = Filled(40, 60, 0xFF3366CC);
  RptSavePagesToPDF({&page}, dir.File("one.pdf"), 595.276f, 841.89f);
  const std::string pdf = ReadFile(dir.File("one.pdf"));
  EXPECT_EQ(pdf.rfind("%PDF-1.4\n% Korvel\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n", 0), 0u);
  EXPECT_NE(pdf.find("2 0 obj\n<< /Type /Pages /Count 1 /Kids [3 0 R] >>\nendobj\n"), std::string::npos);
  EXPECT_NE(pdf.find("3 0 obj\n<< /Type /Page /Parent 2 0 R\n   /MediaBox [0 0 595.28 841.89]\n"
                     "   /Resources << /XObject << /Im0 4 0 R >> >>\n   /Contents 5 0 R\n>>\nendobj\n"),
            std::string::npos);
  EXPECT_NE(pdf.find("   /Width 40 /Height 60\n   /ColorSpace /DeviceRGB /BitsPerComponent 8\n"), std::string::npos);
  const std::string content = "q\n595.28 0 0 841.89 0 0 cm\n/Im0 Do\nQ\n";
  EXPECT_NE(pdf.find("5 0 obj\n<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                     "endstream\nendobj\n"),
            std::string::npos);
  EXPECT_NE(pdf.find("xref\n0 6\n0000000000 65535 f \n"), std::string::npos);
  EXPECT_NE(pdf.find("trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n"), std::string::npos);
  ASSERT_GE(pdf.size(), 5u);
  EXPECT_EQ(pdf.substr(pdf.size() - 5), "%%EOF");  // no line feed after it
  // startxref names the "xref" line.
  const std::size_t sx = pdf.rfind("startxref\n") + 10;
  EXPECT_EQ(pdf.substr(std::stoul(pdf.substr(sx)), 5), "xref\n");
  ExpectQpdfClean(dir.File("one.pdf"));
  // The picture fills the page: pdftoppm shows its colour in the middle.
  const test::ProcessResult ppm = RunProcess({"pdftoppm", "-r", "10", "-png", "-singlefile", dir.File("one.pdf"),
                                              dir.File("one")});
  ASSERT_EQ(ppm.ExitCode, 0) << ppm.Err;
  TBitmap shown = TBitmap::FromFile(dir.File("one.png"));
  const TAlphaColor mid = shown.GetPixel(shown.Width() / 2, shown.Height() / 2);
  EXPECT_NEAR(static_cast<int>((mid >> 16) & 0xFF), 0x33, 12);
  EXPECT_NEAR(static_cast<int>(mid & 0xFF), 0xCC, 12);
}

TEST(RasterPdf, PagesOfDifferentPixelSizesShareTheMediaBox) {
  TempDir dir;
  const TBitmap a = Filled(30, 20, 0xFFFF0000);
  const TBitmap b = Filled(7, 9, 0xFF00FF00);
  RptSavePagesToPDF({&a, &b}, dir.File("two.pdf"), 595, 842);
  const std::string pdf = ReadFile(dir.File("two.pdf"));
  EXPECT_NE(pdf.find("/Count 2 /Kids [3 0 R 6 0 R]"), std::string::npos);
  EXPECT_EQ(Count(pdf, "   /MediaBox [0 0 595 842]\n"), 2u);
  EXPECT_NE(pdf.find("/Width 30 /Height 20"), std::string::npos);
  EXPECT_NE(pdf.find("/Width 7 /Height 9"), std::string::npos);
  EXPECT_NE(pdf.find("8 0 obj\n"), std::string::npos);
  EXPECT_EQ(pdf.find("9 0 obj"), std::string::npos);
  EXPECT_NE(pdf.find("xref\n0 9\n"), std::string::npos);
  EXPECT_NE(pdf.find("<< /Size 9 /Root 1 0 R >>"), std::string::npos);
  ExpectQpdfClean(dir.File("two.pdf"));
}

TEST(RasterPdf, NumbersHaveAtMostTwoDecimalsAndNoTrailingZeros) {
  const std::pair<float, const char*> cases[] = {
      {595, "595"}, {841.89f, "841.89"}, {595.276f, "595.28"}, {612.5f, "612.5"}, {0.004f, "0"}, {-0.001f, "0"}};
  for (const auto& [v, text] : cases) EXPECT_EQ(FormatPdfNumber(v), text) << v;
}

TEST(RasterPdf, NothingIsWrittenForNoPagesOrAFailedPage) {
  TempDir dir;
  RptSavePagesToPDF({}, dir.File("none.pdf"), 595, 842);
  struct stat st {};
  EXPECT_NE(::stat(dir.File("none.pdf").c_str(), &st), 0);

  // A second page the encoder refuses: the earlier file stays as it was.
  test::WriteFile(dir.File("keep.pdf"), "old");
  const TBitmap good = Filled(4, 4, 0xFFFFFFFF);
  const TBitmap tooWide = Filled(70000, 1, 0xFFFFFFFF);
  EXPECT_THROW(RptSavePagesToPDF({&good, &tooWide}, dir.File("keep.pdf"), 595, 842), Exception);
  EXPECT_EQ(ReadFile(dir.File("keep.pdf")), "old");
}

TEST(PdfOpen, StartsTheDesktopOpenerWithTheFileAndReportsMissingFiles) {
  TempDir dir;
  // A stand-in opener on PATH records its arguments.
  const std::string fake = dir.File("xdg-open");
  test::WriteFile(fake, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + dir.File("args.txt") + ".tmp\"\nmv \"" +
                            dir.File("args.txt") + ".tmp\" \"" + dir.File("args.txt") + "\"\n");
  ::chmod(fake.c_str(), 0755);
  const char* path = std::getenv("PATH");
  test::ScopedEnv env("PATH", dir.Path() + ":" + (path ? path : "/usr/bin:/bin"));
  const std::string pdf = dir.File("report with space.pdf");
  test::WriteFile(pdf, "%PDF-1.4\n");

  std::vector<std::string> messages;
  TScopedMessageHandler capture([&](const std::string& t) { messages.push_back(t); });
  PDFOpen(pdf);
  std::string args;
  for (int i = 0; i < 100; ++i) {
    struct stat st {};
    if (::stat(dir.File("args.txt").c_str(), &st) == 0) {
      args = ReadFile(dir.File("args.txt"));
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(args, pdf + "\n");
  EXPECT_TRUE(messages.empty());

  PDFOpen(dir.File("missing.pdf"));
  EXPECT_EQ(messages, std::vector<std::string>{"PDF file not found: " + dir.File("missing.pdf")});
}

}  // namespace
}  // namespace korvel
