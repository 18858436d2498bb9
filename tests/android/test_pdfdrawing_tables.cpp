// Tables, rich text, barcodes and QR codes of TPDFDrawing against a recording page
// canvas, and the typeface cache with its documents-folder rule.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "RecordingPageCanvas.h"
#include "android/PDFDrawing.h"
#include "platform/SystemFonts.h"
#include "support/TestSupport.h"

namespace korvel {
namespace {

using test::TPageCall;
using test::TRecordingPageCanvas;

// Drives TPDFDrawing's table, rich-text, QR-code and barcode routines against a
// TRecordingPageCanvas and checks the recorded calls, picked out by kind with Of, for their
// coordinates, paints and texts. Each fixture test reuses one canvas and clears its Calls between
// cases, so every expectation counts only the calls of the draw just made. Expected positions are
// computed from the metrics and measured widths of kFont rather than written as fixed numbers, so
// they follow the installed font. The last test points HOME and XDG_CONFIG_HOME at a temporary
// folder to check how typefaces are found in its Documents folder and how the typeface cache keeps
// them.
constexpr const char* kFont = "DejaVu Sans";

// Builds a paint with kFont's typeface in Style at Size and returns its metrics, from which the
// tests derive expected baselines and line heights.
TFontMetrics Metrics(float Size, const char* Style = "") {
  TPaint p;
  p.Typeface = CreateTypeface(kFont, Style);
  p.TextSize = Size;
  return p.GetFontMetrics();
}

class PDFDrawingTables : public ::testing::Test {
 protected:
  TPDFDrawing D;
  TRecordingPageCanvas C;
  // Draws a 200 by 60 table at (10, 10), split evenly: two columns are 100 wide and two rows 30
  // high. Styles is indexed cell by cell in reading order, so index 1 is row 0, column 1.
  void Table(int Rows, int Cols, const std::vector<std::string>& Texts, const std::vector<TCellStyle>& Styles,
             bool Header = true) {
    D.DrawTableToPDF(&C, 10, 10, 200, 60, Rows, Cols, 0xFF000000, 0, 1, Texts, kFont, 10, "Normal", 0xFF000000,
                     haLeft, vaTop, Header, 0xFFCCCCCC, true, 0xFF0000FF, {}, {}, Styles);
  }
};

TEST_F(PDFDrawingTables, ZeroRowsDrawOneRowAndHeaderStylesYieldToCellStyles) {
  Table(0, 2, {"A", "B"}, {});
  EXPECT_TRUE(C.Of("Line").size() == 1u);  // one inner vertical line, no horizontal one
  auto rects = C.Of("Rect");
  ASSERT_EQ(rects.size(), 2u);  // header fill over the single row, outer frame
  // The header fill spans the full height, 10 + 60 = 70, because the single row drawn is the
  // header row.
  EXPECT_FLOAT_EQ(rects[0].D, 70);

  C.Calls.clear();
  TCellStyle plain;
  plain.HasStyle = true;
  plain.Bold = false;
  plain.TextColor = 0xFF00FF00;
  plain.HAlign = rhaRight;
  // Index 0 is an empty TCellStyle and leaves H1 with the header look. Index 1 has HasStyle set,
  // so its Bold, colour and alignment replace the header's for H2.
  Table(2, 2, {"H1", "H2", "a", "b"}, {TCellStyle{}, plain});
  auto t = C.Of("Text");
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0].FaceStyle, TTypeface::BOLD);  // header look
  EXPECT_EQ(t[0].Paint.Color, 0xFF0000FFu);
  EXPECT_EQ(t[1].FaceStyle, TTypeface::NORMAL);  // the cell style wins over the header
  EXPECT_EQ(t[1].Paint.Color, 0xFF00FF00u);
  TPaint p;
  p.Typeface = CreateTypeface(kFont, "Normal");
  p.TextSize = 10;
  // Right alignment ends the text 2 inside the table's right edge: 10 + 200 - width - 2.
  EXPECT_FLOAT_EQ(t[1].A, 210 - p.MeasureText("H2") - 2);
  // Cell a is left-aligned in row 1, column 0, so it starts 2 past the column edge: 10 + 2 = 12.
  EXPECT_FLOAT_EQ(t[2].A, 12);
  // Row 1 starts at 10 + 30 = 40. The baseline is that top minus Ascent plus 1, the same
  // top-minus-Ascent rule the rich text uses for its first line.
  EXPECT_FLOAT_EQ(t[2].B, 40 - Metrics(10, "Normal").Ascent + 1);
}

