#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/uDataSet.h"
#include "report/uReportDef.h"
#include "rtl/Exception.h"
#include "rtl/Export.h"
#include "rtl/TComponent.h"
#include "rtl/Variant.h"

namespace korvel {

class TPDFDrawing;  // the Android drawing component, declared with the Android back-end
class TBitmap;
class TReportEngineRun;  // the run state (engine/uReportEngineRun.h, inside the library)

// Raised when an OnBeforePage handler cancels the run.
class KORVEL_EXPORT EReportCancelled : public Exception {
 public:
  explicit EReportCancelled(const std::string& message) : Exception(message) {}
};

// Records First ... Last of a data set, numbered from 1 as TDataSet::RecNo counts them.
struct TRecordRun {
  int64_t First = 0;
  int64_t Last = 0;
  bool operator==(const TRecordRun&) const = default;
};

// The files a report names besides itself. A font is asked for by the file names of
// the documents-folder rule ("Name-Bold.otf", then "Name.otf") when fontconfig has no
// face of its family.
enum TRptFileKind { rfkPicture, rfkSubreport, rfkFont };
// Turns a file name written in a report (never empty) into the file to read: "" reads
// nothing (the element draws nothing, as for a missing file; a font falls back to
// Arial); raising refuses the run.
using TRptFileResolver = std::function<std::string(TRptFileKind Kind, const std::string& Name)>;

// A note about the data that does not stop the run, such as a column whose totals
// leave out values that are no numbers. Raising from the handler stops the run with
// that error.
using TRptWarningEvent = std::function<void(const std::string& Message)>;

using TRptPageRenderedEvent = std::function<void(TComponent* Sender, int PageNum, int TotalPages)>;
using TRptBeforePageEvent = std::function<void(TComponent* Sender, int PageNum, int TotalPages, bool& Cancel)>;

// The report engine component: report file, data binding (a default data set, named
// data sets, variables), PDF document information, resolution settings and events,
// with the value resolution and totals that every output path shares.
//
// Referenced components (the default data set, named data sets) are not owned. The
// engine asks to be told when they are freed and then forgets them, so a freed data
// set is never read through the engine.
//
// The state of a run (current data set and record, running totals, page numbers and
// positions) lives in a state object of the engine's own; a run uses it from start to
// end, so one engine runs one report at a time.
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
  // Warnings of a run, each told once per run of a report (its counting pass and its
  // drawing pass together); without a handler they are dropped.
  const TRptWarningEvent& OnWarning() const { return FOnWarning; }
  void SetOnWarning(TRptWarningEvent Value) { FOnWarning = std::move(Value); }

  // Where pictures and subreports are read from. Without a resolver a relative picture
  // name is looked up in the documents folder and a relative subreport name beside
  // ReportFile; absolute names are read as written. A service that renders reports
  // from other people confines both to one folder with a resolver.
  const TRptFileResolver& FileResolver() const { return FFileResolver; }
  void SetFileResolver(TRptFileResolver Value) { FFileResolver = std::move(Value); }
  // The file to read for a name written in a report ("" for an empty name), through
  // FileResolver or the rule above (a font file as a picture).
  std::string ResolveReportFile(TRptFileKind Kind, const std::string& Name) const;
  // The font file the PDF output sets a family and style in: fontconfig's face of that
  // family (or a metric-compatible one), else the documents-folder rule's files asked
  // for through ResolveReportFile(rfkFont, ...), else the regular Arial face; "" when
  // there is none (uReportEngineFonts.cpp).
  std::string FindFontFile(const std::string& Name, bool Bold, bool Italic) const;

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

  // Limits the runs that follow to some records of one data set: every master band over
  // ADataSet walks only the records of ARuns, run after run, and a report starts on the
  // first of them (its title and first page header show that record). Detail data
  // follows the master record as usual. Other data sets, detail bands and data tables
  // over ADataSet are not limited. An empty list walks no record; a null data set
  // removes the limit. Raises Exception for a run that does not go from a record
  // number of at least 1 up to one not below it; a record beyond the data set's end
  // raises when a run reaches it, naming the data set.
  void SetMasterRecords(TDataSet* ADataSet, std::vector<TRecordRun> ARuns);
  TDataSet* MasterRecordsDataSet() const;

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
  // Hands Message to OnWarning, if set.
  void DoWarning(const std::string& Message) const;
  static constexpr const char* kCancelledMessage = "Rapor kullanici tarafindan durduruldu";

  // ---- Value resolution ----
  // Identifier lookups handed to the expression evaluator (fields first, then
  // variables) and the aggregate function.
  bool ResolveFieldValue(const std::string& Name, Variant& Value) const;
  bool ResolveVarValue(const std::string& Name, Variant& Value) const;
  Variant EvalAggregate(const std::string& FuncName, const std::string& FieldName) const;

  // The aggregates read totals by field name: a name written with its data source
  // (Lines.amount) counts that data set's records only; a bare name that several
  // data sets of the totals share means the field of the data band being drawn when
  // it is one of them, else that of the data set met last (the innermost detail).
  // Values that are no numbers (text that does not read as a number, true/false,
  // dates) are left out of SUM, AVG, MIN and MAX, and so are Nulls; COUNT counts
  // every record. SUM, AVG, MIN or MAX over a column that left a value out warns once
  // per run of a report through OnWarning, naming the data source, the field and the
  // first such record; the warning is told after the text that asked is resolved.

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
  // True for the field types that hold numbers (every integer, floating-point and
  // decimal kind). Totals read the values themselves, so a number written as text
  // counts too.
  static bool IsAggregateNumeric(TFieldType Type);

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  bool IsReferenced(TDataSet* ADataSet) const;
  std::string ResolveTextOf(const TReportElement& Element) const;
  // Tells the warnings that aggregates raised while a text was resolved.
  void TellPendingWarnings() const;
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
  TRptWarningEvent FOnWarning;
  TRptFileResolver FFileResolver;
  // The run state, made with the engine.
  std::unique_ptr<TReportEngineRun> FRun;
  friend class TReportEngineRun;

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
  // it; else the program folder's Draftsmith.exe, which does not exist. A program the
  // search finds is passed over when other users could have put it there: when it, or
  // a folder above it, belongs to a user other than this one and root or can be
  // written by others (a folder with the sticky bit, such as /tmp, excepted); each
  // one passed over is told through OnWarning.
  std::string DesignerExePath() const;
  // The same search from a given program folder (with or without a trailing "/"); the
  // candidates passed over are added to ASkipped, one sentence each, when given.
  static std::string DesignerExePath(const std::string& ADesignerExe, const std::string& AProgramFolder,
                                     std::vector<std::string>* ASkipped = nullptr);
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
  // The same with reports already loaded, each with the file it came from (which
  // becomes ReportFile while it runs, so that its subreports are found beside it): a
  // program that looked at the reports first reads no file twice. The pages stay the
  // caller's; the two lists have the same length.
  void ExportPDF(const std::vector<TReportPage*>& APages, const std::vector<std::string>& AReportFiles,
                 const std::string& AOutputFile);
  void ExportPDF(const std::vector<TReportPage*>& APages, const std::vector<std::string>& AReportFiles,
                 std::ostream& AOut);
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
  // preview and printing break pages with it.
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
};

}  // namespace korvel
