#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/uDataSet.h"
#include "expr/uExprEval.h"
#include "report/uReportDef.h"
#include "rtl/Exception.h"
#include "rtl/Export.h"
#include "rtl/TComponent.h"
#include "rtl/Variant.h"

namespace korvel {

class TPDFDrawing;  // the Android drawing component, declared with the Android back-end
class TPdfRptCanvas;
class TBitmap;
class TPdfSink;
class IRptCanvas;
class TDroidEngine;  // the platform-canvas back-end (engine/droid/)

// Raised when an OnBeforePage handler cancels the run.
class KORVEL_EXPORT EReportCancelled : public Exception {
 public:
  explicit EReportCancelled(const std::string& message) : Exception(message) {}
};

using TRptPageRenderedEvent = std::function<void(TComponent* Sender, int PageNum, int TotalPages)>;
using TRptBeforePageEvent = std::function<void(TComponent* Sender, int PageNum, int TotalPages, bool& Cancel)>;

// Running totals of one field at one scope.
struct TAggrAccum {
  int64_t Count = 0;    // records accumulated (numeric or not, null or not)
  double Sum = 0;       // sum of the numeric, non-null values
  double Min = 0;       // valid only when HasValue
  double Max = 0;       // valid only when HasValue
  bool HasValue = false;
};

// Which totals an aggregate reads.
enum TAggrScope : uint8_t { asNone = 0, asGroup = 1, asAll = 2 };

// Totals by exact field name, enumerated in the order the names were first added.
class KORVEL_EXPORT TAggrDict {
 public:
  TAggrAccum* Find(const std::string& key);
  const TAggrAccum* Find(const std::string& key) const;
  TAggrAccum& GetOrAdd(const std::string& key);
  // The entry of a field name as a report writes it: the exact key, else the first key
  // added that differs from it only in the case of ASCII letters (field lookup of data
  // sets ignores that case too).
  const TAggrAccum* FindField(const std::string& name) const;
  // The entry added first, or nullptr when empty.
  const TAggrAccum* FirstEntry() const { return FEntries.empty() ? nullptr : &FEntries.front().second; }
  bool Empty() const { return FEntries.empty(); }
  size_t Size() const { return FEntries.size(); }
  void Clear();

 private:
  std::vector<std::pair<std::string, TAggrAccum>> FEntries;
  std::unordered_map<std::string, size_t> FIndex;
};

// The report engine component: report file, data binding (a default data set, named
// data sets, variables), PDF document information, resolution settings and events,
// with the value resolution and totals that every output path shares.
//
// Referenced components (the default data set, named data sets) are not owned. The
// engine asks to be told when they are freed and then forgets them, so a freed data
// set is never read through the engine.
class KORVEL_EXPORT TReportEngine : public TComponent {
 public:
  explicit TReportEngine(TComponent* AOwner = nullptr);
  ~TReportEngine() override;

  // ---- Published properties ----
  TPDFDrawing* PDFDrawing() const { return FPDFDrawing; }
  void SetPDFDrawing(TPDFDrawing* Value) { FPDFDrawing = Value; }
  const std::string& ReportFile() const { return FReportFile; }
  void SetReportFile(const std::string& Value) { FReportFile = Value; }
  TDataSet* DataSource() const { return FDataSource; }
  void SetDataSource(TDataSet* Value);
  const std::string& OutputFile() const { return FOutputFile; }
  void SetOutputFile(const std::string& Value) { FOutputFile = Value; }
  const std::string& DesignerExe() const { return FDesignerExe; }
  void SetDesignerExe(const std::string& Value) { FDesignerExe = Value; }
  int32_t PreviewDPI() const { return FPreviewDPI; }
  void SetPreviewDPI(int32_t Value) { FPreviewDPI = ClampDPI(Value); }
  int32_t PrintDPI() const { return FPrintDPI; }
  void SetPrintDPI(int32_t Value) { FPrintDPI = ClampDPI(Value); }
  int32_t ExportDPI() const { return FExportDPI; }
  void SetExportDPI(int32_t Value) { FExportDPI = ClampDPI(Value); }
  const std::string& PdfTitle() const { return FPdfTitle; }
  void SetPdfTitle(const std::string& Value) { FPdfTitle = Value; }
  const std::string& PdfAuthor() const { return FPdfAuthor; }
  void SetPdfAuthor(const std::string& Value) { FPdfAuthor = Value; }
  const std::string& PdfSubject() const { return FPdfSubject; }
  void SetPdfSubject(const std::string& Value) { FPdfSubject = Value; }
  const std::string& PdfKeywords() const { return FPdfKeywords; }
  void SetPdfKeywords(const std::string& Value) { FPdfKeywords = Value; }
  const std::string& PdfCreator() const { return FPdfCreator; }
  void SetPdfCreator(const std::string& Value) { FPdfCreator = Value; }
  const TNotifyEvent& OnBeforeRender() const { return FOnBeforeRender; }
  void SetOnBeforeRender(TNotifyEvent Value) { FOnBeforeRender = std::move(Value); }
  const TRptBeforePageEvent& OnBeforePage() const { return FOnBeforePage; }
  void SetOnBeforePage(TRptBeforePageEvent Value) { FOnBeforePage = std::move(Value); }
  const TRptPageRenderedEvent& OnPageRendered() const { return FOnPageRendered; }
  void SetOnPageRendered(TRptPageRenderedEvent Value) { FOnPageRendered = std::move(Value); }
  const TNotifyEvent& OnAfterRender() const { return FOnAfterRender; }
  void SetOnAfterRender(TNotifyEvent Value) { FOnAfterRender = std::move(Value); }