TEST_F(PDFDrawingTables, CellFillsOnlyWhereTheyShow) {
  TCellStyle clear, half;
  clear.HasStyle = half.HasStyle = true;
  clear.Fill = 0x00FF0000;
  half.Fill = 0x80FF0000;
  // With the header off, only cell fills and the frame add rectangles. The fill with a zero top
  // (alpha) byte is skipped. The half-transparent one covers row 1, column 1: x from 10 + 100 =
  // 110 to 210, y from 10 + 30 = 40 to 70.
  Table(2, 2, {}, {TCellStyle{}, TCellStyle{}, clear, half}, false);
  auto rects = C.Of("Rect");
  ASSERT_EQ(rects.size(), 2u);  // the half-transparent cell, then the frame
  EXPECT_EQ(rects[0].Paint.Color, 0x80FF0000u);
  EXPECT_EQ((std::vector<float>{rects[0].A, rects[0].B, rects[0].C, rects[0].D}),
            (std::vector<float>{110, 40, 210, 70}));
  // No texts were passed, so no cell draws any text.
  EXPECT_TRUE(C.Of("Text").empty());
}

// Builds one run in kFont; NewPara marks the run as the start of a new paragraph.
TRTFRun RtfRun(const std::string& Text, bool NewPara = false, float Size = 10) {
  TRTFRun r;
  r.Text = Text;
  r.FontName = kFont;
  r.FontSize = Size;
  r.Color = 0xFF000000;
  r.NewPara = NewPara;
  return r;
}

TEST_F(PDFDrawingTables, RichTextParagraphsLinesAndTheBottomOfTheBox) {
  const TFontMetrics m = Metrics(10);
  const float h = m.Descent - m.Ascent;
  // The first baseline is -Ascent below the box top at 0. The second run opens a paragraph, so its
  // baseline is 1.3 line heights lower, where a line height h is Descent - Ascent.
  D.DrawRichTextToPDF(&C, {RtfRun("first"), RtfRun("second", true)}, 0, 0, 300, 100, 0);
  auto t = C.Of("Text");
  ASSERT_EQ(t.size(), 2u);
  EXPECT_FLOAT_EQ(t[0].B, -m.Ascent);
  EXPECT_FLOAT_EQ(t[1].B - t[0].B, 1.3f * h);

  // The second line would end below the box: only the first line shows.
  C.Calls.clear();
  TPaint p;
  p.Typeface = CreateTypeface(kFont, "");
  p.TextSize = 10;
  const float w = p.MeasureText("aaaa ") + 1;
  // The box is just wide enough for "aaaa " and only h + 2 high, so the words wrap and the second
  // line would end below the box. Drawing therefore stops after the first line, which keeps its
  // trailing space.
  D.DrawRichTextToPDF(&C, {RtfRun("aaaa bbbb cccc")}, 0, 0, w, h + 2, 0);
  t = C.Of("Text");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].Text, "aaaa ");

  // Spaces at a line end are dropped instead of opening a line.
  C.Calls.clear();
  // The width fits "aaaa" with half a unit to spare, so the two-space run at the line end is
  // dropped. "bbbb" then starts the next line at x 0, 1.2 line heights down: a wrapped line steps
  // 1.2, a new paragraph 1.3.
  D.DrawRichTextToPDF(&C, {RtfRun("aaaa"), RtfRun("  "), RtfRun("bbbb")}, 0, 0, p.MeasureText("aaaa") + 0.5f, 100, 0);
  t = C.Of("Text");
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[1].Text, "bbbb");
  EXPECT_FLOAT_EQ(t[1].B - t[0].B, 1.2f * h);
  EXPECT_FLOAT_EQ(t[1].A, 0);
}

