// ShowReport and ShowReports of the platform-canvas build: checks on the caller's
// thread, generation on a background thread, completion on the main thread.

#include <memory>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "android/PDFDrawing.h"
#include "engine/droid/uReportEngineDroid.h"
#include "platform/DocumentsFolder.h"
#include "platform/Messages.h"
#include "rtl/AtomicFile.h"
#include "rtl/Exception.h"
#include "rtl/MainThread.h"
#include "rtl/Paths.h"
#include "rtl/RunBudget.h"

namespace korvel {

namespace {

// These messages are raised on the caller's thread before any background work starts. kNoPage
// serves only the page-pointer ShowReports overload.
const char* const kNoDrawing = "ReportEngine: PDFDrawing component not assigned.";
const char* const kNoPage = "ReportEngine: APage not assigned.";
const char* const kEmptyList = "ReportEngine: Template list is empty for ShowReports.";

// Passes what a document writes to its file as it comes.
class TAtomicFileBuf : public std::streambuf {
 public:
  // The buffer keeps a reference, so the TAtomicFile must outlive it. No put area is set, so every
  // write reaches xsputn or overflow and goes straight to the file.
  explicit TAtomicFileBuf(TAtomicFile& AFile) : FFile(AFile) {}

 protected:
  // Always reports all Count bytes as written, so the stream never sees a short write from this
  // buffer.
  std::streamsize xsputn(const char* Data, std::streamsize Count) override {
    FFile.Write(std::string_view(Data, static_cast<size_t>(Count)));
    return Count;
  }
  int_type overflow(int_type Ch) override {
    // An eof passed in is no character to write. not_eof returns a non-eof value so that the
    // stream treats the call as a success.
    if (traits_type::eq_int_type(Ch, traits_type::eof())) return traits_type::not_eof(Ch);
    const char c = traits_type::to_char_type(Ch);
    FFile.Write(std::string_view(&c, 1));
    return Ch;
  }

