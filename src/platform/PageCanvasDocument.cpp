// The PDF document of the page-canvas layer on cairo's PDF surface. The surface writes
// into memory as pages finish; WriteTo completes the file and hands the bytes on.

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/PageCanvas.h"
#include "platform/PageCanvasCairo.h"
#include "rtl/Exception.h"
#include "rtl/TBitmap.h"

namespace korvel {

namespace {

void SetColor(cairo_t* Cr, TAlphaColor C) {
  cairo_set_source_rgba(Cr, RedOf(C) / 255.0, GreenOf(C) / 255.0, BlueOf(C) / 255.0, AlphaOf(C) / 255.0);
}

// Fills or strokes the current path as the paint says. A fully transparent colour
// leaves no mark.
void PaintPath(cairo_t* Cr, const TPaint& Paint) {
  if (AlphaOf(Paint.Color) == 0) {
    cairo_new_path(Cr);
    return;
  }
  SetColor(Cr, Paint.Color);
  cairo_set_antialias(Cr, Paint.AntiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  if (Paint.Style == TPaintStyle::Fill) {
    cairo_fill(Cr);
  } else {
    // A zero width is the thinnest line: a quarter point here.
    if (Paint.StrokeWidth > 0) {
      cairo_set_line_width(Cr, Paint.StrokeWidth);
      cairo_stroke(Cr);
    } else {
      cairo_set_line_width(Cr, 0.25);
      cairo_stroke(Cr);
    }
  }
}

class TCairoCanvas final : public TPageCanvas {
 public:
  explicit TCairoCanvas(cairo_t* Cr) : FCr(Cr) {}

  void DrawRect(const TRectF32& R, const TPaint& Paint) override {
    cairo_new_path(FCr);
    cairo_rectangle(FCr, R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top);
    PaintPath(FCr, Paint);
  }
  void DrawRoundRect(const TRectF32& R, float Rx, float Ry, const TPaint& Paint) override {
    const double w = R.Right - R.Left, h = R.Bottom - R.Top;
    const double rx = std::min<double>(std::max(0.f, Rx), std::abs(w) / 2);
    const double ry = std::min<double>(std::max(0.f, Ry), std::abs(h) / 2);
    cairo_new_path(FCr);
    if (rx <= 0 || ry <= 0) {
      cairo_rectangle(FCr, R.Left, R.Top, w, h);
    } else {
      // Quarter ellipses at the corners, drawn on a scaled unit circle.
      auto corner = [&](double cx, double cy, double a0) {
        cairo_save(FCr);
        cairo_translate(FCr, cx, cy);
        cairo_scale(FCr, rx, ry);
        cairo_arc(FCr, 0, 0, 1, a0, a0 + M_PI / 2);
        cairo_restore(FCr);
      };
      corner(R.Right - rx, R.Top + ry, -M_PI / 2);
      corner(R.Right - rx, R.Bottom - ry, 0);
      corner(R.Left + rx, R.Bottom - ry, M_PI / 2);
      corner(R.Left + rx, R.Top + ry, M_PI);
      cairo_close_path(FCr);
    }
    PaintPath(FCr, Paint);
  }
  void DrawOval(const TRectF32& R, const TPaint& Paint) override {
    const double w = R.Right - R.Left, h = R.Bottom - R.Top;
    cairo_new_path(FCr);
    if (w != 0 && h != 0) {
      cairo_save(FCr);
      cairo_translate(FCr, R.Left + w / 2, R.Top + h / 2);
      cairo_scale(FCr, w / 2, h / 2);
      cairo_arc(FCr, 0, 0, 1, 0, 2 * M_PI);
      cairo_restore(FCr);
      cairo_close_path(FCr);
    }
    PaintPath(FCr, Paint);
  }
  void DrawCircle(float Cx, float Cy, float Radius, const TPaint& Paint) override {
    cairo_new_path(FCr);
    if (Radius > 0) {
      cairo_arc(FCr, Cx, Cy, Radius, 0, 2 * M_PI);
      cairo_close_path(FCr);
    }
    PaintPath(FCr, Paint);
  }
  void DrawLine(float X1, float Y1, float X2, float Y2, const TPaint& Paint) override {
    cairo_new_path(FCr);
    cairo_move_to(FCr, X1, Y1);
    cairo_line_to(FCr, X2, Y2);
    TPaint p = Paint;
    p.Style = TPaintStyle::Stroke;  // a line is always stroked
    PaintPath(FCr, p);
  }
  void DrawText(const std::string& Text, float X, float Y, const TPaint& Paint) override {
    if (Text.empty() || AlphaOf(Paint.Color) == 0) return;
    std::unique_ptr<TTypeface> fallback;
    const TTypeface* face = Paint.Typeface;
    if (!face) {
      fallback = TTypeface::DefaultFromStyle(TTypeface::NORMAL);
      face = fallback.get();
    }
    cairo_scaled_font_t* font = CreateScaledFont(*face, Paint.TextSize);
    cairo_set_scaled_font(FCr, font);
    SetColor(FCr, Paint.Color);
    cairo_new_path(FCr);
    cairo_move_to(FCr, X, Y);
    cairo_show_text(FCr, Text.c_str());
    cairo_new_path(FCr);
    cairo_scaled_font_destroy(font);
  }
  void DrawGlyphs(const TGlyphText& G, const TPaint& Paint) override {
    if (G.Glyphs.empty() || AlphaOf(Paint.Color) == 0) return;
    std::unique_ptr<TTypeface> fallback;
    const TTypeface* face = Paint.Typeface;
    if (!face) {
      fallback = TTypeface::DefaultFromStyle(TTypeface::NORMAL);
      face = fallback.get();
    }
    std::vector<cairo_glyph_t> glyphs;
    glyphs.reserve(G.Glyphs.size());
    for (const TPositionedGlyph& g : G.Glyphs) glyphs.push_back({g.Index, g.X, g.Y});
    std::vector<cairo_text_cluster_t> clusters;
    clusters.reserve(G.Clusters.size());
    int bytes = 0, count = 0;
    for (const TGlyphCluster& c : G.Clusters) {
      clusters.push_back({c.Bytes, c.Glyphs});
      bytes += c.Bytes;
      count += c.Glyphs;
    }
    cairo_scaled_font_t* font = CreateScaledFont(*face, Paint.TextSize);
    cairo_set_scaled_font(FCr, font);
    SetColor(FCr, Paint.Color);
    cairo_new_path(FCr);
    // Clusters that do not account for the text and the glyphs exactly would be
    // refused by cairo: the glyphs are then set without their text.
    if (!clusters.empty() && bytes == static_cast<int>(G.Text.size()) && count == static_cast<int>(glyphs.size()))
      cairo_show_text_glyphs(FCr, G.Text.data(), static_cast<int>(G.Text.size()), glyphs.data(),
                             static_cast<int>(glyphs.size()), clusters.data(), static_cast<int>(clusters.size()),
                             cairo_text_cluster_flags_t(0));
    else
      cairo_show_glyphs(FCr, glyphs.data(), static_cast<int>(glyphs.size()));
    cairo_new_path(FCr);
    cairo_scaled_font_destroy(font);
  }
  void DrawBitmap(const TBitmap& Bitmap, const TRectI& Src, const TRectI& Dst, const TPaint* /*Paint*/) override {
    const int sw = Src.Right - Src.Left, sh = Src.Bottom - Src.Top;
    const int dw = Dst.Right - Dst.Left, dh = Dst.Bottom - Dst.Top;
    if (Bitmap.IsEmpty() || sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    // Only the source part goes into the file, unfiltered (a plain paint scales by
    // nearest pixels). Source edges outside the bitmap are clamped to it.
    const int l = std::clamp(Src.Left, 0, Bitmap.Width()), t = std::clamp(Src.Top, 0, Bitmap.Height());
    const int r = std::clamp(Src.Right, 0, Bitmap.Width()), b = std::clamp(Src.Bottom, 0, Bitmap.Height());
    if (r <= l || b <= t) return;
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, r - l, b - t);
    if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(img);
      throw Exception("Bitmap of " + std::to_string(r - l) + " x " + std::to_string(b - t) +
                      " pixels cannot be drawn");
    }
    cairo_surface_flush(img);
    unsigned char* dst = cairo_image_surface_get_data(img);
    const int stride = cairo_image_surface_get_stride(img);
    for (int y = t; y < b; ++y) {
      const std::uint8_t* s = Bitmap.ScanLine(y) + static_cast<std::size_t>(l) * 4;
      auto* d = reinterpret_cast<std::uint32_t*>(dst + static_cast<std::size_t>(stride) * (y - t));
      for (int x = 0; x < r - l; ++x, s += 4) {
        const unsigned a = s[3];
        const unsigned rr = s[0] * a / 255, g = s[1] * a / 255, bb = s[2] * a / 255;  // premultiplied
        d[x] = (a << 24) | (rr << 16) | (g << 8) | bb;
      }
    }
    cairo_surface_mark_dirty(img);
    cairo_save(FCr);
    cairo_new_path(FCr);
    cairo_rectangle(FCr, Dst.Left, Dst.Top, dw, dh);
    cairo_clip(FCr);
    cairo_translate(FCr, Dst.Left, Dst.Top);
    cairo_scale(FCr, static_cast<double>(dw) / sw, static_cast<double>(dh) / sh);
    cairo_set_source_surface(FCr, img, Src.Left < 0 ? -Src.Left : 0, Src.Top < 0 ? -Src.Top : 0);
    cairo_pattern_set_filter(cairo_get_source(FCr), CAIRO_FILTER_NEAREST);
    cairo_paint(FCr);
    cairo_restore(FCr);
    cairo_surface_destroy(img);
  }

 private:
  cairo_t* FCr;
};

class TCairoPage final : public TPdfPage {
 public:
  TCairoPage(cairo_t* Cr, const TPageInfo& Info) : FInfo(Info), FCanvas(Cr) {}
  TPageCanvas& Canvas() override { return FCanvas; }
  const TPageInfo& Info() const override { return FInfo; }

