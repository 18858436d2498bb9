#pragma once

// The run state of a TReportEngine and the desktop drawing pipeline that works on it:
// the current data set and record number, the running totals and the scope they are
// read at, the page-event switch, and the band walk's pages, positions and subreport
// chain. Inside the library only (the engine's sources, the GUI library, the back-ends
// and the tests); applications see TReportEngine alone.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/uReportEngine.h"
#include "rtl/Export.h"

namespace korvel {

class IRptCanvas;

// Running totals of one field of one data source at one scope.
struct TAggrAccum {
  int64_t Count = 0;    // records accumulated (numeric or not, null or not)
  int64_t Numbers = 0;  // records whose value is a number: those Sum, Min and Max hold
  double Sum = 0;       // sum of the numbers
  double Min = 0;       // valid only when HasValue
  double Max = 0;       // valid only when HasValue
  bool HasValue = false;  // Numbers > 0
  // Records with a value that is no number (left out of Sum, Min and Max), and the
  // first of them: its record number in the data set and its text.
  int64_t Skipped = 0;
  int64_t FirstSkippedRow = 0;
  std::string FirstSkippedText;
};

// Which totals an aggregate reads.
enum TAggrScope : uint8_t { asNone = 0, asGroup = 1, asAll = 2 };

// Totals by exact field name, enumerated in the order the names were first added.
// Under each name, one total per data set whose records carry a field of that name,
// in the order the data sets were first met (a master before its details).
class TAggrDict {
 public:
  struct TSourceTotals {
    const TDataSet* Source;  // identifies the data set; never read through
    TAggrAccum Acc;
  };
  struct TEntry {
    std::string Name;  // the field name as the data sets report it
    std::vector<TSourceTotals> Sources;
  };

  // The totals of field `key` (exact name) in data set `Source`, or nullptr.
  TAggrAccum* Find(const std::string& key, const TDataSet* Source);
  const TAggrAccum* Find(const std::string& key, const TDataSet* Source) const;
  TAggrAccum& GetOrAdd(const std::string& key, const TDataSet* Source);
  // The totals of a field name as a report writes it: the exact key, else the first
  // key added that differs from it only in the case of ASCII letters (field lookup of
  // data sets ignores that case too); nullptr when there is none.
  const TEntry* FindField(const std::string& name) const;
  // The name added first, or nullptr when empty.
  const TEntry* FirstEntry() const { return FEntries.empty() ? nullptr : &FEntries.front(); }
  bool Empty() const { return FEntries.empty(); }
  size_t Size() const { return FEntries.size(); }
  void Clear();

 private:
  std::vector<TEntry> FEntries;
  std::unordered_map<std::string, size_t> FIndex;
};

// State that a drawing back-end keeps for an engine between runs (the platform-canvas
// build's document and page numbering); owned by the engine's run state.
class TEngineBackEndState {
 public:
  virtual ~TEngineBackEndState() = default;
};

// One engine's run state, made with the engine and freed with it. The GUI library
// (preview and printing) calls CountPages and DrawPages, which libkorvel exports for it;
// the rest stays inside.
class TReportEngineRun {
 public:
  explicit TReportEngineRun(TReportEngine& Engine);
  ~TReportEngineRun();
  TReportEngineRun(const TReportEngineRun&) = delete;
  TReportEngineRun& operator=(const TReportEngineRun&) = delete;

  // The run state of Engine.
  static TReportEngineRun& Of(TReportEngine& Engine) { return *Engine.FRun; }
  static const TReportEngineRun& Of(const TReportEngine& Engine) { return *Engine.FRun; }

  TReportEngine& Engine() const { return E; }

