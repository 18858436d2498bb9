// The band walk of the platform-canvas back-end: one report into the platform PDF
// document, after a counting pass that lays the pages out without drawing them when the
// report shows the total page count.

#include <algorithm>
#include <string>
#include <vector>

#include "android/PDFDrawing.h"
#include "engine/droid/uReportEngineDroid.h"
#include "engine/uReportPaging.h"
#include "expr/uExprChars.h"
#include "rtl/Paths.h"
#include "rtl/ScopeExit.h"

namespace korvel {

namespace {

bool IsPageHeaderOrFooter(const TReportBand& B) { return B.BandType == btPageHeader || B.BandType == btPageFooter; }

const TReportElement* DataTableOf(const TReportBand& B) {
  for (const auto& el : B.Elements())
    if (el->ElemType == retTable && !el->DataField.empty() && el->Cols >= 1) return el.get();
  return nullptr;
}

// Whether Text names the total page count as the evaluator reads names: "TotalPages"
// or "ToplamSayfa" in any letter case, as a whole name.
bool NamesTotalPages(const std::string& Text) {
  using exprchars::IsIdentChar;
  using exprchars::UpperAscii;
  for (const char* name : {"TOTALPAGES", "TOPLAMSAYFA"}) {
    const size_t n = std::char_traits<char>::length(name);
    for (size_t i = 0; i + n <= Text.size(); ++i) {
      if (i > 0 && IsIdentChar(Text[i - 1])) continue;
      if (i + n < Text.size() && IsIdentChar(Text[i + n])) continue;
      size_t k = 0;
      while (k < n && UpperAscii(Text[i + k]) == name[k]) ++k;
      if (k == n) return true;
    }
  }
  return false;
}

}  // namespace

TDroidEngine& TDroidEngine::Of(TReportEngine& Engine) {
  TReportEngineRun& run = TReportEngineRun::Of(Engine);
  if (auto* s = dynamic_cast<TDroidEngine*>(run.BackEndState())) return *s;
  auto state = std::make_unique<TDroidEngine>(Engine);
  TDroidEngine& ref = *state;
  run.SetBackEndState(std::move(state));
  return ref;
}

bool TDroidEngine::UsesTotalPages(const TReportPage& Page) {
  for (const auto& band : Page.Bands()) {
    if (NamesTotalPages(band->GroupCondition)) return true;
    for (const auto& el : band->Elements()) {
      if (NamesTotalPages(el->Text) || NamesTotalPages(el->DataField)) return true;
      for (const std::string& t : el->CellTexts)
        if (NamesTotalPages(t)) return true;
      for (const std::string& t : el->ColFields)
        if (NamesTotalPages(t)) return true;
      if (el->ElemType == retSubreport && !el->SubReportFile.empty()) {
        const std::string path = SubreportPath(*el);
        if (path.empty() || !FileExists(path) || std::find(FTotalPagesSeen.begin(), FTotalPagesSeen.end(), path) != FTotalPagesSeen.end())
          continue;
        FTotalPagesSeen.push_back(path);
        const TReportPage* sub = ERun.SubreportDefinition(path);
        if (sub && UsesTotalPages(*sub)) return true;
      }
    }
  }
  return false;
}

void TDroidEngine::ExecuteReport(TReportPage& Page, const std::string& OutputFile) {
  (void)OutputFile;
  E.DoBeforeRender();
  // Subreport files are read once for both passes of the report.
  TScopeExit forgetSubreports([&] { ERun.ForgetSubreports(); });
  ERun.ForgetWarnings();  // one run of the report warns once per column
  FRunLast.clear();
  FTotalPagesSeen.clear();
  bool counted = false;
  try {
    counted = UsesTotalPages(Page);
  } catch (const std::exception&) {
    // A subreport that cannot be read is reported where it is drawn.
    counted = true;
  }
  if (counted) CountPages(Page);
  // Nothing the counting pass totalled is left for the drawing pass.
  E.ResetAggregates();
  RunReport(Page);
  E.DoAfterRender();
}

void TDroidEngine::CountPages(TReportPage& Page) {
  const int32_t savedNum = FPageNum;
  FCountOnly = true;
  TScopeExit back([&] {
    FCountOnly = false;
    FPageNum = savedNum;
    FPage = nullptr;
    FCanvas = nullptr;
  });
  if (Page.ResetPageNumber) FPageNum = TReportEngineRun::CvStartPageNumber(Page) - 1;
  E.SetVariable("TotalPages", "?");
  try {
    RunReport(Page);
  } catch (const std::exception&) {
    // The total is the last page number reached; the drawing pass meets the error
    // again if it recurs.
  }
  // With runs of pages, each run has its own total.
  E.SetVariable("TotalPages", std::to_string(FRunLast.size() > 1 ? FRunLast.front() : FPageNum));
}

void TDroidEngine::RunReport(TReportPage& Page) {
  TRun R;
  BeginReport(R, Page);
  WalkBands(R);
  FinishLastPage(R);
}

void TDroidEngine::BeginReport(TRun& R, TReportPage& Page) {
  if (Page.ResetPageNumber) FPageNum = TReportEngineRun::CvStartPageNumber(Page) - 1;
  R.Page = &Page;
  R.Bands = &Page;
  FBudgetReport = &Page;
  R.FirstPage = FPageNum + 1;
  if (!FDocument && !FCountOnly) {
    FDocument = NewDocument();
    ClearTypefaceCache();
  }

  // Both passes start from the first records: the counting pass leaves the data sets
  // at their ends, and the title reads the default data set's current record.
  auto rewind = [](TDataSet* DS) {
    if (DS && DS->Active()) DS->First();
  };
  rewind(E.GetDataSource(""));
  for (const auto& band : Page.Bands())
    if (band->BandType == btMasterData) rewind(E.GetDataSource(band->DataSourceName));
  ERun.SetRecordNo(0);

  FPageMargin = Page.MarginLeft;
  FRenderBaseX = 0;
  FRenderBaseY = 0;
  FRestartNumbering = false;
  FRunIndex = 0;
  FRunPages = 1;
  FGroupFrames.clear();
  ERun.FAggRun = PageResetsPageNumbers(Page) ? std::make_unique<TAggrDict>() : nullptr;
  if (PageRepeatsGroupHeaders(Page)) E.SetVariable("GroupContinued", "0");
  for (const auto& b : Page.Bands()) {
    if (b->BandType == btPageHeader) {
      R.Header = b.get();
      R.HeaderH = b->Height;
    } else if (b->BandType == btPageFooter) {
      R.Footer = b.get();
      R.FooterH = b->Height;
    }
  }

  ++FPageNum;
  E.SetVariable("PageNo", std::to_string(FPageNum));
  R.ContentBottom = static_cast<float>(Page.PageHeight) - Page.MarginBottom - R.FooterH;
  R.FirstMaster = true;
  if (!FCountOnly && E.DoBeforePage(FPageNum, TotalForEvents()))
    throw EReportCancelled(TReportEngine::kCancelledMessage);
  StartPage(R);
  R.BodyY = Page.MarginTop;
  R.PageTopY = R.BodyY;
}

void TDroidEngine::WalkBands(TRun& R) {
  const auto& bands = R.Page->Bands();
  size_t i = 0;
  while (i < bands.size()) {
    const TReportBand& B = *bands[i];
    if (B.BandType == btMasterData && !PlaceFlowingBand(R, B)) {
      WalkMaster(R, i, false);
      continue;
    }
    if (B.BandType != btMasterData && !PlaceFlowingBand(R, B)) PlaceReportBand(R, B);
    ++i;
  }
}

bool TDroidEngine::PlaceFlowingBand(TRun& R, const TReportBand& B) {
  if (IsPageHeaderOrFooter(B)) return false;
  // A master band with data prints its flowing subreport once per record.
  TDataSet* const own = B.BandType == btMasterData ? E.GetDataSource(B.DataSourceName) : nullptr;
  const TReportElement* S = own && own->Active() ? nullptr : FlowSubreportOf(B);
  const TReportElement* T = S ? nullptr : DataTableOf(B);
  if (!S && !T) return false;
  ERun.SetCurrentDS(E.DataSource());
  const float top = S ? S->Top : T->Top;
  if (top > 0) {
    CheckBreak(R, top);
    DrawBody(R, B, R.BodyY);
    R.BodyY += top;
  }
  if (S)
    RenderSubreportFlow(R, *S);
  else
    RenderDataTableFlow(R, *T);
  return true;
}

void TDroidEngine::PlaceReportBand(TRun& R, const TReportBand& B) {
  switch (B.BandType) {
    case btTitle:
    case btPageBody: {
      // A page-body band prints once where it stands, like a title. The title does not
      // draw the page headers waiting: they show the record the page's body starts with.
      ERun.SetCurrentDS(E.DataSource());
      const float h = CalcBandHeight(B);
      const bool titleOnly = B.BandType == btTitle && R.BodyY <= std::max(R.PageTopY, R.TitleTopY);
      CheckBreak(R, h);
      if (B.BandType == btTitle && !FCountOnly)
        RenderBandAt(B, R.BodyY);
      else
        DrawBody(R, B, R.BodyY);
      R.BodyY += h;
      if (titleOnly && FPageNum == R.FirstPage) R.TitleTopY = R.BodyY;
      break;
    }
    case btPageHeader:
      if (BandVisibleOnPage(B, FPageNum == R.FirstPage)) {
        const bool blank = R.BodyY <= R.PageTopY;
        const bool titleOnly = R.BodyY <= R.TitleTopY;
        ReservePageHeader(R, B, CalcBandHeight(B));
        if (blank) R.PageTopY = R.BodyY;  // the header is no content
        if (titleOnly) R.TitleTopY = R.BodyY;
      }
      break;
    case btSummary:
      ERun.SetCurrentDS(E.DataSource());
      ERun.SetAggScope(asAll);
      PlaceBand(R, B);
      ERun.SetAggScope(asNone);
      break;
    default:
      break;
  }
}

void TDroidEngine::FinishLastPage(TRun& R) {
  if (FCountOnly) FRunLast.push_back(FPageNum);
  FinishPage(R, true);
}

}  // namespace korvel
