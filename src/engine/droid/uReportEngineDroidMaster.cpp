// The master walk of the platform-canvas back-end: master bands with their groups,
// details and sub-details, the records' totals, and the flowing subreports of data
// bands.

#include <algorithm>
#include <string>
#include <vector>

#include "engine/droid/uReportEngineDroid.h"
#include "engine/uReportBudgetPlace.h"
#include "engine/uReportPaging.h"
#include "rtl/ScopeExit.h"

namespace korvel {

namespace {

// Moves of a data set that the walk makes only to look back; their failures leave the
// data set where it is.
template <typename F>
void IgnoringErrors(F&& Move) {
  try {
    Move();
  } catch (const std::exception&) {
  }
}

}  // namespace

// Accumulates the current record of a data set and holds it back from the page totals
// until the scope ends (its band is placed by then). The record's own band measures and
// shows totals that include it.
class TDroidEngine::THeldRecord {
 public:
  THeldRecord(TDroidEngine& D, TDataSet* DS) : FD(D) {
    TReportEngineRun& run = D.ERun;
    D.FHeldAll.clear();
    D.FHeldRun.clear();
    if (DS && DS->Active()) {
      for (int i = 0; i < DS->FieldCount(); ++i) {
        const std::string& name = DS->Fields(i).FieldName();
        const TAggrAccum* all = run.FAggAll->Find(name, DS);
        D.FHeldAll.push_back(all ? *all : TAggrAccum{});
        if (run.FAggRun) {
          const TAggrAccum* inRun = run.FAggRun->Find(name, DS);
          D.FHeldRun.push_back(inRun ? *inRun : TAggrAccum{});
        }
      }
      D.FHeldDS = DS;
    }
    D.E.AccumulateRecord(DS);
  }
  ~THeldRecord() { FD.FHeldDS = nullptr; }
  THeldRecord(const THeldRecord&) = delete;
  THeldRecord& operator=(const THeldRecord&) = delete;

