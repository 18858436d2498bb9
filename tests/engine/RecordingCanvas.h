#pragma once

// A report canvas for engine tests: it records every drawing call with all its
// arguments and the page it fell on, and measures text with a simple fixed model so
// that page breaks and grown bands can be computed by hand.
//
// Measuring model: every character (code point) is Size / 2 points wide and a line is
// Size points high; CR LF, LF and CR end lines; a wrapped line takes
// ceil(line width / box width) lines (at least one).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "draw/uRptCanvas.h"
#include "rtl/TBitmap.h"
#include "rtl/Utf8.h"

namespace korvel::test {

struct TRecCall {
  std::string Op;  // "BeginPage", "EndPage", "FillRect", "StrokeRect", "DrawLine", ...
  int Page = 0;    // 1-based page the call fell on; 0 outside any page
  TRectF R;        // rectangle; for DrawLine the line from (Left, Top) to (Right, Bottom)
  TAlphaColor Color = 0;  // fill colour of FillRect and FillPath, stroke colour elsewhere, text colour
  TAlphaColor Fill = 0;   // fill of DrawRoundRect and DrawEllipse
  float W = 0;            // line width
  float Rx = 0, Ry = 0;   // corner radii
  std::string Text;
  TRptFont Font;
  TRptHorzAlign HA = rhaLeft;
  TRptVertAlign VA = rvaTop;
  bool WordWrap = false;
  int ImgW = 0, ImgH = 0;  // bitmap size of DrawImage
  TRptImageScale Mode = risStretch;
  std::vector<TPointF> Pts;
  TPointF At;  // pen position (X, baseline) of DrawTextRun, whose R is the clip
};

class TRecordingCanvas : public IRptCanvas {
 public:
  std::vector<TRecCall> Calls;
  int Pages = 0;          // BeginPage calls so far
  int MeasureCalls = 0;   // MeasureText and MeasureWrappedHeight calls
  bool InPage = false;
  int DrawsOutsidePage = 0;

  void BeginPage(float WidthPt, float HeightPt) override {
    ++Pages;
    InPage = true;
    Add("BeginPage").R = TRectF(0, 0, WidthPt, HeightPt);
  }
  void EndPage() override {
    Add("EndPage");
    InPage = false;
  }
  void FillRect(const TRectF& R, TAlphaColor Color) override { Draw("FillRect", R, Color); }
  void StrokeRect(const TRectF& R, TAlphaColor Color, float W) override { Draw("StrokeRect", R, Color).W = W; }
  void DrawLine(const TPointF& P1, const TPointF& P2, TAlphaColor Color, float W) override {
    Draw("DrawLine", TRectF(P1.X, P1.Y, P2.X, P2.Y), Color).W = W;
  }
  void DrawRoundRect(const TRectF& R, float Rx, float Ry, TAlphaColor Stroke, TAlphaColor Fill, float W) override {
    TRecCall& c = Draw("DrawRoundRect", R, Stroke);
    c.Rx = Rx;
    c.Ry = Ry;
    c.Fill = Fill;
    c.W = W;
  }
  void DrawEllipse(const TRectF& R, TAlphaColor Stroke, TAlphaColor Fill, float W) override {
    TRecCall& c = Draw("DrawEllipse", R, Stroke);
    c.Fill = Fill;
    c.W = W;
  }
  void FillPath(const std::vector<TPointF>& Pts, TAlphaColor Color) override { Draw("FillPath", {}, Color).Pts = Pts; }
  void DrawText(const std::string& S, const TRectF& R, const TRptFont& F, TRptHorzAlign HA, TRptVertAlign VA,
                bool WordWrap, TAlphaColor Color) override {
    TRecCall& c = Draw("DrawText", R, Color);
    c.Text = S;
    c.Font = F;
    c.HA = HA;
    c.VA = VA;
    c.WordWrap = WordWrap;
  }
  TSizeF MeasureText(const std::string& S, const TRptFont& F) override {
    ++MeasureCalls;
    float w = 0;
    const std::vector<std::string> lines = Lines(S);
    for (const std::string& line : lines) w = std::max(w, TextWidth(line, F));
    return {w, static_cast<float>(lines.size()) * F.Size};
  }
  float MeasureWrappedHeight(const std::string& S, float W, const TRptFont& F) override {
    ++MeasureCalls;
    float lines = 0;
    for (const std::string& line : Lines(S))
      lines += W > 0 ? std::max(1.0f, std::ceil(TextWidth(line, F) / W)) : 1.0f;
    return lines * F.Size;
  }
  void DrawImage(const TRectF& R, const TBitmap* Bmp, TRptImageScale Mode) override {
    TRecCall& c = Draw("DrawImage", R);
    c.ImgW = Bmp ? Bmp->Width() : 0;
    c.ImgH = Bmp ? Bmp->Height() : 0;
    c.Mode = Mode;
  }

