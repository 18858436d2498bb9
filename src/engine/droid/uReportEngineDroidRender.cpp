// Elements, fixed and flowing subreports and data tables of the platform-canvas
// back-end, drawn through the engine's TPDFDrawing.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "android/PDFDrawing.h"
#include "draw/uBarcodeCore.h"
#include "text/uRptTextLines.h"
#include "engine/droid/uReportEngineDroid.h"
#include "engine/uReportBudgetPlace.h"
#include "rtl/Exception.h"
#include "rtl/Paths.h"
#include "rtl/RunBudget.h"
#include "rtl/ScopeExit.h"
#include "rtl/TBitmap.h"

namespace korvel {

namespace {

// Converts by numeric value, so each TRptHorzAlign member must share its underlying value with the
// THorizontalAlign member it stands for; ToVA keeps the same rule for the vertical enums.
THorizontalAlign ToHA(TRptHorzAlign A) { return static_cast<THorizontalAlign>(A); }
TVerticalAlign ToVA(TRptVertAlign A) { return static_cast<TVerticalAlign>(A); }

// An rfind that starts at position 0 can only match at index 0, so this tests the prefix without
// searching the rest of S.
bool StartsWith(const std::string& S, const char* Prefix) { return S.rfind(Prefix, 0) == 0; }

}  // namespace

// Returns the design height unless the band grows; then the height is the larger of it and the
// lowest bottom (Top plus measured text height) of its labels and edits, e.g. Height 20 and a
// label at Top 5 needing 30 gives 35.
float TDroidEngine::CalcBandHeight(const TReportBand& Band) {
  float h = Band.Height;
  if (!Band.AutoGrow) return h;
  // The same band scope RenderBandAt holds while drawing, so texts measured here resolve the way
  // they will when drawn.
  const TReportEngineRun::TAggBandScope band(ERun, Band);
  for (const auto& el : Band.Elements()) {
    if (el->ElemType != retLabel && el->ElemType != retEdit) continue;
    const TReportBudgetPlaceScope place(&FBudgetWhere, FBudgetReport, &Band, el.get());
    const std::string text = E.ResolveText(*el);
    if (text.empty()) continue;
    // Wrapped labels and edits, and labels and edits whose text has line breaks (each
    // break starts a line as they are drawn).
    float width = el->Width;
    if (!el->WordWrap) {
      if (!HasLineBreak(text)) continue;
      // Without word wrap, only the explicit line breaks split the text, so the measuring width is
      // made unlimited.
      width = std::numeric_limits<float>::max();
    }
    const float need = MeasureWrappedTextHeight(text, width, el->FontSize, el->FontName,
                                                BuildFontStyle(el->FontBold, el->FontItalic));
    // The band only grows; an element that fits leaves h unchanged.
    h = std::max(h, el->Top + need);
  }
  return h;
}

// The counting pass places bands but draws nothing; the deadline is checked once per drawn band.
void TDroidEngine::RenderBandAt(const TReportBand& Band, float Y) {
  if (FCountOnly) return;
  BudgetCheckDeadline(FBudgetWhere.c_str());
  const TReportEngineRun::TAggBandScope band(ERun, Band);
  for (const auto& el : Band.Elements()) {
    const TReportBudgetPlaceScope place(&FBudgetWhere, FBudgetReport, &Band, el.get());
    RenderElement(*el, Y);
  }
}

// Element positions are relative to the band: X adds the page margin and the render base that
// fixed and flowing subreports shift, Y adds the band's top.
void TDroidEngine::RenderElement(const TReportElement& El, float BandY) {
  TPDFDrawing* D = E.PDFDrawing();
  // Without a drawing object the element is skipped, so nothing on the page is drawn.
  if (!D) return;
  TPageCanvas* C = FCanvas;
  const float X = El.Left + FPageMargin + FRenderBaseX;
  const float Y = El.Top + BandY + FRenderBaseY;
  const float W = El.Width, H = El.Height;
  const std::string style = BuildFontStyle(El.FontBold, El.FontItalic);
  const THorizontalAlign HA = ToHA(El.HorzAlign);
  const TVerticalAlign VA = ToVA(El.VertAlign);
  switch (El.ElemType) {
    case retLabel:
      D->DrawLabelToPDF(C, E.ResolveText(El), X, Y, W, H, El.FontSize, El.TextColor, El.BackColor, El.FontName, style,
                        HA, VA, El.WordWrap);
      break;
    case retEdit:
      D->DrawEditToPDF(C, E.ResolveText(El), X, Y, W, H, El.FontSize, El.TextColor, El.BackColor, El.BorderColor,
                       El.FontName, style, HA, VA, El.BorderWidth, El.BorderTop, El.BorderRight, El.BorderBottom,
                       El.BorderLeft);
      break;
    case retRectangle:
      D->DrawRectangleToPDF(C, X, Y, W, H, El.StrokeColor, El.FillColor, El.StrokeWidth);
      break;
    case retRoundRect:
      D->DrawRoundRectToPDF(C, X, Y, W, H, El.CornerX, El.CornerY, El.StrokeColor, El.FillColor, El.StrokeWidth);
      break;
    case retEllipse:
      D->DrawEllipseToPDF(C, X, Y, W, H, El.StrokeColor, El.FillColor, El.StrokeWidth);
      break;
    case retCircle:
      D->DrawCircleToPDF(C, X, Y, W, H, El.StrokeColor, El.FillColor, El.StrokeWidth);
      break;
    case retLine:
      // The line's end point takes the same offsets as its start, so the whole line moves with the
      // band.
      D->DrawLineToPDF(C, X, Y, El.X2 + FPageMargin + FRenderBaseX, El.Y2 + BandY + FRenderBaseY, El.StrokeColor,
                       El.StrokeWidth);
      break;
    case retCheckBox:
      D->DrawCheckBoxToPDF(C, E.ResolveText(El), X, Y, W, H, El.FontSize, El.TextColor, El.BackColor, El.BorderColor,
                           El.FontName, style, El.Checked, HA, VA);
      break;
    case retRadioButton:
      D->DrawRadioButtonToPDF(C, E.ResolveText(El), X, Y, W, H, El.FontSize, El.TextColor, El.BackColor,
                              El.BorderColor, El.FontName, style, El.Checked, HA, VA);
      break;
    case retMemo:
      D->DrawRichTextToPDF(C, ParseRTFRuns(E.ResolveText(El), El.FontName, El.FontSize, El.TextColor), X, Y, W, H,
                           El.BackColor);
      break;
    case retImage: {
      const std::string path = E.ResolveReportFile(rfkPicture, El.ImageFile);
      // A picture that cannot be resolved or found is skipped without an error.
      if (path.empty() || !FileExists(path)) break;
      const TBitmap bmp = TBitmap::FromFile(path);
      TRectF src, dst;
      // ComputeImagePlacement fills the source and destination rectangles; an empty destination
      // draws nothing.
      ComputeImagePlacement(TRectF(X, Y, X + W, Y + H), bmp.Width(), bmp.Height(), El.ImageScale, src, dst);
      if (dst.Width() > 0 && dst.Height() > 0)
        D->DrawImageToPDF(C, dst.Left, dst.Top, dst.Width(), dst.Height(), &bmp, src.Left, src.Top, src.Right,
                          src.Bottom);
      break;
    }
    case retBarcode: {
      const std::string text = E.ResolveText(El);
      float textH = 0, barH = H;
      const std::string human = BarcodeHumanText(text);
      // The caption strip is 18% of the height, at most 14 and at least 7 unless the element is
      // small: H 50 gives 9, H 100 gives 14, H 20 gives 7, H 10 gives 5; the bars get the rest.
      if (El.ShowBarcodeText && !human.empty()) {
        textH = H * 0.18f;
        if (textH > 14) textH = 14;
        if (textH < 7) textH = std::min(7.0f, H * 0.5f);
        barH = H - textH;
      }
      const TAlphaColor bar = El.TextColor, back = El.BackColor;
      // The prefix picks the symbology and is cut off before drawing; UPCA gets a leading "0" and
      // is drawn as EAN-13, and text without a known prefix goes whole to DrawBarcodeToPDF.
      if (StartsWith(text, "C39:")) D->DrawCode39ToPDF(C, text.substr(4), X, Y, W, barH, bar, back);
      else if (StartsWith(text, "EAN8:")) D->DrawEAN8ToPDF(C, text.substr(5), X, Y, W, barH, bar, back);
      else if (StartsWith(text, "EAN:")) D->DrawEAN13ToPDF(C, text.substr(4), X, Y, W, barH, bar, back);
      else if (StartsWith(text, "UPCA:")) D->DrawEAN13ToPDF(C, "0" + text.substr(5), X, Y, W, barH, bar, back);
      else if (StartsWith(text, "ITF:")) D->DrawITFToPDF(C, text.substr(4), X, Y, W, barH, bar, back);
      else if (StartsWith(text, "CBR:")) D->DrawCodabarToPDF(C, text.substr(4), X, Y, W, barH, bar, back);
      else D->DrawBarcodeToPDF(C, text, X, Y, W, barH, bar, back);
      // The human-readable text goes in the strip reserved under the bars.
      if (textH > 0) D->DrawBarcodeTextToPDF(C, human, X, Y + barH, W, textH, El.TextColor);
      break;
    }
    case retQRCode: {
      // A text that comes out empty (a field without a value) draws no symbol.
      const std::string text = E.ResolveText(El);
      if (!text.empty()) D->DrawQRCodeToPDF(C, text, X, Y, W, H, El.TextColor, El.BackColor);
      break;
    }
    case retTable: {
      // A table bound to a data field is drawn row by row by RenderDataTableFlow instead.
      if (!El.DataField.empty()) break;  // a data table, drawn by the walk
      std::vector<std::string> texts;
      texts.reserve(El.CellTexts.size());
      // Each cell's text is resolved on its own, in cell order, before the table is drawn.
      for (const std::string& t : El.CellTexts) texts.push_back(E.ResolveCellText(t));
      D->DrawTableToPDF(C, X, Y, W, H, El.Rows, El.Cols, El.StrokeColor, El.FillColor, El.StrokeWidth, texts,
                        El.FontName, El.FontSize, style, El.TextColor, HA, VA, El.HeaderRow, El.HeaderFill,
                        El.HeaderBold, El.HeaderTextColor, El.ColWidths, El.RowHeights, El.CellStyles);
      break;
    }
    case retSubreport:
      // Flowing subreports take part in the page walk through RenderSubreportFlow.
      if (!El.SubReportFlow) RenderSubreport(El, X, Y);
      break;
    default:
      break;
  }
}

std::string TDroidEngine::SubreportPath(const TReportElement& El) const {
  return E.ResolveReportFile(rfkSubreport, El.SubReportFile);
}

namespace {

// The subreport's definition (read once per run), or nullptr when the file is missing
// or cannot be loaded.
const TReportPage* LoadSubreport(TReportEngineRun& Run, const std::string& Path, int Depth) {
  // A missing file yields no subreport, while nesting past the limit throws, stopping recursive
  // subreport files.
  if (Path.empty() || !FileExists(Path)) return nullptr;
  constexpr int kMaxDepth = TReportEngineRun::kMaxSubreportDepth;
  if (Depth >= kMaxDepth)
    throw Exception("ReportEngine: subreports nested more than " + std::to_string(kMaxDepth) + " levels deep: " + Path);
  return Run.SubreportDefinition(Path);
}

}  // namespace

// Draws a fixed subreport inside the element's box; the scope exit restores the render base and
// depth even if a band throws.
void TDroidEngine::RenderSubreport(const TReportElement& El, float X, float Y) {
  if (El.SubReportFile.empty() || !E.PDFDrawing()) return;
  const TReportPage* const sub = LoadSubreport(ERun, SubreportPath(El), FSubreportDepth);
  if (!sub) return;
  const float baseX = FRenderBaseX, baseY = FRenderBaseY;
  ++FSubreportDepth;
  TScopeExit restore([&] {
    FRenderBaseX = baseX;
    FRenderBaseY = baseY;
    --FSubreportDepth;
  });
  // RenderElement adds FPageMargin again, so the margin is taken off here: X 40 with margin 20
  // gives base 20, and a sub element at Left 5 lands at 5+20+20 = 45.
  FRenderBaseX = X - FPageMargin;
  // Inside a record band the subreport may walk its own data.
  if (FRecordBand) {
    RenderSubreportRecords(*sub, El, Y);
    return;
  }
  float offset = 0;
  for (const auto& band : sub->Bands()) {
    if (band->BandType == btPageBody) continue;
    FRenderBaseY = Y + offset;
    RenderBandAt(*band, 0);
    offset += band->Height;
    // Bands stack until the element's height is reached; the band that crosses it is still drawn
    // whole, e.g. height 50 and bands of 20 draw three.
    if (offset >= El.Height) break;
  }
}

// The subreport gets fresh totals and a fresh record number; the caller's data set, its row,
// totals, scope and RecordNo come back in the scope exit.
void TDroidEngine::RenderSubreportRecords(const TReportPage& Sub, const TReportElement& El, float Y) {
  TDataSet* const savedDS = ERun.CurrentDS();
  // The subreport may walk the data set of the band that draws it.
  const bool usable = savedDS && savedDS->Active();
  // A bookmark is taken only from an active data set.
  const TBookmark mark = usable ? savedDS->GetBookmark() : TBookmark{};
  std::unique_ptr<TAggrDict> savedAll = std::move(ERun.FAggAll);
  std::vector<std::unique_ptr<TAggrDict>> savedGroups = std::move(ERun.FAggGroup);
  const TAggrScope savedScope = ERun.FAggScope;
  const int savedScopeIdx = ERun.FAggScopeIdx;
  const int32_t savedRecordNo = ERun.RecordNo();
  const std::string savedRecordNoVar = E.GetVariable("RecordNo");
  const bool savedRecord = FRecordBand;
  ERun.FAggAll = std::make_unique<TAggrDict>();
  ERun.FAggGroup.clear();
  ERun.SetAggScope(asNone);
  TScopeExit restore([&] {
    FRecordBand = savedRecord;
    ERun.FAggAll = std::move(savedAll);
    ERun.FAggGroup = std::move(savedGroups);
    ERun.SetAggScope(savedScope, savedScopeIdx);
    ERun.SetRecordNo(savedRecordNo);
    E.SetVariable("RecordNo", savedRecordNoVar);
    ERun.SetCurrentDS(savedDS);
    // The caller's row is restored only when the subreport moved it; a failed return is swallowed.
    if (usable && mark.Assigned() && savedDS->Active() && savedDS->GetBookmark().Row != mark.Row) {
      try {
        savedDS->GotoBookmark(mark);
      } catch (const std::exception&) {
        // run again with other rows: it stays where the subreport left it
      }
    }
  });

  // As the desktop engine: bands one below the other at their design height until
  // the element's height is filled; master bands once per record of their data, each
  // record followed by the records of its detail bands.
  const auto& bands = Sub.Bands();
  float offset = 0;
  // Checked before each band and record, so a band that starts above the element's bottom may run
  // past it.
  auto full = [&] { return offset >= El.Height; };
  auto draw = [&](const TReportBand& B, bool Record) {
    FRecordBand = Record;
    FRenderBaseY = Y + offset;
    RenderBandAt(B, 0);
    offset += B.Height;
  };
  size_t i = 0;
  while (i < bands.size() && !full()) {
    const TReportBand& B = *bands[i];
    if (B.BandType == btPageBody) {
      ++i;
      continue;
    }
    // Only master bands whose data source is active repeat per record; any other band is drawn
    // once with the caller's data set, a summary band reading the subreport's totals.
    TDataSet* DS = B.BandType == btMasterData ? E.GetDataSource(B.DataSourceName) : nullptr;
    if (!DS || !DS->Active()) {
      ERun.SetCurrentDS(savedDS);
      ERun.SetAggScope(B.BandType == btSummary ? asAll : asNone);
      draw(B, false);
      ERun.SetAggScope(asNone);
      ++i;
      continue;
    }
    // The detail and subdetail bands right after a master band belong to it and are consumed with
    // it when i jumps to detailEnd.
    size_t detailEnd = i + 1;
    while (detailEnd < bands.size() &&
           (bands[detailEnd]->BandType == btDetailData || bands[detailEnd]->BandType == btSubdetailData))
      ++detailEnd;
    // Record numbers restart at 1 for each master band.
    int32_t recordNo = 0;
    DS->First();
    while (!DS->Eof() && !full()) {
      ERun.SetCurrentDS(DS);
      ERun.SetRecordNo(++recordNo);
      E.SetVariable("RecordNo", std::to_string(recordNo));
      E.AccumulateRecord(DS);
      draw(B, true);
      for (size_t j = i + 1; j < detailEnd && !full(); ++j) {
        const TReportBand& D = *bands[j];
        if (D.BandType != btDetailData) continue;
        TDataSet* DDS = E.GetDataSource(D.DataSourceName);
        // A detail band without active data draws once per master record with no current data set.
        if (!DDS || !DDS->Active()) {
          ERun.SetCurrentDS(nullptr);
          draw(D, false);
          continue;
        }
        // The detail data is rewound for each master record; its records add to totals but not to
        // RecordNo.
        DDS->First();
        while (!DDS->Eof() && !full()) {
          ERun.SetCurrentDS(DDS);
          E.AccumulateRecord(DDS);
          draw(D, true);
          DDS->Next();
        }
      }
      DS->Next();
    }
    i = detailEnd;
  }
}

// Places a subreport's bands in the running page flow of R, breaking pages as its bands need;
// R.Bands is switched so group repeats and EmptyPageRoom see only the subreport's groups.
void TDroidEngine::RenderSubreportFlow(TRun& R, const TReportElement& S) {
  const TReportPage* const sub = LoadSubreport(ERun, SubreportPath(S), FSubreportDepth);
  if (!sub) return;
  const float baseX = FRenderBaseX;
  TDataSet* const savedDS = ERun.CurrentDS();
  std::unique_ptr<TAggrDict> savedAll = std::move(ERun.FAggAll);
  std::vector<std::unique_ptr<TAggrDict>> savedGroups = std::move(ERun.FAggGroup);
  const TAggrScope savedScope = ERun.FAggScope;
  const int savedScopeIdx = ERun.FAggScopeIdx;
  const int32_t savedRecordNo = ERun.RecordNo();
  const TReportPage* savedBands = R.Bands;
  // Page headers and footers drawn while the outermost flowing subreport runs read the
  // report's own totals.
  const bool outermost = !FParentAll;
  // Only the outermost subreport publishes the saved totals, so TPageTotals swaps in the report's
  // own totals for page headers and footers at every nesting level.
  if (outermost) {
    FParentAll = &savedAll;
    FParentGroups = &savedGroups;
  }
  ++FSubreportDepth;
  TScopeExit restore([&] {
    if (outermost) {
      FParentAll = nullptr;
      FParentGroups = nullptr;
    }
    FRenderBaseX = baseX;
    ERun.SetCurrentDS(savedDS);
    ERun.FAggAll = std::move(savedAll);
    ERun.FAggGroup = std::move(savedGroups);
    ERun.SetAggScope(savedScope, savedScopeIdx);
    ERun.SetRecordNo(savedRecordNo);
    R.Bands = savedBands;
    --FSubreportDepth;
  });
  // Offsets add up with nesting: each flowing subreport shifts by its own Left.
  FRenderBaseX += S.Left;
  ERun.FAggAll = std::make_unique<TAggrDict>();
  ERun.FAggGroup.clear();
  ERun.SetAggScope(asNone);
  R.Bands = sub;

  const auto& bands = sub->Bands();
  size_t i = 0;
  while (i < bands.size()) {
    const TReportBand& B = *bands[i];
    switch (B.BandType) {
      case btTitle:
      case btPageHeader:
        ERun.SetCurrentDS(nullptr);
        PlaceBand(R, B);
        break;
      case btMasterData:
        // WalkMaster advances i past the master and its details itself, so ++i is skipped.
        WalkMaster(R, i, true);
        continue;
      case btPageFooter:
      case btSummary: {
        // Footer and summary bands of a flowing subreport are body bands here, read all its
        // totals, and may break the page before they draw.
        ERun.SetAggScope(asAll);
        const float h = CalcBandHeight(B);
        CheckBreak(R, h);
        ERun.SetCurrentDS(nullptr);
        DrawBody(R, B, R.BodyY);
        ERun.SetAggScope(asNone);
        R.BodyY += h;
        break;
      }
      default:
        break;
    }
    ++i;
  }
}

// Draws a data-bound table across pages, one chunk per page, each chunk starting with a caption
// row.
void TDroidEngine::RenderDataTableFlow(TRun& R, const TReportElement& T) {
  TDataSet* DS = E.GetDataSource(T.DataField);
  if (!DS || !DS->Active() || T.Cols < 1 || !E.PDFDrawing()) return;
  // Row height is the design height over the row count, e.g. 80 over 4 rows gives 20; a
  // non-positive result falls back to 16.
  float r = T.Height / static_cast<float>(std::max(T.Rows, 1));
  if (r <= 0) r = 16;
  const float X = T.Left + FPageMargin + FRenderBaseX;
  const std::string style = BuildFontStyle(T.FontBold, T.FontItalic);
  std::vector<std::string> captions;
  for (int c = 0; c < T.Cols; ++c)
    captions.push_back(static_cast<size_t>(c) < T.CellTexts.size() ? T.CellTexts[c] : "");  // text, not expressions
  auto fieldText = [&](const std::string& F) -> std::string {
    if (F.empty()) return {};
    // A bare field name is wrapped as "[F]" so it resolves as a field; text already holding
    // brackets is resolved as given.
    return E.ResolveCellText(F.find('[') != std::string::npos ? F : "[" + F + "]");
  };

  TDataSet* const savedDS = ERun.CurrentDS();
  // Controls stay disabled during the walk and are enabled again by the scope exit, even on a
  // throw.
  DS->DisableControls();
  TScopeExit restore([&] {
    DS->EnableControls();
    ERun.SetCurrentDS(savedDS);
  });
  DS->First();
  while (!DS->Eof()) {
    // A chunk needs room for the caption row plus one data row, otherwise it starts on a new page.
    if (R.BodyY + 2 * r > R.ContentBottom) NewPage(R);
    ERun.SetCurrentDS(DS);
    if (!FCountOnly) DrawPendingHeaders(R);  // they show the page's first row
    // Rows that fit below BodyY, less one for the captions, at least one: bottom 800, BodyY 700, r
    // 20 gives 5-1 = 4.
    const int nMax = std::max(1, static_cast<int>(std::floor((R.ContentBottom - R.BodyY) / r)) - 1);
    std::vector<std::string> texts = captions;
    int n = 0;
    while (n < nMax && !DS->Eof()) {
      // The counting pass moves through the records without resolving texts, so it counts rows and
      // pages only.
      if (!FCountOnly)
        for (int c = 0; c < T.Cols; ++c)
          texts.push_back(fieldText(static_cast<size_t>(c) < T.ColFields.size() ? T.ColFields[c] : ""));
      ++n;
      DS->Next();
    }
    if (!FCountOnly)
      E.PDFDrawing()->DrawTableToPDF(FCanvas, X, R.BodyY, T.Width, static_cast<float>(n + 1) * r, n + 1, T.Cols,
                                     T.StrokeColor, T.FillColor, T.StrokeWidth, texts, T.FontName, T.FontSize, style,
                                     T.TextColor, ToHA(T.HorzAlign), ToVA(T.VertAlign), true, T.HeaderFill,
                                     T.HeaderBold, T.HeaderTextColor, T.ColWidths, {}, {});
    // The chunk takes its caption row plus n data rows of height r.
    R.BodyY += static_cast<float>(n + 1) * r;
    // Records left over continue on a new page, where the loop draws the next chunk.
    if (!DS->Eof()) NewPage(R);
  }
}

}  // namespace korvel
