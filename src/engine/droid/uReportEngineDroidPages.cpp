// Pages of the platform-canvas back-end's walk: beginning and ending pages, the page
// headers drawn with a page's first body band, the page footers, runs of page numbers,
// repeated group headers, and the totals page headers and footers read.

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/droid/uReportEngineDroid.h"
#include "rtl/Exception.h"
#include "rtl/RunBudget.h"
#include "rtl/ScopeExit.h"

namespace korvel {

// While a page header or footer is drawn: the report-wide totals (whatever band broke
// the page), without a record whose band is not on the pages yet; the totals of the
// current run of pages when bands start runs; inside a flowing subreport, the totals of
// the report's own level.
class TDroidEngine::TPageTotals {
 public:
  explicit TPageTotals(TDroidEngine& D)
      : FD(D), FRun(D.ERun), FScope(D.ERun.AggScope()), FScopeIdx(D.ERun.AggScopeIdx()) {
    SwapParent();
    FRun.SetAggScope(asAll);
    FD.SwapHeldTotals(false);
    if (FRun.FAggRun) std::swap(FRun.FAggAll, FRun.FAggRun);
  }
  ~TPageTotals() {
    if (FRun.FAggRun) std::swap(FRun.FAggAll, FRun.FAggRun);
    FD.SwapHeldTotals(true);
    FRun.SetAggScope(FScope, FScopeIdx);
    SwapParent();
  }
  TPageTotals(const TPageTotals&) = delete;
  TPageTotals& operator=(const TPageTotals&) = delete;

 private:
  void SwapParent() {
    if (!FD.FParentAll) return;
    std::swap(FRun.FAggAll, *FD.FParentAll);
    std::swap(FRun.FAggGroup, *FD.FParentGroups);
    // A record held back belongs to the subreport's totals, not to these.
    std::swap(FD.FHeldDS, FHeldDS);
  }
  TDroidEngine& FD;
  TReportEngineRun& FRun;
  TAggrScope FScope;
  int FScopeIdx;
  TDataSet* FHeldDS = nullptr;
};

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
  FBudgetWhere = (FCountOnly ? "laying out page " : "drawing page ") + std::to_string(FPageNum);
  if (!E.ReportFile().empty()) FBudgetWhere += " of report \"" + E.ReportFile() + "\"";
  BudgetCheckDeadline(FBudgetWhere.c_str());
  R.PendingHeaders.clear();
  if (FCountOnly) return;
  FPage = &FDocument->StartPage({R.Page->PageWidth, R.Page->PageHeight, FPageNum});
  FCanvas = &FPage->Canvas();
}

void TDroidEngine::RenderPageBand(const TReportBand& Band, float Y) {
  if (FCountOnly) return;
  // The page bands print at the report's own position, also when the page breaks
  // inside a subreport, and draw no record's fixed subreports.
  const float baseX = FRenderBaseX, baseY = FRenderBaseY;
  const bool recordBand = FRecordBand;
  FRenderBaseX = FRenderBaseY = 0;
  FRecordBand = false;
  TScopeExit back([&] {
    FRenderBaseX = baseX;
    FRenderBaseY = baseY;
    FRecordBand = recordBand;
  });
  const TPageTotals totals(*this);
  RenderBandAt(Band, Y);
}

void TDroidEngine::ReservePageHeader(TRun& R, const TReportBand& Band, float H) {
  if (!FCountOnly) R.PendingHeaders.emplace_back(&Band, R.BodyY);
  R.BodyY += H;
}

void TDroidEngine::DrawPendingHeaders(TRun& R) {
  if (R.PendingHeaders.empty()) return;
  const auto pending = std::move(R.PendingHeaders);
  R.PendingHeaders.clear();
  TDataSet* const saved = ERun.CurrentDS();
  TDataSet* const current = saved && saved->Active() ? saved : nullptr;
  TDataSet* const master = R.MasterDS && R.MasterDS->Active() ? R.MasterDS : nullptr;
  ERun.SetCurrentDS(current ? current : master);
  TScopeExit back([&] { ERun.SetCurrentDS(saved); });
  for (const auto& [band, y] : pending) RenderPageBand(*band, y);
}