  // ---- State shared by the band walks and the value resolution ----
  // The data set whose current record serves bare field names.
  TDataSet* CurrentDS() const { return FCurrentDS; }
  void SetCurrentDS(TDataSet* Value) { FCurrentDS = Value; }
  // The running master-record number.
  int32_t RecordNo() const { return FRecordNo; }
  void SetRecordNo(int32_t Value) { FRecordNo = Value; }
  TAggrScope AggScope() const { return FAggScope; }
  int AggScopeIdx() const { return FAggScopeIdx; }
  void SetAggScope(TAggrScope Scope, int Index = 0) {
    FAggScope = Scope;
    FAggScopeIdx = Index;
  }
  // The data set of the data band (master, detail or sub-detail) being measured or
  // drawn, nullptr while another band is: in an aggregate, a field name that several
  // data sets of the totals share means this one's field when it is among them, else
  // that of the data set met last (the innermost detail).
  const TDataSet* AggBandDS() const { return FAggBandDS; }
  // Sets AggBandDS for one band, from its type and the current data set, until it ends.
  class TAggBandScope {
   public:
    TAggBandScope(TReportEngineRun& Run, const TReportBand& Band);
    ~TAggBandScope() { FRun.FAggBandDS = FSaved; }
    TAggBandScope(const TAggBandScope&) = delete;
    TAggBandScope& operator=(const TAggBandScope&) = delete;

   private:
    TReportEngineRun& FRun;
    const TDataSet* FSaved;
  };
  // Forgets which columns were warned about: the next aggregate over a column that
  // holds values that are no numbers warns again (see TReportEngine::OnWarning). A
  // counting pass begins with it, so one report run warns once per column.
  void ForgetWarnings() { FWarnedColumns.clear(); }
  const TAggrDict& AggAll() const { return *FAggAll; }
  int AggGroupCount() const { return static_cast<int>(FAggGroup.size()); }
  const TAggrDict& AggGroup(int Level) const { return *FAggGroup.at(static_cast<size_t>(Level)); }
  // While set, the page events fire (set only around a drawing pass).
  bool FireEvents() const { return FCvFireEvents; }
  void SetFireEvents(bool Value) { FCvFireEvents = Value; }
  // Raises EReportCancelled when OnBeforePage cancels page PageNum (only while the page
  // events fire).
  void CheckBeforePage(int PageNum, int TotalPages);

  TEngineBackEndState* BackEndState() const { return FBackEndState.get(); }
  void SetBackEndState(std::unique_ptr<TEngineBackEndState> Value) { FBackEndState = std::move(Value); }

  // ==== Desktop drawing pipeline: band walk, pagination, element rendering,
  // ==== subreports and data tables (uReportEngineWalk.cpp, uReportEngineRender.cpp,
  // ==== uReportEngineSubreports.cpp)

  // Counting pass, then drawing pass of one report on Canvas: the first pass breaks
  // pages without drawing and learns the last page number, the second draws with
  // "TotalPages" set to it (aggregates reset in between). Page events fire in the
  // drawing pass while FireEvents() is set; an EReportCancelled from OnBeforePage
  // leaves the canvas with the pages completed so far. The canvas is referenced for
  // the duration of the call only.
  void RunTwoPasses(TReportPage& Page, IRptCanvas& Canvas);
  // The counting pass alone: the number of pages of the report (at least 1). Leaves
  // the last page number in CvTotalPages(). Canvas is used for measuring only.
  KORVEL_EXPORT int CountPages(TReportPage& Page, IRptCanvas& Canvas);
  // The drawing pass alone, with "TotalPages" given (aggregates reset first).
  KORVEL_EXPORT void DrawPages(TReportPage& Page, IRptCanvas& Canvas, int TotalPages);
  // Last page number learnt by the latest counting pass (0 while unknown).
  int32_t CvTotalPages() const { return FCvTotalPages; }
  // Pages of the document made before the next report's, counted against the page
  // limit of the run budget with the pages of each pass (several reports in one PDF).
  void SetPagesBefore(int64_t Value) { FCvPagesBefore = Value; }

  // Runs one report on the current canvas with the pass flags and page number set.
  void CvExecuteReport();
  void CvRewindDataSources();

  // True when some element's Text holds "{TotalPages}" or "[TotalPages]", or its
  // DataField "TotalPages" (case-sensitive); false for no page.
  static bool PageNeedsTotalPages(const TReportPage* Page);

  // Deepest nesting of subreports; a deeper one raises an error naming the files.
  static constexpr int kMaxSubreportDepth = 32;
  // Most subreports one subreport may draw, itself and all nested ones counted (a file
  // counted each time an element names it): files that each include the next ones
  // several times would otherwise multiply the work with every level.
  static constexpr int64_t kMaxSubreportExpansion = 10000;
  // The definition in the subreport file at Path (an existing file), read at its
  // first use in the run, or nullptr when it does not load. Raises an error naming the
  // file when one drawing of it would draw more than kMaxSubreportExpansion subreports.
  const TReportPage* SubreportDefinition(const std::string& Path);
  // Forgets the definitions read: the next run reads the files again.
  void ForgetSubreports() { FCvSubreports.clear(); }

