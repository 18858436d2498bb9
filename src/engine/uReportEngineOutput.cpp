// PDF output entry points of the report engine: export of one or several reports into
// a PDF file, a stream or memory, and page counting.

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/uReportEngine.h"
#include "engine/uReportEngineRun.h"
#include "pdf/uPDFSink.h"
#include "pdf/uPdfRptCanvas.h"
#include "report/uReportDef.h"
#include "rtl/RunBudget.h"

namespace korvel {

namespace {

const char* const kReportFileEmpty = "ReportEngine: ReportFile property is empty.";

std::unique_ptr<TReportPage> LoadReport(const std::string& FileName) {
  auto page = std::make_unique<TReportPage>();
  page->LoadFromFile(FileName);
  return page;
}

// The engine's value when it has one, else the report's.
const std::string& Pick(const std::string& EngineValue, const std::string& PageValue) {
  return EngineValue.empty() ? PageValue : EngineValue;
}

// Document information: the engine's PdfTitle ... PdfCreator where set, else the
// report's.
void ApplyDocumentInfo(const TReportEngine& E, TPdfRptCanvas& Canvas, const TReportPage& Page) {
  TPDFVectorWriter& w = Canvas.Writer();
  w.SetInfoTitle(Pick(E.PdfTitle(), Page.PdfTitle));
  w.SetInfoAuthor(Pick(E.PdfAuthor(), Page.PdfAuthor));
  w.SetInfoSubject(Pick(E.PdfSubject(), Page.PdfSubject));
  w.SetInfoKeywords(Pick(E.PdfKeywords(), Page.PdfKeywords));
  w.SetInfoCreator(Pick(E.PdfCreator(), Page.PdfCreator));
}

// Font files come through the engine (FindFontFile), so that its file resolver sees them.
void UseEngineFonts(const TReportEngine& E, TPdfRptCanvas& Canvas) {
  Canvas.FontManager().SetResolver(
      [&E](const std::string& Name, bool Bold, bool Italic) { return E.FindFontFile(Name, Bold, Italic); });
}

// The export of several loaded reports (each with the file it came from) into one
// document sent to ASink; false for an empty list.
bool ExportPagesToSink(TReportEngine& E, const std::vector<TReportPage*>& APages,
                       const std::vector<std::string>& AReportFiles, TPdfSink& ASink) {
  if (APages.size() != AReportFiles.size())
    throw Exception("ReportEngine: ExportPDF needs one report file name per report (" +
                    std::to_string(APages.size()) + " reports, " + std::to_string(AReportFiles.size()) + " names)");
  if (APages.empty()) return false;
  for (size_t i = 0; i < APages.size(); ++i)
    if (!APages[i]) throw Exception("ReportEngine: ExportPDF: no report for \"" + AReportFiles[i] + "\"");

  E.AutoDiscoverDataSources();
  E.InjectSystemVariables();
  E.DoBeforeRender();

  TPdfRptCanvas canvas;
  UseEngineFonts(E, canvas);
  canvas.Writer().SetSink(&ASink);
  ApplyDocumentInfo(E, canvas, *APages.front());

  TReportEngineRun& run = TReportEngineRun::Of(E);
  // A cancellation propagates: no file is written for a partial document.
  struct TFireGuard {
    TReportEngineRun& R;
    ~TFireGuard() {
      R.SetFireEvents(false);
      R.SetPagesBefore(0);
    }
  } guard{run};
  run.SetFireEvents(true);
  for (size_t i = 0; i < APages.size(); ++i) {
    E.SetReportFile(AReportFiles[i]);
    run.SetPagesBefore(canvas.Writer().PageCount());
    run.RunTwoPasses(*APages[i], canvas);
  }
  BudgetCheckDeadline("finishing the document");
  canvas.SaveToSink();
  run.SetFireEvents(false);
  E.DoAfterRender();
  return true;
}

// The export of several report files: each is read once, all before the first page,
// so that a file that cannot be read fails the run before any output.
bool ExportReportsToSink(TReportEngine& E, const std::vector<std::string>& AReportFiles, TPdfSink& ASink) {
  std::vector<std::unique_ptr<TReportPage>> loaded;
  std::vector<TReportPage*> pages;
  for (const std::string& file : AReportFiles) {
    loaded.push_back(LoadReport(file));
    pages.push_back(loaded.back().get());
  }
  return ExportPagesToSink(E, pages, AReportFiles, ASink);
}

// RenderPageToPDF into any sink, with the page events; true when a document was made
// and committed to the sink (false after a cancellation before the first page).
bool RenderPageToSink(TReportEngine& E, TReportPage& APage, TPdfSink& ASink) {
  E.DoBeforeRender();
  TPdfRptCanvas canvas;
  UseEngineFonts(E, canvas);
  // The pages go out as they are finished; for a file, under a temporary name that
  // becomes the target only once the document is complete.
  canvas.Writer().SetSink(&ASink);
  ApplyDocumentInfo(E, canvas, APage);
  {
    TReportEngineRun& run = TReportEngineRun::Of(E);
    struct TFireGuard {
      TReportEngineRun& R;
      ~TFireGuard() { R.SetFireEvents(false); }
    } guard{run};
    run.SetFireEvents(true);
    try {
      run.RunTwoPasses(APage, canvas);
    } catch (const EReportCancelled&) {
      // The pages finished before the cancellation stay in the document.
    }
  }
  // A cancellation before the first page leaves no page: a PDF without pages is no
  // valid document, so nothing is written then (a previous file stays as it was).
  const bool made = canvas.Writer().PageCount() > 0;
  BudgetCheckDeadline("finishing the document");
  if (made) canvas.SaveToSink();
  E.DoAfterRender();
  return made;
}

}  // namespace

void TReportEngine::ExportPDF(TReportPage& APage, const std::string& AOutputFile) {
  AutoDiscoverDataSources();
  InjectSystemVariables();
  RenderPageToPDF(APage, AOutputFile);
}

void TReportEngine::ExportPDF(const std::string& AReportFile, const std::string& AOutputFile) {
  std::unique_ptr<TReportPage> page = LoadReport(AReportFile);
  SetReportFile(AReportFile);
  ExportPDF(*page, AOutputFile);
}

void TReportEngine::ExportPDF(const std::string& AOutputFile) {
  if (ReportFile().empty()) throw Exception(kReportFileEmpty);
  const std::string file = ReportFile();
  ExportPDF(file, AOutputFile);
}

void TReportEngine::ExportPDF(const std::vector<std::string>& AReportFiles, const std::string& AOutputFile) {
  if (AReportFiles.size() == 1) {
    const std::string file = AReportFiles.front();
    ExportPDF(file, AOutputFile);
    return;
  }
  TPdfFileSink sink(AOutputFile);
  ExportReportsToSink(*this, AReportFiles, sink);
}

void TReportEngine::ExportPDF(const std::vector<TReportPage*>& APages, const std::vector<std::string>& AReportFiles,
                              const std::string& AOutputFile) {
  if (APages.size() == 1 && AReportFiles.size() == 1) {
    SetReportFile(AReportFiles.front());
    ExportPDF(*APages.front(), AOutputFile);
    return;
  }
  TPdfFileSink sink(AOutputFile);
  ExportPagesToSink(*this, APages, AReportFiles, sink);
}

void TReportEngine::ExportPDF(const std::vector<TReportPage*>& APages, const std::vector<std::string>& AReportFiles,
                              std::ostream& AOut) {
  if (APages.size() == 1 && AReportFiles.size() == 1) {
    SetReportFile(AReportFiles.front());
    ExportPDF(*APages.front(), AOut);
    return;
  }
  TPdfStreamSink sink(AOut);
  ExportPagesToSink(*this, APages, AReportFiles, sink);
}

void TReportEngine::RenderPageToPDF(TReportPage& APage, const std::string& AOutputFile) {
  TPdfFileSink sink(AOutputFile);
  RenderPageToSink(*this, APage, sink);
}

void TReportEngine::ExportPDF(TReportPage& APage, std::ostream& AOut) {
  AutoDiscoverDataSources();
  InjectSystemVariables();
  TPdfStreamSink sink(AOut);
  RenderPageToSink(*this, APage, sink);
}

void TReportEngine::ExportPDF(const std::string& AReportFile, std::ostream& AOut) {
  std::unique_ptr<TReportPage> page = LoadReport(AReportFile);
  SetReportFile(AReportFile);
  ExportPDF(*page, AOut);
}

void TReportEngine::ExportPDF(const std::vector<std::string>& AReportFiles, std::ostream& AOut) {
  if (AReportFiles.size() == 1) {
    const std::string file = AReportFiles.front();
    ExportPDF(file, AOut);
    return;
  }
  TPdfStreamSink sink(AOut);
  ExportReportsToSink(*this, AReportFiles, sink);
}

void TReportEngine::ExportPDF(TReportPage& APage, std::vector<std::uint8_t>& AOut) {
  AutoDiscoverDataSources();
  InjectSystemVariables();
  // Filled aside, so that the caller's bytes change only when the export succeeds.
  std::vector<std::uint8_t> bytes;
  TPdfBytesSink sink(bytes);
  if (!RenderPageToSink(*this, APage, sink)) bytes.clear();
  AOut = std::move(bytes);
}

void TReportEngine::ExportPDF(const std::string& AReportFile, std::vector<std::uint8_t>& AOut) {
  std::unique_ptr<TReportPage> page = LoadReport(AReportFile);
  SetReportFile(AReportFile);
  ExportPDF(*page, AOut);
}

void TReportEngine::ExportPDF(const std::vector<std::string>& AReportFiles, std::vector<std::uint8_t>& AOut) {
  if (AReportFiles.size() == 1) {
    const std::string file = AReportFiles.front();
    ExportPDF(file, AOut);
    return;
  }
  std::vector<std::uint8_t> bytes;
  TPdfBytesSink sink(bytes);
  ExportReportsToSink(*this, AReportFiles, sink);
  AOut = std::move(bytes);
}

int TReportEngine::CountReportPages(TReportPage& APage) {
  // A PDF canvas that never begins a page serves as the measuring canvas.
  TPdfRptCanvas canvas;
  UseEngineFonts(*this, canvas);
  return TReportEngineRun::Of(*this).CountPages(APage, canvas);
}

}  // namespace korvel