void TDroidEngine::DrawBody(TRun& R, const TReportBand& Band, float Y) {
  if (FCountOnly) return;
  DrawPendingHeaders(R);
  RenderBandAt(Band, Y);
}

void TDroidEngine::FinishPage(TRun& R, bool Last) {
  DrawPendingHeaders(R);
  if (R.Footer && BandVisibleOnPage(*R.Footer, FPageNum == R.FirstPage) && !FCountOnly) {
    TDataSet* const saved = ERun.CurrentDS();
    TDataSet* const master = R.MasterDS && R.MasterDS->Active() ? R.MasterDS : nullptr;
    ERun.SetCurrentDS(master);
    if (Last && master && master->Eof()) {
      try {
        master->Last();
      } catch (const std::exception&) {
      }
    }
    RenderPageBand(*R.Footer, static_cast<float>(R.Page->PageHeight) - R.Page->MarginBottom - R.FooterH);
    ERun.SetCurrentDS(saved);
  }
  if (FCountOnly) return;
  FDocument->FinishPage(*FPage);
  FPage = nullptr;
  FCanvas = nullptr;
  E.DoPageRendered(FPageNum, TotalForEvents());
}

void TDroidEngine::NewPage(TRun& R) {
  FinishPage(R, false);
  if (FRestartNumbering) {
    FRestartNumbering = false;
    FPageNum = TReportEngineRun::CvStartPageNumber(*R.Page) - 1;
    BeginRunNumbers(R);
    FRunPages = 0;
  }
  ++FPageNum;
  ++FRunPages;
  E.SetVariable("PageNo", std::to_string(FPageNum));
  if (!FCountOnly && E.DoBeforePage(FPageNum, TotalForEvents())) throw EReportCancelled(TReportEngine::kCancelledMessage);
  StartPage(R);
  R.BodyY = R.Page->MarginTop;
  if (R.Header && BandVisibleOnPage(*R.Header, FPageNum == R.FirstPage)) ReservePageHeader(R, *R.Header, R.HeaderH);
  RepeatGroupHeaders(R);
  R.PageTopY = R.BodyY;  // repeated group headers are no content either
  R.TitleTopY = -1;
  R.BodyPlaced = false;
}

void TDroidEngine::CheckBreak(TRun& R, float H) {
  // A page that holds nothing but its header is never broken: a band taller than the
  // page prints on it rather than leave it empty. Nor is the first page below its
  // title for a band that no page can hold: the title does not stand alone.
  if (R.BodyY + H > R.ContentBottom + 0.5f && R.BodyY > R.PageTopY &&
      !(R.BodyY <= R.TitleTopY && H > EmptyPageRoom(R, 0) + 0.5f))
    NewPage(R);
  R.BodyPlaced = true;
}

void TDroidEngine::PlaceBand(TRun& R, const TReportBand& B) {
  const float h = CalcBandHeight(B);
  CheckBreak(R, h);
  DrawBody(R, B, R.BodyY);
  R.BodyY += h;
}

void TDroidEngine::KeepRoom(TRun& R, float Need) {
  if (Need > 0 && R.BodyPlaced && R.BodyY + Need > R.ContentBottom + 0.5f) NewPage(R);
}

void TDroidEngine::BeginRunNumbers(TRun& R) {
  (void)R;
  ++FRunIndex;
  if (!FCountOnly && FRunIndex < FRunLast.size()) E.SetVariable("TotalPages", std::to_string(FRunLast[FRunIndex]));
  if (ERun.FAggRun) ERun.FAggRun->Clear();
}

