// The screen and printer canvas sets text as the PDF does: over every example and a
// fixture of wrapped, aligned and rich text, at several zooms, every character the
// PDF shows (read back with MuPDF) is painted on the same line and within a pixel
// and a half of the PDF's position; and growing labels of random text keep all
// their words at every zoom.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QString>

#include "data/uDataSourceFactory.h"
#include "engine/uReportEngine.h"
#include "engine/uReportEngineRun.h"
#include "preview/uFmxRptCanvas.h"
#include "report/uReportDef.h"
#include "support/TestSupport.h"

namespace korvel::test {
namespace {

// Device pixels per point at zoom 1 (96 pixels per inch).
constexpr double kPixelsPerPoint = 96.0 / 72.0;
constexpr double kTolerancePx = 1.5;
const float kZooms[] = {0.25f, 0.5f, 1.0f, 1.5f, 3.0f};

// A painted glyph in points: pen position on the baseline, advance, characters.
struct TGlyph {
  double X = 0, Y = 0, Adv = 0;
  std::u32string Text;
  bool Matched = false;
};

// A character of the PDF: its glyph's origin on the baseline, in points from the
// page's top-left corner.
struct TPdfChar {
  double X, Y;
  char32_t C;
};

std::u32string U32(const std::string& s) {
  const QList<uint> ucs4 = QString::fromStdString(s).toUcs4();
  return std::u32string(ucs4.begin(), ucs4.end());
}

std::string U8(const std::u32string& s) {
  return QString::fromUcs4(s.data(), static_cast<qsizetype>(s.size())).toStdString();
}

// The text of an XML attribute: named and numeric character references resolved.
std::u32string Unescape(const std::string& s) {
  static const std::pair<const char*, char32_t> kNamed[] = {
      {"lt", U'<'}, {"gt", U'>'}, {"quot", U'"'}, {"apos", U'\''}, {"amp", U'&'}};
  const std::u32string u = U32(s);
  std::u32string out;
  for (std::size_t i = 0; i < u.size(); ++i) {
    const std::size_t semi = u[i] == U'&' ? u.find(U';', i) : std::u32string::npos;
    if (semi == std::u32string::npos) {
      out += u[i];
      continue;
    }
    const std::string name = U8(u.substr(i + 1, semi - i - 1));
    if (name.size() > 1 && name[0] == '#')
      out += static_cast<char32_t>(name[1] == 'x' ? std::stoul(name.substr(2), nullptr, 16) : std::stoul(name.substr(1)));
    for (const auto& [n, c] : kNamed)
      if (name == n) out += c;
    i = semi;
  }
  return out;
}

// The characters of every page of a PDF as MuPDF reads them back.
std::vector<std::vector<TPdfChar>> PdfChars(const std::string& Pdf, const std::string& Xml) {
  const ProcessResult r = RunProcess({"mutool", "draw", "-q", "-F", "stext", "-o", Xml, Pdf});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  std::vector<std::vector<TPdfChar>> pages;
  std::istringstream in(ReadFile(Xml));
  static const std::regex kChar(R"re(<char .* x="([-0-9.e]+)" y="([-0-9.e]+)" .*c="(.*)"/>)re");
  for (std::string line; std::getline(in, line);) {
    if (line.find("<page ") != std::string::npos) pages.emplace_back();
    std::smatch m;
    if (pages.empty() || !std::regex_search(line, m, kChar)) continue;
    for (const char32_t c : Unescape(m[3])) pages.back().push_back({std::stod(m[1]), std::stod(m[2]), c});
  }
  return pages;
}

// The glyphs the Qt canvas paints on every page of the report at Zoom, in points.
std::vector<std::vector<TGlyph>> PaintedGlyphs(TReportEngine& Engine, TReportPage& Page, float Zoom) {
  const float scale = static_cast<float>(kPixelsPerPoint * Zoom);
  const float w = static_cast<float>(Page.PageWidth), h = static_cast<float>(Page.PageHeight);
  QImage img(static_cast<int>(std::ceil(w * scale)), static_cast<int>(std::ceil(h * scale)),
             QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::white);
  std::vector<std::vector<TGlyph>> pages(1);
  QPainter painter(&img);
  auto canvas = TFmxRptCanvas::CreateForPrint(&painter, scale, w, h, [&] { pages.emplace_back(); });
  canvas->SetFontResolver(
      [&Engine](const std::string& Name, bool Bold, bool Italic) { return Engine.FindFontFile(Name, Bold, Italic); });
  canvas->SetGlyphRecorder([&](const TPaintedGlyphs& g) {
    for (std::size_t i = 0; i < g.Origins.size(); ++i)
      pages.back().push_back({g.Origins[i].x() / scale, g.Origins[i].y() / scale, g.Advances[i] / scale, g.Text[i]});
  });
  Engine.CountPreviewPages(Page);
  TReportEngineRun& run = TReportEngineRun::Of(Engine);
  run.DrawPages(Page, *canvas, run.CvTotalPages());
  painter.end();
  return pages;
}

std::u32string SortedLetters(std::u32string s) {
  s.erase(std::remove_if(s.begin(), s.end(), [](char32_t c) { return c == U' ' || c == 0xA0; }), s.end());
  std::sort(s.begin(), s.end());
  return s;
}

// Every character of the PDF is painted where the PDF sets it (its glyph's origin
// within a pixel and a half at the zoom: on the same line, at the same place), and
// every glyph painted for one character stands for a character of the PDF. Failures name the report, the
// zoom, the page and the text around the character.
void ExpectSameText(const std::string& Name, float Zoom, const std::vector<std::vector<TPdfChar>>& Pdf,
                    std::vector<std::vector<TGlyph>>& Painted) {
  const double tol = kTolerancePx / (kPixelsPerPoint * Zoom);
  ASSERT_EQ(Pdf.size(), Painted.size()) << Name << " at zoom " << Zoom << ": pages";
  for (std::size_t p = 0; p < Pdf.size(); ++p) {
    const std::string where = Name + " at zoom " + std::to_string(Zoom) + ", page " + std::to_string(p + 1);
    int misses = 0;
    for (std::size_t i = 0; i < Pdf[p].size(); ++i) {
      const TPdfChar& c = Pdf[p][i];
      if (c.C == U' ') continue;
      // The nearest glyph for the character, one not yet taken first (a glyph may
      // stand for several characters).
      TGlyph* best = nullptr;
      for (const bool taken : {false, true}) {
        double bestD = tol;
        for (TGlyph& g : Painted[p]) {
          // Readers place the characters of a cluster of several (a ligature, a
          // conjunct) anywhere over its glyphs.
          const double dx = g.Text.size() > 1 ? std::max({0.0, g.X - c.X, c.X - (g.X + g.Adv)}) : std::abs(g.X - c.X);
          const double d = std::max(dx, std::abs(g.Y - c.Y));
          if (g.Matched == taken && d <= bestD && g.Text.find(c.C) != std::u32string::npos) {
            best = &g;
            bestD = d;
          }
        }
        if (best != nullptr) break;
      }
      if (best != nullptr) {
        best->Matched = true;
        continue;
      }
      std::u32string around;
      for (std::size_t j = i >= 8 ? i - 8 : 0; j < std::min(Pdf[p].size(), i + 8); ++j) around += Pdf[p][j].C;
      if (misses++ < 5)
        ADD_FAILURE() << where << ": '" << U8(std::u32string(1, c.C)) << "' of \"" << U8(around) << "\" at "
                      << c.X << "," << c.Y << " is not painted there";
    }
    EXPECT_EQ(misses, 0) << where;
    for (const TGlyph& g : Painted[p])
      if (!g.Matched && g.Text.size() == 1 && g.Text != U" ")
        ADD_FAILURE() << where << ": \"" << U8(g.Text) << "\" at " << g.X << "," << g.Y
                      << " is painted but not in the PDF";
  }
}

// Lines of an examples/NAME.args file: "--data" followed by NAME=SOURCE.
void BindExampleData(const std::string& Args, TDataSourceList& List, TReportEngine& Engine) {
  std::ifstream in(Args);
  std::vector<std::string> args;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') args.push_back(line);
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] != "--data") continue;
    TDataSourceArg a = ParseDataSourceArg(args[++i]);
    const std::size_t colon = a.Source.rfind("examples/", 0) == 0 ? 0 : a.Source.find(":examples/");
    if (colon != std::string::npos) a.Source.insert(colon == 0 ? 0 : colon + 1, SourceDir() + "/");
    List.Add(a.Name, a.Source);
  }
  List.OpenAll();
  for (int i = 0; i < List.Count(); ++i) Engine.SetDataSource(List.Name(i), &List.DataSet(i));
}

