#pragma once

// The platform-canvas back-end of TReportEngine (libkorvel_droid): ShowReport and
// ShowReports generate the PDF on a background thread, drawing every element through
// the engine's TPDFDrawing onto the pages of a platform PDF document, and hand the
// finished file to the open step on the main thread.
//
// Threads: the report is laid out and drawn on one background thread per generation;
// the engine's events fire there. The completion step (removing the progress overlay,
// reporting an error as "PDF error: " + message, or opening the file) runs on the main
// thread through the run-time layer's main-thread queue, so the main thread must call
// CheckSynchronize (a GUI event loop does that through its wake-up handler).
// Generations of one engine must not overlap, and the engine, its TPDFDrawing, a
// report page handed in and the bound data sets must stay alive and unchanged until
// the completion step has run.
//
// A set Cancel in OnBeforePage ends the generation: nothing is written, the document is
// discarded and the completion step reports "PDF error: " followed by the
// cancellation message; the file is not opened.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/uReportEngine.h"
#include "engine/uReportEngineRun.h"
#include "engine/uReportPaging.h"
#include "platform/PageCanvas.h"
#include "rtl/Export.h"

namespace korvel {

// ---- Progress overlay ----
// Drawn over the active window while a generation runs, by the GUI library when an
// application runs one (no GUI code here).
struct TProgressOverlayLook {
  static constexpr TAlphaColor OverlayColor = 0xBB000000;  // covers the window, no outline
  static constexpr float BoxWidth = 220;
  static constexpr float BoxHeight = 130;
  static constexpr TAlphaColor BoxColor = 0xFFFFFFFF;
  static constexpr float BoxRadius = 14;  // both corner radii, no outline
  static constexpr float IndicatorHeight = 72;  // an animating activity indicator
  static constexpr const char* Text = "Generating PDF...";  // centred
  static constexpr float FontSize = 13;
};

// One overlay: shown when made, removed when destroyed (on the main thread).
class IProgressOverlay {
 public:
  virtual ~IProgressOverlay() = default;
};
using TProgressOverlayFactory = std::function<std::unique_ptr<IProgressOverlay>()>;
// Installs the factory every later generation calls on the caller's thread; an empty
// one (the default) means no overlay. Returns the previous factory.
KORVEL_EXPORT TProgressOverlayFactory SetProgressOverlayFactory(TProgressOverlayFactory Factory);

// ---- Opening the finished file ----
using TPDFOpenHandler = std::function<void(const std::string& FileName)>;
// The open step of the completion; the default starts the desktop's viewer for the
// file (xdg-open). Returns the previous handler.
KORVEL_EXPORT TPDFOpenHandler SetPDFOpenHandler(TPDFOpenHandler Handler);
// Starts the desktop's viewer for the file without waiting for it.
KORVEL_EXPORT void OpenWithDesktopViewer(const std::string& FileName);

// The back-end's state for one engine, kept between generations.
class TDroidEngine final : public TEngineBackEndState {
 public:
  explicit TDroidEngine(TReportEngine& Engine) : E(Engine), ERun(TReportEngineRun::Of(Engine)) {}
  // The state of Engine, made on first use.
  static TDroidEngine& Of(TReportEngine& Engine);

  // Draws one report into the current document (made when there is none).
  void ExecuteReport(TReportPage& Page, const std::string& OutputFile);
  // Writes the document to FileName (through a temporary file renamed into place) and
  // ends the document, also when writing fails.
  void SaveDocument(const std::string& FileName);
  // Closes and drops the document (after a failure).
  void DiscardDocument();

  bool HasDocument() const { return FDocument != nullptr; }
  // Where documents come from (the cairo layer unless set; tests record the drawing).
  using TDocumentFactory = std::function<std::unique_ptr<TPdfDocument>()>;
  void SetDocumentFactory(TDocumentFactory Factory) { FDocumentFactory = std::move(Factory); }
  int32_t PageNum() const { return FPageNum; }

  // Band drawing, used by the walk.
  void RenderBandAt(const TReportBand& Band, float Y);
  void RenderElement(const TReportElement& El, float BandY);
  void RenderSubreport(const TReportElement& El, float X, float Y);
  float CalcBandHeight(const TReportBand& Band);