void TDroidEngine::StartPageRun(TRun& R) {
  if (!R.BodyPlaced && FRunPages <= 1) {
    // The run so far is this page, which holds nothing yet: it goes on.
    if (ERun.FAggRun) ERun.FAggRun->Clear();
    return;
  }
  if (!R.BodyPlaced) {
    // The page holds nothing yet: the new run begins on it.
    if (FCountOnly) FRunLast.push_back(FPageNum - 1);
    FPageNum = TReportEngineRun::CvStartPageNumber(*R.Page);
    E.SetVariable("PageNo", std::to_string(FPageNum));
    BeginRunNumbers(R);
    FRunPages = 1;
    return;
  }
  if (FCountOnly) FRunLast.push_back(FPageNum);
  FRestartNumbering = true;
  NewPage(R);
}

void TDroidEngine::RepeatGroupHeaders(TRun& R) {
  TDataSet* const saved = ERun.CurrentDS();
  const TAggrScope scope = ERun.AggScope();
  const int scopeIdx = ERun.AggScopeIdx();
  bool any = false;
  for (const TGroupFrame* frame : FGroupFrames) {
    if (frame->Bands != R.Bands) continue;  // a subreport's groups repeat inside it only
    for (size_t k = 0; k < frame->Open.size(); ++k) {
      const TReportBand& header = *R.Bands->Bands()[frame->FirstHeader + k];
      if (!frame->Open[k] || !header.RepeatOnEveryPage) continue;
      if (!any) E.SetVariable("GroupContinued", "1");
      any = true;
      ERun.SetCurrentDS(frame->DS);
      ERun.SetAggScope(asGroup, static_cast<int>(k));
      const float h = CalcBandHeight(header);
      DrawBody(R, header, R.BodyY);
      R.BodyY += h;
    }
  }
  ERun.SetCurrentDS(saved);
  ERun.SetAggScope(scope, scopeIdx);
  if (any) E.SetVariable("GroupContinued", "0");
}

float TDroidEngine::EmptyPageRoom(const TRun& R, int Level) const {
  float top = R.Page->MarginTop;
  if (R.Header) {
    const bool odd = (FPageNum + 1) % 2 != 0;
    if ((odd && R.Header->PrintOnOddPages) || (!odd && R.Header->PrintOnEvenPages)) top += R.HeaderH;
  }
  float repeated = 0;
  for (size_t f = 0; f < FGroupFrames.size(); ++f) {
    const TGroupFrame& frame = *FGroupFrames[f];
    if (frame.Bands != R.Bands) continue;
    const size_t levels = f + 1 == FGroupFrames.size() ? std::min(frame.Open.size(), static_cast<size_t>(std::max(Level, 0)))
                                                        : frame.Open.size();
    for (size_t k = 0; k < levels; ++k) {
      const TReportBand& header = *R.Bands->Bands()[frame.FirstHeader + k];
      if (frame.Open[k] && header.RepeatOnEveryPage) repeated += header.Height;
    }
  }
  return R.ContentBottom - top - repeated;
}

// ---- Totals ----

void TDroidEngine::SwapHeldTotals(bool Back) {
  TDataSet* const DS = FHeldDS;
  if (!DS || !DS->Active()) return;
  // Back runs in reverse order, so that two fields with one entry end as they began.
  auto swapIn = [&](TAggrDict* Dict, std::vector<TAggrAccum>& Before) {
    if (!Dict) return;
    const int n = std::min(DS->FieldCount(), static_cast<int>(Before.size()));
    for (int k = 0; k < n; ++k) {
      const int i = Back ? n - 1 - k : k;
      if (TAggrAccum* live = Dict->Find(DS->Fields(i).FieldName(), DS)) std::swap(*live, Before[static_cast<size_t>(i)]);
    }
  };
  swapIn(ERun.FAggAll.get(), FHeldAll);
  swapIn(ERun.FAggRun.get(), FHeldRun);
}

void TDroidEngine::MeetTotals(TDataSet* DS) {
  if (!DS || !DS->Active()) return;
  for (int i = 0; i < DS->FieldCount(); ++i) {
    const std::string& name = DS->Fields(i).FieldName();
    ERun.FAggAll->GetOrAdd(name, DS);
    if (ERun.FAggRun) ERun.FAggRun->GetOrAdd(name, DS);
    for (auto& d : ERun.FAggGroup) d->GetOrAdd(name, DS);
  }
}

}  // namespace korvel