  // A report's StartPageNumber is held within -kMaxStartPageNumber ...
  // kMaxStartPageNumber, so that no run counts its pages past the range of int32_t.
  static constexpr int32_t kMaxStartPageNumber = 1'000'000'000;
  // The number of the first page of a run of Page.
  static int32_t CvStartPageNumber(const TReportPage& Page);

 private:
  // The engine's value resolution and totals work on the state directly.
  friend class TReportEngine;
  // The platform-canvas back-end swaps the totals around flowing subreports.
  friend class TDroidEngine;

  // Sets the run's canvas and report for one pass sequence and clears the canvas
  // reference when it ends.
  class TCvRunScope;
  // Page headers and footers read the totals of the records already on the pages.
  class TCvPageTotals;
  // A record accumulated before its band is placed: the totals of a page that ends
  // before the band is drawn leave it out.
  class TCvHeldRecord;
  void CvCountingPass();
  void CvDrawingPass();

  // Band walk and pagination.
  void CvFindHdrFtr();
  bool CvBandVisible(const TReportBand& Band, bool FirstPage) const;
  float CvCalcBandHeight(const TReportBand& Band);
  void CvBeginPage();
  // Draws the page headers of the current page when they are still to be drawn. A
  // page's headers wait for its first band, so that they read the record the page
  // starts with.
  void CvDrawPageHeaders();
  void CvFinishPage();
  // True while the page holds nothing but its page headers (a title is content).
  bool CvPageBlank() const;
  // Ends the page and begins the next one, unless the page holds nothing yet.
  void CvBreakPage();
  void CvCheckBreak(float Needed);
  // Swaps the held record's share of the report totals out (Back false) or in again.
  void CvSwapHeldTotals(bool Back);
  // A band with ResetPageNumber starts a run of pages: the page breaks (unless it holds
  // nothing yet), numbering starts again at the report's first page number, TotalPages
  // becomes the last page number of the new run (learnt by the counting pass) and the
  // page headers' and footers' totals start from nothing.
  void CvStartPageRun();
  // Prints, at the top of a new page, the open group headers that repeat on every page
  // of their group, with the variable "GroupContinued" set to "1".
  void CvRepeatGroupHeaders();
  // Room on a page that starts afresh below its page headers, less the group headers
  // that would repeat there (those of the levels above Level of the innermost walk).
  float CvEmptyPageRoom(int Level) const;
  // Breaks the page when Need (from the keep switches) does not fit below the body
  // position.
  void CvKeepRoom(float Need);
  void CvWalkBands(bool IsTopLevel);

  // The records a master walk visits over a data set: all of them, or those of the
  // limit set by SetMasterRecords.
  class TCvMasterCursor;
  // The limit's runs when DS is the limited data set, else nullptr.
  const std::vector<TRecordRun>* CvMasterRecords(const TDataSet* DS) const;

  // Bands around a master band: the run of group headers right above it (level 0
  // outermost), its details and sub-details below it, then the group footers (the
  // first footer belongs to the outermost group).
  struct TCvMasterLayout {
    size_t Master = 0;
    size_t FirstHeader = 0;
    int Groups = 0;
    size_t DetailEnd = 0;  // first band after the details
    size_t FooterEnd = 0;  // first band after the group footers
    bool HasDetails() const { return Master + 1 < DetailEnd; }
  };
  TCvMasterLayout CvMasterLayout(size_t I) const;
  // A master walk's groups for the headers that repeat on every page: which levels
  // have printed their header and not yet ended.
  struct TCvGroupFrame {
    const TReportPage* Src = nullptr;
    const TCvMasterLayout* Layout = nullptr;
    TDataSet* DS = nullptr;
    std::vector<char> Open;
  };
  // Master band at index I with its group bands, details and footers; returns the
  // index where the walk goes on.
  size_t CvWalkMaster(size_t I, bool IsTopLevel, bool& FirstMaster);
  // Group footers from the innermost level down to level From, each reading its own
  // level's totals, cleared afterwards when Reset is set.
  void CvPrintGroupFooters(const TCvMasterLayout& L, int From, bool Reset);
  // The details and sub-details of the current master record.
  void CvWalkDetails(const TCvMasterLayout& L);
  // Makes the fields of a detail data set known to the totals before its records (it
  // may have none for this master record), so that a field name it shares with its
  // master means its field in the group footers and the summary.
  void CvMeetTotals(TDataSet* DS);
  // Height check, drawing and advance of one band occurrence.
  void CvPlaceBand(const TReportBand& Band);
  // Draws a band at the body position, after the page headers.
  void CvDrawBodyBand(const TReportBand& Band, bool Grown = false);
  // A band of height H that cannot fit on an empty page, placed from the body position
  // over as many pages as it needs (uReportEngineSplit.cpp); false, with nothing done,
  // for a band that fits on an empty page.
  bool CvSplitBand(const TReportBand& Band, float H);
  // Body height of the page after the current one, below its page headers.
  float CvNextPageRoom();

