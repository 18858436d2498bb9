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
#include "engine/uReportPaging.h"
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

// In a report whose bands start runs of pages, the page header and footer read the
// totals of the current run.
void TDroidEngine::RenderPageBand(const TReportBand& Band, float Y) {
  if (!ERun.FAggRun) {
    RenderBandAt(Band, Y);
    return;
  }
  const TAggrScope scope = ERun.AggScope();
  const int scopeIdx = ERun.AggScopeIdx();
  auto swapHeld = [this](bool Back) {
    if (!FHeldDS || !FHeldDS->Active()) return;
    const int n = std::min(FHeldDS->FieldCount(), static_cast<int>(FHeldRun.size()));
    for (int k = 0; k < n; ++k) {
      const int i = Back ? n - 1 - k : k;
      if (TAggrAccum* live = ERun.FAggRun->Find(FHeldDS->Fields(i).FieldName(), FHeldDS))
        std::swap(*live, FHeldRun[static_cast<size_t>(i)]);
    }
  };
  ERun.SetAggScope(asAll);
  swapHeld(false);
  std::swap(ERun.FAggAll, ERun.FAggRun);
  TScopeExit back([&] {
    std::swap(ERun.FAggAll, ERun.FAggRun);
    swapHeld(true);
    ERun.SetAggScope(scope, scopeIdx);
  });
  RenderBandAt(Band, Y);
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
    RenderPageBand(*R.Footer, static_cast<float>(R.Page->PageHeight) - R.Page->MarginBottom - R.FooterH);
  }
  FDocument->FinishPage(*FPage);
  FPage = nullptr;
  FCanvas = nullptr;
  if (!FInTwoPassActive) E.DoPageRendered(FPageNum, total);
  if (FRestartNumbering) {
    FRestartNumbering = false;
    FPageNum = TReportEngineRun::CvStartPageNumber(*R.Page) - 1;
    BeginRunNumbers(R);
    FRunPages = 0;
  }
  ++FPageNum;
  ++FRunPages;
  E.SetVariable("PageNo", std::to_string(FPageNum));
  if (!FInTwoPassActive && E.DoBeforePage(FPageNum, TotalForEvents()))
    throw EReportCancelled(TReportEngine::kCancelledMessage);
  StartPage(R);
  R.BodyY = R.Page->MarginTop;
  if (R.Header && BandVisibleOnPage(*R.Header, FPageNum == R.FirstPage)) {
    ERun.SetCurrentDS(master);
    RenderPageBand(*R.Header, R.BodyY);
    R.BodyY += R.HeaderH;
  }
  ERun.SetCurrentDS(saved);
  RepeatGroupHeaders(R);
  R.PageTopY = R.BodyY;  // repeated group headers are no content either
  R.BodyPlaced = false;
}

void TDroidEngine::CheckBreak(TRun& R, float H) {
  // A page that holds nothing but its header is never broken: a band taller than the
  // page prints on it rather than leave it empty.
  if (R.BodyY + H > R.ContentBottom + 0.5f && R.BodyY > R.PageTopY) NewPage(R);
  R.BodyPlaced = true;
}

void TDroidEngine::BeginRunNumbers(TRun& R) {
  (void)R;
  ++FRunIndex;
  if (!FInTwoPassActive && FRunIndex < FRunLast.size()) E.SetVariable("TotalPages", std::to_string(FRunLast[FRunIndex]));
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
    if (FInTwoPassActive) FRunLast.push_back(FPageNum - 1);
    FPageNum = TReportEngineRun::CvStartPageNumber(*R.Page);
    E.SetVariable("PageNo", std::to_string(FPageNum));
    BeginRunNumbers(R);
    FRunPages = 1;
    return;
  }
  if (FInTwoPassActive) FRunLast.push_back(FPageNum);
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
      RenderBandAt(header, R.BodyY);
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

void TDroidEngine::KeepRoom(TRun& R, float Need) {
  if (Need > 0 && R.BodyPlaced && R.BodyY + Need > R.ContentBottom + 0.5f) NewPage(R);
}

