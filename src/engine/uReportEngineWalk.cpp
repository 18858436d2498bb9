// The band walk of the desktop pipeline: pages, page headers and footers, master
// bands with their groups, details and sub-details, summary and page-body bands, and
// the two passes that learn the total page count before drawing.

#include <algorithm>
#include <string>

#include "draw/uRptCanvas.h"
#include "engine/uReportEngine.h"

namespace korvel {

// Points the pipeline at a report and a canvas for one call; the canvas reference
// never outlives it.
class TReportEngine::TCvRunScope {
 public:
  TCvRunScope(TReportEngine& Engine, TReportPage& Page, IRptCanvas& Canvas) : FEngine(Engine) {
    FEngine.FCvCanvas = &Canvas;
    FEngine.FCvPage = &Page;
    FEngine.FCvMasterDS = nullptr;
  }
  ~TCvRunScope() { FEngine.FCvCanvas = nullptr; }
  TCvRunScope(const TCvRunScope&) = delete;
  TCvRunScope& operator=(const TCvRunScope&) = delete;

 private:
  TReportEngine& FEngine;
};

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

}  // namespace

// ---- Passes ----

void TReportEngine::RunTwoPasses(TReportPage& Page, IRptCanvas& Canvas) {
  TCvRunScope scope(*this, Page, Canvas);
  CvCountingPass();
  CvDrawingPass();
}

int TReportEngine::CountPages(TReportPage& Page, IRptCanvas& Canvas) {
  TCvRunScope scope(*this, Page, Canvas);
  CvCountingPass();
  const int64_t count = int64_t{FCvPageNum} - (int64_t{Page.StartPageNumber} - 1);
  return count < 1 ? 1 : static_cast<int>(count);
}

void TReportEngine::DrawPages(TReportPage& Page, IRptCanvas& Canvas, int TotalPages) {
  TCvRunScope scope(*this, Page, Canvas);
  FCvTotalPages = TotalPages;
  CvDrawingPass();
}

void TReportEngine::CvCountingPass() {
  FCvCountOnly = true;
  FCvTotalPages = 0;
  FCvPageNum = FCvPage->StartPageNumber - 1;
  SetVariable("TotalPages", "?");
  CvExecuteReport();
  FCvTotalPages = FCvPageNum;
}

void TReportEngine::CvDrawingPass() {
  FCvCountOnly = false;
  FCvPageNum = FCvPage->StartPageNumber - 1;
  SetVariable("TotalPages", std::to_string(FCvTotalPages));
  ResetAggregates();
  CvExecuteReport();
}

void TReportEngine::CvExecuteReport() {
  if (!FCvPage) return;
  FCvBandSrc = FCvPage;
  FCvSubreportChain.clear();
  CvFindHdrFtr();
  FCvReportFirstPage = FCvPageNum + 1;
  FCvBaseX = 0;
  CvBeginPage();
  CvWalkBands(true);
  CvFinishPage();
}

bool TReportEngine::PageNeedsTotalPages(const TReportPage* Page) {
  if (!Page) return false;
  for (const auto& band : Page->Bands())
    for (const auto& el : band->Elements())
      if (el->Text.find("{TotalPages}") != std::string::npos || el->Text.find("[TotalPages]") != std::string::npos ||
          el->DataField.find("TotalPages") != std::string::npos)
        return true;
  return false;
}

// ---- Pages ----

