// The band walk of the desktop pipeline: pages, page headers and footers, master
// bands with their groups, details and sub-details, summary and page-body bands, and
// the two passes that learn the total page count before drawing.

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "draw/uRptCanvas.h"
#include "engine/uReportBudgetPlace.h"
#include "engine/uReportEngineRun.h"
#include "engine/uReportPaging.h"
#include "rtl/RunBudget.h"

namespace korvel {

// Points the pipeline at a report and a canvas for one call; the canvas reference
// never outlives it.
class TReportEngineRun::TCvRunScope {
 public:
  TCvRunScope(TReportEngineRun& Engine, TReportPage& Page, IRptCanvas& Canvas) : FEngine(Engine) {
    FEngine.FCvCanvas = &Canvas;
    FEngine.FCvPage = &Page;
    FEngine.FCvMasterDS = nullptr;
  }
  ~TCvRunScope() {
    FEngine.FCvCanvas = nullptr;
    FEngine.ForgetSubreports();  // the next run reads the files again
  }
  TCvRunScope(const TCvRunScope&) = delete;
  TCvRunScope& operator=(const TCvRunScope&) = delete;

 private:
  TReportEngineRun& FEngine;
};

// While page headers or footers are drawn: the report totals (whatever band broke
// the page), without a record whose band is not on the pages yet. In a report whose
// bands start runs of pages (ResetPageNumber), the totals of the current run.
class TReportEngineRun::TCvPageTotals {
 public:
  explicit TCvPageTotals(TReportEngineRun& Engine)
      : FEngine(Engine), FScope(Engine.FAggScope), FScopeIdx(Engine.FAggScopeIdx) {
    FEngine.SetAggScope(asAll);
    FEngine.CvSwapHeldTotals(false);
    if (FEngine.FAggRun) std::swap(FEngine.FAggAll, FEngine.FAggRun);
  }
  ~TCvPageTotals() {
    if (FEngine.FAggRun) std::swap(FEngine.FAggAll, FEngine.FAggRun);
    FEngine.CvSwapHeldTotals(true);
    FEngine.SetAggScope(FScope, FScopeIdx);
  }
  TCvPageTotals(const TCvPageTotals&) = delete;
  TCvPageTotals& operator=(const TCvPageTotals&) = delete;

 private:
  TReportEngineRun& FEngine;
  TAggrScope FScope;
  int FScopeIdx;
};

// While page headers or footers are drawn: the report's own position, and, inside a
// flowing subreport, the totals of the report's level; no band draws a record.
class TReportEngineRun::TCvPageScope {
 public:
  explicit TCvPageScope(TReportEngineRun& Engine)
      : FEngine(Engine), FBaseX(Engine.FCvBaseX), FRecordBand(Engine.FCvRecordBand) {
    FEngine.FCvBaseX = 0;
    FEngine.FCvRecordBand = false;
    SwapTotals();
  }
  ~TCvPageScope() {
    SwapTotals();
    FEngine.FCvBaseX = FBaseX;
    FEngine.FCvRecordBand = FRecordBand;
  }
  TCvPageScope(const TCvPageScope&) = delete;
  TCvPageScope& operator=(const TCvPageScope&) = delete;

 private:
  void SwapTotals() {
    if (TCvFlowParent* p = FEngine.FCvFlowParent) {
      std::swap(FEngine.FAggAll, *p->AggAll);
      std::swap(FEngine.FAggGroup, *p->AggGroup);
      // A record held back belongs to the subreport's totals, not to these.
      std::swap(FEngine.FCvHeldDS, FHeldDS);
    }
  }
  TReportEngineRun& FEngine;
  float FBaseX;
  bool FRecordBand;
  TDataSet* FHeldDS = nullptr;
};

// Accumulates the current record of a data set and holds it back from the page totals
// until the scope ends (its band is drawn by then). The record's own band measures
// and shows totals that include it.
class TReportEngineRun::TCvHeldRecord {
 public:
  TCvHeldRecord(TReportEngineRun& Engine, TDataSet* DS) : FEngine(Engine) {
    std::vector<TAggrAccum>& before = FEngine.FCvHeldTotals;
    std::vector<TAggrAccum>& runBefore = FEngine.FCvHeldRunTotals;
    before.clear();
    runBefore.clear();
    if (DS && DS->Active()) {
      for (int i = 0; i < DS->FieldCount(); ++i) {
        const TAggrAccum* acc = FEngine.FAggAll->Find(DS->Fields(i).FieldName(), DS);
        before.push_back(acc ? *acc : TAggrAccum{});
        if (FEngine.FAggRun) {
          const TAggrAccum* run = FEngine.FAggRun->Find(DS->Fields(i).FieldName(), DS);
          runBefore.push_back(run ? *run : TAggrAccum{});
        }
      }
      FEngine.FCvHeldDS = DS;
    }
    FEngine.E.AccumulateRecord(DS);
  }
  ~TCvHeldRecord() { FEngine.FCvHeldDS = nullptr; }
  TCvHeldRecord(const TCvHeldRecord&) = delete;
  TCvHeldRecord& operator=(const TCvHeldRecord&) = delete;

