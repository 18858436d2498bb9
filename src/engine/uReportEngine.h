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
class TPdfSink;
class IRptCanvas;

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

  // True when some element's Text holds "{TotalPages}" or "[TotalPages]", or its
  // DataField "TotalPages" (case-sensitive); false for no page.
  static bool PageNeedsTotalPages(const TReportPage* Page);

  // Deepest nesting of subreports; a deeper one raises an error naming the files.
  static constexpr int kMaxSubreportDepth = 32;

 private:
  // Sets the run's canvas and report for one pass sequence and clears the canvas
  // reference when it ends.
  class TCvRunScope;
  void CvCountingPass();
  void CvDrawingPass();

  // Band walk and pagination.
  void CvFindHdrFtr();
  bool CvBandVisible(const TReportBand& Band, bool FirstPage) const;
  float CvCalcBandHeight(const TReportBand& Band);
  void CvBeginPage();
  void CvFinishPage();
  void CvCheckBreak(float Needed);
  void CvWalkBands(bool IsTopLevel);
  // Master band at index I with its group bands, details and footers; returns the
  // index where the walk goes on.
  size_t CvWalkMaster(size_t I, bool IsTopLevel, bool& FirstMaster);
  // Height check, drawing and advance of one band occurrence.
  void CvPlaceBand(const TReportBand& Band);

  // Element rendering.
  // Grown: the band was measured by CvCalcBandHeight, so wrapped labels of an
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
