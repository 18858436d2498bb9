// The korvel commands that draw through Qt: snapshot, print --to-pdf and preview
// without a display.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "rtl/TBitmap.h"
#include "support/TestSupport.h"

namespace korvel::test {
namespace {

// The report file followed by a --data option that binds the source name Sales to the example CSV;
// each test appends these after its subcommand.
std::vector<std::string> SalesArgs() {
  return {SourceDir() + "/examples/sales-listing.json", "--data", "Sales=" + SourceDir() + "/examples/data/sales.csv"};
}

// Takes args by value, so putting the korvel executable at the front leaves the caller's vector as
// it was.
ProcessResult Korvel(std::vector<std::string> args) {
  args.insert(args.begin(), KorvelBin());
  return RunProcess(args);
}

// Ink: pixels clearly darker than the report's light grey fills.
std::vector<bool> InkMask(const TBitmap& b, int w, int h) {
  // Row-major mask indexed y * w + x; only the top-left w x h area of the bitmap is read, so
  // callers can leave out columns at the right and rows at the bottom.
  std::vector<bool> ink(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const TAlphaColor c = b.GetPixel(x, y);
      // Integer luma with weights of 299, 587 and 114 thousandths on the red, green and blue bytes
      // of the ARGB colour, alpha ignored: a grey of 0x80 on all three channels gives 128 and is
      // not ink, while 0x7F gives 127 and is.
      const int lum = (299 * ((c >> 16) & 0xFF) + 587 * ((c >> 8) & 0xFF) + 114 * (c & 0xFF)) / 1000;
      ink[static_cast<size_t>(y) * w + x] = lum < 128;
    }
  return ink;
}

// Share of the ink pixels of A that have ink of B within R pixels.
double Covered(const std::vector<bool>& a, const std::vector<bool>& b, int w, int h, int r) {
  // total counts the ink pixels of a; hit counts those with any ink of b in the (2r + 1) square
  // around them, which is 81 places for r = 4.
  long total = 0, hit = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (!a[static_cast<size_t>(y) * w + x]) continue;
      ++total;
      bool found = false;
      // The !found conditions end the search of the window at the first ink found.
      for (int dy = -r; dy <= r && !found; ++dy)
        for (int dx = -r; dx <= r && !found; ++dx) {
          const int xx = x + dx, yy = y + dy;
          // Places outside the image count as no ink, so ink near an edge is judged only by what
          // lies inside.
          found = xx >= 0 && yy >= 0 && xx < w && yy < h && b[static_cast<size_t>(yy) * w + xx];
        }
      if (found) ++hit;
    }
  // With no ink in a the share is 0, not a division by zero, so an empty picture fails the checks
  // against 0.95.
  return total == 0 ? 0 : static_cast<double>(hit) / static_cast<double>(total);
}

TEST(SnapshotCli, ThePagePictureShowsTheTextsAndShapesWhereThePdfHasThem) {
  // pdftoppm turns the PDF into the reference picture; without it the test is skipped.
  if (!HaveProgram("pdftoppm")) GTEST_SKIP() << "poppler-utils are needed";
  TempDir dir;
  std::vector<std::string> snap = {"snapshot"};
  for (const std::string& a : SalesArgs()) snap.push_back(a);
  snap.insert(snap.end(), {"-o", dir.File("page1.png")});
  const ProcessResult s = Korvel(snap);
  ASSERT_EQ(s.ExitCode, 0) << s.Err;
  std::vector<std::string> render = {"render"};
  for (const std::string& a : SalesArgs()) render.push_back(a);
  render.insert(render.end(), {"-o", dir.File("sales.pdf")});
  const ProcessResult r = Korvel(render);
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  // The preview's zoom 1 is 96 pixels per inch.
  const ProcessResult ppm = RunProcess(
      {"pdftoppm", "-r", "96", "-f", "1", "-l", "1", "-png", "-singlefile", dir.File("sales.pdf"), dir.File("pdf1")});
  // The PDF's first page is rasterised into pdf1.png, which -singlefile names without a page
  // suffix.
  ASSERT_EQ(ppm.ExitCode, 0) << ppm.Err;

  const TBitmap shot = TBitmap::FromFile(dir.File("page1.png"));
  const TBitmap ref = TBitmap::FromFile(dir.File("pdf1.png"));
  // 595 x 842 points at 96/72 pixels per point are 793.3 x 1122.7 pixels, which the expected 793 x
  // 1123 match when rounded to the nearest pixel.
  EXPECT_EQ(shot.Width(), 793);  // 595 points
  EXPECT_EQ(shot.Height(), 1123);
  // The two programs may round the page size differently, so one pixel of difference is allowed
  // before the masks are compared.
  ASSERT_LE(std::abs(shot.Width() - ref.Width()), 1);
  ASSERT_LE(std::abs(shot.Height() - ref.Height()), 1);
  // Leave out the sheet border the preview draws around the page.
  const int w = std::min(shot.Width(), ref.Width()) - 2;
  // Both masks are taken over the same crop, so a pixel has the same index in a and b.
  const int h = std::min(shot.Height(), ref.Height()) - 2;
  const std::vector<bool> a = InkMask(shot, w, h);
  const std::vector<bool> b = InkMask(ref, w, h);
  // Checking both ways catches ink the snapshot adds and ink it lacks; the 4-pixel radius allows
  // small shifts of glyphs and antialiasing between the two renderers.
  const double shotInPdf = Covered(a, b, w, h, 4);
  const double pdfInShot = Covered(b, a, w, h, 4);
  EXPECT_GT(shotInPdf, 0.95);
  EXPECT_GT(pdfInShot, 0.95);
  // The two shares are printed so the margin above 0.95 shows in the test log.
  std::printf("ink of the snapshot near ink of the PDF: %.4f; the other way: %.4f\n", shotInPdf, pdfInShot);
}

TEST(SnapshotCli, PageAndZoomOptions) {
  TempDir dir;
  std::vector<std::string> args = {"snapshot"};
  for (const std::string& a : SalesArgs()) args.push_back(a);
  std::vector<std::string> ok = args;
  // Zoom 0.5 of the 595-point width is 396.7 pixels, which gives the 397 expected.
  ok.insert(ok.end(), {"-o", dir.File("p4.png"), "--page", "4", "--zoom", "0.5"});
  const ProcessResult r = Korvel(ok);
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const TBitmap p4 = TBitmap::FromFile(dir.File("p4.png"));
  EXPECT_EQ(p4.Width(), 397);
  std::vector<std::string> past = args;
  past.insert(past.end(), {"-o", dir.File("p9.png"), "--page", "9"});
  // A page past the end fails with exit code 1 and names the page count, 4 for this report.
  const ProcessResult bad = Korvel(past);
  EXPECT_EQ(bad.ExitCode, 1);
  EXPECT_NE(bad.Err.find("the report has 4 page(s)"), std::string::npos) << bad.Err;
  std::vector<std::string> noOut = args;
  // Usage errors (no -o, or a zoom of 0) exit with 2, unlike the page past the end, which exits
  // with 1.
  EXPECT_EQ(Korvel(noOut).ExitCode, 2);
  std::vector<std::string> badZoom = args;
  badZoom.insert(badZoom.end(), {"-o", dir.File("z.png"), "--zoom", "0"});
  EXPECT_EQ(Korvel(badZoom).ExitCode, 2);
}

TEST(SnapshotCli, ThePictureKindFollowsTheNameAndDashMeansStandardOutput) {
  TempDir dir;
  std::vector<std::string> args = {"snapshot"};
  for (const std::string& a : SalesArgs()) args.push_back(a);
  // The leading bytes of PNG and JPEG files; the explicit lengths keep the bytes exact.
  const std::string png("\x89PNG", 4), jpeg("\xFF\xD8\xFF", 3);
  const std::pair<const char*, const std::string*> cases[] = {
      {"page", &png}, {"page.png", &png}, {"page.JPG", &jpeg}, {"page.jpeg", &jpeg}, {"page.v2.gif", &png}};
  for (const auto& [name, magic] : cases) {
    std::vector<std::string> a = args;
    a.insert(a.end(), {"-o", dir.File(name)});
    const ProcessResult r = Korvel(a);
    ASSERT_EQ(r.ExitCode, 0) << name << ": " << r.Err;
    EXPECT_EQ(ReadFile(dir.File(name)).substr(0, magic->size()), *magic) << name;
  }
  std::vector<std::string> toStdout = args;
  // "-" as the output name sends the PNG bytes to standard output.
  toStdout.insert(toStdout.end(), {"-o", "-"});
  const ProcessResult out = Korvel(toStdout);
  ASSERT_EQ(out.ExitCode, 0) << out.Err;
  EXPECT_EQ(out.Out.substr(0, 4), png);
  WriteFile(dir.File("stdout.png"), out.Out);
  EXPECT_EQ(TBitmap::FromFile(dir.File("stdout.png")).Width(), 793);
  // Also checks that the current directory has no file called "-".
  EXPECT_FALSE(std::ifstream("-").good()) << "no file named -";

  const ProcessResult none = Korvel(args);
  // Without -o the command exits with 2, and its hint names a PNG output and says nothing of PDF.
  EXPECT_EQ(none.ExitCode, 2);
  EXPECT_NE(none.Err.find("-o PAGE.png"), std::string::npos) << none.Err;
  EXPECT_EQ(none.Err.find(".pdf"), std::string::npos) << none.Err;
}

TEST(SnapshotCli, PagesNumberedFromFiveShowTheLastPageNumberAsTheirTotal) {
  TempDir dir;
  // Seven data rows under a name header: at three to a page that is three pages, numbered from 5
  // by startPageNumber.
  WriteFile(dir.File("items.csv"), "name\nn1\nn2\nn3\nn4\nn5\nn6\nn7\n");
  // Three items to a page: pages 5, 6 and 7. The second file prints the total as text.
  auto report = [](const std::string& total) {
    // The raw string is split so the footer label reads "Page [PageNo] of " followed by the given
    // total.
    return R"({"version": "2.0", "page": {"width": 300, "height": 200, "margin": 10, "startPageNumber": 5},
      "bands": [{"type": "MasterData", "height": 50, "dataSource": "Items", "elements": [
        {"type": "Label", "left": 0, "top": 0, "width": 100, "height": 20, "text": "Item [name]"}]},
       {"type": "PageFooter", "height": 20, "elements": [
        {"type": "Label", "left": 0, "top": 0, "width": 200, "height": 20, "text": "Page [PageNo] of )" +
           total + R"("}]}]})";
  };
  // n.json prints [TotalPages] and seven.json a literal 7; identical pictures show that
  // [TotalPages] yields the last page number 7 and not the page count 3.
  WriteFile(dir.File("n.json"), report("[TotalPages]"));
  WriteFile(dir.File("seven.json"), report("7"));
  for (const char* f : {"n", "seven"}) {
    // --page 2 selects the second page, the one numbered 6.
    const ProcessResult r = Korvel({"snapshot", dir.File(std::string(f) + ".json"), "--data",
                                    "Items=" + dir.File("items.csv"), "--page", "2", "-o",
                                    dir.File(std::string(f) + ".png")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
  }
  EXPECT_EQ(ReadFile(dir.File("n.png")), ReadFile(dir.File("seven.png"))) << "page 6 shows \"Page 6 of 7\"";
}

TEST(GuiCli, QtsOwnMessagesStayOffAndAFailedPrintSaysWhy) {
  TempDir dir;
  // With XDG_RUNTIME_DIR unset Qt would warn about it, so the empty standard error below shows
  // Qt's own messages are kept off.
  ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);  // Qt warns about it
  ScopedEnv rules("QT_LOGGING_RULES", nullptr);
  std::vector<std::string> snap = {"snapshot"};
  for (const std::string& a : SalesArgs()) snap.push_back(a);
  snap.insert(snap.end(), {"-o", dir.File("p.png")});
  const ProcessResult ok = Korvel(snap);
  EXPECT_EQ(ok.ExitCode, 0);
  EXPECT_EQ(ok.Err, "");
  // One target lies in a folder that does not exist and the other is the temporary folder itself;
  // each is paired with the words its error must contain.
  const std::pair<std::string, const char*> cases[] = {{dir.File("missing/x.pdf"), "no such folder"},
                                                       {dir.Path(), "it is a folder"}};
  for (const auto& [target, why] : cases) {
    std::vector<std::string> args = {"print"};
    for (const std::string& a : SalesArgs()) args.push_back(a);
    args.insert(args.end(), {"--to-pdf", target});
    const ProcessResult r = Korvel(args);
    EXPECT_EQ(r.ExitCode, 1) << target;
    // Exactly one newline means the failure is reported on a single line.
    EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
    EXPECT_NE(r.Err.find("korvel print: "), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find(why), std::string::npos) << r.Err;
  }
}