void TReportEngine::CvFindHdrFtr() {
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

bool TReportEngine::CvBandVisible(const TReportBand& Band, bool FirstPage) const {
  if (FirstPage && !Band.PrintOnFirstPage) return false;
  const bool odd = FCvPageNum % 2 != 0;
  if (odd && !Band.PrintOnOddPages) return false;
  if (!odd && !Band.PrintOnEvenPages) return false;
  return true;
}

float TReportEngine::CvCalcBandHeight(const TReportBand& Band) {
  float h = Band.Height;
  if (!Band.AutoGrow || !FCvCanvas) return h;
  for (const auto& el : Band.Elements()) {
    const float need = CvGrowHeight(*el);
    if (need > 0) h = std::max(h, el->Top + need);
  }
  return h;
}

void TReportEngine::CvBeginPage() {
  ++FCvPageNum;
  SetVariable("PageNo", std::to_string(FCvPageNum));
  if (FCvTotalPages > 0) SetVariable("TotalPages", std::to_string(FCvTotalPages));
  const bool firstPage = FCvPageNum == FCvReportFirstPage;
  const TReportBand* title = firstPage ? FirstTitle(*FCvBandSrc) : nullptr;

  if (FCvCountOnly) {
    FCvBodyY = FCvPage->MarginTop;
    if (title) FCvBodyY += title->Height;
    for (const TReportBand* b : FCvHdrBands)
      if (CvBandVisible(*b, firstPage)) FCvBodyY += b->Height;
    return;
  }

  CheckBeforePage(FCvPageNum, FCvTotalPages);
  if (FCvCanvas)
    FCvCanvas->BeginPage(static_cast<float>(FCvPage->PageWidth), static_cast<float>(FCvPage->PageHeight));
  FCvBodyY = FCvPage->MarginTop;
  if (title) {
    FCurrentDS = GetDataSource("");
    CvRenderBand(*title, FCvBodyY);
    FCvBodyY += title->Height;
  }
  for (const TReportBand* b : FCvHdrBands) {
    if (!CvBandVisible(*b, firstPage)) continue;
    CvRenderBand(*b, FCvBodyY);
    FCvBodyY += b->Height;
  }
}

void TReportEngine::CvFinishPage() {
  TDataSet* const saved = FCurrentDS;
  const bool firstPage = FCvPageNum == FCvReportFirstPage;
  const float y = static_cast<float>(FCvPage->PageHeight) - FCvPage->MarginBottom - FCvFtrH;
  for (const TReportBand* b : FCvFtrBands) {
    if (!CvBandVisible(*b, firstPage)) continue;
    FCurrentDS = FCvMasterDS && FCvMasterDS->Active() ? FCvMasterDS : nullptr;
    CvRenderBand(*b, y);
  }
  FCurrentDS = saved;
  if (FCvCountOnly) return;
  if (FCvCanvas) FCvCanvas->EndPage();
  if (FCvFireEvents) DoPageRendered(FCvPageNum, FCvTotalPages);
}

void TReportEngine::CvCheckBreak(float Needed) {
  if (FCvBodyY + Needed > FCvContentMaxY + 0.5f) {
    CvFinishPage();
    CvBeginPage();
  }
}

void TReportEngine::CvPlaceBand(const TReportBand& Band) {
  const float h = CvCalcBandHeight(Band);
  CvCheckBreak(h);
  CvRenderBand(Band, FCvBodyY, true);
  FCvBodyY += h;
}

// ---- Walk ----

void TReportEngine::CvWalkBands(bool IsTopLevel) {
  const auto& bands = FCvBandSrc->Bands();
  size_t i = 0;
  bool firstMaster = true;
  while (i < bands.size()) {
    const TReportBand& B = *bands[i];
    if (!IsPageHeaderOrFooter(B) && CvBandHasFlowSubreport(B)) {
      const TReportElement* S = nullptr;
      for (const auto& el : B.Elements())
        if (el->ElemType == retSubreport && el->SubReportFlow) {
          S = el.get();
          break;
        }
      FCurrentDS = GetDataSource("");
      if (S->Top > 0) {
        CvCheckBreak(S->Top);
        CvRenderBand(B, FCvBodyY);
        FCvBodyY += S->Top;
      }
      CvRenderSubreportFlow(*S);
      ++i;
      continue;
    }
    if (!IsPageHeaderOrFooter(B)) {
      if (const TReportElement* T = CvBandDataTable(B)) {
        FCurrentDS = GetDataSource("");
        if (T->Top > 0) {
          CvCheckBreak(T->Top);
          CvRenderBand(B, FCvBodyY);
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
        FCurrentDS = GetDataSource("");
        FAggScope = asAll;
        const float h = CvCalcBandHeight(B);
        CvCheckBreak(h);
        CvRenderBand(B, FCvBodyY, true);
        FAggScope = asNone;
        FCvBodyY += h;
        ++i;
        break;
      }
      case btPageBody:
        FCurrentDS = GetDataSource("");
        CvPlaceBand(B);
        ++i;
        break;
      default:
        ++i;
        break;
    }
  }
}

size_t TReportEngine::CvWalkMaster(size_t I, bool IsTopLevel, bool& FirstMaster) {
  const auto& bands = FCvBandSrc->Bands();
  const size_t n = bands.size();
  const TReportBand& M = *bands[I];

  // Group headers directly above, details and sub-details below, then group footers
  // (the first footer belongs to the outermost group).
  size_t g0 = I;
  while (g0 > 0 && bands[g0 - 1]->BandType == btGroupHeader) --g0;
  const int G = static_cast<int>(I - g0);
  size_t d = I + 1;
  while (d < n && (bands[d]->BandType == btDetailData || bands[d]->BandType == btSubdetailData)) ++d;
  size_t f = d;
  while (f < n && bands[f]->BandType == btGroupFooter) ++f;
  const bool hasDetails = I + 1 < d;
  auto header = [&](int k) -> const TReportBand& { return *bands[g0 + static_cast<size_t>(k)]; };
  auto footer = [&](int k) -> const TReportBand* {
    const size_t at = d + static_cast<size_t>(k);
    return at < f ? bands[at].get() : nullptr;
  };
  auto printFooter = [&](int k) {
    const TReportBand* F = footer(k);
    if (!F) return false;
    SetAggScope(asGroup, k);
    CvPlaceBand(*F);
    SetAggScope(asNone);
    return true;
  };

  std::vector<std::string> groupValues(static_cast<size_t>(G));
  bool firstRecord = true;
  InitAggregates(G);

  TDataSet* DS = GetDataSource(M.DataSourceName);
  if (!DS || !DS->Active()) {
    if (M.DataSourceName.empty()) {
      FCurrentDS = nullptr;
      FCvMasterDS = nullptr;
      CvPlaceBand(M);
    }
    return f;
  }

  FRecordNo = 0;
  DS->First();
  while (!DS->Eof()) {
    FCurrentDS = DS;
    FCvMasterDS = DS;
    ++FRecordNo;
    SetVariable("RecordNo", std::to_string(FRecordNo));

    int changed = -1;
    for (int k = 0; k < G; ++k) {
      if (EvalGroupValue(header(k).GroupCondition, DS) != groupValues[static_cast<size_t>(k)]) {
        changed = k;
        break;
      }
    }

    if (changed >= 0 && !firstRecord) {
      // Footers of the groups that ended show the last record of those groups.
      TBookmark mark = DS->GetBookmark();
      DS->DisableControls();
      try {
        IgnoringErrors([&] { DS->Prior(); });
        for (int k = G - 1; k >= changed; --k)
          if (printFooter(k)) ResetGroupAggregate(k);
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
      groupValues[static_cast<size_t>(k)] = EvalGroupValue(header(k).GroupCondition, DS);
      CvPlaceBand(header(k));
    }

    AccumulateRecord(DS);

    const bool pagePerRecord = IsTopLevel && G == 0 && hasDetails;
    if (pagePerRecord) {
      if (FirstMaster) {
        FirstMaster = false;
      } else {
        CvFinishPage();
        CvBeginPage();
      }
    }

    firstRecord = false;
    FCurrentDS = DS;
    const float h = CvCalcBandHeight(M);
    if (!pagePerRecord) CvCheckBreak(h);
    CvRenderBand(M, FCvBodyY, true);
    FCvBodyY += h;

    // Details, each followed by its sub-details, from their first record for every
    // master record.
    size_t j = I + 1;
    while (j < d) {
      if (bands[j]->BandType != btDetailData) {
        ++j;
        continue;
      }
      const TReportBand& D = *bands[j];
      size_t s = j + 1;
      while (s < d && bands[s]->BandType == btSubdetailData) ++s;
      TDataSet* DDS = GetDataSource(D.DataSourceName);
      if (DDS && DDS->Active()) {
        DDS->First();
        while (!DDS->Eof()) {
          FCurrentDS = DDS;
          AccumulateRecord(DDS);
          CvPlaceBand(D);
          for (size_t sd = j + 1; sd < s; ++sd) {
            const TReportBand& SD = *bands[sd];
            TDataSet* SDS = GetDataSource(SD.DataSourceName);
            if (SDS && SDS->Active()) {
              SDS->First();
              while (!SDS->Eof()) {
                FCurrentDS = SDS;
                CvPlaceBand(SD);
                SDS->Next();
              }
            } else if (SD.DataSourceName.empty()) {
              FCurrentDS = nullptr;
              CvPlaceBand(SD);
            }
          }
          DDS->Next();
        }
      } else {
        CvCheckBreak(D.Height);
        FCurrentDS = nullptr;
        CvRenderBand(D, FCvBodyY);
        FCvBodyY += D.Height;
      }
      j = s;
    }
    DS->Next();
  }

  if (!firstRecord && G >= 1) {
    // Footers of the last groups show the last record. The footers read the master
    // record, as the footers of groups that end earlier do, not whatever detail data
    // set was current last.
    DS->DisableControls();
    try {
      IgnoringErrors([&] { DS->Last(); });
      FCurrentDS = DS;
      for (int k = G - 1; k >= 0; --k) printFooter(k);
    } catch (...) {
      DS->EnableControls();
      throw;
    }
    DS->EnableControls();
  }
  return f;
}

}  // namespace korvel