  // 72 below 72, 600 above 600, else the value.
  static int32_t ClampDPI(int32_t Value);

  // ---- Variables ----
  void SetVariable(const std::string& AName, const std::string& AValue);
  // The stored text, or "" when absent.
  std::string GetVariable(const std::string& AName) const;
  void ClearVariables();
  const std::map<std::string, std::string>& Variables() const { return FVariables; }

  // ---- Named data sources ----
  // Adds or replaces an entry (not owned); a null data set removes the entry.
  void SetDataSource(const std::string& AName, TDataSet* ADataSet);
  // The DataSource property for an empty name, else the entry of that exact name or
  // nullptr.
  TDataSet* GetDataSource(const std::string& AName) const;
  void ClearDataSources();
  const std::map<std::string, TDataSet*>& NamedDataSources() const { return FNamedDataSources; }

  // Adds the TRptDataSet links of the owner that belong to this engine (or to none)
  // and have a data set, under their DataSetName (or component Name); names already
  // present are kept.
  void AutoDiscoverDataSources();
  // Adds "Date", "Time", "DateTime", "PageNo" and "TotalPages" where absent.
  void InjectSystemVariables();

  // ---- Event raisers ----
  void DoBeforeRender();
  void DoAfterRender();
  void DoPageRendered(int PageNum, int TotalPages);
  // True when the handler asks to cancel.
  bool DoBeforePage(int PageNum, int TotalPages);
  // Raises EReportCancelled when OnBeforePage cancels page PageNum (only while the page
  // events fire).
  void CheckBeforePage(int PageNum, int TotalPages);
  static constexpr const char* kCancelledMessage = "Rapor kullanici tarafindan durduruldu";

  // ---- Value resolution ----
  // Identifier lookups handed to the expression evaluator (fields first, then
  // variables) and the aggregate function.
  bool ResolveFieldValue(const std::string& Name, Variant& Value) const;
  bool ResolveVarValue(const std::string& Name, Variant& Value) const;
  Variant EvalAggregate(const std::string& FuncName, const std::string& FieldName) const;

  // The text a text-bearing element shows.
  std::string ResolveText(const TReportElement& Element) const;
  // The text of a table cell or data-table column.
  std::string ResolveCellText(const std::string& Text) const;
  // The value of a group condition on the current record of ADataSet.
  std::string EvalGroupValue(const std::string& Expr, TDataSet* ADataSet) const;

  // ---- Totals ----
  void InitAggregates(int GroupCount);
  void ResetAggregates();
  void ResetGroupAggregate(int Level);
  void AccumulateRecord(TDataSet* ADataSet);
  // True for the field types whose values are summed.
  static bool IsAggregateNumeric(TFieldType Type);

