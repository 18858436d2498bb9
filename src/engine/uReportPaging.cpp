// Measuring ahead for the keep switches of group headers and master bands.
#include "engine/uReportPaging.h"

#include <algorithm>

namespace korvel {

bool PageRepeatsGroupHeaders(const TReportPage& Page) {
  return std::any_of(Page.Bands().begin(), Page.Bands().end(),
                     [](const auto& b) { return b->BandType == btGroupHeader && b->RepeatOnEveryPage; });
}

bool PageResetsPageNumbers(const TReportPage& Page) {
  return std::any_of(Page.Bands().begin(), Page.Bands().end(), [](const auto& b) {
    return b->ResetPageNumber && (b->BandType == btGroupHeader || b->BandType == btMasterData);
  });
}

TPagingLookAhead::TPagingLookAhead(TReportEngine& Engine, const TPagingBands& Bands, TDataSet& ADS, THeight Height,
                                   TProbeFactory Probe, bool SubdetailsWithoutData)
    : E(Engine),
      Run(TReportEngineRun::Of(Engine)),
      L(Bands),
      DS(ADS),
      H(std::move(Height)),
      FProbe(std::move(Probe)),
      FSubdetailsWithoutData(SubdetailsWithoutData) {}

template <typename F>
auto TPagingLookAhead::Restoring(F&& Body) -> decltype(Body(std::declval<TProbe&>())) {
  TDataSet* const current = Run.CurrentDS();
  TBookmark mark = DS.GetBookmark();
  DS.DisableControls();
  auto restore = [&] {
    try {
      if (mark.Assigned()) DS.GotoBookmark(mark);
    } catch (const std::exception&) {
    }
    DS.FreeBookmark(mark);
    DS.EnableControls();
    Run.SetCurrentDS(current);
  };
  try {
    TProbe probe = FProbe();
    auto result = Body(probe);
    restore();
    return result;
  } catch (...) {
    restore();
    throw;
  }
}

std::vector<std::string> TPagingLookAhead::GroupValues() const {
  std::vector<std::string> values(static_cast<size_t>(L.Groups));
  for (int k = 0; k < L.Groups; ++k) values[static_cast<size_t>(k)] = E.EvalGroupValue(L.Header(k).GroupCondition, &DS);
  return values;
}

int TPagingLookAhead::ChangedLevel(const std::vector<std::string>& Values) const {
  for (int k = 0; k < L.Groups; ++k)
    if (E.EvalGroupValue(L.Header(k).GroupCondition, &DS) != Values[static_cast<size_t>(k)]) return k;
  return -1;
}

float TPagingLookAhead::Details(bool FirstOnly, bool& Printed) {
  // The details of the current master record, each followed by its sub-details, as the
  // walks print them.
  float total = 0;
  Printed = false;
  for (size_t j = L.Master + 1; j < L.DetailEnd;) {
    const TReportBand& D = L.Band(j);
    if (D.BandType != btDetailData) {
      ++j;
      continue;
    }
    size_t s = j + 1;
    while (s < L.DetailEnd && L.Band(s).BandType == btSubdetailData) ++s;
    TDataSet* DDS = E.GetDataSource(D.DataSourceName);
    if (DDS && DDS->Active()) {
      DDS->First();
      while (!DDS->Eof()) {
        Run.SetCurrentDS(DDS);
        total += H(D);
        Printed = true;
        if (FirstOnly) return total;
        for (size_t sd = j + 1; sd < s; ++sd) {
          const TReportBand& SD = L.Band(sd);
          TDataSet* SDS = E.GetDataSource(SD.DataSourceName);
          if (SDS && SDS->Active()) {
            SDS->First();
            while (!SDS->Eof()) {
              Run.SetCurrentDS(SDS);
              total += H(SD);
              SDS->Next();
            }
          } else if (FSubdetailsWithoutData || SD.DataSourceName.empty()) {
            Run.SetCurrentDS(nullptr);
            total += H(SD);
          }
        }
        DDS->Next();
      }
    } else {
      total += D.Height;
      Printed = true;
      if (FirstOnly) return total;
    }
    j = s;
  }
  return total;
}

TPagingLookAhead::TSpan TPagingLookAhead::Measure(int From, int Level, int MaxRecords, bool WithFooters,
                                                  bool MasterOnly) {
  return Restoring([&](TProbe& probe) {
    TSpan span;
    if (!DS.Active() || probe.AtEnd()) return span;
    const int G = L.Groups;
    std::vector<std::string> values = GroupValues();
    Run.SetCurrentDS(&DS);
    for (int k = std::max(From, 0); k < G; ++k) span.Height += H(L.Header(k));
    // The footers' heights at the last record measured: a footer shows the last record
    // of its group.
    std::vector<float> footerH(static_cast<size_t>(G), 0.0f);
    bool ended = false;
    while (true) {
      if (span.Records > 0) {
        if (probe.AtEnd()) {
          ended = true;
          break;
        }
        const int c = ChangedLevel(values);
        if (c >= 0 && Level >= 0 && c <= Level) {
          ended = true;
          break;
        }
        if (MaxRecords > 0 && span.Records >= MaxRecords) break;
        if (c >= 0) {
          for (int k = G - 1; k >= c; --k) span.Height += footerH[static_cast<size_t>(k)];
          Run.SetCurrentDS(&DS);
          for (int k = c; k < G; ++k) {
            values[static_cast<size_t>(k)] = E.EvalGroupValue(L.Header(k).GroupCondition, &DS);
            span.Height += H(L.Header(k));
          }
        }
      }
      Run.SetCurrentDS(&DS);
      span.Height += H(L.MasterBand());
      for (int k = 0; k < G; ++k)
        if (const TReportBand* f = L.Footer(k)) footerH[static_cast<size_t>(k)] = H(*f);
      if (!MasterOnly) {
        bool printed = false;
        span.Height += Details(false, printed);
      }
      ++span.Records;
      probe.Next();
    }
    span.GroupEnded = ended;
    if (ended && WithFooters)
      for (int k = G - 1; k >= std::max(Level, 0); --k) span.Height += footerH[static_cast<size_t>(k)];
    return span;
  });
}

float TPagingLookAhead::AfterMaster() {
  return Restoring([&](TProbe& probe) -> float {
    if (!DS.Active() || probe.AtEnd()) return 0;
    bool printed = false;
    const float detail = Details(true, printed);
    if (printed) return detail;
    const int G = L.Groups;
    const std::vector<std::string> values = GroupValues();
    Run.SetCurrentDS(&DS);
    std::vector<float> footerH(static_cast<size_t>(G), 0.0f);
    for (int k = 0; k < G; ++k)
      if (const TReportBand* f = L.Footer(k)) footerH[static_cast<size_t>(k)] = H(*f);
    probe.Next();
    int c = 0;  // at the end of data every group ends
    if (!probe.AtEnd()) {
      c = ChangedLevel(values);
      if (c < 0) return 0;  // the next record prints the same band: nothing to keep with
    }
    float total = 0;
    for (int k = G - 1; k >= c; --k) total += footerH[static_cast<size_t>(k)];
    return total;
  });
}

float TPagingLookAhead::HeaderNeed(int K, float EmptyRoom) {
  const TReportBand& header = L.Header(K);
  float need = 0;
  auto consider = [&](float Span) {
    if (Span <= EmptyRoom + 0.5f) need = std::max(need, Span);
  };
  if (header.KeepTogether) consider(Measure(K, K, 0, true, false).Height);
  if (header.KeepWithNext) consider(Measure(K, K, 1, false, true).Height);
  if (header.MinDetailLines > 0) consider(Measure(K, K, header.MinDetailLines, false, false).Height);
  return need;
}

float TPagingLookAhead::DetailNeed(size_t J, TDataSet& DDS, float EmptyRoom) {
  const TReportBand& D = L.Band(J);
  if (!D.KeepWithNext) return 0;
  float next = 0;
  {
    // Only after the last record of its data source is a detail band followed by a
    // different band: the next detail band of the master record.
    TDataSet* const current = Run.CurrentDS();
    TBookmark mark = DDS.GetBookmark();
    bool last = false;
    try {
      DDS.Next();
      last = DDS.Eof();
      if (mark.Assigned()) DDS.GotoBookmark(mark);
    } catch (...) {
      Run.SetCurrentDS(current);
      throw;
    }
    DDS.FreeBookmark(mark);
    Run.SetCurrentDS(current);
    if (!last) return 0;
    size_t j = J + 1;
    while (j < L.DetailEnd && L.Band(j).BandType == btSubdetailData) ++j;
    if (j >= L.DetailEnd || L.Band(j).BandType != btDetailData) return 0;
    const TReportBand& N = L.Band(j);
    TDataSet* NDS = E.GetDataSource(N.DataSourceName);
    if (NDS && NDS->Active()) {
      if (NDS == &DDS) return 0;
      NDS->First();
      if (NDS->Eof()) return 0;
      Run.SetCurrentDS(NDS);
      next = H(N);
      Run.SetCurrentDS(current);
    } else {
      next = N.Height;
    }
  }
  const float span = H(D) + next;
  return span <= EmptyRoom + 0.5f ? span : 0;
}

float TPagingLookAhead::MasterNeed(float EmptyRoom) {
  if (!L.MasterBand().KeepWithNext) return 0;
  float span = 0;
  {
    TDataSet* const current = Run.CurrentDS();
    Run.SetCurrentDS(&DS);
    span = H(L.MasterBand());
    Run.SetCurrentDS(current);
  }
  span += AfterMaster();
  return span <= EmptyRoom + 0.5f ? span : 0;
}

}  // namespace korvel
