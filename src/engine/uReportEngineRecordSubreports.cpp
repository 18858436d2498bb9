// Subreports in data bands: a flowing subreport below each record of a master,
// detail or sub-detail band, and a fixed subreport that walks its own data inside its
// rectangle when a data band draws it for a record. Either way the subreport's data
// sets move to their first record for every record of the band, so that queries with
// :Master.Field parameters run again for the band's current record.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/uReportEngineRun.h"
#include "rtl/ScopeExit.h"

namespace korvel {

namespace {

bool Usable(const TDataSet* DS) { return DS && DS->Active(); }

}  // namespace

const TReportElement* TReportEngineRun::CvFlowSubreportOf(const TReportBand& Band) {
  for (const auto& el : Band.Elements())
    if (el->ElemType == retSubreport && el->SubReportFlow) return el.get();
  return nullptr;
}

const TReportElement* TReportEngineRun::CvPlaceRecordBand(const TReportBand& Band, bool Record) {
  const bool savedRecord = FCvRecordBand;
  FCvRecordBand = Record;
  TScopeExit restore([&] { FCvRecordBand = savedRecord; });
  const TReportElement* S = CvFlowSubreportOf(Band);
  if (!S) {
    CvPlaceBand(Band);
    return nullptr;
  }
  // The band takes the room above its subreport; the subreport flows from there.
  if (S->Top > 0) {
    CvCheckBreak(S->Top);
    CvDrawBodyBand(Band);
    FCvBodyY += S->Top;
  }
  return S;
}

void TReportEngineRun::CvFlowAfterRecord(const TReportElement& S, TDataSet* DS) {
  // The subreport may walk the band's own data set; the band's walk goes on from its
  // record afterwards.
  TBookmark mark;
  if (Usable(DS)) mark = DS->GetBookmark();
  CvRenderSubreportFlow(S);
  if (Usable(DS) && mark.Assigned() && DS->GetBookmark().Row != mark.Row) {
    try {
      DS->GotoBookmark(mark);
    } catch (const std::exception&) {
      // the data set was run again with other rows: it stays where the subreport left it
    }
  }
  FCurrentDS = DS;
}

void TReportEngineRun::CvRenderSubreportRecords(const TReportPage& Sub, const TReportElement& El, float Y) {
  TDataSet* const savedCurrentDS = FCurrentDS;
  // The subreport may walk the data set of the band that draws it.
  const TBookmark mark = Usable(savedCurrentDS) ? savedCurrentDS->GetBookmark() : TBookmark{};
  const int32_t savedRecordNo = FRecordNo;
  const std::string savedRecordNoVar = E.GetVariable("RecordNo");
  std::unique_ptr<TAggrDict> savedAggAll = std::move(FAggAll);
  std::vector<std::unique_ptr<TAggrDict>> savedAggGroup = std::move(FAggGroup);
  const TAggrScope savedScope = FAggScope;
  const int savedScopeIdx = FAggScopeIdx;
  FAggAll = std::make_unique<TAggrDict>();
  FAggGroup.clear();
  FAggScope = asNone;
  TScopeExit restore([&] {
    FAggAll = std::move(savedAggAll);  // the subreport's totals go with it
    FAggGroup = std::move(savedAggGroup);
    FAggScope = savedScope;
    FAggScopeIdx = savedScopeIdx;
    FRecordNo = savedRecordNo;
    E.SetVariable("RecordNo", savedRecordNoVar);
    FCurrentDS = savedCurrentDS;
    if (mark.Assigned() && Usable(savedCurrentDS) && savedCurrentDS->GetBookmark().Row != mark.Row) {
      try {
        savedCurrentDS->GotoBookmark(mark);
      } catch (const std::exception&) {
        // run again with other rows: it stays where the subreport left it
      }
    }
  });

  // Bands are drawn one below the other at their design height until the element's
  // height is filled, as without data; master bands once per record of their data,
  // each record followed by the records of its detail bands.
  const auto& bands = Sub.Bands();
  float y = Y;
  auto full = [&] { return y - Y >= El.Height; };
  auto draw = [&](const TReportBand& B, bool Record) {
    const bool savedRecord = FCvRecordBand;
    FCvRecordBand = Record;
    TScopeExit back([&] { FCvRecordBand = savedRecord; });
    CvRenderBand(B, y);
    y += B.Height;
  };
  size_t i = 0;
  while (i < bands.size() && !full()) {
    const TReportBand& B = *bands[i];
    if (B.BandType == btPageBody) {
      ++i;
      continue;
    }
    TDataSet* DS = B.BandType == btMasterData ? E.GetDataSource(B.DataSourceName) : nullptr;
    if (!Usable(DS)) {
      FCurrentDS = savedCurrentDS;
      FAggScope = B.BandType == btSummary ? asAll : asNone;
      draw(B, false);
      FAggScope = asNone;
      ++i;
      continue;
    }
    size_t detailEnd = i + 1;
    while (detailEnd < bands.size() &&
           (bands[detailEnd]->BandType == btDetailData || bands[detailEnd]->BandType == btSubdetailData))
      ++detailEnd;
    FRecordNo = 0;
    DS->First();
    while (!DS->Eof() && !full()) {
      FCurrentDS = DS;
      ++FRecordNo;
      E.SetVariable("RecordNo", std::to_string(FRecordNo));
      E.AccumulateRecord(DS);
      draw(B, true);
      for (size_t j = i + 1; j < detailEnd && !full(); ++j) {
        const TReportBand& D = *bands[j];
        if (D.BandType != btDetailData) continue;
        TDataSet* DDS = E.GetDataSource(D.DataSourceName);
        if (!Usable(DDS)) {
          FCurrentDS = nullptr;
          draw(D, false);
          continue;
        }
        DDS->First();
        while (!DDS->Eof() && !full()) {
          FCurrentDS = DDS;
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

}  // namespace korvel