  // ---- Run state shared with the band walk ----
  TDataSet* CurrentDS() const { return FCurrentDS; }
  void SetCurrentDS(TDataSet* Value) { FCurrentDS = Value; }
  int32_t RecordNo() const { return FRecordNo; }
  void SetRecordNo(int32_t Value) { FRecordNo = Value; }
  TAggrScope AggScope() const { return FAggScope; }
  int AggScopeIdx() const { return FAggScopeIdx; }
  void SetAggScope(TAggrScope Scope, int Index = 0) {
    FAggScope = Scope;
    FAggScopeIdx = Index;
  }
  const TAggrDict& AggAll() const { return *FAggAll; }
  int AggGroupCount() const { return static_cast<int>(FAggGroup.size()); }
  const TAggrDict& AggGroup(int Level) const { return *FAggGroup.at(static_cast<size_t>(Level)); }
  bool FireEvents() const { return FCvFireEvents; }
  void SetFireEvents(bool Value) { FCvFireEvents = Value; }

  // State that a drawing back-end keeps for this engine between runs (the
  // platform-canvas build's document and page numbering); owned by the engine.
  class TBackEndState {
   public:
    virtual ~TBackEndState() = default;
  };
  TBackEndState* BackEndState() const { return FBackEndState.get(); }
  void SetBackEndState(std::unique_ptr<TBackEndState> Value) { FBackEndState = std::move(Value); }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  // The three evaluator callbacks bound to this engine.
  struct TCallbacks {
    TGetIdentValueFunc Field;
    TGetIdentValueFunc Var;
    TAggregateFunc Aggregate;
  };
  TCallbacks MakeCallbacks() const;
  bool IsReferenced(TDataSet* ADataSet) const;
  void Watch(TDataSet* ADataSet);
  void Unwatch(TDataSet* ADataSet);
  void Forget(TComponent* AComponent);

  std::string FReportFile;
  TPDFDrawing* FPDFDrawing = nullptr;
  TDataSet* FDataSource = nullptr;
  std::string FOutputFile;
  std::string FDesignerExe;
  std::map<std::string, std::string> FVariables;
  std::map<std::string, TDataSet*> FNamedDataSources;
  TDataSet* FCurrentDS = nullptr;
  int32_t FRecordNo = 0;
  int32_t FPreviewDPI = 150;
  int32_t FPrintDPI = 200;
  int32_t FExportDPI = 150;
  std::string FPdfTitle;
  std::string FPdfAuthor;
  std::string FPdfSubject;
  std::string FPdfKeywords;
  std::string FPdfCreator;
  TNotifyEvent FOnBeforeRender;
  TRptPageRenderedEvent FOnPageRendered;
  TNotifyEvent FOnAfterRender;
  TRptBeforePageEvent FOnBeforePage;
  bool FCvFireEvents = false;
  std::unique_ptr<TAggrDict> FAggAll;
  std::vector<std::unique_ptr<TAggrDict>> FAggGroup;
  TAggrScope FAggScope = asNone;
  int FAggScopeIdx = 0;
  std::unique_ptr<TBackEndState> FBackEndState;
  // The platform-canvas back-end swaps the totals around flowing subreports.
  friend class TDroidEngine;
  // The band walk's state (FCvBodyY, FCvCanvas, ...) joins here with the pipeline.

  // ==== Desktop drawing pipeline: band walk, pagination, element rendering,
  // ==== subreports and data tables (uReportEngineWalk.cpp, uReportEngineRender.cpp,
  // ==== uReportEngineSubreports.cpp)
 public:
  // Counting pass, then drawing pass of one report on Canvas: the first pass breaks
  // pages without drawing and learns the last page number, the second draws with
  // "TotalPages" set to it (aggregates reset in between). Page events fire in the
  // drawing pass while FireEvents() is set; an EReportCancelled from OnBeforePage
  // leaves the canvas with the pages completed so far. The canvas is referenced for
  // the duration of the call only.
  void RunTwoPasses(TReportPage& Page, IRptCanvas& Canvas);
  // The counting pass alone: the number of pages of the report (at least 1). Leaves
  // the last page number in CvTotalPages(). Canvas is used for measuring only.
  int CountPages(TReportPage& Page, IRptCanvas& Canvas);
  // The drawing pass alone, with "TotalPages" given (aggregates reset first).
  void DrawPages(TReportPage& Page, IRptCanvas& Canvas, int TotalPages);
  // Last page number learnt by the latest counting pass (0 while unknown).
  int32_t CvTotalPages() const { return FCvTotalPages; }

