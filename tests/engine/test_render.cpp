// Element rendering: the canvas calls every element kind makes, with their
// rectangles, colours, widths and alignments.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "RecordingCanvas.h"
#include "WalkTestSupport.h"
#include "engine/uReportEngine.h"
#include "engine/uReportEngineRun.h"
#include "rtl/TBitmap.h"
#include "support/TestSupport.h"

namespace korvel {
namespace {

using test::TRecCall;
using test::TRecordingCanvas;
using Strings = std::vector<std::string>;

constexpr TAlphaColor kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF, kGreen = 0xFF00FF00;

// Draws one element in a page-body band placed at y = 200 on a page whose left margin
// is 36, and returns the drawing calls (page begin and end left out).
std::vector<TRecCall> RenderOne(TRptElemType Type, float Left, float Top, float Width, float Height,
                                const std::function<void(TReportElement&)>& Setup, TReportEngine* Engine = nullptr) {
  auto page = test::NewPage(842, 595);
  page->MarginTop = 200;
  page->MarginLeft = 36;
  TReportBand* band = test::AddBand(*page, btPageBody, 100);
  TReportElement* el = test::AddElement(*band, Type, Left, Top, Width, Height);
  if (Setup) Setup(*el);
  TReportEngine local;
  TReportEngine& engine = Engine ? *Engine : local;
  TRecordingCanvas canvas;
  TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
  std::vector<TRecCall> out;
  for (const TRecCall& c : canvas.Calls)
    if (c.Op != "BeginPage" && c.Op != "EndPage") out.push_back(c);
  return out;
}

Strings Ops(const std::vector<TRecCall>& calls) {
  Strings out;
  for (const TRecCall& c : calls) out.push_back(c.Op);
  return out;
}

TEST(Render, LabelBackgroundOnlyWhenVisible) {
  auto calls = RenderOne(retLabel, 10, 5, 100, 20, [](TReportElement& e) {
    e.Text = "Hi [1+1]";
    e.HorzAlign = rhaRight;
    e.VertAlign = rvaBottom;
    e.WordWrap = true;
    e.TextColor = kRed;
    e.FontName = "Liberation Sans";
    e.FontSize = 12;
    e.FontBold = true;
  });
  ASSERT_EQ(Ops(calls), (Strings{"DrawText"}));
  const TRecCall& t = calls[0];
  EXPECT_EQ(t.Text, "Hi 2");
  EXPECT_EQ(t.R, TRectF(46, 205, 146, 225));
  EXPECT_EQ(t.Font, RptFont("Liberation Sans", 12, true, false));
  EXPECT_EQ(t.HA, rhaRight);
  EXPECT_EQ(t.VA, rvaBottom);
  EXPECT_TRUE(t.WordWrap);
  EXPECT_EQ(t.Color, kRed);

  calls = RenderOne(retLabel, 10, 5, 100, 20, [](TReportElement& e) { e.BackColor = kWhite; });
  ASSERT_EQ(Ops(calls), (Strings{"FillRect", "DrawText"}));
  EXPECT_EQ(calls[0].R, TRectF(46, 205, 146, 225));
  EXPECT_EQ(calls[0].Color, kWhite);
}

TEST(Render, EditBordersAndInnerText) {
  // All four sides: one rectangle, at least half a point wide.
  auto calls = RenderOne(retEdit, 0, 0, 100, 20, [](TReportElement& e) {
    e.Text = "value";
    e.BorderWidth = 0;
    e.BorderColor = kBlue;
    e.HorzAlign = rhaRight;  // not used by edits
    e.VertAlign = rvaTop;
    e.WordWrap = true;
    e.BackColor = kGreen;
  });
  ASSERT_EQ(Ops(calls), (Strings{"FillRect", "StrokeRect", "DrawText"}));
  EXPECT_EQ(calls[1].R, TRectF(36, 200, 136, 220));
  EXPECT_FLOAT_EQ(calls[1].W, 0.5f);
  EXPECT_EQ(calls[1].Color, kBlue);
  EXPECT_EQ(calls[2].R, TRectF(39, 202, 134, 218));
  EXPECT_EQ(calls[2].HA, rhaLeft);
  EXPECT_EQ(calls[2].VA, rvaCenter);
  EXPECT_FALSE(calls[2].WordWrap);

  // Three sides: lines top, right, bottom in that order.
  calls = RenderOne(retEdit, 0, 0, 100, 20, [](TReportElement& e) {
    e.BorderLeft = false;
    e.BorderWidth = 2;
  });
  ASSERT_EQ(Ops(calls), (Strings{"DrawLine", "DrawLine", "DrawLine", "DrawText"}));
  EXPECT_EQ(calls[0].R, TRectF(36, 200, 136, 200));
  EXPECT_EQ(calls[1].R, TRectF(136, 200, 136, 220));
  EXPECT_EQ(calls[2].R, TRectF(36, 220, 136, 220));
  EXPECT_FLOAT_EQ(calls[0].W, 2);

  calls = RenderOne(retEdit, 0, 0, 100, 20, [](TReportElement& e) {
    e.BorderTop = e.BorderRight = e.BorderBottom = false;
  });
  ASSERT_EQ(Ops(calls), (Strings{"DrawLine", "DrawText"}));
  EXPECT_EQ(calls[0].R, TRectF(36, 200, 36, 220));
}

TEST(Render, ShapesAndTheirMinimumWidths) {
  auto calls = RenderOne(retRectangle, 0, 0, 50, 30, [](TReportElement& e) {
    e.StrokeWidth = 0;
    e.FillColor = kGreen;
  });
  ASSERT_EQ(Ops(calls), (Strings{"FillRect", "StrokeRect"}));
  EXPECT_FLOAT_EQ(calls[1].W, 0.5f);
  calls = RenderOne(retRectangle, 0, 0, 50, 30, [](TReportElement& e) { e.StrokeColor = 0x00FF0000; });
  EXPECT_TRUE(calls.empty());  // transparent fill and stroke

  calls = RenderOne(retRoundRect, 0, 0, 50, 30, [](TReportElement& e) {
    e.StrokeWidth = 0;
    e.CornerX = 4;
    e.CornerY = 6;
    e.StrokeColor = 0;  // no visibility test: the canvas decides
  });
  ASSERT_EQ(Ops(calls), (Strings{"DrawRoundRect"}));
  EXPECT_FLOAT_EQ(calls[0].W, 0);
  EXPECT_FLOAT_EQ(calls[0].Rx, 4);
  EXPECT_FLOAT_EQ(calls[0].Ry, 6);

  for (TRptElemType t : {retEllipse, retCircle}) {
    calls = RenderOne(t, 10, 0, 80, 30, [](TReportElement& e) {
      e.StrokeWidth = 0;
      e.FillColor = kRed;
    });
    ASSERT_EQ(Ops(calls), (Strings{"DrawEllipse"}));
    EXPECT_EQ(calls[0].R, TRectF(46, 200, 126, 230));  // a circle is not made square
    EXPECT_FLOAT_EQ(calls[0].W, 0);
    EXPECT_EQ(calls[0].Fill, kRed);
  }
}

TEST(Render, LineEndsAreBandRelative) {
  auto calls = RenderOne(retLine, 10, 5, 90, 0, [](TReportElement& e) {
    e.X2 = 100;
    e.Y2 = 5;
    e.StrokeWidth = 0.2f;
    e.StrokeColor = kBlue;
  });
  ASSERT_EQ(Ops(calls), (Strings{"DrawLine"}));
  EXPECT_EQ(calls[0].R, TRectF(46, 205, 136, 205));
  EXPECT_FLOAT_EQ(calls[0].W, 0.5f);
  EXPECT_EQ(calls[0].Color, kBlue);
}

TEST(Render, CheckBoxesAndRadioButtons) {
  // 30 points high: a 14-point box centred vertically, the whole element filled.
  auto calls = RenderOne(retCheckBox, 0, 0, 120, 30, [](TReportElement& e) {
    e.Checked = true;
    e.Text = "Agree";
    e.BackColor = kWhite;
    e.TextColor = kRed;
    e.BorderColor = kBlue;
  });
  ASSERT_EQ(Ops(calls), (Strings{"FillRect", "StrokeRect", "DrawLine", "DrawLine", "DrawText"}));
  EXPECT_EQ(calls[0].R, TRectF(36, 200, 156, 230));
  EXPECT_EQ(calls[1].R, TRectF(36, 208, 50, 222));
  EXPECT_FLOAT_EQ(calls[1].W, 1);
  EXPECT_EQ(calls[1].Color, kBlue);
  const float s = 14;
  EXPECT_EQ(calls[2].R, TRectF(36 + 0.2f * s, 208 + 0.5f * s, 36 + 0.45f * s, 222 - 0.22f * s));
  EXPECT_EQ(calls[3].R, TRectF(36 + 0.45f * s, 222 - 0.22f * s, 50 - 0.15f * s, 208 + 0.2f * s));
  EXPECT_FLOAT_EQ(calls[2].W, 1.5f);
  EXPECT_EQ(calls[2].Color, kRed);
  EXPECT_EQ(calls[4].Text, "Agree");
  EXPECT_EQ(calls[4].R, TRectF(54, 200, 156, 230));
  EXPECT_EQ(calls[4].HA, rhaLeft);
  EXPECT_FALSE(calls[4].WordWrap);

  // 10 points high: a 10-point box; unchecked draws no mark.
  calls = RenderOne(retCheckBox, 0, 0, 120, 10, nullptr);
  ASSERT_EQ(Ops(calls), (Strings{"StrokeRect", "DrawText"}));
  EXPECT_EQ(calls[0].R, TRectF(36, 200, 46, 210));

  calls = RenderOne(retRadioButton, 0, 0, 120, 20, [](TReportElement& e) {
    e.Checked = true;
    e.TextColor = kGreen;
  });
  ASSERT_EQ(Ops(calls), (Strings{"DrawEllipse", "DrawEllipse", "DrawText"}));
  EXPECT_EQ(calls[0].R, TRectF(36, 203, 50, 217));
  EXPECT_EQ(calls[0].Fill, 0u);
  EXPECT_FLOAT_EQ(calls[0].W, 1);
  const float inset = 0.28f * s;
  EXPECT_EQ(calls[1].R, TRectF(36 + inset, 203 + inset, 50 - inset, 217 - inset));
  EXPECT_EQ(calls[1].Color, 0u);
  EXPECT_EQ(calls[1].Fill, kGreen);
  EXPECT_FLOAT_EQ(calls[1].W, 0);
}

TEST(Render, MemoRunLayout) {
  // 10-point runs: 5 points a character, lines 13 points high plus 2 between them,
  // baselines 8 points below the line's top. Rich text wraps inside the memo's box
  // (2 points of padding): every piece is set at its pen position and clipped to the
  // box.
  const std::string rtf = "{\\rtf1 Hello {\\b you}\\par World {\\i " + std::string(30, 'x') + "}}";
  auto calls = RenderOne(retMemo, 0, 0, 100, 60, [&](TReportElement& e) {
    e.Text = rtf;
    e.BackColor = kWhite;
    e.TextColor = kBlue;
  });
  ASSERT_EQ(Ops(calls), (Strings{"FillRect", "DrawTextRun", "DrawTextRun", "DrawTextRun", "DrawTextRun",
                                 "DrawTextRun"}));
  const TRectF box(36, 200, 136, 260);
  for (std::size_t i = 1; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].R, box) << i;
    EXPECT_EQ(calls[i].Color, kBlue) << i;
  }
  EXPECT_EQ(calls[1].Text, "Hello ");
  EXPECT_EQ(calls[1].At, TPointF(38, 210));
  EXPECT_EQ(calls[2].Text, "you");
  EXPECT_TRUE(calls[2].Font.Bold);
  EXPECT_EQ(calls[2].At, TPointF(68, 210));
  // A new paragraph starts at the left edge two points below the first line; the word
  // that does not fit after it starts the next line, and the space before it is not set.
  EXPECT_EQ(calls[3].Text, "World");
  EXPECT_EQ(calls[3].At, TPointF(38, 225));
  // A word wider than the memo is broken where the line is full.
  EXPECT_EQ(calls[4].Text, std::string(19, 'x'));
  EXPECT_TRUE(calls[4].Font.Italic);
  EXPECT_EQ(calls[4].At, TPointF(38, 240));
  EXPECT_EQ(calls[5].Text, std::string(11, 'x'));
  EXPECT_EQ(calls[5].At, TPointF(38, 255));