TEST_F(PDFDrawingTables, QRCodeModulesAndErrors) {
  D.DrawQRCodeToPDF(&C, "HELLO", 0, 0, 100, 50, 0xFF000000, 0);  // version 1: 21 + 2 x 4 modules
  auto rects = C.Of("Rect");
  ASSERT_GT(rects.size(), 1u);
  // 21 + 8 = 29 modules at 1 unit each give a 29-unit square centred in the 100 by 50 frame: 50 -
  // 14.5 = 35.5 to 64.5 across and 25 - 14.5 = 10.5 to 39.5 down. This first rectangle is that
  // background.
  EXPECT_EQ((std::vector<float>{rects[0].A, rects[0].B, rects[0].C, rects[0].D}),
            (std::vector<float>{35.5f, 10.5f, 64.5f, 39.5f}));
  EXPECT_EQ(rects[0].Paint.Color, 0xFFFFFFFFu);  // white behind the symbol
  // Each later rectangle is one dark module, exactly 1 unit wide and drawn without anti-aliasing.
  for (size_t i = 1; i < rects.size(); ++i) {
    EXPECT_FLOAT_EQ(rects[i].C - rects[i].A, 1);
    EXPECT_FALSE(rects[i].Paint.AntiAlias);
  }

  C.Calls.clear();
  // 8000 digits are more than a QR code can hold, so the draw records one framed rectangle with
  // stroke width 1.5 and one line of message, and no modules.
  D.DrawQRCodeToPDF(&C, std::string(8000, '7'), 0, 0, 120, 120, 0xFF000000, 0);
  ASSERT_EQ(C.Of("Rect").size(), 1u);
  EXPECT_EQ(C.Of("Rect")[0].Paint.Color, 0xFFC80000u);
  EXPECT_EQ(C.Of("Rect")[0].Paint.StrokeWidth, 1.5f);
  ASSERT_EQ(C.Of("Text").size(), 1u);
  EXPECT_EQ(C.Of("Text")[0].Text.rfind("QR error: ", 0), 0u);
  EXPECT_FLOAT_EQ(C.Of("Text")[0].Paint.TextSize, 10);

  // The message is cut at the frame's right edge: in a narrow frame it is a shorter
  // start of the same message.
  const std::string wide = C.Of("Text")[0].Text;
  C.Calls.clear();
  D.DrawQRCodeToPDF(&C, std::string(8000, '7'), 0, 0, 60, 120, 0xFF000000, 0);
  ASSERT_EQ(C.Of("Text").size(), 1u);
  const std::string narrow = C.Of("Text")[0].Text;
  EXPECT_LT(narrow.size(), wide.size());
  EXPECT_EQ(wide.rfind(narrow, 0), 0u) << narrow;
  TPaint arial;
  arial.Typeface = CreateTypeface("Arial", "");
  arial.TextSize = C.Of("Text")[0].Paint.TextSize;
  // The cut message, measured in Arial at the drawn size, must end by 56.01, about 4 inside the
  // right edge of the 60-wide frame.
  EXPECT_LE(C.Of("Text")[0].A + arial.MeasureText(narrow), 56.01f);
}

