#pragma once

// The report canvas that writes vector PDF: every drawing call appends page
// content operators, text is set in embedded TrueType subsets and pictures become
// JPEG image objects.

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "draw/uRptCanvas.h"
#include "pdf/uPDFFont.h"
#include "text/uShaper.h"
#include "pdf/uPDFVectorWriter.h"
#include "pdf/uPdfTextFace.h"
#include "rtl/RunBudget.h"
#include "text/uTextLayout.h"

namespace korvel {

class TPdfRptCanvas : public IRptCanvas {
 public:
  // Draws into AWriter, which stays the caller's; without one the canvas creates
  // and owns its own writer.
  explicit TPdfRptCanvas(TPDFVectorWriter* AWriter = nullptr);
  ~TPdfRptCanvas() override;
  TPdfRptCanvas(const TPdfRptCanvas&) = delete;
  TPdfRptCanvas& operator=(const TPdfRptCanvas&) = delete;

  // The document writer; the caller sets the information fields through it.
  TPDFVectorWriter& Writer() { return *FWriter; }
  // The document's fonts (tests and applications may replace the file lookup).
  TPDFFontManager& FontManager() { return *FFontMgr; }
  // Operator text collected for the current page so far.
  const std::string& Content() const { return FContent; }

  // Ends an open page, writes the fonts and saves the file. Called once.
  void SaveToFile(const std::string& FileName);
  // Ends an open page, writes the fonts and finishes the document into the writer's
  // sink (TPDFVectorWriter::SetSink). Called once.
  void SaveToSink();

  void BeginPage(float WidthPt, float HeightPt) override;
  void EndPage() override;
  void FillRect(const TRectF& R, TAlphaColor Color) override;
  void StrokeRect(const TRectF& R, TAlphaColor Color, float W) override;
  void DrawLine(const TPointF& P1, const TPointF& P2, TAlphaColor Color, float W) override;
  void DrawRoundRect(const TRectF& R, float Rx, float Ry, TAlphaColor Stroke, TAlphaColor Fill, float W) override;
  void DrawEllipse(const TRectF& R, TAlphaColor Stroke, TAlphaColor Fill, float W) override;
  void FillPath(const std::vector<TPointF>& Pts, TAlphaColor Color) override;
  void DrawText(const std::string& S, const TRectF& R, const TRptFont& F, TRptHorzAlign HA, TRptVertAlign VA,
                bool WordWrap, TAlphaColor Color) override;
  TSizeF MeasureText(const std::string& S, const TRptFont& F) override;
  float MeasureWrappedHeight(const std::string& S, float W, const TRptFont& F) override;
  void DrawImage(const TRectF& R, const TBitmap* Bmp, TRptImageScale Mode) override;
  void DrawTextRun(const std::string& S, float X, float Baseline, const TRptFont& F, TAlphaColor Color,
                   const TRectF& Clip) override;
  TRptTextMetrics MeasureTextRun(const std::string& S, const TRptFont& F) override;

 private:
  // Ends an open page and writes the fonts: all that remains before the closing objects.
  void FinishDocument();
  static std::string FmtF(float V);
  float FlipY(float Y) const { return FPageH - Y; }
  // Appends the numbers, each followed by one space.
  void Nums(std::initializer_list<float> Values);
  void EmitColor(TAlphaColor C, const char* Op);
  void EmitFillColor(TAlphaColor C) { EmitColor(C, " rg\n"); }
  void EmitStrokeColor(TAlphaColor C) { EmitColor(C, " RG\n"); }
  void EmitWidth(float W);
  void EmitRect(const TRectF& R, const char* Op);
  void EmitEllipsePath(float X, float Y, float W, float H);
  void EmitRoundRectPath(float X, float Y, float W, float H, float Rx, float Ry);
  // Opens a text object in the font ResName at Size and Color, positioned at (X, Y).
  void BeginTextAt(const std::string& ResName, float Size, TAlphaColor Color, float X, float Y);
  void EmitTextLine(const std::string& Hex, float X, float Y, const std::string& ResName, float Size,
                    TAlphaColor Color);
  // The lines DrawText sets for S in a box BoxW wide: wrapped inside the insets, or
  // cut at the line breaks only (see TTextLayouter::Layout).
  std::vector<TLayoutLine> LayOut(TPDFFont& Font, const std::string& S, const TRptFont& F, float BoxW, bool WordWrap);
  // Sets a laid-out line at the baseline start (X, Y): glyph by glyph in Font, or
  // its runs of shaped glyphs, each in the font of its face.
  void EmitLayoutLine(TPDFFont& Font, const TLayoutLine& Line, float X, float Y, const std::string& ResName,
                      float Size, TAlphaColor Color, const TRectF* Clip);
  // Sets a shaped line at the baseline start (X, Y), marked with its logical text.
  void EmitShapedLine(TPDFFont& Font, const TShapedLine& Line, float X, float Y, const std::string& ResName,
                      float Size, TAlphaColor Color);
  // Height of a block of lines set one line step apart.
  static float LinesHeight(const TPDFFont& Font, std::size_t Lines, float Size);

  std::unique_ptr<TPDFVectorWriter> FOwnedWriter;  // set when the canvas made the writer
  TPDFVectorWriter* FWriter;
  std::string FContent;
  // FContent's room, against the run budget's memory limit (ChargeContent).
  TBudgetCharge FContentCharge;
  std::size_t FContentCharged = 0;
  void ChargeContent() {
    if (FContent.capacity() != FContentCharged) {
      FContentCharged = FContent.capacity();
      FContentCharge.Set(FContentCharged, "the drawing of one page");
    }
  }
  // Operands of the last colour written ("r g b"), by its red, green and blue bytes.
  std::string FColorText;
  TAlphaColor FColorTextRgb = 0;
  bool FColorTextValid = false;
  float FPageW = 0;
  float FPageH = 0;
  bool FInPage = false;
  std::unique_ptr<TPDFFontManager> FFontMgr;
  std::map<std::string, int> FPageFonts;  // "/F0" -> font object number
  std::map<std::string, int> FPageXObjs;  // "/Im0" -> image object number
  int FImgCounter = 0;
  // Every picture is embedded once per document: pictures already written, by their
  // size and a 128-bit digest of their pixels, with the object and name they got.
  struct TImageKey {
    int Width, Height;
    std::uint64_t Digest1, Digest2;
    auto operator<=>(const TImageKey&) const = default;
  };
  struct TImageObject {
    int Obj;
    std::string Name;
  };
  std::map<TImageKey, TImageObject> FImages;
  // Text layout over the document's fonts.
  TPdfTextFaces FFaces;
  TTextLayouter FLayouter;
};

// The lines of S in Font at Size broken to fit MaxW points, as DrawText breaks a
// word-wrapped text (see TTextLayouter::Layout), each as its characters in logical
// order.
std::vector<std::string> WrapTextLines(TPDFFont& Font, const std::string& S, float Size, float MaxW);

}  // namespace korvel
