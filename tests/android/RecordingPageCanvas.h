#pragma once

// A page canvas that records every call with its geometry and paint, for checking the
// drawing operations of TPDFDrawing exactly.

#include <string>
#include <functional>
#include <vector>

#include "platform/PageCanvas.h"
#include "rtl/TBitmap.h"

namespace korvel::test {

struct TPageCall {
  std::string Op;  // "Rect", "RoundRect", "Oval", "Circle", "Line", "Text", "Glyphs", "Bitmap"
  float A = 0, B = 0, C = 0, D = 0;  // rectangle (l, t, r, b), line (x1, y1, x2, y2), circle (cx, cy, r), text (x, y)
  float Rx = 0, Ry = 0;
  TPaint Paint;
  std::string Text;
  TRectI Src, Dst;
  TGlyphText Glyphs;  // "Glyphs": what was set (Text above holds the same text)
  // The typeface's style and file at the time of the call (a paint's typeface may be
  // gone afterwards).
  int FaceStyle = -1;
  std::string FaceFile;
};

class TRecordingPageCanvas : public TPageCanvas {
 public:
  std::vector<TPageCall> Calls;

  void DrawRect(const TRectF32& R, const TPaint& P) override { Add("Rect", R.Left, R.Top, R.Right, R.Bottom, P); }
  void DrawRoundRect(const TRectF32& R, float Rx, float Ry, const TPaint& P) override {
    TPageCall& c = Add("RoundRect", R.Left, R.Top, R.Right, R.Bottom, P);
    c.Rx = Rx;
    c.Ry = Ry;
  }
  void DrawOval(const TRectF32& R, const TPaint& P) override { Add("Oval", R.Left, R.Top, R.Right, R.Bottom, P); }
  void DrawCircle(float Cx, float Cy, float R, const TPaint& P) override { Add("Circle", Cx, Cy, R, 0, P); }
  void DrawLine(float X1, float Y1, float X2, float Y2, const TPaint& P) override { Add("Line", X1, Y1, X2, Y2, P); }
  void DrawText(const std::string& S, float X, float Y, const TPaint& P) override {
    Add("Text", X, Y, 0, 0, P).Text = S;
  }
  void DrawGlyphs(const TGlyphText& G, const TPaint& P) override {
    TPageCall& c = Add("Glyphs", G.Glyphs.empty() ? 0 : G.Glyphs[0].X, G.Glyphs.empty() ? 0 : G.Glyphs[0].Y, 0, 0, P);
    c.Text = G.Text;
    c.Glyphs = G;
  }
  void DrawBitmap(const TBitmap& Bmp, const TRectI& Src, const TRectI& Dst, const TPaint* P) override {
    TPageCall& c = Add("Bitmap", static_cast<float>(Bmp.Width()), static_cast<float>(Bmp.Height()), 0, 0,
                       P ? *P : TPaint{});
    c.Src = Src;
    c.Dst = Dst;
  }

  std::vector<TPageCall> Of(const std::string& Op) const {
    std::vector<TPageCall> out;
    for (const TPageCall& c : Calls)
      if (c.Op == Op) out.push_back(c);
    return out;
  }

 private:
  TPageCall& Add(const char* Op, float A, float B, float C, float D, const TPaint& P) {
    TPageCall call;
    call.Op = Op;
    call.A = A;
    call.B = B;
    call.C = C;
    call.D = D;
    call.Paint = P;
    if (P.Typeface) {
      call.FaceStyle = P.Typeface->Style();
      call.FaceFile = P.Typeface->FileName();
    }
    call.Paint.Typeface = nullptr;
    Calls.push_back(call);
    return Calls.back();
  }
};

}  // namespace korvel::test

#include <memory>

namespace korvel::test {

// Documents whose pages record their canvas calls. Every document made by the factory
// is kept in the store (with its pages) after the code under test lets it go.
struct TRecordedPage : TPdfPage {
  TPageInfo PageInfo;
  TRecordingPageCanvas Recorder;
  TPageCanvas& Canvas() override { return Recorder; }
  const TPageInfo& Info() const override { return PageInfo; }
};
struct TRecordedDocument {
  std::vector<std::unique_ptr<TRecordedPage>> Pages;
  bool Written = false;
  // The texts drawn on page I (from 0), in order.
  std::vector<std::string> Texts(size_t I) const {
    std::vector<std::string> out;
    for (const TPageCall& c : Pages.at(I)->Recorder.Calls)
      if (c.Op == "Text") out.push_back(c.Text);
    return out;
  }
};

class TRecordingDocumentStore {
 public:
  std::vector<std::unique_ptr<TRecordedDocument>> Docs;

  std::function<std::unique_ptr<TPdfDocument>()> Factory() {
    return [this] {
      Docs.push_back(std::make_unique<TRecordedDocument>());
      return std::unique_ptr<TPdfDocument>(new TDoc(*Docs.back()));
    };
  }
  // The document that was written (the generation's own, not a counting pass's).
  const TRecordedDocument* Written() const {
    for (const auto& d : Docs)
      if (d->Written) return d.get();
    return nullptr;
  }

 private:
  class TDoc : public TPdfDocument {
   public:
    explicit TDoc(TRecordedDocument& D) : FD(D) {}
    TPdfPage& StartPage(const TPageInfo& Info) override {
      FD.Pages.push_back(std::make_unique<TRecordedPage>());
      FD.Pages.back()->PageInfo = Info;
      return *FD.Pages.back();
    }
    void FinishPage(TPdfPage&) override {}
    int PageCount() const override { return static_cast<int>(FD.Pages.size()); }
    void WriteTo(std::ostream& S) override {
      FD.Written = true;
      S << "recorded";
    }
    void Close() override {}

   private:
    TRecordedDocument& FD;
  };
};

}  // namespace korvel::test