  void DrawTextRun(const std::string& S, float X, float Baseline, const TRptFont& F, TAlphaColor Color,
                   const TRectF& Clip) override {
    TRecCall& c = Draw("DrawTextRun", Clip, Color);
    c.Text = S;
    c.Font = F;
    c.At = TPointF(X, Baseline);
  }
  // The same model for laid-out pieces: Size / 2 a character, ascent 0.8 and descent
  // 0.2 of the size.
  TRptTextMetrics MeasureTextRun(const std::string& S, const TRptFont& F) override {
    ++MeasureCalls;
    return {TextWidth(S, F), 0.8f * F.Size, 0.2f * F.Size};
  }

  static float TextWidth(const std::string& S, const TRptFont& F) {
    return static_cast<float>(Utf8ToUtf32(S).size()) * F.Size * 0.5f;
  }
  static std::vector<std::string> Lines(const std::string& S) {
    std::vector<std::string> out(1);
    for (std::size_t i = 0; i < S.size(); ++i) {
      if (S[i] == '\r' || S[i] == '\n') {
        if (S[i] == '\r' && i + 1 < S.size() && S[i + 1] == '\n') ++i;
        out.emplace_back();
      } else {
        out.back() += S[i];
      }
    }
    return out;
  }

  // ---- Queries ----
  std::vector<TRecCall> Only(const std::string& op) const {
    std::vector<TRecCall> out;
    std::copy_if(Calls.begin(), Calls.end(), std::back_inserter(out), [&](const TRecCall& c) { return c.Op == op; });
    return out;
  }
  std::vector<std::string> Ops() const {
    std::vector<std::string> out;
    for (const TRecCall& c : Calls) out.push_back(c.Op);
    return out;
  }
  // Texts drawn, in call order; page 0 means every page.
  std::vector<std::string> Texts(int page = 0) const {
    std::vector<std::string> out;
    for (const TRecCall& c : Calls)
      if (c.Op == "DrawText" && (page == 0 || c.Page == page)) out.push_back(c.Text);
    return out;
  }
  // The first DrawText call with exactly this text, or nullptr.
  const TRecCall* FindText(const std::string& text) const {
    for (const TRecCall& c : Calls)
      if (c.Op == "DrawText" && c.Text == text) return &c;
    return nullptr;
  }
  // Every text with the page it fell on and the top of its box, "p<page>@<top>:<text>".
  std::vector<std::string> Placed() const {
    std::vector<std::string> out;
    for (const TRecCall& c : Calls) {
      if (c.Op != "DrawText") continue;
      char top[32];
      std::snprintf(top, sizeof top, "%g", static_cast<double>(c.R.Top));
      out.push_back("p" + std::to_string(c.Page) + "@" + top + ":" + c.Text);
    }
    return out;
  }

 private:
  TRecCall& Add(const std::string& op) {
    TRecCall& c = Calls.emplace_back();
    c.Op = op;
    c.Page = InPage ? Pages : 0;
    return c;
  }
  TRecCall& Draw(const std::string& op, const TRectF& r, TAlphaColor color = 0) {
    if (!InPage) ++DrawsOutsidePage;
    TRecCall& c = Add(op);
    c.R = r;
    c.Color = color;
    return c;
  }
};

}  // namespace korvel::test