 private:
  TReportEngineRun& FEngine;
};

// Moves over the records of one master walk. Without a limit these are the data set's
// own moves; with one, the cursor goes through the limit's runs and jumps from the end
// of one run to the start of the next.
class TReportEngineRun::TCvMasterCursor {
 public:
  TCvMasterCursor(TDataSet& DS, const std::vector<TRecordRun>* Runs) : FDS(DS), FRuns(Runs) {}

  void First() {
    FDS.First();
    if (!FRuns) return;
    FRun = 0;
    FEof = FRuns->empty();
    if (!FEof) Goto(FRuns->front().First);
  }
  bool Eof() const { return FRuns ? FEof : FDS.Eof(); }
  // The cursor counts its own position, so that it always moves on, whatever the
  // bands of a record did with the data set.
  void Next() {
    if (!FRuns) {
      FDS.Next();
      return;
    }
    if (FEof) return;
    if (FRec < (*FRuns)[FRun].Last)
      Goto(FRec + 1);
    else if (++FRun < FRuns->size())
      Goto((*FRuns)[FRun].First);
    else
      FEof = true;  // the data set stays on the last record visited
  }
  // Moves the data set to the record visited before the current one, to look back;
  // the cursor itself stays where it is.
  void GotoPrevious() {
    if (!FRuns) {
      FDS.Prior();
      return;
    }
    if (FRec > (*FRuns)[FRun].First)
      FDS.SetRecNo(FRec - 1);
    else if (FRun > 0)
      FDS.SetRecNo((*FRuns)[FRun - 1].Last);
  }
  // Moves the data set to the last record the walk visits.
  void GotoLast() {
    if (!FRuns) {
      FDS.Last();
      return;
    }
    if (!FRuns->empty()) FDS.SetRecNo(FRuns->back().Last);
  }

 private:
  void Goto(int64_t RecNo) {
    FRec = RecNo;
    FDS.SetRecNo(RecNo);
  }