 private:
  // The state of one pass over a report.
  struct TRun {
    TReportPage* Page = nullptr;
    const TReportBand* Header = nullptr;  // the last page-header band
    float HeaderH = 0;
    const TReportBand* Footer = nullptr;  // the last page-footer band
    float FooterH = 0;
    int32_t FirstPage = 0;
    TDataSet* MasterDS = nullptr;  // of the master band walked last
    float BodyY = 0;
    float PageTopY = 0;  // body position of a page that holds nothing but its page header
    float TitleTopY = -1;  // body position of the first page while it holds only its title and headers
    float ContentBottom = 0;
    bool FirstMaster = true;
    const TReportPage* Bands = nullptr;  // the report's bands, or a flowing subreport's
    bool BodyPlaced = false;  // the page holds more than its page header and repeated group headers
    // Page headers of the current page whose room is taken and which are drawn with the
    // page's first body band, so that they show the record the page starts with.
    std::vector<std::pair<const TReportBand*, float>> PendingHeaders;
  };
  // A master band with the bands around it: the group headers right above it (level 0
  // outermost), its details and sub-details below it, then the group footers.
  struct TMasterLayout {
    TPagingBands Paging;  // Src, FirstHeader, Master, DetailEnd, FooterEnd, Groups
    bool HasDetails() const { return Paging.Master + 1 < Paging.DetailEnd; }
    const TReportBand& Band(size_t I) const { return Paging.Band(I); }
    const TReportBand& Header(int K) const { return Paging.Header(K); }
  };
  // A master walk's groups whose headers have printed and not yet ended, for the
  // headers that repeat on every page.
  struct TGroupFrame {
    const TReportPage* Bands = nullptr;
    size_t FirstHeader = 0;
    TDataSet* DS = nullptr;
    std::vector<char> Open;
  };
  // Page headers and footers read the report-wide totals (of the current run of pages
  // when bands start runs), without a record held back, at the report's own level.
  class TPageTotals;
  // Accumulates a data band's record and holds it back from the page totals until its
  // band is placed.
  class THeldRecord;

  // ---- Passes (uReportEngineDroidWalk.cpp) ----
  // Whether the report, or a subreport it draws, reads the total page count.
  bool UsesTotalPages(const TReportPage& Page);
  // The counting pass: lays the report out without drawing and sets "TotalPages".
  void CountPages(TReportPage& Page);
  // One pass over the report: drawing, or counting only while FCountOnly is set.
  void RunReport(TReportPage& Page);
  void BeginReport(TRun& R, TReportPage& Page);
  void WalkBands(TRun& R);
  // A band of the report's own level other than a master band.
  void PlaceReportBand(TRun& R, const TReportBand& B);
  // A band that holds a flowing subreport or a data table: the band's elements above
  // it, then the subreport or the table flowing below them. False for other bands.
  bool PlaceFlowingBand(TRun& R, const TReportBand& B);
  void FinishLastPage(TRun& R);

  // ---- Pages (uReportEngineDroidPages.cpp) ----
  // Runs of page numbers (ResetPageNumber): the page breaks unless it holds nothing
  // yet, numbering starts again, TotalPages is the new run's last page number.
  void StartPageRun(TRun& R);
  // The switch to the next run, between two pages or on a page that holds nothing.
  void BeginRunNumbers(TRun& R);
  void RepeatGroupHeaders(TRun& R);
  float EmptyPageRoom(const TRun& R, int Level) const;
  void KeepRoom(TRun& R, float Need);
  // A page header or footer, reading the page totals.
  void RenderPageBand(const TReportBand& Band, float Y);
  // Takes the room of the page header at the body position; it is drawn later.
  void ReservePageHeader(TRun& R, const TReportBand& Band, float H);
  // Draws the page headers still waiting: they show the current record, or the master
  // record on a page that starts without one.
  void DrawPendingHeaders(TRun& R);
  // A band of the page body at Y, after the page's headers.
  void DrawBody(TRun& R, const TReportBand& Band, float Y);
  void NewPage(TRun& R);
  // Begins page FPageNum: the budget checks and, when drawing, the document's page.
  void StartPage(TRun& R);
  // Ends the current page: its headers, its footer showing the master record, and the
  // document's page. Last: the report's last page, whose footer shows the last record.
  void FinishPage(TRun& R, bool Last);
  void CheckBreak(TRun& R, float H);
  // Height check, drawing and advance of one band.
  void PlaceBand(TRun& R, const TReportBand& B);
  bool BandVisibleOnPage(const TReportBand& Band, bool FirstPage) const;
  // Swaps the held record's share of the totals out (Back false) or in again.
  void SwapHeldTotals(bool Back);
  // Makes the fields of a detail data set known to the totals before its records, so
  // that a field name it shares with its master means its field.
  void MeetTotals(TDataSet* DS);