void CheckReport(const std::string& Name, const std::string& Json, const std::string& Args) {
  TempDir dir;
  TReportEngine engine;
  TDataSourceList data;
  if (!Args.empty()) BindExampleData(Args, data, engine);
  TReportPage page;
  page.LoadFromFile(Json);
  engine.SetReportFile(Json);
  const std::string pdf = dir.File("out.pdf");
  engine.ExportPDF(page, pdf);
  const auto chars = PdfChars(pdf, dir.File("text.xml"));
  for (const float zoom : kZooms) {
    auto painted = PaintedGlyphs(engine, page, zoom);
    ExpectSameText(Name, zoom, chars, painted);
  }
}

TEST(PreviewTextMatchesPdf, EveryExampleAtEveryZoom) {
  if (!HaveProgram("mutool")) GTEST_SKIP() << "mutool missing";
  const std::string examples = SourceDir() + "/examples/";
  for (const char* name : {"data-table", "invoice", "legacy-label", "letter", "product-labels", "sales-listing",
                           "statement", "subreports", "world-customers"}) {
    SCOPED_TRACE(name);
    const std::string args = examples + name + ".args";
    CheckReport(name, examples + name + ".json", std::ifstream(args) ? args : "");
  }
}

// Wrapped labels in three faces with every alignment, lines broken by hand, a box too
// small for its text, and rich text with bold runs between spaces.
constexpr const char* kWrappedFixture = R"({"version": "2.0",
  "page": {"width": 420, "height": 400, "margin": 10},
  "bands": [
    {"type": "PageBody", "height": 380, "elements": [
      {"type": "Label", "left": 0, "top": 0, "width": 150, "height": 90, "wordWrap": true,
       "fontName": "Liberation Serif", "fontSize": 11,
       "text": "The quick brown fox jumps over the lazy dog while forty-two wizards box jolly quartz."},
      {"type": "Label", "left": 160, "top": 0, "width": 120, "height": 90, "wordWrap": true,
       "fontName": "DejaVu Sans", "fontSize": 9, "horzAlign": "Center", "vertAlign": "Center",
       "text": "Invoices paid within thirty days earn a two per cent discount on the next order."},
      {"type": "Label", "left": 290, "top": 0, "width": 110, "height": 90, "wordWrap": true,
       "fontName": "Liberation Sans", "fontSize": 8, "fontBold": true, "horzAlign": "Right", "vertAlign": "Bottom",
       "text": "Right aligned, bold and at the bottom of its box: Wellington, Reykjavik, Ouagadougou."},
      {"type": "Label", "left": 0, "top": 100, "width": 200, "height": 30, "wordWrap": true,
       "fontName": "Liberation Sans", "fontSize": 10,
       "text": "A box too small for its text keeps the lines that start inside it and drops the rest of them here."},
      {"type": "Label", "left": 210, "top": 100, "width": 190, "height": 60,
       "fontName": "Liberation Serif", "fontSize": 10, "fontItalic": true,
       "text": "First line by hand\nSecond, a little longer\n\tTabbed third"},
      {"type": "Memo", "left": 0, "top": 170, "width": 260, "height": 120, "fontName": "Liberation Serif",
       "fontSize": 11, "text": "{\\rtf1 Your order was shown to \\b ACME Trading Ltd.\\b0  before it left, and these last words stay on the page with {\\i the italic ones} too.}"}
    ]}
  ]})";

