// The band walk of the platform-canvas back-end: one report into the platform PDF
// document, its counting pass, pages with their repeated header and footer, master
// bands with groups and details, data tables and flowing subreports.

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "android/PDFDrawing.h"
#include "engine/droid/uReportEngineDroid.h"
#include "engine/uReportBudgetPlace.h"
#include "rtl/Exception.h"
#include "rtl/RunBudget.h"
#include "rtl/ScopeExit.h"

namespace korvel {

namespace {

template <typename F>
void IgnoringErrors(F&& Move) {
  try {
    Move();
  } catch (const std::exception&) {
  }
}

bool IsPageHeaderOrFooter(const TReportBand& B) { return B.BandType == btPageHeader || B.BandType == btPageFooter; }

const TReportElement* FlowSubreportOf(const TReportBand& B) {
  for (const auto& el : B.Elements())
    if (el->ElemType == retSubreport && el->SubReportFlow && !el->SubReportFile.empty()) return el.get();
  return nullptr;
}

const TReportElement* DataTableOf(const TReportBand& B) {
  for (const auto& el : B.Elements())
    if (el->ElemType == retTable && !el->DataField.empty() && el->Cols >= 1) return el.get();
  return nullptr;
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

int TDroidEngine::TotalForEvents() const {
  const std::string t = E.GetVariable("TotalPages");
  if (t.empty()) return 0;
  char* end = nullptr;
  const long v = std::strtol(t.c_str(), &end, 10);
  return end && *end == '\0' ? static_cast<int>(v) : 0;
}

bool TDroidEngine::BandVisibleOnPage(const TReportBand& Band, bool FirstPage) const {
  if (FirstPage && !Band.PrintOnFirstPage) return false;
  const bool odd = FPageNum % 2 != 0;
  if (odd && !Band.PrintOnOddPages) return false;
  if (!odd && !Band.PrintOnEvenPages) return false;
  return true;
}

void TDroidEngine::StartPage(TRun& R) {
  // Each pass of each report counts against the page limit of the run budget.
  BudgetCheckPages(static_cast<uint64_t>(std::max<int64_t>(0, int64_t{FPageNum} - R.FirstPage + 1)));
  FBudgetWhere = (FInTwoPassActive ? "laying out page " : "drawing page ") + std::to_string(FPageNum);
  if (!E.ReportFile().empty()) FBudgetWhere += " of report \"" + E.ReportFile() + "\"";
  BudgetCheckDeadline(FBudgetWhere.c_str());
  FPage = &FDocument->StartPage({R.Page->PageWidth, R.Page->PageHeight, FPageNum});
  FCanvas = &FPage->Canvas();
}

void TDroidEngine::NewPage(TRun& R) {
  // The page footer and header print at the report's own position, also when the
  // page breaks inside a subreport.
  const float baseX = FRenderBaseX, baseY = FRenderBaseY;
  const bool recordBand = FRecordBand;
  FRenderBaseX = FRenderBaseY = 0;
  FRecordBand = false;
  TScopeExit back([&] {
    FRenderBaseX = baseX;
    FRenderBaseY = baseY;
    FRecordBand = recordBand;
  });
  TDataSet* const saved = ERun.CurrentDS();
  TDataSet* const master = R.MasterDS && R.MasterDS->Active() ? R.MasterDS : nullptr;
  const int total = TotalForEvents();
  if (R.Footer && BandVisibleOnPage(*R.Footer, FPageNum == R.FirstPage)) {
    ERun.SetCurrentDS(master);
    RenderBandAt(*R.Footer, static_cast<float>(R.Page->PageHeight) - R.Page->MarginBottom - R.FooterH);
  }
  FDocument->FinishPage(*FPage);
  FPage = nullptr;
  FCanvas = nullptr;
  if (!FInTwoPassActive) E.DoPageRendered(FPageNum, total);
  ++FPageNum;
  E.SetVariable("PageNo", std::to_string(FPageNum));
  if (!FInTwoPassActive && E.DoBeforePage(FPageNum, total))
    throw EReportCancelled(TReportEngine::kCancelledMessage);
  StartPage(R);
  R.BodyY = R.Page->MarginTop;
  if (R.Header && BandVisibleOnPage(*R.Header, FPageNum == R.FirstPage)) {
    ERun.SetCurrentDS(master);
    RenderBandAt(*R.Header, R.BodyY);
    R.BodyY += R.HeaderH;
  }
  R.PageTopY = R.BodyY;
  ERun.SetCurrentDS(saved);
}

void TDroidEngine::CheckBreak(TRun& R, float H) {
  // A page that holds nothing but its header is never broken: a band taller than the
  // page prints on it rather than leave it empty.
  if (R.BodyY + H > R.ContentBottom + 0.5f && R.BodyY > R.PageTopY) NewPage(R);
}

void TDroidEngine::ExecuteReport(TReportPage& Page, const std::string& OutputFile) {
  if (!FInTwoPassActive) E.DoBeforeRender();
  // Subreport files are read once for both passes of the report.
  const bool bothPasses = !FInTwoPassActive;
  TScopeExit forgetSubreports([&] {
    if (bothPasses) ERun.ForgetSubreports();
  });
  if (bothPasses) ERun.ForgetWarnings();  // one run of the report warns once per column

  if (!FInTwoPassActive && TReportEngineRun::PageNeedsTotalPages(&Page)) {
    // Counting pass: the whole report drawn into a throwaway document.
    std::unique_ptr<TPdfDocument> savedDoc = std::move(FDocument);
    const int32_t savedNum = FPageNum;
    FInTwoPassActive = true;
    FDocument = NewDocument();
    if (Page.ResetPageNumber) FPageNum = TReportEngineRun::CvStartPageNumber(Page) - 1;
    E.SetVariable("TotalPages", "?");
    try {
      ExecuteReport(Page, OutputFile);
    } catch (const std::exception&) {
      // The total is the last page number reached; the drawing pass meets the error
      // again if it recurs.
    }
    const int32_t total = FPageNum;
    IgnoringErrors([&] { FDocument->Close(); });
    FPage = nullptr;
    FCanvas = nullptr;
    FInTwoPassActive = false;
    FDocument = std::move(savedDoc);
    FPageNum = savedNum;
    E.SetVariable("TotalPages", std::to_string(total));
  }

  if (Page.ResetPageNumber) FPageNum = TReportEngineRun::CvStartPageNumber(Page) - 1;
  TRun R;
  R.Page = &Page;
  R.Bands = &Page;
  FBudgetReport = &Page;
  R.FirstPage = FPageNum + 1;
  if (!FDocument) {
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

  FPageMargin = Page.MarginLeft;
  FRenderBaseX = 0;
  FRenderBaseY = 0;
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
  if (!FInTwoPassActive && E.DoBeforePage(FPageNum, TotalForEvents()))
    throw EReportCancelled(TReportEngine::kCancelledMessage);
  StartPage(R);
  R.BodyY = Page.MarginTop;
  R.PageTopY = R.BodyY;

  const auto& bands = Page.Bands();
  size_t i = 0;
  while (i < bands.size()) {
    const TReportBand& B = *bands[i];
    if (!IsPageHeaderOrFooter(B)) {
      // A master band with data prints its flowing subreport once per record.
      TDataSet* const own = B.BandType == btMasterData ? E.GetDataSource(B.DataSourceName) : nullptr;
      const TReportElement* S = own && own->Active() ? nullptr : FlowSubreportOf(B);
      if (S) {
        ERun.SetCurrentDS(E.DataSource());
        if (S->Top > 0) {
          CheckBreak(R, S->Top);
          RenderBandAt(B, R.BodyY);
          R.BodyY += S->Top;
        }
        RenderSubreportFlow(R, *S);
        ++i;
        continue;
      }
      if (const TReportElement* T = DataTableOf(B)) {
        ERun.SetCurrentDS(E.DataSource());
        if (T->Top > 0) {
          CheckBreak(R, T->Top);
          RenderBandAt(B, R.BodyY);
          R.BodyY += T->Top;
        }
        RenderDataTableFlow(R, *T);
        ++i;
        continue;
      }
    }
    switch (B.BandType) {
      case btTitle:
      case btPageBody: {
        // A page-body band prints once where it stands, like a title.
        ERun.SetCurrentDS(E.DataSource());
        const float h = CalcBandHeight(B);
        CheckBreak(R, h);
        RenderBandAt(B, R.BodyY);
        R.BodyY += h;
        break;
      }
      case btPageHeader:
        ERun.SetCurrentDS(nullptr);
        if (BandVisibleOnPage(B, FPageNum == R.FirstPage)) {
          const bool blank = R.BodyY <= R.PageTopY;
          RenderBandAt(B, R.BodyY);
          R.BodyY += CalcBandHeight(B);
          if (blank) R.PageTopY = R.BodyY;  // the header is no content
        }
        break;
      case btMasterData:
        WalkMaster(R, i, false);
        continue;
      case btSummary: {
        ERun.SetCurrentDS(E.DataSource());
        ERun.SetAggScope(asAll);
        const float h = CalcBandHeight(B);
        CheckBreak(R, h);
        RenderBandAt(B, R.BodyY);
        ERun.SetAggScope(asNone);
        R.BodyY += h;
        break;
      }
      default:
        break;
    }
    ++i;
  }

  if (R.Footer && BandVisibleOnPage(*R.Footer, FPageNum == R.FirstPage)) {
    TDataSet* const master = R.MasterDS;
    if (master && master->Active()) {
      ERun.SetCurrentDS(master);
      if (master->Eof()) IgnoringErrors([&] { master->Last(); });
    } else {
      ERun.SetCurrentDS(nullptr);
    }
    RenderBandAt(*R.Footer, static_cast<float>(Page.PageHeight) - Page.MarginBottom - R.FooterH);
  }
  FDocument->FinishPage(*FPage);
  FPage = nullptr;
  FCanvas = nullptr;
  if (!FInTwoPassActive) {
    E.DoPageRendered(FPageNum, TotalForEvents());
    E.DoAfterRender();
  }
}

void TDroidEngine::WalkMaster(TRun& R, size_t& I, bool InSubreport) {
  const auto& bands = R.Bands->Bands();
  const size_t n = bands.size();
  const TReportBand& M = *bands[I];
  size_t firstHeader = I;
  while (firstHeader > 0 && bands[firstHeader - 1]->BandType == btGroupHeader) --firstHeader;
  const int G = static_cast<int>(I - firstHeader);
  size_t detailEnd = I + 1;
  while (detailEnd < n && (bands[detailEnd]->BandType == btDetailData || bands[detailEnd]->BandType == btSubdetailData))
    ++detailEnd;
  size_t footerEnd = detailEnd;
  while (footerEnd < n && bands[footerEnd]->BandType == btGroupFooter) ++footerEnd;
  const bool hasDetails = I + 1 < detailEnd;
  auto header = [&](int k) -> const TReportBand& { return *bands[firstHeader + static_cast<size_t>(k)]; };

  auto place = [&](const TReportBand& B) {
    const float h = CalcBandHeight(B);
    CheckBreak(R, h);
    RenderBandAt(B, R.BodyY);
    R.BodyY += h;
  };
  auto footers = [&](int From, bool Reset, TDataSet* DS) {
    for (int k = G - 1; k >= From; --k) {
      const size_t at = detailEnd + static_cast<size_t>(k);
      if (at >= footerEnd) continue;
      ERun.SetCurrentDS(DS);
      ERun.SetAggScope(asGroup, k);
      place(*bands[at]);
      ERun.SetAggScope(asNone);
      if (Reset) E.ResetGroupAggregate(k);
    }
  };

  TDataSet* DS = E.GetDataSource(M.DataSourceName);
  if (!InSubreport) R.MasterDS = DS;
  E.InitAggregates(G);
  I = footerEnd;
  if (!DS || !DS->Active()) {
    if (!InSubreport) {
      ERun.SetCurrentDS(nullptr);
      place(M);
    }
    return;
  }

  std::vector<std::string> groupValues(static_cast<size_t>(G));
  bool firstRecord = true;
  int32_t recordNo = 0;
  ERun.SetRecordNo(0);
  DS->First();
  while (!DS->Eof()) {
    ERun.SetCurrentDS(DS);
    ERun.SetRecordNo(++recordNo);
    E.SetVariable("RecordNo", std::to_string(recordNo));

    int changed = -1;
    for (int k = 0; k < G; ++k) {
      const TReportBudgetPlaceScope where(&FBudgetWhere, FBudgetReport, &header(k));
      if (E.EvalGroupValue(header(k).GroupCondition, DS) != groupValues[static_cast<size_t>(k)]) {
        changed = k;
        break;
      }
    }
    if (changed >= 0 && !firstRecord) {
      TBookmark mark = DS->GetBookmark();
      DS->DisableControls();
      try {
        IgnoringErrors([&] { DS->Prior(); });
        footers(changed, true, DS);
      } catch (...) {
        IgnoringErrors([&] { DS->GotoBookmark(mark); });
        DS->EnableControls();
        throw;
      }
      IgnoringErrors([&] { DS->GotoBookmark(mark); });
      DS->FreeBookmark(mark);
      DS->EnableControls();
    }
    const int from = changed >= 0 ? changed : (firstRecord && G >= 1 ? 0 : G);
    for (int k = from; k < G; ++k) {
      ERun.SetCurrentDS(DS);
      {
        const TReportBudgetPlaceScope where(&FBudgetWhere, FBudgetReport, &header(k));
        groupValues[static_cast<size_t>(k)] = E.EvalGroupValue(header(k).GroupCondition, DS);
      }
      ERun.SetAggScope(asGroup, k);
      place(header(k));
      ERun.SetAggScope(asNone);
    }
    E.AccumulateRecord(DS);
    ERun.SetCurrentDS(DS);
    if (!InSubreport && G == 0 && hasDetails) {
      // One page per master record.
      if (R.FirstMaster)
        R.FirstMaster = false;
      else
        NewPage(R);
      PlaceRecordBand(R, M, DS, true, false);
    } else {
      PlaceRecordBand(R, M, DS, true);
    }
    firstRecord = false;

    // Details, each followed by its sub-details, from their first records.
    for (size_t d = firstHeader + static_cast<size_t>(G) + 1; d < detailEnd;) {
      if (bands[d]->BandType != btDetailData) {
        ++d;
        continue;
      }
      const TReportBand& D = *bands[d];
      size_t s = d + 1;
      while (s < detailEnd && bands[s]->BandType == btSubdetailData) ++s;
      TDataSet* DDS = E.GetDataSource(D.DataSourceName);
      if (DDS && DDS->Active()) {
        DDS->First();
        while (!DDS->Eof()) {
          ERun.SetCurrentDS(DDS);
          PlaceRecordBand(R, D, DDS, true);
          for (size_t sd = d + 1; sd < s; ++sd) {
            const TReportBand& SD = *bands[sd];
            TDataSet* SDS = E.GetDataSource(SD.DataSourceName);
            if (SDS && SDS->Active()) {
              SDS->First();
              while (!SDS->Eof()) {
                ERun.SetCurrentDS(SDS);
                PlaceRecordBand(R, SD, SDS, true);
                SDS->Next();
              }
            } else {
              ERun.SetCurrentDS(nullptr);
              PlaceRecordBand(R, SD, nullptr, false);
            }
          }
          DDS->Next();
        }
      } else if (FlowSubreportOf(D)) {
        // Printed once without data: the band's elements, then the subreport.
        ERun.SetCurrentDS(nullptr);
        PlaceRecordBand(R, D, nullptr, false);
      } else {
        CheckBreak(R, D.Height);
        ERun.SetCurrentDS(nullptr);
        RenderBandAt(D, R.BodyY);
        R.BodyY += D.Height;
      }
      d = s;
    }
    DS->Next();
  }

  if (!firstRecord && G >= 1) {
    DS->DisableControls();
    try {
      IgnoringErrors([&] { DS->Last(); });
      footers(0, false, DS);
    } catch (...) {
      DS->EnableControls();
      throw;
    }
    DS->EnableControls();
  }
}

void TDroidEngine::PlaceRecordBand(TRun& R, const TReportBand& B, TDataSet* DS, bool Record, bool Checked) {
  const TReportElement* S = FlowSubreportOf(B);
  {
    const bool savedRecord = FRecordBand;
    FRecordBand = Record;
    TScopeExit back([&] { FRecordBand = savedRecord; });
    if (!S) {
      const float h = CalcBandHeight(B);
      if (Checked) CheckBreak(R, h);
      RenderBandAt(B, R.BodyY);
      R.BodyY += h;
      return;
    }
    // The band takes the room above its subreport; the subreport flows from there.
    if (S->Top > 0) {
      if (Checked) CheckBreak(R, S->Top);
      RenderBandAt(B, R.BodyY);
      R.BodyY += S->Top;
    }
  }
  // The subreport may walk the band's own data set; the band's walk goes on from its
  // record afterwards.
  const bool usable = DS && DS->Active();
  const TBookmark mark = usable ? DS->GetBookmark() : TBookmark{};
  RenderSubreportFlow(R, *S);
  if (usable && mark.Assigned() && DS->GetBookmark().Row != mark.Row)
    IgnoringErrors([&] { DS->GotoBookmark(mark); });
  ERun.SetCurrentDS(DS);
}

}  // namespace korvel