  // Runs one report on the current canvas with the pass flags and page number set.
  void CvExecuteReport();
  void CvRewindDataSources();

  // True when some element's Text holds "{TotalPages}" or "[TotalPages]", or its
  // DataField "TotalPages" (case-sensitive); false for no page.
  static bool PageNeedsTotalPages(const TReportPage* Page);

  // Deepest nesting of subreports; a deeper one raises an error naming the files.
  static constexpr int kMaxSubreportDepth = 32;

  // A report's StartPageNumber is held within -kMaxStartPageNumber ...
  // kMaxStartPageNumber, so that no run counts its pages past the range of int32_t.
  static constexpr int32_t kMaxStartPageNumber = 1'000'000'000;
  // The number of the first page of a run of Page.
  static int32_t CvStartPageNumber(const TReportPage& Page);

 private:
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
  void CvWalkBands(bool IsTopLevel);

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
  // Master band at index I with its group bands, details and footers; returns the
  // index where the walk goes on.
  size_t CvWalkMaster(size_t I, bool IsTopLevel, bool& FirstMaster);
  // Group footers from the innermost level down to level From, each reading its own
  // level's totals, cleared afterwards when Reset is set.
  void CvPrintGroupFooters(const TCvMasterLayout& L, int From, bool Reset);
  // The details and sub-details of the current master record.
  void CvWalkDetails(const TCvMasterLayout& L);
  // Height check, drawing and advance of one band occurrence.
  void CvPlaceBand(const TReportBand& Band);
  // Draws a band at the body position, after the page headers.
  void CvDrawBodyBand(const TReportBand& Band, bool Grown = false);

  // Element rendering.
  // Height a label or an edit needs for its text as CvRenderEl draws it, when the
  // element grows with an auto-growing band: a wrapped label's wrapped lines, or the
  // lines of a text with line breaks; 0 when it does not grow (other kinds, empty
  // text, one unwrapped line).
  float CvGrowHeight(const TReportElement& El);
  // Grown: the band was measured by CvCalcBandHeight, so the labels and edits of an
  // auto-growing band are drawn as high as their text needs.
  void CvRenderBand(const TReportBand& Band, float Y, bool Grown = false);
  void CvRenderEl(const TReportElement& El, float OriginX, float OriginY);

  // Subreports and data tables.
  static bool CvBandHasFlowSubreport(const TReportBand& Band);
  static const TReportElement* CvBandDataTable(const TReportBand& Band);
  void CvRenderSubreport(const TReportElement& El, float X, float Y);
  void CvRenderSubreportFlow(const TReportElement& El);
  void CvRenderDataTable(const TReportElement& El, float OriginX);
  // The subreport's definition, or nullptr when the file is missing or fails to load.
  std::unique_ptr<TReportPage> CvLoadSubreport(const TReportElement& El, std::string& Path);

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
  bool FCvHdrPending = false;   // the page headers of the current page are not drawn yet
  float FCvHdrY = 0;            // where they go
  float FCvPageTopY = 0;        // body position of a page that holds only its headers
  bool FCvTitleOnPage = false;  // the current page begins with the report's title
  TDataSet* FCvHeldDS = nullptr;            // data set of the held record, if any
  std::vector<TAggrAccum> FCvHeldTotals;    // report totals before it, one per field

  // ==== ShowReport / ShowReports (uReportEngineShow.cpp)
  // On desktop these only tell the user that PDF generation through them is an
  // Android feature; desktop applications call ExportPDF.
 public:
  static constexpr const char* kAndroidOnlyMessage = "PDF generation is only supported on Android.";
  void ShowReport(const std::string& AReportFile, const std::string& AOutputFile);
  void ShowReport(TReportPage& APage, const std::string& AOutputFile);
  void ShowReports(const std::vector<std::string>& AReportFiles, const std::string& AOutputFile);
  void ShowReports(const std::vector<TReportPage*>& APages, const std::string& AOutputFile);
  // ReportFile into AOutputFile; raises when ReportFile is empty.
  void ShowReport(const std::string& AOutputFile);
  // ReportFile into OutputFile; raises when ReportFile is empty.
  void ShowReport();