TEST(PreviewTextMatchesPdf, WrappedAlignedAndRichTextAtEveryZoom) {
  if (!HaveProgram("mutool")) GTEST_SKIP() << "mutool missing";
  TempDir dir;
  WriteFile(dir.File("wrapped.json"), kWrappedFixture);
  CheckReport("wrapped", dir.File("wrapped.json"), "");
}

// Random texts in growing labels: the height measured for the text holds every line
// that is painted, at every zoom, and every character is painted.
TEST(PreviewTextMatchesPdf, GrowingLabelsKeepEveryWordAtEveryZoom) {
  struct TCase {
    const char* Family;
    float Size, Width;
  };
  const TCase cases[] = {{"Liberation Sans", 8, 200}, {"DejaVu Sans", 11, 150}};
  std::mt19937 rng(29);
  const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,;-()";
  std::vector<std::string> texts;
  for (int t = 0; t < 400; ++t) {
    std::string s;
    const int words = 3 + static_cast<int>(rng() % 40);
    for (int w = 0; w < words; ++w) {
      if (w > 0) s += ' ';
      const int n = 1 + static_cast<int>(rng() % 12);
      for (int i = 0; i < n; ++i) s += letters[rng() % letters.size()];
    }
    texts.push_back(s);
  }
  for (const TCase& c : cases) {
    const TRptFont f = RptFont(c.Family, c.Size, false, false);
    TFmxRptCanvas measuring(nullptr, 1, 0, 400, 400);
    for (const float zoom : kZooms) {
      const float scale = static_cast<float>(kPixelsPerPoint * zoom);
      QImage img(static_cast<int>(400 * scale), 10, QImage::Format_ARGB32_Premultiplied);
      QPainter painter(&img);
      auto canvas = TFmxRptCanvas::CreateForPrint(&painter, scale, 400, 10000, {});
      canvas->BeginPage(400, 10000);
      int lost = 0;
      std::string firstLost;
      for (const std::string& text : texts) {
        const float h = measuring.MeasureWrappedHeight(text, c.Width, f);
        std::u32string painted;
        bool outside = false;
        canvas->SetGlyphRecorder([&](const TPaintedGlyphs& g) {
          for (std::size_t i = 0; i < g.Origins.size(); ++i) {
            painted += g.Text[i];
            // The baseline of every painted line lies inside the measured box.
            if (g.Origins[i].y() > g.Clip.bottom() + 0.01) outside = true;
          }
        });
        canvas->DrawText(text, {0, 0, c.Width, h}, f, rhaLeft, rvaTop, true, 0xFF000000);
        if (outside || SortedLetters(painted) != SortedLetters(U32(text))) {
          if (lost++ == 0) firstLost = text;
        }
      }
      canvas->EndPage();
      painter.end();
      EXPECT_EQ(lost, 0) << c.Family << " " << c.Size << " pt in " << c.Width << " pt at zoom " << zoom
                         << ", e.g. \"" << firstLost << "\"";
    }
  }
}

}  // namespace
}  // namespace korvel::test