TEST(PrintCli, ToPdfPrintsThroughThePdfPrinter) {
  // qpdf --check validates the PDF's structure, and pdftotext gives the text searched below.
  if (!HaveProgram("qpdf") || !HaveProgram("pdftotext")) GTEST_SKIP() << "qpdf and poppler-utils are needed";
  TempDir dir;
  std::vector<std::string> args = {"print"};
  for (const std::string& a : SalesArgs()) args.push_back(a);
  args.insert(args.end(), {"--to-pdf", dir.File("printed.pdf")});
  const ProcessResult r = Korvel(args);
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const ProcessResult check = RunProcess({"qpdf", "--check", dir.File("printed.pdf")});
  EXPECT_EQ(check.ExitCode, 0) << check.Out << check.Err;
  const std::string text = RunProcess({"pdftotext", dir.File("printed.pdf"), "-"}).Out;
  // The footers "Page 1 of 4" and "Page 4 of 4" show that every page was printed, along with
  // non-ASCII text.
  for (const char* s : {"Sales by customer", "Anadolu Gıda A.Ş.", "Crème brûlée kit", "Page 1 of 4", "Page 4 of 4"})
    EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
}

TEST(PreviewCli, WithoutADisplayItSaysSoAndFails) {
  // All three variables Qt reads to find a display are cleared, so the preview has none.
  ScopedEnv display("DISPLAY", nullptr);
  ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  ScopedEnv platform("QT_QPA_PLATFORM", nullptr);
  std::vector<std::string> args = {"preview"};
  for (const std::string& a : SalesArgs()) args.push_back(a);
  const ProcessResult r = Korvel(args);
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Err.find("korvel preview: no display"), std::string::npos) << r.Err;
  EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
}