 private:
  TAtomicFile& FFile;
};

// One mutex guards both hooks. Each function-local static is built on first use and is read or
// replaced only with this mutex held.
std::mutex& HookMutex() {
  static std::mutex m;
  return m;
}
TProgressOverlayFactory& OverlayFactory() {
  static TProgressOverlayFactory f;
  return f;
}
TPDFOpenHandler& OpenHandler() {
  static TPDFOpenHandler h = OpenWithDesktopViewer;
  return h;
}

// The handler is copied under the lock and called after it is released. A handler may therefore
// call SetPDFOpenHandler itself, and an empty handler opens nothing.
void OpenPDF(const std::string& FileName) {
  TPDFOpenHandler h;
  {
    std::lock_guard<std::mutex> lock(HookMutex());
    h = OpenHandler();
  }
  if (h) h(FileName);
}

// Runs Work on a background thread behind the progress overlay, then the completion
// step on the main thread: the overlay goes, and either the error is shown or After
// runs. A failure is what raised, whatever its message (an empty one too).
void ShowWithProgress(std::function<void()> Work, std::function<void()> After) {
  // The overlay sits in a shared pointer so the detached thread and the main-thread step can still
  // reach it after this function returns. Its reset on the main thread destroys it there.
  std::shared_ptr<std::unique_ptr<IProgressOverlay>> overlay = std::make_shared<std::unique_ptr<IProgressOverlay>>();
  {
    TProgressOverlayFactory factory;
    {
      std::lock_guard<std::mutex> lock(HookMutex());
      factory = OverlayFactory();
    }
    // With no factory set, the slot stays empty and the later reset does nothing.
    if (factory) *overlay = factory();
  }
  // The generation runs under the run budget of the calling thread, if any.
  std::thread([Work = std::move(Work), After = std::move(After), overlay, budget = CurrentRunBudget()] {
    bool failed = false;
    std::string message;
    try {
      TRunBudgetScope joined(budget);
      Work();
    } catch (const std::exception& e) {
      failed = true;
      message = e.what();
    } catch (...) {
      failed = true;
      message = "unknown error";
    }
    Synchronize([&] {
      overlay->reset();
      // A failed Work skips After, so no PDF is opened after a failed generation.
      if (failed) {
        ShowMessage("PDF error: " + message);
        return;
      }
      // An error raised by After, such as one from the open handler, is shown like a generation
      // error.
      try {
        if (After) After();
      } catch (const std::exception& e) {
        ShowMessage("PDF error: " + std::string(e.what()));
      }
    });
  }).detach();
}

// Cuts off as many characters as ExtractFileExt returns. When the extension is empty, the name
// comes back whole.
std::string WithoutExtension(const std::string& Name) {
  const std::string ext = ExtractFileExt(Name);
  return Name.substr(0, Name.size() - ext.size());
}

}  // namespace

// Swaps the hook under the lock and returns the previous one so that a caller can restore it. An
// empty factory turns the overlay off.
TProgressOverlayFactory SetProgressOverlayFactory(TProgressOverlayFactory Factory) {
  std::lock_guard<std::mutex> lock(HookMutex());
  TProgressOverlayFactory previous = std::move(OverlayFactory());
  OverlayFactory() = std::move(Factory);
  return previous;
}

TPDFOpenHandler SetPDFOpenHandler(TPDFOpenHandler Handler) {
  std::lock_guard<std::mutex> lock(HookMutex());
  TPDFOpenHandler previous = std::move(OpenHandler());
  OpenHandler() = std::move(Handler);
  return previous;
}

// Errors from Close are swallowed so that the reset of every run field always completes. The next
// run then creates a fresh document.
void TDroidEngine::DiscardDocument() {
  if (FDocument) {
    try {
      FDocument->Close();
    } catch (const std::exception&) {
    }
  }
  FDocument.reset();
  FPage = nullptr;
  FCanvas = nullptr;
  FCountOnly = false;
  FRenderBaseX = FRenderBaseY = 0;
  FSubreportDepth = 0;
}

// The guard discards the document whether saving returns or throws. Each document is therefore
// written at most once.
void TDroidEngine::SaveDocument(const std::string& FileName) {
  struct TDiscard {
    TDroidEngine& D;
    ~TDiscard() { D.DiscardDocument(); }
  } discard{*this};
  if (!FDocument) throw Exception("ReportEngine: no document to save to " + FileName);
  // A limit of the run exceeded on the way (and caught there) leaves no file behind.
  BudgetCheckDeadline("finishing the document");
  // The file appears only complete, and a failure leaves an earlier file as it was.
  TAtomicFile file(FileName);
  TAtomicFileBuf buffer(file);
  std::ostream out(&buffer);
  out.exceptions(std::ios::badbit);  // a write error keeps its own message
  FDocument->WriteTo(out);
  file.Commit();
}

// Data-source discovery and variable injection run on the caller's thread. With an empty
// AOutputFile, "Sales.frp" gives "Sales.pdf" in the documents folder.
void TReportEngine::ShowReport(const std::string& AReportFile, const std::string& AOutputFile) {
  if (!PDFDrawing()) throw Exception(kNoDrawing);
  AutoDiscoverDataSources();
  InjectSystemVariables();
  const std::string output =
      AOutputFile.empty() ? CombinePath(DocumentsFolder(), WithoutExtension(ExtractFileName(AReportFile)) + ".pdf")
                          : AOutputFile;
  SetReportFile(AReportFile);
  TDroidEngine& d = TDroidEngine::Of(*this);
  ShowWithProgress(
      [&d, AReportFile, output] {
        try {
          auto page = std::make_unique<TReportPage>();
          page->LoadFromFile(AReportFile);
          d.ExecuteReport(*page, output);
          d.SaveDocument(output);
        } catch (...) {
          d.DiscardDocument();
          throw;
        }
      },
      [output] { OpenPDF(output); });
}

void TReportEngine::ShowReport(TReportPage& APage, const std::string& AOutputFile) {
  if (!PDFDrawing()) throw Exception(kNoDrawing);
  AutoDiscoverDataSources();
  InjectSystemVariables();
  TDroidEngine& d = TDroidEngine::Of(*this);
  // Only the pointer is captured, so APage must outlive the background run.
  TReportPage* page = &APage;
  ShowWithProgress(
      [&d, page, AOutputFile] {
        try {
          d.ExecuteReport(*page, AOutputFile);
          d.SaveDocument(AOutputFile);
        } catch (...) {
          d.DiscardDocument();
          throw;
        }
      },
      [AOutputFile] { OpenPDF(AOutputFile); });
}

void TReportEngine::ShowReports(const std::vector<std::string>& AReportFiles, const std::string& AOutputFile) {
  if (!PDFDrawing()) throw Exception(kNoDrawing);
  if (AReportFiles.empty()) throw Exception(kEmptyList);
  AutoDiscoverDataSources();
  InjectSystemVariables();
  TDroidEngine& d = TDroidEngine::Of(*this);
  ShowWithProgress(
      [this, &d, files = AReportFiles, AOutputFile] {
        try {
          // All templates are loaded before any is executed, so an unreadable file fails before
          // anything is drawn.
          std::vector<std::unique_ptr<TReportPage>> pages;
          for (const std::string& f : files) {
            pages.push_back(std::make_unique<TReportPage>());
            pages.back()->LoadFromFile(f);
          }
          for (size_t k = 0; k < files.size(); ++k) {
            // ReportFile is set per template on the worker thread and ends up as the last file.
            SetReportFile(files[k]);
            d.ExecuteReport(*pages[k], AOutputFile);
          }
          d.SaveDocument(AOutputFile);
        } catch (...) {
          d.DiscardDocument();
          throw;
        }
      },
      [AOutputFile] { OpenPDF(AOutputFile); });
}

void TReportEngine::ShowReports(const std::vector<TReportPage*>& APages, const std::string& AOutputFile) {
  if (!PDFDrawing()) throw Exception(kNoDrawing);
  if (APages.empty()) throw Exception(kEmptyList);
  // Null pages are rejected on the caller's thread, before any work starts.
  for (TReportPage* p : APages)
    if (!p) throw Exception(kNoPage);
  AutoDiscoverDataSources();
  InjectSystemVariables();
  TDroidEngine& d = TDroidEngine::Of(*this);
  ShowWithProgress(
      [&d, pages = APages, AOutputFile] {
        try {
          // Every page is drawn into the same document, which is saved once at the end.
          for (TReportPage* p : pages) d.ExecuteReport(*p, AOutputFile);
          d.SaveDocument(AOutputFile);
        } catch (...) {
          d.DiscardDocument();
          throw;
        }
      },
      [AOutputFile] { OpenPDF(AOutputFile); });
}

void TReportEngine::ShowReport(const std::string& AOutputFile) {
  if (ReportFile().empty())
    throw Exception(
        "ReportEngine: ReportFile property is empty. Create a .frp file with Designer and assign it to ReportFile.");
  // A copy is passed because the called overload hands its argument to SetReportFile.
  const std::string file = ReportFile();
  ShowReport(file, AOutputFile);
}

void TReportEngine::ShowReport() {
  // OutputFile is passed as it is. When it is empty, the called overload derives a name in the
  // documents folder.
  if (ReportFile().empty()) throw Exception("ReportEngine: ReportFile property is empty.");
  const std::string file = ReportFile();
  ShowReport(file, OutputFile());
}

}  // namespace korvel