  // Element rendering.
  // Height a label or an edit needs for its text as CvRenderEl draws it, when the
  // element grows with an auto-growing band: a wrapped label's wrapped lines, or the
  // lines of a text with line breaks; 0 when it does not grow (other kinds, empty
  // text, one unwrapped line).
  float CvGrowHeight(const TReportElement& El);
  // Height of the box in which CvRenderEl shows Text as a label's or an edit's text
  // (wrapped in a wrapped label), whether or not the element grows.
  float CvTextHeight(const TReportElement& El, const std::string& Text);
  // Grown: the band was measured by CvCalcBandHeight, so the labels and edits of an
  // auto-growing band are drawn as high as their text needs.
  void CvRenderBand(const TReportBand& Band, float Y, bool Grown = false);
  // Text, when given, is shown by a label or an edit in place of its own.
  void CvRenderEl(const TReportElement& El, float OriginX, float OriginY, const std::string* Text = nullptr);

  // Subreports and data tables.
  static bool CvBandHasFlowSubreport(const TReportBand& Band);
  static const TReportElement* CvBandDataTable(const TReportBand& Band);
  void CvRenderSubreport(const TReportElement& El, float X, float Y);
  void CvRenderSubreportFlow(const TReportElement& El);
  void CvRenderDataTable(const TReportElement& El, float OriginX);
  // Subreports in data bands (uReportEngineRecordSubreports.cpp). The band's first
  // flowing subreport, or nullptr.
  static const TReportElement* CvFlowSubreportOf(const TReportBand& Band);
  // Places one occurrence of a data band, its record current in FCurrentDS (Record
  // false: the band prints once without data): the band as usual, or, when it holds a
  // flowing subreport, the band's elements above the subreport's Top. Returns that
  // subreport, to be flowed by CvFlowAfterRecord once the record is placed.
  const TReportElement* CvPlaceRecordBand(const TReportBand& Band, bool Record);
  // Flows a data band's subreport below the band's record; DS (may be nullptr) is the
  // band's data set, kept on its record whatever the subreport does with it.
  void CvFlowAfterRecord(const TReportElement& S, TDataSet* DS);
  // A fixed subreport drawn by a band that prints a record: the subreport's master
  // and detail bands walk their data inside the element's rectangle.
  void CvRenderSubreportRecords(const TReportPage& Sub, const TReportElement& El, float Y);
  // Page headers and footers drawn while a flowing subreport runs read the report's
  // own record and totals, at the report's own position.
  class TCvPageScope;
  // The subreport's definition, or nullptr when the file is missing or fails to load.
  // Each file is read once per run (cached until the run ends); raises an error when
  // the subreport would go deeper than kMaxSubreportDepth or draw more than
  // kMaxSubreportExpansion subreports.
  const TReportPage* CvLoadSubreport(const TReportElement& El, std::string& Path);
  // The file an element's subreport is read from, or "" when it names none or the
  // file does not exist.
  std::string CvSubreportPath(const TReportElement& El) const;
  // A subreport file read for this run: its definition (nullptr when it does not
  // load) and how many subreports one drawing of it draws (0 until measured).
  struct TCvSubreportDef {
    std::unique_ptr<TReportPage> Page;
    int64_t Expansion = 0;
    bool Measuring = false;
  };
  TCvSubreportDef& CvSubreportDef(const std::string& Path);
  // Subreports drawn by one drawing of the file at Path, itself included, counted up
  // to kMaxSubreportExpansion + 1. An element that leads back to a file being
  // measured counts nothing: such a loop ends at kMaxSubreportDepth.
  int64_t CvSubreportExpansion(const std::string& Path);