 private:
  TDroidEngine& FD;
};

const TReportElement* TDroidEngine::FlowSubreportOf(const TReportBand& B) {
  for (const auto& el : B.Elements())
    if (el->ElemType == retSubreport && el->SubReportFlow && !el->SubReportFile.empty()) return el.get();
  return nullptr;
}

TDroidEngine::TMasterLayout TDroidEngine::MasterLayout(const TReportPage& Bands, size_t I) {
  const auto& bands = Bands.Bands();
  const size_t n = bands.size();
  TPagingBands L;
  L.Src = &Bands;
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
  return TMasterLayout{L};
}

TPagingLookAhead TDroidEngine::LookAhead(const TMasterLayout& L, TDataSet& DS) {
  return TPagingLookAhead(
      E, L.Paging, DS, [this](const TReportBand& B) { return CalcBandHeight(B); },
      [&DS] { return TPagingLookAhead::TProbe{[&DS] { DS.Next(); }, [&DS] { return DS.Eof(); }}; }, false);
}

void TDroidEngine::WalkMaster(TRun& R, size_t& I, bool InSubreport) {
  const TMasterLayout L = MasterLayout(*R.Bands, I);
  const TReportBand& M = L.Band(I);
  const int G = L.Paging.Groups;
  TDataSet* DS = E.GetDataSource(M.DataSourceName);
  if (!InSubreport) R.MasterDS = DS;
  E.InitAggregates(G);
  I = L.Paging.FooterEnd;
  if (!DS || !DS->Active()) {
    if (!InSubreport) {
      ERun.SetCurrentDS(nullptr);
      PlaceBand(R, M);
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
  frame.FirstHeader = L.Paging.FirstHeader;
  frame.DS = DS;
  frame.Open.assign(static_cast<size_t>(G), 0);
  FGroupFrames.push_back(&frame);
  TScopeExit popFrame([this] { FGroupFrames.pop_back(); });
  while (!DS->Eof()) {
    ERun.SetCurrentDS(DS);
    ERun.SetRecordNo(++recordNo);
    E.SetVariable("RecordNo", std::to_string(recordNo));
    const int changed = ChangedGroup(L, DS, groupValues);
    if (changed >= 0 && !firstRecord) EndGroups(R, L, changed, DS);
    // A master band that starts a run of pages per record starts it before the
    // record's group headers.
    if (M.ResetPageNumber) StartPageRun(R);
    OpenGroups(R, L, changed >= 0 ? changed : (firstRecord && G >= 1 ? 0 : G), DS, groupValues, frame);
    PlaceMasterRecord(R, L, DS, InSubreport);
    firstRecord = false;
    WalkDetails(R, L);
    DS->Next();
  }

  if (!firstRecord && G >= 1) {
    // The footers of the last groups show the last record.
    DS->DisableControls();
    TScopeExit enable([DS] { DS->EnableControls(); });
    IgnoringErrors([&] { DS->Last(); });
    PrintGroupFooters(R, L, 0, false, DS);
  }
}

int TDroidEngine::ChangedGroup(const TMasterLayout& L, TDataSet* DS, const std::vector<std::string>& Values) {
  for (int k = 0; k < L.Paging.Groups; ++k) {
    const TReportBudgetPlaceScope where(&FBudgetWhere, FBudgetReport, &L.Header(k));
    if (E.EvalGroupValue(L.Header(k).GroupCondition, DS) != Values[static_cast<size_t>(k)]) return k;
  }
  return -1;
}

void TDroidEngine::PrintGroupFooters(TRun& R, const TMasterLayout& L, int From, bool Reset, TDataSet* DS) {
  for (int k = L.Paging.Groups - 1; k >= From; --k) {
    const TReportBand* footer = L.Paging.Footer(k);
    if (!footer) continue;
    ERun.SetCurrentDS(DS);
    ERun.SetAggScope(asGroup, k);
    PlaceBand(R, *footer);
    ERun.SetAggScope(asNone);
    if (Reset) E.ResetGroupAggregate(k);
  }
  // The groups have ended: their headers no longer repeat.
  if (!FGroupFrames.empty())
    for (int k = std::max(From, 0); k < L.Paging.Groups; ++k) FGroupFrames.back()->Open[static_cast<size_t>(k)] = 0;
}

void TDroidEngine::EndGroups(TRun& R, const TMasterLayout& L, int From, TDataSet* DS) {
  TBookmark mark = DS->GetBookmark();
  DS->DisableControls();
  try {
    IgnoringErrors([&] { DS->Prior(); });
    PrintGroupFooters(R, L, From, true, DS);
  } catch (...) {
    IgnoringErrors([&] { DS->GotoBookmark(mark); });
    DS->EnableControls();
    throw;
  }
  IgnoringErrors([&] { DS->GotoBookmark(mark); });
  DS->FreeBookmark(mark);
  DS->EnableControls();
}

void TDroidEngine::OpenGroups(TRun& R, const TMasterLayout& L, int From, TDataSet* DS,
                              std::vector<std::string>& Values, TGroupFrame& Frame) {
  for (int k = From; k < L.Paging.Groups; ++k) {
    const TReportBand& H = L.Header(k);
    ERun.SetCurrentDS(DS);
    {
      const TReportBudgetPlaceScope where(&FBudgetWhere, FBudgetReport, &H);
      Values[static_cast<size_t>(k)] = E.EvalGroupValue(H.GroupCondition, DS);
    }
    if (H.ResetPageNumber) StartPageRun(R);
    ERun.SetAggScope(asGroup, k);
    if (H.KeepTogether || H.KeepWithNext || H.MinDetailLines > 0)
      KeepRoom(R, LookAhead(L, *DS).HeaderNeed(k, EmptyPageRoom(R, k)));
    PlaceBand(R, H);
    ERun.SetAggScope(asNone);
    Frame.Open[static_cast<size_t>(k)] = 1;
  }
}

void TDroidEngine::PlaceMasterRecord(TRun& R, const TMasterLayout& L, TDataSet* DS, bool InSubreport) {
  const TReportBand& M = L.Band(L.Paging.Master);
  const int G = L.Paging.Groups;
  const TReportElement* flow = nullptr;
  {
    // The totals in page headers and footers leave out the record until its band is
    // placed: a footer drawn because that band starts a new page does not count it.
    const THeldRecord held(*this, DS);
    ERun.SetCurrentDS(DS);
    // A top-level master band with details and no groups starts a page per record.
    const bool pagePerRecord = !InSubreport && G == 0 && L.HasDetails();
    if (pagePerRecord) {
      if (R.FirstMaster)
        R.FirstMaster = false;
      else if (R.BodyPlaced || !M.ResetPageNumber)  // a new run has just begun this page
        NewPage(R);
    }
    if (M.KeepWithNext) {
      KeepRoom(R, LookAhead(L, *DS).MasterNeed(EmptyPageRoom(R, G)));
      ERun.SetCurrentDS(DS);
    }
    flow = PlaceRecordBand(R, M, true, !pagePerRecord);
    if (pagePerRecord) R.BodyPlaced = true;
  }
  if (flow) FlowAfterRecord(R, *flow, DS);
}

void TDroidEngine::WalkDetails(TRun& R, const TMasterLayout& L) {
  // Details, each followed by its sub-details, from their first records.
  const size_t end = L.Paging.DetailEnd;
  for (size_t d = L.Paging.Master + 1; d < end;) {
    const TReportBand& D = L.Band(d);
    if (D.BandType != btDetailData) {
      ++d;
      continue;
    }
    size_t s = d + 1;
    while (s < end && L.Band(s).BandType == btSubdetailData) ++s;
    TDataSet* DDS = E.GetDataSource(D.DataSourceName);
    if (DDS && DDS->Active()) {
      DDS->First();
      MeetTotals(DDS);
      while (!DDS->Eof()) {
        ERun.SetCurrentDS(DDS);
        if (D.KeepWithNext) {
          TPagingLookAhead ahead(E, L.Paging, *DDS, [this](const TReportBand& B) { return CalcBandHeight(B); }, {},
                                 false);
          KeepRoom(R, ahead.DetailNeed(d, *DDS, EmptyPageRoom(R, L.Paging.Groups)));
          ERun.SetCurrentDS(DDS);
        }
        const TReportElement* flow = nullptr;
        {
          const THeldRecord held(*this, DDS);
          flow = PlaceRecordBand(R, D, true);
        }
        if (flow) FlowAfterRecord(R, *flow, DDS);
        WalkSubdetails(R, L, d + 1, s);
        DDS->Next();
      }
    } else if (const TReportElement* sub = FlowSubreportOf(D)) {
      // Printed once without data: the band's elements, then the subreport.
      ERun.SetCurrentDS(nullptr);
      if (PlaceRecordBand(R, D, false)) FlowAfterRecord(R, *sub, nullptr);
    } else {
      CheckBreak(R, D.Height);
      ERun.SetCurrentDS(nullptr);
      DrawBody(R, D, R.BodyY);
      R.BodyY += D.Height;
    }
    d = s;
  }
}

void TDroidEngine::WalkSubdetails(TRun& R, const TMasterLayout& L, size_t First, size_t End) {
  for (size_t sd = First; sd < End; ++sd) {
    const TReportBand& SD = L.Band(sd);
    TDataSet* SDS = E.GetDataSource(SD.DataSourceName);
    if (SDS && SDS->Active()) {
      SDS->First();
      while (!SDS->Eof()) {
        ERun.SetCurrentDS(SDS);
        if (const TReportElement* sub = PlaceRecordBand(R, SD, true)) FlowAfterRecord(R, *sub, SDS);
        SDS->Next();
      }
    } else if (SD.DataSourceName.empty()) {
      // Without a data source the band prints once; a named data source that is not
      // bound prints nothing.
      ERun.SetCurrentDS(nullptr);
      if (const TReportElement* sub = PlaceRecordBand(R, SD, false)) FlowAfterRecord(R, *sub, nullptr);
    }
  }
}

const TReportElement* TDroidEngine::PlaceRecordBand(TRun& R, const TReportBand& B, bool Record, bool Checked) {
  const TReportElement* S = FlowSubreportOf(B);
  const bool savedRecord = FRecordBand;
  FRecordBand = Record;
  TScopeExit back([&] { FRecordBand = savedRecord; });
  // A band with a flowing subreport takes the room above the subreport only.
  const float h = S ? S->Top : CalcBandHeight(B);
  if (S && h <= 0) return S;
  if (Checked) CheckBreak(R, h);
  DrawBody(R, B, R.BodyY);
  R.BodyY += h;
  return S;
}

void TDroidEngine::FlowAfterRecord(TRun& R, const TReportElement& S, TDataSet* DS) {
  // The subreport may walk the band's own data set; the band's walk goes on from its
  // record afterwards.
  const bool usable = DS && DS->Active();
  const TBookmark mark = usable ? DS->GetBookmark() : TBookmark{};
  RenderSubreportFlow(R, S);
  if (usable && mark.Assigned() && DS->GetBookmark().Row != mark.Row) IgnoringErrors([&] { DS->GotoBookmark(mark); });
  ERun.SetCurrentDS(DS);
}

}  // namespace korvel