  // ==== Designer integration (uReportEngineDesigner.cpp)
  // The external designer program is found, told about the form's data sources
  // through "datasources.json" beside it, and started on a report file; nothing waits
  // for it. The build of the engine for the platform page canvas (KORVEL_DROID) has no
  // designer: OpenDesigner only shows kDesignerUnavailableMessage and OpenPreview
  // does nothing.
 public:
  static constexpr const char* kDesignerExeName = "Draftsmith.exe";
  static constexpr const char* kDesignerSubfolder = "Designer";
  static constexpr const char* kDataSourcesFileName = "datasources.json";
  // Followed by the program folder.
  static constexpr const char* kDesignerNotFoundMessage = "Draftsmith.exe not found.\r\nPlace it here: ";
  static constexpr const char* kDesignerUnavailableMessage = "Draftsmith is only available on Windows.";

  // The designer program: DesignerExe when that file exists, else in the program
  // folder, its "Designer" subfolder, or a "Designer" subfolder of any folder above
  // it; else the program folder's Draftsmith.exe, which does not exist.
  std::string DesignerExePath() const;
  // The same search from a given program folder (with or without a trailing "/").
  static std::string DesignerExePath(const std::string& ADesignerExe, const std::string& AProgramFolder);
  // Writes "datasources.json" for AOwner's data-set links (when it has any for this
  // engine) next to the designer and starts the designer with the quoted report file
  // and /ds: naming that file, in the designer's folder. A missing designer shows
  // kDesignerNotFoundMessage plus the program folder. True when the designer was
  // started. Errors writing the file or starting the program propagate, and then
  // nothing is started.
  bool OpenDesigner(const std::string& AReportFile, TComponent* AOwner);
  // Starts the designer with the quoted report file and /preview; an empty file name
  // starts nothing. True when the designer was started.
  bool OpenPreview(const std::string& AReportFile);
  // The field names of a data set in field order: its fields when it has any (it is
  // open), else its field definitions, read from its source first when there are none
  // (a failure there gives an empty list). Empty for no data set.
  static std::vector<std::string> ReadFieldNames(TDataSet* DS);
  // Writes the description of data sets for the designer: a JSON array of
  // {"name", "fields"} objects, UTF-8 with a byte-order mark, indented by 2. An empty
  // name becomes "dataset" plus the 1-based position. DataSets and Names are parallel
  // lists. The file is replaced whole; file errors propagate naming it.
  static void WriteDataSourcesJson(const std::vector<TDataSet*>& DataSets, const std::vector<std::string>& Names,
                                   const std::string& JsonPath);
  // The TRptDataSet links owned by AOwner that belong to this engine or to none, in
  // component order: each link's data set (possibly null) and its DataSetName, or its
  // component Name when that is empty.
  void CollectDesignDataSets(const TComponent* AOwner, std::vector<TDataSet*>& DataSets,
                             std::vector<std::string>& Names) const;
  // The designer's parameters: the quoted report file when there is one, then /ds:
  // with the quoted description file when there is one, separated by a space.
  static std::string DesignerParameters(const std::string& AReportFile, const std::string& AJsonPath);

  // ==== Output entry points: PDF export and page counting (uReportEngineOutput.cpp)
 public:
  // Discovers the data-set links and adds the system variables, then RenderPageToPDF.
  // The page stays the caller's.
  void ExportPDF(TReportPage& APage, const std::string& AOutputFile);
  // Loads the report (freed again before returning), makes it the ReportFile and
  // exports it.
  void ExportPDF(const std::string& AReportFile, const std::string& AOutputFile);
  // Exports ReportFile; raises "ReportEngine: ReportFile property is empty." without one.
  void ExportPDF(const std::string& AOutputFile);
  // Several reports into one PDF, each with its own page numbering and total. An
  // empty list does nothing; a list of one is the single-file export. Here a
  // cancellation propagates and no file is written.
  void ExportPDF(const std::vector<std::string>& AReportFiles, const std::string& AOutputFile);
  // Counting and drawing pass into a new PDF document saved as AOutputFile. A
  // cancellation from OnBeforePage ends the drawing quietly and the pages done so far
  // are saved (with none done, no file is written). The file appears only complete:
  // it is written beside the target under a temporary name and renamed into place, so
  // a failed run leaves any previous file untouched.
  void RenderPageToPDF(TReportPage& APage, const std::string& AOutputFile);
  // Page count of one report (at least 1), without drawing and without page events.
  int CountReportPages(TReportPage& APage);