  // Lines that start below the box are not set.
  calls = RenderOne(retMemo, 0, 0, 100, 30, [&](TReportElement& e) { e.Text = rtf; });
  EXPECT_EQ(Ops(calls), (Strings{"DrawTextRun", "DrawTextRun", "DrawTextRun"}));

  // Plain text is one run in the element's font.
  calls = RenderOne(retMemo, 0, 0, 100, 60, [](TReportElement& e) {
    e.Text = "plain {\\b text}";
    e.FontSize = 20;
  });
  ASSERT_EQ(Ops(calls), (Strings{"DrawText"}));
  EXPECT_EQ(calls[0].Text, "plain {\\b text}");
  EXPECT_EQ(calls[0].R, TRectF(38, 202, 38 + 150 + 2, 228));

  // Line breaks in a value start new lines at the left edge; an empty line keeps
  // its height.
  calls = RenderOne(retMemo, 0, 0, 100, 60, [](TReportElement& e) { e.Text = "Kordon Boyu 7\r\n\r\n35220 Izmir\nTR"; });
  ASSERT_EQ(Ops(calls), (Strings{"DrawText", "DrawText", "DrawText"}));
  EXPECT_EQ(calls[0].Text, "Kordon Boyu 7");
  EXPECT_EQ(calls[0].R, TRectF(38, 202, 38 + 65 + 2, 215));
  EXPECT_EQ(calls[1].Text, "35220 Izmir");
  EXPECT_EQ(calls[1].R, TRectF(38, 232, 38 + 55 + 2, 245));
  EXPECT_EQ(calls[2].Text, "TR");
  EXPECT_EQ(calls[2].R, TRectF(38, 247, 38 + 10 + 2, 260));
}