  TDataSet& FDS;
  const std::vector<TRecordRun>* FRuns;
  size_t FRun = 0;
  int64_t FRec = 0;
  bool FEof = true;
};

const std::vector<TRecordRun>* TReportEngineRun::CvMasterRecords(const TDataSet* DS) const {
  return DS && DS == FCvLimitDS ? &FCvLimitRuns : nullptr;
}

namespace {

// Moves of a data set that the walk makes only to look back; their failures leave the
// data set where it is.
template <typename F>
void IgnoringErrors(F&& move) {
  try {
    move();
  } catch (const std::exception&) {
  }
}

bool IsPageHeaderOrFooter(const TReportBand& B) { return B.BandType == btPageHeader || B.BandType == btPageFooter; }

const TReportBand* FirstTitle(const TReportPage& Src) {
  for (const auto& b : Src.Bands())
    if (b->BandType == btTitle) return b.get();
  return nullptr;
}

// A data set that is bound but was never opened gives no records, and the report
// comes out empty without an error: told once per run, before the first page.
void WarnClosedDataSources(const TReportEngine& E) {
  const char* const kWhy = " is bound but not open: it gives no records (open it before the run)";
  if (E.DataSource() && !E.DataSource()->Active()) E.DoWarning(std::string("the default data source") + kWhy);
  for (const auto& [name, ds] : E.NamedDataSources())
    if (ds && !ds->Active()) E.DoWarning("data source \"" + name + "\"" + kWhy);
}

}  // namespace

// ---- Passes ----

void TReportEngineRun::RunTwoPasses(TReportPage& Page, IRptCanvas& Canvas) {
  TCvRunScope scope(*this, Page, Canvas);
  CvCountingPass();
  CvDrawingPass();
}

int TReportEngineRun::CountPages(TReportPage& Page, IRptCanvas& Canvas) {
  TCvRunScope scope(*this, Page, Canvas);
  CvCountingPass();
  const int64_t count = FCvPagesBegun;
  return count < 1 ? 1 : static_cast<int>(std::min<int64_t>(count, INT32_MAX));
}

int32_t TReportEngineRun::CvStartPageNumber(const TReportPage& Page) {
  return std::clamp(Page.StartPageNumber, -kMaxStartPageNumber, kMaxStartPageNumber);
}

void TReportEngineRun::DrawPages(TReportPage& Page, IRptCanvas& Canvas, int TotalPages) {
  TCvRunScope scope(*this, Page, Canvas);
  FCvTotalPages = TotalPages;
  CvDrawingPass();
}

void TReportEngineRun::CvCountingPass() {
  FCvCountOnly = true;
  FCvTotalPages = 0;
  ForgetWarnings();
  WarnClosedDataSources(E);
  FCvPageNum = CvStartPageNumber(*FCvPage) - 1;
  E.SetVariable("TotalPages", "?");
  FCvRunLast.clear();
  FCvRunLastOf = FCvPage;
  CvExecuteReport();
  FCvRunLast.push_back(FCvPageNum);
  FCvTotalPages = FCvPageNum;
}

void TReportEngineRun::CvDrawingPass() {
  FCvCountOnly = false;
  FCvPageNum = CvStartPageNumber(*FCvPage) - 1;
  // With runs of pages, each run has its own total.
  if (FCvRunLastOf == FCvPage && FCvRunLast.size() > 1 && PageResetsPageNumbers(*FCvPage))
    FCvTotalPages = FCvRunLast.front();
  E.SetVariable("TotalPages", std::to_string(FCvTotalPages));
  E.ResetAggregates();
  CvExecuteReport();
}

void TReportEngineRun::CvExecuteReport() {
  if (!FCvPage) return;
  FCvBandSrc = FCvPage;
  FCvSubreportChain.clear();
  // Nothing is left over from an earlier pass: a page that holds no band shows the
  // DataSource property's record, as the title does.
  CvRewindDataSources();
  FCurrentDS = E.GetDataSource("");
  CvFindHdrFtr();
  FCvReportFirstPage = FCvPageNum + 1;
  FCvBaseX = 0;
  FCvPagesBegun = 0;
  FCvRunPages = 0;
  FCvRestartNumbering = false;
  FCvRunIndex = 0;
  FCvGroupFrames.clear();
  FAggRun = PageResetsPageNumbers(*FCvPage) ? std::make_unique<TAggrDict>() : nullptr;
  if (PageRepeatsGroupHeaders(*FCvPage)) E.SetVariable("GroupContinued", "0");
  CvBeginPage();
  CvWalkBands(true);
  CvFinishPage();
}

// Both passes start from the first record of the data the report's top level reads, so
// the title and the first page show the same record in the counting and the drawing
// pass (the counting pass leaves every data set on its last record).
void TReportEngineRun::CvRewindDataSources() {
  std::vector<TDataSet*> rewound;
  auto rewind = [&](TDataSet* DS) {
    if (!DS || !DS->Active() || std::find(rewound.begin(), rewound.end(), DS) != rewound.end()) return;
    rewound.push_back(DS);
    TCvMasterCursor(*DS, CvMasterRecords(DS)).First();
  };
  rewind(E.GetDataSource(""));
  for (const auto& band : FCvPage->Bands())
    if (band->BandType == btMasterData) rewind(E.GetDataSource(band->DataSourceName));
}

bool TReportEngineRun::PageNeedsTotalPages(const TReportPage* Page) {
  if (!Page) return false;
  for (const auto& band : Page->Bands())
    for (const auto& el : band->Elements())
      if (el->Text.find("{TotalPages}") != std::string::npos || el->Text.find("[TotalPages]") != std::string::npos ||
          el->DataField.find("TotalPages") != std::string::npos)
        return true;
  return false;
}

// ---- Pages ----

void TReportEngineRun::CvFindHdrFtr() {
  FCvHdrBands.clear();
  FCvFtrBands.clear();
  FCvHdrH = 0;
  FCvFtrH = 0;
  for (const auto& b : FCvBandSrc->Bands()) {
    if (b->BandType == btPageHeader) {
      FCvHdrBands.push_back(b.get());
      FCvHdrH += b->Height;
    } else if (b->BandType == btPageFooter) {
      FCvFtrBands.push_back(b.get());
      FCvFtrH += b->Height;
    }
  }
  FCvContentMaxY = static_cast<float>(FCvPage->PageHeight) - FCvPage->MarginBottom - FCvFtrH;
}

bool TReportEngineRun::CvBandVisible(const TReportBand& Band, bool FirstPage) const {
  if (FirstPage && !Band.PrintOnFirstPage) return false;
  const bool odd = FCvPageNum % 2 != 0;
  if (odd && !Band.PrintOnOddPages) return false;
  if (!odd && !Band.PrintOnEvenPages) return false;
  return true;
}

float TReportEngineRun::CvCalcBandHeight(const TReportBand& Band) {
  float h = Band.Height;
  if (!Band.AutoGrow || !FCvCanvas) return h;
  const TAggBandScope band(*this, Band);
  for (const auto& el : Band.Elements()) {
    const TReportBudgetPlaceScope place(&FCvBudgetWhere, FCvBandSrc, &Band, el.get());
    const float need = CvGrowHeight(*el);
    if (need > 0) h = std::max(h, el->Top + need);
  }
  return h;
}

void TReportEngineRun::CvBeginPage() {
  if (FCvRestartNumbering) {
    FCvRestartNumbering = false;
    FCvPageNum = FCvReportFirstPage - 1;
    FCvRunPages = 0;
  }
  ++FCvPageNum;
  ++FCvPagesBegun;
  ++FCvRunPages;
  // Both passes count against the page limit; the counting pass meets it first, before
  // anything is drawn.
  BudgetCheckPages(static_cast<uint64_t>(std::max<int64_t>(0, FCvPagesBefore + FCvPagesBegun)));
  FCvBudgetWhere = (FCvCountOnly ? "laying out page " : "drawing page ") + std::to_string(FCvPageNum);
  if (!E.ReportFile().empty()) FCvBudgetWhere += " of report \"" + E.ReportFile() + "\"";
  BudgetCheckDeadline(FCvBudgetWhere.c_str());
  E.SetVariable("PageNo", std::to_string(FCvPageNum));
  if (FCvTotalPages > 0) E.SetVariable("TotalPages", std::to_string(FCvTotalPages));
  // The first page of each run of page numbers counts as a first page for the page
  // headers and footers; the title prints on the report's first page only.
  const bool firstPage = FCvPageNum == FCvReportFirstPage;
  const TReportBand* title = FCvPagesBegun == 1 ? FirstTitle(*FCvBandSrc) : nullptr;

  if (!FCvCountOnly) {
    CheckBeforePage(FCvPageNum, FCvTotalPages);
    if (FCvCanvas)
      FCvCanvas->BeginPage(static_cast<float>(FCvPage->PageWidth), static_cast<float>(FCvPage->PageHeight));
  }
  FCvBodyY = FCvPage->MarginTop;
  FCvTitleOnPage = title != nullptr;
  if (title) {
    if (!FCvCountOnly) {
      FCurrentDS = E.GetDataSource("");
      CvRenderBand(*title, FCvBodyY);
    }
    FCvBodyY += title->Height;
  }
  // The headers take their room now and are drawn with the page's first band.
  FCvHdrY = FCvBodyY;
  FCvHdrPending = !FCvCountOnly;
  for (const TReportBand* b : FCvHdrBands)
    if (CvBandVisible(*b, firstPage)) FCvBodyY += b->Height;
  FCvPageTopY = FCvBodyY;
  CvRepeatGroupHeaders();
}

void TReportEngineRun::CvRepeatGroupHeaders() {
  TDataSet* const saved = FCurrentDS;
  const TAggrScope scope = FAggScope;
  const int scopeIdx = FAggScopeIdx;
  bool any = false;
  for (const TCvGroupFrame* frame : FCvGroupFrames) {
    if (frame->Src != FCvBandSrc) continue;  // a subreport's groups repeat inside it only
    for (size_t k = 0; k < frame->Open.size(); ++k) {
      const TReportBand& header = *FCvBandSrc->Bands()[frame->Layout->FirstHeader + k];
      if (!frame->Open[k] || !header.RepeatOnEveryPage) continue;
      if (!any) E.SetVariable("GroupContinued", "1");
      any = true;
      FCurrentDS = frame->DS;
      SetAggScope(asNone);
      const float h = CvCalcBandHeight(header);
      CvDrawBodyBand(header, true);
      FCvBodyY += h;
    }
  }
  FCurrentDS = saved;
  SetAggScope(scope, scopeIdx);
  if (!any) return;
  E.SetVariable("GroupContinued", "0");
  // A page that holds only its headers counts as blank: nothing breaks it again.
  FCvPageTopY = FCvBodyY;
}

void TReportEngineRun::CvStartPageRun() {
  const bool blank = CvPageBlank();
  if (blank && FCvRunPages <= 1) {
    // The run so far is this page, which holds nothing yet: it goes on.
    if (FAggRun) FAggRun->Clear();
    return;
  }
  if (!blank) CvFinishPage();
  // The counting pass learns where each run ends; on a page that holds nothing yet the
  // new run begins on this page.
  if (FCvCountOnly) FCvRunLast.push_back(blank ? FCvPageNum - 1 : FCvPageNum);
  ++FCvRunIndex;
  if (!FCvCountOnly && FCvRunLastOf == FCvPage && FCvRunIndex < FCvRunLast.size())
    FCvTotalPages = FCvRunLast[FCvRunIndex];
  if (FAggRun) FAggRun->Clear();
  if (blank) {
    FCvRunPages = 1;
    FCvPageNum = FCvReportFirstPage;
    E.SetVariable("PageNo", std::to_string(FCvPageNum));
    if (FCvTotalPages > 0) E.SetVariable("TotalPages", std::to_string(FCvTotalPages));
    return;
  }
  FCvRestartNumbering = true;
  CvBeginPage();
}

float TReportEngineRun::CvEmptyPageRoom(int Level) const {
  const int32_t next = FCvPageNum + 1;
  float top = FCvPage->MarginTop;
  for (const TReportBand* b : FCvHdrBands) {
    const bool odd = next % 2 != 0;
    if ((odd && !b->PrintOnOddPages) || (!odd && !b->PrintOnEvenPages)) continue;
    top += b->Height;
  }
  float repeated = 0;
  for (size_t f = 0; f < FCvGroupFrames.size(); ++f) {
    const TCvGroupFrame& frame = *FCvGroupFrames[f];
    if (frame.Src != FCvBandSrc) continue;
    const size_t levels = f + 1 == FCvGroupFrames.size() ? std::min(frame.Open.size(), static_cast<size_t>(std::max(Level, 0)))
                                                          : frame.Open.size();
    for (size_t k = 0; k < levels; ++k) {
      const TReportBand& header = *FCvBandSrc->Bands()[frame.Layout->FirstHeader + k];
      if (frame.Open[k] && header.RepeatOnEveryPage) repeated += header.Height;
    }
  }
  return FCvContentMaxY - top - repeated;
}

void TReportEngineRun::CvKeepRoom(float Need) {
  if (Need > 0 && FCvBodyY + Need > FCvContentMaxY + 0.5f) CvBreakPage();
}

void TReportEngineRun::CvDrawPageHeaders() {
  if (!FCvHdrPending) return;
  FCvHdrPending = false;
  const bool firstPage = FCvPageNum == FCvReportFirstPage;
  TDataSet* const saved = FCurrentDS;
  // The headers show the record the page starts with; inside a flowing subreport the
  // report's own record. A page that starts without a record (the summary, a page
  // body) shows the master record the page footers show.
  TDataSet* master = FCvMasterDS;
  if (FCvFlowParent) {
    FCurrentDS = FCvFlowParent->HeaderDS;
    master = FCvFlowParent->FooterDS;
  }
  if (!(FCurrentDS && FCurrentDS->Active()) && master && master->Active()) FCurrentDS = master;
  {
    TCvPageScope scope(*this);
    TCvPageTotals totals(*this);
    float y = FCvHdrY;
    for (const TReportBand* b : FCvHdrBands) {
      if (!CvBandVisible(*b, firstPage)) continue;
      CvRenderBand(*b, y);
      y += b->Height;
    }
  }
  FCurrentDS = saved;
}

void TReportEngineRun::CvFinishPage() {
  CvDrawPageHeaders();
  TDataSet* const saved = FCurrentDS;
  const bool firstPage = FCvPageNum == FCvReportFirstPage;
  const float y = static_cast<float>(FCvPage->PageHeight) - FCvPage->MarginBottom - FCvFtrH;
  {
    // Inside a flowing subreport the footers read the report's own master record.
    TDataSet* const master = FCvFlowParent ? FCvFlowParent->FooterDS : FCvMasterDS;
    TCvPageScope scope(*this);
    TCvPageTotals totals(*this);
    for (const TReportBand* b : FCvFtrBands) {
      if (!CvBandVisible(*b, firstPage)) continue;
      FCurrentDS = master && master->Active() ? master : nullptr;
      CvRenderBand(*b, y);
    }
  }
  FCurrentDS = saved;
  if (FCvCountOnly) return;
  if (FCvCanvas) FCvCanvas->EndPage();
  if (FCvFireEvents) E.DoPageRendered(FCvPageNum, FCvTotalPages);
}

bool TReportEngineRun::CvPageBlank() const { return !FCvTitleOnPage && FCvBodyY <= FCvPageTopY; }

void TReportEngineRun::CvBreakPage() {
  // Breaking a page that holds nothing would only leave it empty behind: a band
  // taller than the page prints here and runs past the footer area.
  if (CvPageBlank()) return;
  CvFinishPage();
  CvBeginPage();
}

void TReportEngineRun::CvCheckBreak(float Needed) {
  if (FCvBodyY + Needed > FCvContentMaxY + 0.5f) CvBreakPage();
}

void TReportEngineRun::CvSwapHeldTotals(bool Back) {
  TDataSet* const DS = FCvHeldDS;
  if (!DS || !DS->Active()) return;
  const int n = std::min(DS->FieldCount(), static_cast<int>(FCvHeldTotals.size()));
  // Back runs in reverse order, so that two fields with one entry end as they began
  // (a data set's field names differ, but only in letter case).
  for (int k = 0; k < n; ++k) {
    const int i = Back ? n - 1 - k : k;
    if (TAggrAccum* live = FAggAll->Find(DS->Fields(i).FieldName(), DS))
      std::swap(*live, FCvHeldTotals[static_cast<size_t>(i)]);
  }
  if (!FAggRun) return;
  const int r = std::min(DS->FieldCount(), static_cast<int>(FCvHeldRunTotals.size()));
  for (int k = 0; k < r; ++k) {
    const int i = Back ? r - 1 - k : k;
    if (TAggrAccum* live = FAggRun->Find(DS->Fields(i).FieldName(), DS))
      std::swap(*live, FCvHeldRunTotals[static_cast<size_t>(i)]);
  }
}

void TReportEngineRun::CvMeetTotals(TDataSet* DS) {
  if (!DS || !DS->Active()) return;
  for (int i = 0; i < DS->FieldCount(); ++i) {
    const std::string& name = DS->Fields(i).FieldName();
    FAggAll->GetOrAdd(name, DS);
    if (FAggRun) FAggRun->GetOrAdd(name, DS);
    for (auto& d : FAggGroup) d->GetOrAdd(name, DS);
  }
}

void TReportEngineRun::CvPlaceBand(const TReportBand& Band) {
  // For every way the band is measured and drawn.
  const TAggBandScope band(*this, Band);
  BudgetCheckDeadline(FCvBudgetWhere.c_str());
  const float h = CvCalcBandHeight(Band);
  if (CvSplitBand(Band, h)) return;
  CvCheckBreak(h);
  CvDrawBodyBand(Band, true);
  FCvBodyY += h;
}

void TReportEngineRun::CvDrawBodyBand(const TReportBand& Band, bool Grown) {
  CvDrawPageHeaders();
  CvRenderBand(Band, FCvBodyY, Grown);
}

// ---- Walk ----

void TReportEngineRun::CvWalkBands(bool IsTopLevel) {
  const auto& bands = FCvBandSrc->Bands();
  size_t i = 0;
  bool firstMaster = true;
  while (i < bands.size()) {
    const TReportBand& B = *bands[i];
    // A master band with data prints its flowing subreport once per record.
    const bool recordFlow = B.BandType == btMasterData && E.GetDataSource(B.DataSourceName) &&
                            E.GetDataSource(B.DataSourceName)->Active();
    if (!IsPageHeaderOrFooter(B) && !recordFlow && CvBandHasFlowSubreport(B)) {
      const TReportElement* S = nullptr;
      for (const auto& el : B.Elements())
        if (el->ElemType == retSubreport && el->SubReportFlow) {
          S = el.get();
          break;
        }
      FCurrentDS = E.GetDataSource("");
      if (S->Top > 0) {
        CvCheckBreak(S->Top);
        CvDrawBodyBand(B);
        FCvBodyY += S->Top;
      }
      CvRenderSubreportFlow(*S);
      ++i;
      continue;
    }
    if (!IsPageHeaderOrFooter(B)) {
      if (const TReportElement* T = CvBandDataTable(B)) {
        FCurrentDS = E.GetDataSource("");
        if (T->Top > 0) {
          CvCheckBreak(T->Top);
          CvDrawBodyBand(B);
          FCvBodyY += T->Top;
        }
        CvRenderDataTable(*T, FCvPage->MarginLeft);
        ++i;
        continue;
      }
    }
    switch (B.BandType) {
      case btMasterData:
        i = CvWalkMaster(i, IsTopLevel, firstMaster);
        break;
      case btSummary: {
        FCurrentDS = E.GetDataSource("");
        FAggScope = asAll;
        const float h = CvCalcBandHeight(B);
        if (!CvSplitBand(B, h)) {
          CvCheckBreak(h);
          CvDrawBodyBand(B, true);
          FCvBodyY += h;
        }
        FAggScope = asNone;
        ++i;
        break;
      }
      case btPageBody:
        FCurrentDS = E.GetDataSource("");
        CvPlaceBand(B);
        ++i;
        break;
      default:
        ++i;
        break;
    }
  }
}

TReportEngineRun::TCvMasterLayout TReportEngineRun::CvMasterLayout(size_t I) const {
  const auto& bands = FCvBandSrc->Bands();
  const size_t n = bands.size();
  TCvMasterLayout L;
  L.Master = I;
  L.FirstHeader = I;
  while (L.FirstHeader > 0 && bands[L.FirstHeader - 1]->BandType == btGroupHeader) --L.FirstHeader;
  L.Groups = static_cast<int>(I - L.FirstHeader);
  L.DetailEnd = I + 1;
  while (L.DetailEnd < n &&
         (bands[L.DetailEnd]->BandType == btDetailData || bands[L.DetailEnd]->BandType == btSubdetailData))
    ++L.DetailEnd;
  L.FooterEnd = L.DetailEnd;
  while (L.FooterEnd < n && bands[L.FooterEnd]->BandType == btGroupFooter) ++L.FooterEnd;
  return L;
}

void TReportEngineRun::CvPrintGroupFooters(const TCvMasterLayout& L, int From, bool Reset) {
  const auto& bands = FCvBandSrc->Bands();
  for (int k = L.Groups - 1; k >= From; --k) {
    const size_t at = L.DetailEnd + static_cast<size_t>(k);
    if (at >= L.FooterEnd) continue;  // this level has no footer
    SetAggScope(asGroup, k);
    CvPlaceBand(*bands[at]);
    SetAggScope(asNone);
    if (Reset) E.ResetGroupAggregate(k);
  }
  // The groups have ended: their headers no longer repeat.
  if (!FCvGroupFrames.empty())
    for (int k = std::max(From, 0); k < L.Groups; ++k) FCvGroupFrames.back()->Open[static_cast<size_t>(k)] = 0;
}

size_t TReportEngineRun::CvWalkMaster(size_t I, bool IsTopLevel, bool& FirstMaster) {
  const auto& bands = FCvBandSrc->Bands();
  const TReportBand& M = *bands[I];
  const TCvMasterLayout L = CvMasterLayout(I);
  const int G = L.Groups;
  auto header = [&](int k) -> const TReportBand& { return *bands[L.FirstHeader + static_cast<size_t>(k)]; };

  std::vector<std::string> groupValues(static_cast<size_t>(G));
  bool firstRecord = true;
  E.InitAggregates(G);

  TDataSet* DS = E.GetDataSource(M.DataSourceName);
  if (!DS || !DS->Active()) {
    if (M.DataSourceName.empty()) {
      FCurrentDS = nullptr;
      FCvMasterDS = nullptr;
      CvPlaceBand(M);
    }
    return L.FooterEnd;
  }

  FRecordNo = 0;
  TCvMasterCursor cursor(*DS, CvMasterRecords(DS));
  cursor.First();

  // The groups whose headers are open, for the headers that repeat on every page.
  TCvGroupFrame frame;
  frame.Src = FCvBandSrc;
  frame.Layout = &L;
  frame.DS = DS;
  frame.Open.assign(static_cast<size_t>(G), 0);
  FCvGroupFrames.push_back(&frame);
  struct TPopFrame {
    std::vector<TCvGroupFrame*>& Frames;
    ~TPopFrame() { Frames.pop_back(); }
  } popFrame{FCvGroupFrames};
  // Measuring ahead for the keep switches, from the current record over the records
  // this walk visits.
  const TPagingBands paging{FCvBandSrc, L.FirstHeader, L.Master, L.DetailEnd, L.FooterEnd, G};
  auto lookAhead = [&] {
    return TPagingLookAhead(
        E, paging, *DS, [this](const TReportBand& B) { return CvCalcBandHeight(B); },
        [&cursor] {
          auto probe = std::make_shared<TCvMasterCursor>(cursor);
          return TPagingLookAhead::TProbe{[probe] { probe->Next(); }, [probe] { return probe->Eof(); }};
        },
        false);
  };
  while (!cursor.Eof()) {
    FCurrentDS = DS;
    FCvMasterDS = DS;
    ++FRecordNo;
    E.SetVariable("RecordNo", std::to_string(FRecordNo));

    int changed = -1;
    for (int k = 0; k < G; ++k) {
      const TReportBudgetPlaceScope place(&FCvBudgetWhere, FCvBandSrc, &header(k));
      if (E.EvalGroupValue(header(k).GroupCondition, DS) != groupValues[static_cast<size_t>(k)]) {
        changed = k;
        break;
      }
    }

    if (changed >= 0 && !firstRecord) {
      // Footers of the groups that ended show the last record of those groups.
      TBookmark mark = DS->GetBookmark();
      DS->DisableControls();
      try {
        IgnoringErrors([&] { cursor.GotoPrevious(); });
        CvPrintGroupFooters(L, changed, true);
      } catch (...) {
        IgnoringErrors([&] { DS->GotoBookmark(mark); });
        DS->EnableControls();
        throw;
      }
      IgnoringErrors([&] { DS->GotoBookmark(mark); });
      DS->FreeBookmark(mark);
      DS->EnableControls();
    }

    // A master band that starts a run of pages per record starts it before the
    // record's group headers.
    if (M.ResetPageNumber) CvStartPageRun();
    const int from = changed >= 0 ? changed : (firstRecord && G >= 1 ? 0 : G);
    for (int k = from; k < G; ++k) {
      {
        const TReportBudgetPlaceScope place(&FCvBudgetWhere, FCvBandSrc, &header(k));
        groupValues[static_cast<size_t>(k)] = E.EvalGroupValue(header(k).GroupCondition, DS);
      }
      const TReportBand& H = header(k);
      if (H.ResetPageNumber) CvStartPageRun();
      if (H.KeepTogether || H.KeepWithNext || H.MinDetailLines > 0) {
        FCurrentDS = DS;
        CvKeepRoom(lookAhead().HeaderNeed(k, CvEmptyPageRoom(k)));
      }
      CvPlaceBand(H);
      frame.Open[static_cast<size_t>(k)] = 1;
    }

    const TReportElement* flow = nullptr;
    {
      TCvHeldRecord held(*this, DS);
      // A top-level master band with details and no groups starts a page per record.
      // The record that forces its page is on a blank page, which the height check
      // never breaks; every other record, the first included, is checked.
      if (IsTopLevel && G == 0 && L.HasDetails()) {
        if (FirstMaster)
          FirstMaster = false;
        else
          CvBreakPage();
      }
      firstRecord = false;
      FCurrentDS = DS;
      if (M.KeepWithNext) {
        CvKeepRoom(lookAhead().MasterNeed(CvEmptyPageRoom(G)));
        FCurrentDS = DS;
      }
      flow = CvPlaceRecordBand(M, true);
    }
    if (flow) CvFlowAfterRecord(*flow, DS);

    CvWalkDetails(L);
    cursor.Next();
  }

  if (!firstRecord && G >= 1) {
    // Footers of the last groups show the last record. The footers read the master
    // record, as the footers of groups that end earlier do, not whatever detail data
    // set was current last.
    DS->DisableControls();
    try {
      IgnoringErrors([&] { cursor.GotoLast(); });
      FCurrentDS = DS;
      CvPrintGroupFooters(L, 0, false);
    } catch (...) {
      DS->EnableControls();
      throw;
    }
    DS->EnableControls();
  }
  return L.FooterEnd;
}

void TReportEngineRun::CvWalkDetails(const TCvMasterLayout& L) {
  // Details, each followed by its sub-details, from their first record for every
  // master record.
  const auto& bands = FCvBandSrc->Bands();
  size_t j = L.Master + 1;
  while (j < L.DetailEnd) {
    if (bands[j]->BandType != btDetailData) {
      ++j;
      continue;
    }
    const TReportBand& D = *bands[j];
    size_t s = j + 1;
    while (s < L.DetailEnd && bands[s]->BandType == btSubdetailData) ++s;
    TDataSet* DDS = E.GetDataSource(D.DataSourceName);
    if (DDS && DDS->Active()) {
      DDS->First();
      CvMeetTotals(DDS);
      while (!DDS->Eof()) {
        FCurrentDS = DDS;
        const TReportElement* flow = nullptr;
        if (D.KeepWithNext) {
          const TPagingBands paging{FCvBandSrc, L.FirstHeader, L.Master, L.DetailEnd, L.FooterEnd, L.Groups};
          TPagingLookAhead ahead(E, paging, *DDS, [this](const TReportBand& B) { return CvCalcBandHeight(B); }, {},
                                 false);
          CvKeepRoom(ahead.DetailNeed(j, *DDS, CvEmptyPageRoom(L.Groups)));
          FCurrentDS = DDS;
        }
        {
          TCvHeldRecord held(*this, DDS);
          flow = CvPlaceRecordBand(D, true);
        }
        if (flow) CvFlowAfterRecord(*flow, DDS);
        for (size_t sd = j + 1; sd < s; ++sd) {
          const TReportBand& SD = *bands[sd];
          TDataSet* SDS = E.GetDataSource(SD.DataSourceName);
          if (SDS && SDS->Active()) {
            SDS->First();
            while (!SDS->Eof()) {
              FCurrentDS = SDS;
              if (const TReportElement* sub = CvPlaceRecordBand(SD, true)) CvFlowAfterRecord(*sub, SDS);
              SDS->Next();
            }
          } else if (SD.DataSourceName.empty()) {
            FCurrentDS = nullptr;
            if (const TReportElement* sub = CvPlaceRecordBand(SD, false)) CvFlowAfterRecord(*sub, nullptr);
          }
        }
        DDS->Next();
      }
    } else if (const TReportElement* sub = CvFlowSubreportOf(D)) {
      // Printed once without data: the band's elements above the subreport, then the
      // subreport.
      FCurrentDS = nullptr;
      if (CvPlaceRecordBand(D, false)) CvFlowAfterRecord(*sub, nullptr);
    } else {
      CvCheckBreak(D.Height);
      FCurrentDS = nullptr;
      CvDrawBodyBand(D);
      FCvBodyY += D.Height;
    }
    j = s;
  }
}

}  // namespace korvel