  TReportEngine& E;

  // Shared with the value resolution and the platform-canvas back-end.
  TDataSet* FCurrentDS = nullptr;  // not owned; forgotten when freed
  int32_t FRecordNo = 0;
  bool FCvFireEvents = false;
  std::unique_ptr<TAggrDict> FAggAll;
  std::vector<std::unique_ptr<TAggrDict>> FAggGroup;
  TAggrScope FAggScope = asNone;
  int FAggScopeIdx = 0;
  std::unique_ptr<TEngineBackEndState> FBackEndState;
  const TDataSet* FAggBandDS = nullptr;
  std::set<std::pair<const TDataSet*, std::string>> FWarnedColumns;  // data set, field name
  std::vector<std::string> FPendingWarnings;  // told once the text that asked is resolved

  // The desktop pipeline's pages and positions.
  IRptCanvas* FCvCanvas = nullptr;  // not owned
  TReportPage* FCvPage = nullptr;   // not owned
  int32_t FCvPageNum = 0;
  int32_t FCvTotalPages = 0;
  float FCvBodyY = 0;
  float FCvContentMaxY = 0;
  std::vector<const TReportBand*> FCvHdrBands;
  std::vector<const TReportBand*> FCvFtrBands;
  float FCvHdrH = 0;
  float FCvFtrH = 0;
  bool FCvCountOnly = false;
  TDataSet* FCvMasterDS = nullptr;
  int32_t FCvReportFirstPage = 0;
  float FCvBaseX = 0;
  const TReportPage* FCvBandSrc = nullptr;
  std::vector<std::string> FCvSubreportChain;  // files of the subreports being drawn
  std::unordered_map<std::string, TCvSubreportDef> FCvSubreports;  // by file, for the current run
  bool FCvHdrPending = false;   // the page headers of the current page are not drawn yet
  float FCvHdrY = 0;            // where they go
  float FCvPageTopY = 0;        // body position of a page that holds only its headers
  bool FCvTitleOnPage = false;  // the current page begins with the report's title
  int64_t FCvPagesBefore = 0;   // see SetPagesBefore
  std::string FCvBudgetWhere;   // the page being laid out or drawn, for the run budget
  TDataSet* FCvHeldDS = nullptr;            // data set of the held record, if any
  std::vector<TAggrAccum> FCvHeldTotals;    // report totals before it, one per field
  std::unique_ptr<TAggrDict> FAggRun;       // totals of the current run of pages, when a band resets page numbers
  std::vector<TAggrAccum> FCvHeldRunTotals; // run totals before the held record, one per field
  int64_t FCvPagesBegun = 0;                // pages begun by this pass
  int64_t FCvRunPages = 0;                  // pages of the current run of page numbers begun so far
  bool FCvRestartNumbering = false;         // the next page begins a new run of page numbers
  size_t FCvRunIndex = 0;                   // runs of page numbers begun by this pass, less one
  std::vector<int32_t> FCvRunLast;          // last page number of each run, from the counting pass
  const TReportPage* FCvRunLastOf = nullptr;  // the report FCvRunLast was counted for
  std::vector<TCvGroupFrame*> FCvGroupFrames;  // master walks in progress, outermost first
  TDataSet* FCvLimitDS = nullptr;           // the data set whose master walks are limited, if any
  bool FCvRecordBand = false;               // a data band is drawing a record (fixed subreports walk data)
  // What the page headers and footers read while a flowing subreport runs (the
  // outermost one's parent), or nullptr at the report's own level.
  struct TCvFlowParent {
    TDataSet* HeaderDS = nullptr;
    TDataSet* FooterDS = nullptr;
    std::unique_ptr<TAggrDict>* AggAll = nullptr;
    std::vector<std::unique_ptr<TAggrDict>>* AggGroup = nullptr;
  };
  TCvFlowParent* FCvFlowParent = nullptr;
  std::vector<TRecordRun> FCvLimitRuns;     // the records they visit
};

}  // namespace korvel