TEST_F(PDFDrawingTables, BarcodesDrawBarsOnlyForUsableData) {
  // Empty data, and too few digits for EAN-13 or EAN-8, draw nothing at all.
  D.DrawBarcodeToPDF(&C, "", 0, 0, 100, 30, 0xFF000000, 0xFFFFFFFF);
  D.DrawCode39ToPDF(&C, "", 0, 0, 100, 30, 0xFF000000, 0xFFFFFFFF);
  D.DrawEAN13ToPDF(&C, "123", 0, 0, 100, 30, 0xFF000000, 0xFFFFFFFF);
  D.DrawEAN8ToPDF(&C, "12", 0, 0, 100, 30, 0xFF000000, 0xFFFFFFFF);
  EXPECT_TRUE(C.Calls.empty());  // not even the background
  // ITF given letters still paints its background and nothing more.
  D.DrawITFToPDF(&C, "abc", 0, 0, 100, 30, 0xFF000000, 0xFFFFFFFF);
  ASSERT_EQ(C.Calls.size(), 1u);  // the background only

  C.Calls.clear();
  // With 12 digits in a 95-wide box, each of EAN-13's 95 modules is 1 unit wide. With a zero
  // background colour no background rectangle is recorded, so every Rect here is a bar of the full
  // height 30.
  D.DrawEAN13ToPDF(&C, "590123412345", 0, 0, 95, 30, 0xFF000000, 0);
  for (const TPageCall& r : C.Of("Rect")) {
    EXPECT_FLOAT_EQ(r.C - r.A, 1);  // one module each, guards not extended
    EXPECT_FLOAT_EQ(r.D, 30);
  }

  C.Calls.clear();
  // The text is far wider than the 20-wide box, yet it still starts at the box's left edge, x 50,
  // and is drawn at size 8.
  D.DrawBarcodeTextToPDF(&C, "A very long human-readable line", 50, 0, 20, 10, 0xFF000000);
  ASSERT_EQ(C.Of("Text").size(), 1u);
  EXPECT_FLOAT_EQ(C.Of("Text")[0].A, 50);  // never left of the box
  EXPECT_FLOAT_EQ(C.Of("Text")[0].Paint.TextSize, 8);
}

TEST(PDFDrawingTypefaces, CacheAndTheDocumentsFolderRule) {
  test::TempDir home;
  // HOME and XDG_CONFIG_HOME point into a fresh folder, so the documents folder searched is its
  // Documents. Clearing the cache first keeps earlier tests' typefaces from counting.
  test::ScopedEnv h("HOME", home.Path());
  test::ScopedEnv x("XDG_CONFIG_HOME", home.File("config"));
  ClearTypefaceCache();
  const std::string bold = FindSystemFontFile("DejaVu Sans", true, false);
  const std::string regular = FindSystemFontFile("DejaVu Sans", false, false);
  ASSERT_FALSE(bold.empty());
  std::filesystem::create_directories(home.File("Documents"));
  // The DejaVu Sans files are copied under a family name that exists only in Documents, House, as
  // a -Bold file and a plain one.
  std::filesystem::copy_file(bold, home.File("Documents/House-Bold.otf"));
  std::filesystem::copy_file(regular, home.File("Documents/House.otf"));
  test::WriteFile(home.File("Documents/Broken.otf"), "not a font");

  auto styled = CreateTypefaceUncached("House", "Bold");
  EXPECT_EQ(styled->FileName(), home.File("Documents/House-Bold.otf"));
  // With no BoldItalic file, the plain House file is used and the typeface itself carries the
  // BOLD_ITALIC style.
  auto derived = CreateTypefaceUncached("House", "BoldItalic");  // no House-BoldItalic.otf
  EXPECT_EQ(derived->FileName(), home.File("Documents/House.otf"));
  EXPECT_EQ(derived->Style(), TTypeface::BOLD_ITALIC);
  auto family = CreateTypefaceUncached("DejaVu Sans", "Italic");  // fontconfig's face
  EXPECT_NE(family->FileName().find("DejaVuSans-Oblique"), std::string::npos) << family->FileName();
  // A file that is not a font, and a name that climbs out of the folder, must both still return
  // without throwing.
  EXPECT_NO_THROW(CreateTypefaceUncached("Broken", "Normal"));  // unreadable: the default instead
  EXPECT_NO_THROW(CreateTypefaceUncached("../House", "Normal"));

  // Only CreateTypeface fills the cache; the uncached calls above left it empty. Two lookups of
  // House Bold therefore give one entry and the same pointer.
  const TTypeface* a = CreateTypeface("House", "Bold");
  EXPECT_EQ(CreateTypeface("House", "Bold"), a);
  EXPECT_EQ(TypefaceCacheSize(), 1u);
  ClearTypefaceCache();
  EXPECT_EQ(TypefaceCacheSize(), 0u);
}

}  // namespace
}  // namespace korvel