// Points HOME at a temporary folder so that the documents folder is HOME/Documents.
class DocumentsFolderScope {
 public:
  explicit DocumentsFolderScope(const std::string& home) {
    Save("HOME", FHome);
    Save("XDG_CONFIG_HOME", FConfig);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  }
  ~DocumentsFolderScope() {
    Restore("HOME", FHome);
    Restore("XDG_CONFIG_HOME", FConfig);
  }

 private:
  static void Save(const char* name, std::pair<bool, std::string>& slot) {
    const char* v = std::getenv(name);
    slot = {v != nullptr, v ? v : ""};
  }
  static void Restore(const char* name, const std::pair<bool, std::string>& slot) {
    if (slot.first) setenv(name, slot.second.c_str(), 1);
    else unsetenv(name);
  }
  std::pair<bool, std::string> FHome, FConfig;
};

TEST(Render, ImagesAreLookedUpInTheDocumentsFolder) {
  test::TempDir home;
  std::filesystem::create_directories(home.File("Documents/pics"));
  std::filesystem::create_directories(home.File("reports/pics"));
  TBitmap bmp(3, 2);
  bmp.Clear(kRed);
  bmp.SaveToFile(home.File("Documents/pics/logo.png"));
  test::WriteFile(home.File("reports/pics/only-here.png"), test::ReadFile(home.File("Documents/pics/logo.png")));
  test::WriteFile(home.File("Documents/broken.png"), "not a picture");
  DocumentsFolderScope docs(home.Path());

  TReportEngine engine;
  engine.SetReportFile(home.File("reports/report.json"));  // not consulted for pictures
  auto calls = RenderOne(retImage, 10, 10, 60, 40, [](TReportElement& e) {
    e.ImageFile = "pics/logo.png";
    e.ImageScale = risFit;
    e.BackColor = kWhite;  // pictures draw no background
  }, &engine);
  ASSERT_EQ(Ops(calls), (Strings{"DrawImage"}));
  EXPECT_EQ(calls[0].R, TRectF(46, 210, 106, 250));
  EXPECT_EQ(calls[0].ImgW, 3);
  EXPECT_EQ(calls[0].ImgH, 2);
  EXPECT_EQ(calls[0].Mode, risFit);

  const std::string absolute = home.File("Documents/pics/logo.png");
  calls = RenderOne(retImage, 0, 0, 10, 10, [&](TReportElement& e) { e.ImageFile = absolute; }, &engine);
  EXPECT_EQ(Ops(calls), (Strings{"DrawImage"}));
  for (const std::string name : {"", "pics/only-here.png", "missing.png"}) {
    calls = RenderOne(retImage, 0, 0, 10, 10, [&](TReportElement& e) { e.ImageFile = name; }, &engine);
    EXPECT_TRUE(calls.empty()) << name;
  }
  // A file that exists but is no picture ends the run with the loader's error.
  EXPECT_THROW(RenderOne(retImage, 0, 0, 10, 10, [](TReportElement& e) { e.ImageFile = "broken.png"; }, &engine),
               Exception);
}