void TDroidEngine::ExecuteReport(TReportPage& Page, const std::string& OutputFile) {
  if (!FInTwoPassActive) E.DoBeforeRender();
  // Subreport files are read once for both passes of the report.
  const bool bothPasses = !FInTwoPassActive;
  TScopeExit forgetSubreports([&] {
    if (bothPasses) ERun.ForgetSubreports();
  });
  if (bothPasses) ERun.ForgetWarnings();  // one run of the report warns once per column

  if (!FInTwoPassActive) FRunLast.clear();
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
    // With runs of pages, each run has its own total.
    E.SetVariable("TotalPages", std::to_string(FRunLast.size() > 1 ? FRunLast.front() : total));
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
    RenderPageBand(*R.Footer, static_cast<float>(Page.PageHeight) - Page.MarginBottom - R.FooterH);
  }
  if (FInTwoPassActive) FRunLast.push_back(FPageNum);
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
    // The groups have ended: their headers no longer repeat.
    if (!FGroupFrames.empty())
      for (int k = std::max(From, 0); k < G; ++k) FGroupFrames.back()->Open[static_cast<size_t>(k)] = 0;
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

  // The groups whose headers are open, for the headers that repeat on every page.
  TGroupFrame frame;
  frame.Bands = R.Bands;
  frame.FirstHeader = firstHeader;
  frame.DS = DS;
  frame.Open.assign(static_cast<size_t>(G), 0);
  FGroupFrames.push_back(&frame);
  TScopeExit popFrame([this] { FGroupFrames.pop_back(); });
  // Measuring ahead for the keep switches, from the current record on.
  const TPagingBands paging{R.Bands, firstHeader, firstHeader + static_cast<size_t>(G), detailEnd, footerEnd, G};
  auto lookAhead = [&] {
    return TPagingLookAhead(
        E, paging, *DS, [this](const TReportBand& B) { return CalcBandHeight(B); },
        [DS] { return TPagingLookAhead::TProbe{[DS] { DS->Next(); }, [DS] { return DS->Eof(); }}; }, true);
  };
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
    // A master band that starts a run of pages per record starts it before the
    // record's group headers.
    if (M.ResetPageNumber) StartPageRun(R);
    const int from = changed >= 0 ? changed : (firstRecord && G >= 1 ? 0 : G);
    for (int k = from; k < G; ++k) {
      ERun.SetCurrentDS(DS);
      {
        const TReportBudgetPlaceScope where(&FBudgetWhere, FBudgetReport, &header(k));
        groupValues[static_cast<size_t>(k)] = E.EvalGroupValue(header(k).GroupCondition, DS);
      }
      const TReportBand& H = header(k);
      if (H.ResetPageNumber) StartPageRun(R);
      ERun.SetAggScope(asGroup, k);
      if (H.KeepTogether || H.KeepWithNext || H.MinDetailLines > 0) KeepRoom(R, lookAhead().HeaderNeed(k, EmptyPageRoom(R, k)));
      place(H);
      ERun.SetAggScope(asNone);
      frame.Open[static_cast<size_t>(k)] = 1;
    }
    // The run's totals in page headers and footers leave out the record until its band
    // is placed: a footer drawn because that band starts a new page does not count it.
    FHeldDS = nullptr;
    FHeldRun.clear();
    if (ERun.FAggRun) {
      for (int f = 0; f < DS->FieldCount(); ++f) {
        const TAggrAccum* acc = ERun.FAggRun->Find(DS->Fields(f).FieldName(), DS);
        FHeldRun.push_back(acc ? *acc : TAggrAccum{});
      }
      FHeldDS = DS;
    }
    TScopeExit release([this] { FHeldDS = nullptr; });
    E.AccumulateRecord(DS);
    ERun.SetCurrentDS(DS);
    if (!InSubreport && G == 0 && hasDetails) {
      // One page per master record.
      if (R.FirstMaster)
        R.FirstMaster = false;
      else if (R.BodyPlaced || !M.ResetPageNumber)  // a new run has just begun this page
        NewPage(R);
      if (M.KeepWithNext) {
        KeepRoom(R, lookAhead().MasterNeed(EmptyPageRoom(R, G)));
        ERun.SetCurrentDS(DS);
      }
      PlaceRecordBand(R, M, DS, true, false);
      R.BodyPlaced = true;
    } else {
      if (M.KeepWithNext) {
        KeepRoom(R, lookAhead().MasterNeed(EmptyPageRoom(R, G)));
        ERun.SetCurrentDS(DS);
      }
      PlaceRecordBand(R, M, DS, true);
    }
    FHeldDS = nullptr;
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
          if (D.KeepWithNext) {
            TPagingLookAhead ahead(E, paging, *DDS, [this](const TReportBand& B) { return CalcBandHeight(B); }, {},
                                   true);
            KeepRoom(R, ahead.DetailNeed(d, *DDS, EmptyPageRoom(R, G)));
            ERun.SetCurrentDS(DDS);
          }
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