  // ==== Preview and printing (src/preview/uReportEnginePreview.cpp, in libkorvel_gui:
  // ==== only programs that link the Qt parts call these)
 public:
  // The preview window over the report: pages are rendered on demand at the window's
  // zoom; printing and PDF export from the window come back to this engine. The page
  // stays the caller's.
  void Preview(TReportPage& APage);
  // Loads the report (freed again before returning), makes it the ReportFile and
  // previews it.
  void Preview(const std::string& AReportFile);
  // Previews ReportFile; raises "ReportEngine: ReportFile property is empty." without one.
  void Preview();
  // Several reports one after another in one preview (each with its own page numbers);
  // an empty list does nothing, one file is the single-file preview.
  void Preview(const std::vector<std::string>& AReportFiles);
  // Prints on the current printer (see SelectPrinterByName).
  void PrintReport(TReportPage& APage);
  void PrintReport(const std::string& AReportFile);
  // Prints on the printer of that name when one is found, else on the current one.
  void PrintReport(const std::string& AReportFile, const std::string& APrinterName);
  // Prints ReportFile; raises "ReportEngine: ReportFile property is empty." without one.
  void PrintReport();
  // One print job: counting pass on the measuring canvas, then the drawing pass on the
  // printer, one printer page per report page. APrinterName, else the report's
  // PrinterName, picks the printer when set and found. A cancellation from OnBeforePage
  // ends the job quietly with the pages done so far.
  void PrintReportVector(TReportPage& APage, const std::string& APrinterName);
  // Page APageIndex (zero-based) of the report at AZoom (1 = 96 pixels per inch) on a
  // white bitmap, at most 8000 pixels a side (the page's aspect ratio is kept). The
  // whole report is walked; only that page is drawn.
  std::unique_ptr<TBitmap> RenderPreviewPage(TReportPage& APage, int APageIndex, int ATotalPages, float AZoom);
  // Every page of the report stacked on one grey bitmap, 16 pixels apart (scaled down
  // together with the pages when a side would exceed 8000 pixels).
  std::unique_ptr<TBitmap> RenderPreviewComposite(TReportPage& APage, float AZoom);
  // Makes the first printer whose name or description equals AName (ignoring case) the
  // current printer; false when none does.
  static bool SelectPrinterByName(const std::string& AName);
  // Page count of one report on the screen canvas's measuring (at least 1); the
  // preview and printing break pages with it. Leaves the last page number in
  // CvTotalPages().
  int CountPreviewPages(TReportPage& APage);
  // The same exports into a stream: the document goes to AOut while it is written, so
  // a long report is never held in memory whole. Document information, events and
  // cancellation are those of the file exports; a run cancelled before its first page
  // writes nothing. After an error AOut may hold the beginning of a document (export
  // into memory where that matters).
  void ExportPDF(TReportPage& APage, std::ostream& AOut);
  void ExportPDF(const std::string& AReportFile, std::ostream& AOut);
  void ExportPDF(const std::vector<std::string>& AReportFiles, std::ostream& AOut);
  // The same exports into memory: AOut receives the whole PDF file, or nothing (it is
  // emptied) when no document was made (an empty list, a cancellation before the
  // first page). After an error AOut is left as it was.
  void ExportPDF(TReportPage& APage, std::vector<std::uint8_t>& AOut);
  void ExportPDF(const std::string& AReportFile, std::vector<std::uint8_t>& AOut);
  void ExportPDF(const std::vector<std::string>& AReportFiles, std::vector<std::uint8_t>& AOut);

 private:
  // RenderPageToPDF into any sink, with the page events; true when a document was
  // made and committed to the sink (false after a cancellation before the first page).
  bool RenderPageToSink(TReportPage& APage, TPdfSink& ASink);
  // The export of several reports into one document sent to ASink; false for an
  // empty list.
  bool ExportReportsToSink(const std::vector<std::string>& AReportFiles, TPdfSink& ASink);

  // Document information: the engine's PdfTitle ... PdfCreator where set, else the
  // report's.
  void ApplyDocumentInfo(TPdfRptCanvas& Canvas, const TReportPage& Page) const;
};

}  // namespace korvel