TEST(Render, BarcodesQRCodesAndStaticTables) {
  auto calls = RenderOne(retBarcode, 0, 0, 150, 40, [](TReportElement& e) {
    e.Text = "C39:ABC";
    e.BackColor = kWhite;
  });
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].Op, "FillRect");
  EXPECT_EQ(calls[0].R, TRectF(36, 200, 186, 240));
  EXPECT_EQ(calls.back().Op, "DrawText");
  EXPECT_EQ(calls.back().Text, "ABC");
  calls = RenderOne(retBarcode, 0, 0, 150, 40, [](TReportElement& e) {
    e.Text = "C39:ABC";
    e.ShowBarcodeText = false;
  });
  ASSERT_FALSE(calls.empty());
  for (const TRecCall& c : calls) EXPECT_NE(c.Op, "DrawText");

  calls = RenderOne(retQRCode, 0, 0, 60, 60, [](TReportElement& e) {
    e.Text = "hello";
    e.BackColor = kWhite;
    e.TextColor = kBlue;
  });
  ASSERT_GT(calls.size(), 10u);
  EXPECT_EQ(calls[0].R, TRectF(36, 200, 96, 260));
  EXPECT_EQ(calls[1].Color, kBlue);

  // Cell texts are templates; a table with a data field is left to the band walk.
  TReportEngine engine;
  engine.SetVariable("Who", "Ada");
  calls = RenderOne(retTable, 0, 0, 100, 40, [](TReportElement& e) {
    e.Rows = 2;
    e.Cols = 2;
    e.CellTexts = {"Name", "[Who]", "", "[1+2]"};
  }, &engine);
  Strings texts;
  for (const TRecCall& c : calls)
    if (c.Op == "DrawText") texts.push_back(c.Text);
  EXPECT_EQ(texts, (Strings{"Name", "Ada", "3"}));
  calls = RenderOne(retTable, 0, 0, 100, 40, [](TReportElement& e) {
    e.Cols = 0;  // not a data table either: no columns
    e.DataField = "Nothing";
  });
  EXPECT_TRUE(calls.empty());
}

TEST(Render, UnknownKindsDrawNothing) {
  auto calls = RenderOne(static_cast<TRptElemType>(42), 0, 0, 10, 10, [](TReportElement& e) { e.Text = "x"; });
  EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace korvel