 private:
  TPageInfo FInfo;
  TCairoCanvas FCanvas;
};

class TCairoDocument final : public TPdfDocument {
 public:
  TCairoDocument() {
    FSurface = cairo_pdf_surface_create_for_stream(&TCairoDocument::Write, this, 595, 842);
    // PDF 1.5: glyphs drawn for other characters than their own (ligatures, reordered
    // clusters) carry their text as /ActualText, which cairo writes from this version.
    cairo_pdf_surface_restrict_to_version(FSurface, CAIRO_PDF_VERSION_1_5);
  }
  ~TCairoDocument() override { Close(); }

  TPdfPage& StartPage(const TPageInfo& Info) override {
    if (!FSurface) throw Exception("PDF document: the document is closed");
    if (FPage) throw Exception("PDF document: page " + std::to_string(FPage->Info().PageNumber) + " is still open");
    if (Info.Width < 1 || Info.Height < 1)
      throw Exception("PDF document: page size " + std::to_string(Info.Width) + " x " + std::to_string(Info.Height) +
                      " is too small");
    cairo_pdf_surface_set_size(FSurface, Info.Width, Info.Height);
    FCr = cairo_create(FSurface);
    FPage = std::make_unique<TCairoPage>(FCr, Info);
    return *FPage;
  }
  void FinishPage(TPdfPage& Page) override {
    if (!FPage || &Page != FPage.get()) throw Exception("PDF document: the page to finish is not the open page");
    cairo_show_page(FCr);
    cairo_destroy(FCr);
    FCr = nullptr;
    FPage.reset();
    ++FPageCount;
  }
  int PageCount() const override { return FPageCount; }
  void WriteTo(std::ostream& Stream) override {
    if (!FSurface) throw Exception("PDF document: the document is closed");
    if (FPage) throw Exception("PDF document: page " + std::to_string(FPage->Info().PageNumber) + " is still open");
    if (!FFinished) {
      cairo_surface_finish(FSurface);
      FFinished = true;
      if (cairo_surface_status(FSurface) != CAIRO_STATUS_SUCCESS)
        throw Exception(std::string("PDF document: ") + cairo_status_to_string(cairo_surface_status(FSurface)));
    }
    Stream.write(FBytes.data(), static_cast<std::streamsize>(FBytes.size()));
    Stream.flush();
    if (!Stream) throw Exception("PDF document: the output stream failed");
  }
  void Close() override {
    if (FCr) cairo_destroy(FCr);
    FCr = nullptr;
    FPage.reset();
    if (FSurface) cairo_surface_destroy(FSurface);
    FSurface = nullptr;
    FBytes.clear();
    FBytes.shrink_to_fit();
  }

 private:
  static cairo_status_t Write(void* Closure, const unsigned char* Data, unsigned int Length) {
    auto* self = static_cast<TCairoDocument*>(Closure);
    self->FBytes.insert(self->FBytes.end(), reinterpret_cast<const char*>(Data),
                        reinterpret_cast<const char*>(Data) + Length);
    return CAIRO_STATUS_SUCCESS;
  }

  cairo_surface_t* FSurface = nullptr;
  cairo_t* FCr = nullptr;
  std::unique_ptr<TCairoPage> FPage;
  std::vector<char> FBytes;
  int FPageCount = 0;
  bool FFinished = false;
};

}  // namespace

std::unique_ptr<TPdfDocument> TPdfDocument::Create() { return std::make_unique<TCairoDocument>(); }

}  // namespace korvel