TEST(PreviewCli, AnUnreachableDisplayFailsThePreviewButNotTheSnapshot) {
  TempDir dir;
  // A display name with no server behind it: the preview fails with the same message, while the
  // snapshot, which needs no display, still succeeds.
  ScopedEnv display("DISPLAY", ":987");  // no X server listens there
  ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  ScopedEnv platform("QT_QPA_PLATFORM", nullptr);
  std::vector<std::string> args = {"preview"};
  for (const std::string& a : SalesArgs()) args.push_back(a);
  const ProcessResult r = Korvel(args);
  EXPECT_EQ(r.ExitCode, 1) << r.Err;
  EXPECT_NE(r.Err.find("korvel preview: no display"), std::string::npos) << r.Err;
  std::vector<std::string> snap = {"snapshot"};
  for (const std::string& a : SalesArgs()) snap.push_back(a);
  snap.insert(snap.end(), {"-o", dir.File("p.png")});
  const ProcessResult s = Korvel(snap);
  EXPECT_EQ(s.ExitCode, 0) << s.Err;
}

TEST(GuiCli, RenderDoesNotLoadQt) {
  if (!HaveProgram("ldd")) GTEST_SKIP() << "ldd is needed";
  // ldd lists every shared library the executable loads, directly or through others; the test
  // passes only if no Qt6 library is among them.
  const ProcessResult r = RunProcess({"ldd", KorvelBin()});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Out.find("Qt6"), std::string::npos) << r.Out;
}

}  // namespace
}  // namespace korvel::test
