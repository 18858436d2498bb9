#pragma once

// Canvases for testing the drawing routines: one records every call, the other
// paints filled rectangles into a grey-scale picture that zbarimg can read.

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "draw/uRptCanvas.h"
#include "support/TestSupport.h"

namespace korvel::test {

struct TCall {
  std::string Op;  // "FillRect", "StrokeRect", "DrawLine", "DrawText", ...
  TRectF R;        // rectangle, or the line from (Left, Top) to (Right, Bottom)
  TAlphaColor Color = 0;
  float W = 0;
  std::string Text;
  TRptFont Font;
  TRptHorzAlign HA = rhaLeft;
  TRptVertAlign VA = rvaTop;
  bool WordWrap = false;
};

class TRecordingCanvas : public IRptCanvas {
 public:
  std::vector<TCall> Calls;

  void BeginPage(float, float) override { Add("BeginPage"); }
  void EndPage() override { Add("EndPage"); }
  void FillRect(const TRectF& R, TAlphaColor Color) override { Add("FillRect", R, Color); }
  void StrokeRect(const TRectF& R, TAlphaColor Color, float W) override { Add("StrokeRect", R, Color, W); }
  void DrawLine(const TPointF& P1, const TPointF& P2, TAlphaColor Color, float W) override {
    Add("DrawLine", TRectF(P1.X, P1.Y, P2.X, P2.Y), Color, W);
  }
  void DrawRoundRect(const TRectF& R, float, float, TAlphaColor Stroke, TAlphaColor, float W) override {
    Add("DrawRoundRect", R, Stroke, W);
  }
  void DrawEllipse(const TRectF& R, TAlphaColor Stroke, TAlphaColor, float W) override {
    Add("DrawEllipse", R, Stroke, W);
  }
  void FillPath(const std::vector<TPointF>&, TAlphaColor Color) override { Add("FillPath", {}, Color); }
  void DrawText(const std::string& S, const TRectF& R, const TRptFont& F, TRptHorzAlign HA, TRptVertAlign VA,
                bool WordWrap, TAlphaColor Color) override {
    TCall& c = Add("DrawText", R, Color);
    c.Text = S;
    c.Font = F;
    c.HA = HA;
    c.VA = VA;
    c.WordWrap = WordWrap;
  }
  TSizeF MeasureText(const std::string& S, const TRptFont& F) override {
    return {static_cast<float>(S.size()) * F.Size * 0.5f, F.Size};
  }
  float MeasureWrappedHeight(const std::string&, float, const TRptFont& F) override { return F.Size; }
  void DrawImage(const TRectF& R, const TBitmap*, TRptImageScale) override { Add("DrawImage", R); }
  void DrawTextRun(const std::string& S, float, float, const TRptFont& F, TAlphaColor Color,
                   const TRectF& Clip) override {
    TCall& c = Add("DrawTextRun", Clip, Color);
    c.Text = S;
    c.Font = F;
  }
  TRptTextMetrics MeasureTextRun(const std::string& S, const TRptFont& F) override {
    return {static_cast<float>(S.size()) * F.Size * 0.5f, 0.8f * F.Size, 0.2f * F.Size};
  }

  std::vector<TCall> Only(const std::string& op) const {
    std::vector<TCall> out;
    std::copy_if(Calls.begin(), Calls.end(), std::back_inserter(out), [&](const TCall& c) { return c.Op == op; });
    return out;
  }
  std::vector<std::string> Ops() const {
    std::vector<std::string> out;
    for (const TCall& c : Calls) out.push_back(c.Op);
    return out;
  }

 private:
  TCall& Add(const std::string& op, const TRectF& r = {}, TAlphaColor color = 0, float w = 0) {
    TCall& c = Calls.emplace_back();
    c.Op = op;
    c.R = r;
    c.Color = color;
    c.W = w;
    return c;
  }
};

// White page of Width x Height points at Scale pixels per point; FillRect paints the
// pixels whose centres lie inside the rectangle black (any non-transparent colour).
class TRasterCanvas : public TRecordingCanvas {
 public:
  TRasterCanvas(int Width, int Height, float Scale)
      : FW(static_cast<int>(Width * Scale)), FH(static_cast<int>(Height * Scale)), FScale(Scale),
        FPixels(static_cast<size_t>(FW) * FH, 255) {}

  void FillRect(const TRectF& R, TAlphaColor Color) override {
    TRecordingCanvas::FillRect(R, Color);
    if (IsTranspColor(Color)) return;
    const unsigned char grey = Color == 0xFFFFFFFF ? 255 : 0;
    const int x0 = std::max(0, static_cast<int>(std::ceil(R.Left * FScale - 0.5f)));
    const int x1 = std::min(FW, static_cast<int>(std::ceil(R.Right * FScale - 0.5f)));
    const int y0 = std::max(0, static_cast<int>(std::ceil(R.Top * FScale - 0.5f)));
    const int y1 = std::min(FH, static_cast<int>(std::ceil(R.Bottom * FScale - 0.5f)));
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) FPixels[static_cast<size_t>(y) * FW + x] = grey;
  }

  void SavePGM(const std::string& path) const {
    std::string bytes = "P5\n" + std::to_string(FW) + " " + std::to_string(FH) + "\n255\n";
    bytes.append(FPixels.begin(), FPixels.end());
    WriteFile(path, bytes);
  }

 private:
  int FW, FH;
  float FScale;
  std::vector<unsigned char> FPixels;
};

// Symbols zbarimg finds in a picture, one "TYPE:data" line each, with every
// symbology used here enabled; empty when none is found or zbarimg is missing.
// Raw: the data bytes alone, without zbarimg's guess at their character set.
inline std::vector<std::string> ZbarSymbols(const std::string& imagePath, bool raw = false) {
  std::vector<std::string> argv = {"zbarimg",          "-q",           "-Scodabar.enable", "-Si25.enable",
                                   "-Scode39.enable",  "-Scode128.enable", "-Sean8.enable", "-Sean13.enable",
                                   "-Sqrcode.enable"};
  if (raw) argv.insert(argv.end(), {"--raw", "-Sbinary"});
  argv.push_back(imagePath);
  const ProcessResult r = RunProcess(argv);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < r.Out.size()) {
    size_t end = r.Out.find('\n', start);
    if (end == std::string::npos) end = r.Out.size();
    if (end > start) lines.push_back(r.Out.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace korvel::test