  // ---- Master walk (uReportEngineDroidMaster.cpp) ----
  static TMasterLayout MasterLayout(const TReportPage& Bands, size_t I);
  // The band's flowing subreport, or nullptr.
  static const TReportElement* FlowSubreportOf(const TReportBand& B);
  void WalkMaster(TRun& R, size_t& I, bool InSubreport);
  // The outermost group level whose value changed with DS's current record, or -1.
  int ChangedGroup(const TMasterLayout& L, TDataSet* DS, const std::vector<std::string>& Values);
  // Group footers from the innermost level down to level From, each reading its own
  // level's totals on DS's current record, cleared afterwards when Reset is set.
  void PrintGroupFooters(TRun& R, const TMasterLayout& L, int From, bool Reset, TDataSet* DS);
  // Footers of the groups from level From that ended before DS's current record,
  // showing the record before it.
  void EndGroups(TRun& R, const TMasterLayout& L, int From, TDataSet* DS);
  // Headers of levels From and below for DS's current record.
  void OpenGroups(TRun& R, const TMasterLayout& L, int From, TDataSet* DS, std::vector<std::string>& Values,
                  TGroupFrame& Frame);
  // The master band for DS's current record, its record accumulated.
  void PlaceMasterRecord(TRun& R, const TMasterLayout& L, TDataSet* DS, bool InSubreport);
  // The details and sub-details of the current master record.
  void WalkDetails(TRun& R, const TMasterLayout& L);
  void WalkSubdetails(TRun& R, const TMasterLayout& L, size_t First, size_t End);
  TPagingLookAhead LookAhead(const TMasterLayout& L, TDataSet& DS);
  // One occurrence of a master, detail or sub-detail band, its record current (Record
  // false: printed once without data): the band, or, when it holds a flowing
  // subreport, the band's elements above the subreport. Returns that subreport, to be
  // flowed by FlowAfterRecord. Checked false: the band starts a page of its own and is
  // not checked for room.
  const TReportElement* PlaceRecordBand(TRun& R, const TReportBand& B, bool Record, bool Checked = true);
  // Flows a band's subreport below its record, with DS (may be nullptr) kept on it.
  void FlowAfterRecord(TRun& R, const TReportElement& S, TDataSet* DS);

  // ---- Subreports and data tables (uReportEngineDroidRender.cpp) ----
  void RenderDataTableFlow(TRun& R, const TReportElement& T);
  void RenderSubreportFlow(TRun& R, const TReportElement& S);
  // A fixed subreport drawn by a band that prints a record: its master and detail
  // bands walk their data inside the element's rectangle.
  void RenderSubreportRecords(const TReportPage& Sub, const TReportElement& El, float Y);
  int TotalForEvents() const;
  std::string SubreportPath(const TReportElement& El) const;
  std::unique_ptr<TPdfDocument> NewDocument() const {
    return FDocumentFactory ? FDocumentFactory() : TPdfDocument::Create();
  }

  TReportEngine& E;
  TReportEngineRun& ERun;  // E's run state: current data set, record number, totals
  TDocumentFactory FDocumentFactory;
  std::unique_ptr<TPdfDocument> FDocument;
  TPdfPage* FPage = nullptr;
  TPageCanvas* FCanvas = nullptr;
  float FPageMargin = 0;
  int32_t FPageNum = 0;
  bool FCountOnly = false;  // the counting pass: pages are laid out, nothing is drawn
  float FRenderBaseX = 0;
  float FRenderBaseY = 0;
  int FSubreportDepth = 0;
  bool FRecordBand = false;  // a data band is drawing a record (fixed subreports walk data)
  std::string FBudgetWhere;  // the page being drawn, for the run budget
  const TReportPage* FBudgetReport = nullptr;  // its bands, to number them in a limit's message
  bool FRestartNumbering = false;     // the next page begins a new run of page numbers
  size_t FRunIndex = 0;               // runs begun by this report, less one
  int64_t FRunPages = 0;              // pages of the current run begun so far
  std::vector<int32_t> FRunLast;      // last page number of each run, from the counting pass
  std::vector<std::string> FTotalPagesSeen;  // subreport files UsesTotalPages has looked at
  std::vector<TGroupFrame*> FGroupFrames;  // master walks in progress, outermost first
  TDataSet* FHeldDS = nullptr;        // data set of the record accumulated but not yet placed, if any
  std::vector<TAggrAccum> FHeldAll;   // the report totals before it, one per field
  std::vector<TAggrAccum> FHeldRun;   // the run's totals before it, one per field
  // While a flowing subreport runs: the report's own totals, which page headers and
  // footers read (nullptr at the report's own level).
  std::unique_ptr<TAggrDict>* FParentAll = nullptr;
  std::vector<std::unique_ptr<TAggrDict>>* FParentGroups = nullptr;
};

}  // namespace korvel
