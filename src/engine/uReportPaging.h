#pragma once

// Measuring ahead for the pagination controls of group headers and master bands
// (keepTogether, keepWithNext, minDetailLines): how much room what a master walk
// prints next will take, found by moving over the coming records without drawing.
// Both band walks (the desktop pipeline and the platform-canvas back-end) use it, in
// their counting and drawing passes alike, so that both passes break pages at the same
// places.

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/uReportEngine.h"
#include "engine/uReportEngineRun.h"

namespace korvel {

// The bands around one master band: the group headers right above it (level 0
// outermost), its details and sub-details, then the group footers (the first footer
// belongs to the outermost group).
struct TPagingBands {
  const TReportPage* Src = nullptr;
  size_t FirstHeader = 0;
  size_t Master = 0;
  size_t DetailEnd = 0;  // first band after the details
  size_t FooterEnd = 0;  // first band after the group footers
  int Groups = 0;

  const TReportBand& Band(size_t I) const { return *Src->Bands()[I]; }
  const TReportBand& Header(int K) const { return Band(FirstHeader + static_cast<size_t>(K)); }
  const TReportBand& MasterBand() const { return Band(Master); }
  // The footer of level K, or nullptr when that level has none.
  const TReportBand* Footer(int K) const {
    const size_t at = DetailEnd + static_cast<size_t>(K);
    return at < FooterEnd ? &Band(at) : nullptr;
  }
};

// True when some band of Page has RepeatOnEveryPage (the walk then keeps the variable
// "GroupContinued"), or ResetPageNumber (the walk then keeps totals per run of pages).
bool PageRepeatsGroupHeaders(const TReportPage& Page);
bool PageResetsPageNumbers(const TReportPage& Page);

// Measures what a master walk prints from the master data set's current record on.
// Every measurement leaves the data set on the record it started from, and the current
// data set as it found it; detail data sets are moved (the walk moves them to their
// first record before it prints them).
class TPagingLookAhead {
 public:
  using THeight = std::function<float(const TReportBand&)>;
  // The master walk's moves from the current record: to the next record it visits, and
  // whether it is past the last one. A factory makes a fresh pair for each measurement.
  struct TProbe {
    std::function<void()> Next;
    std::function<bool()> AtEnd;
  };
  using TProbeFactory = std::function<TProbe()>;

  // SubdetailsWithoutData: a sub-detail band without an active data set prints once
  // whatever its data-source name (else only when the name is empty).
  TPagingLookAhead(TReportEngine& Engine, const TPagingBands& Bands, TDataSet& DS, THeight Height,
                   TProbeFactory Probe, bool SubdetailsWithoutData);

  // The room a group header at level K needs below the current position so that its
  // keep switches hold: the largest of the spans they ask for that fit in EmptyRoom
  // (the room on a page that starts afresh); 0 when none applies. A span taller than
  // EmptyRoom is left to flow over pages.
  float HeaderNeed(int K, float EmptyRoom);
  // The same for the master band of the current record (keepWithNext): the band and
  // the band printed after it, when that is another band (the next record's print of
  // the same band flows freely).
  float MasterNeed(float EmptyRoom);
  // The same for the detail band at index J printing the current record of DDS: after
  // the last record, the band and the first print of the next detail band.
  float DetailNeed(size_t J, TDataSet& DDS, float EmptyRoom);

  struct TSpan {
    float Height = 0;
    int Records = 0;
    bool GroupEnded = false;  // the group at the level asked for ended within the span
  };
  // From the current record: the headers of levels From … G−1, then the records of the
  // group at level Level (all records when Level < 0), at most MaxRecords of them (0: no
  // limit), each with its details unless MasterOnly, with the footers and headers of the
  // inner groups that end and start between them; then, when the group ended within the
  // span and WithFooters is set, the footers of levels G−1 … Level.
  TSpan Measure(int From, int Level, int MaxRecords, bool WithFooters, bool MasterOnly);
  // Height of what is printed right after the current record's master band: its first
  // detail band, else the footers of the groups that end with it (0 when the next
  // record continues the groups, or at the end of data without footers).
  float AfterMaster();

 private:
  float Details(bool FirstOnly, bool& Printed);
  std::vector<std::string> GroupValues() const;
  int ChangedLevel(const std::vector<std::string>& Values) const;
  // Runs Body with a fresh probe, then puts the data set back on the record it started
  // from and the current data set back as it was.
  template <typename F>
  auto Restoring(F&& Body) -> decltype(Body(std::declval<TProbe&>()));

  TReportEngine& E;
  TReportEngineRun& Run;
  const TPagingBands& L;
  TDataSet& DS;
  THeight H;
  TProbeFactory FProbe;
  bool FSubdetailsWithoutData;
};

}  // namespace korvel
