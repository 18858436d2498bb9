#pragma once

// One render request of the service, apart from HTTP: what a request may carry, how
// its JSON body is read, and the render itself into a PDF in memory, confined to the
// service's reports folder.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace korvel {
class TRunBudget;
}

namespace korvel::cli::serve {

// A request that fails: the HTTP status and the one-line message for its answer.
struct TRequestError {
  int Status;
  std::string Message;
};

// What the service was started with, shared read-only by every render.
struct TServiceConfig {
  // The folder of the reports a request may name and of every file a report reads;
  // "" when the service has none (a posted report may then name no file at all).
  std::string ReportsRoot;
  // Data sources of the server's own command line (NAME, SOURCE), opened afresh for
  // every render; the only place an SQLite query can come from.
  std::vector<std::pair<std::string, std::string>> Data;
  // Limits of one render; 0 is no limit.
  double TimeoutSeconds = 0;
  std::uint64_t MaxPages = 0;
  std::uint64_t MaxMemoryBytes = 0;
};

// One data source sent with a request.
struct TPostedData {
  std::string Name;  // "" binds the report's default data source
  std::string Text;  // CSV with a header row, or a JSON array of objects
  bool Csv = false;
};

struct TRenderRequest {
  std::string ReportText;  // the report definition (JSON text), or
  std::string ReportName;  // a report file under the reports folder
  std::vector<TPostedData> Data;
  std::vector<std::pair<std::string, std::string>> Variables;
  std::string Title, Author, Subject, Keywords, Creator;  // PDF document information
};

// The request in the JSON body of POST /render:
//   {"report": {...} | "name": "FILE", "data": {"NAME": [rows] | "CSV text"},
//    "variables": {"NAME": value}, "info": {"title": ..., "author": ..., "subject": ...,
//    "keywords": ..., "creator": ...}}
// Raises TRequestError (400) naming what is wrong.
TRenderRequest ParseJsonRequest(const std::string& Body);

// Reads variables or document information given as a JSON object (a multipart field
// holds the same object as the JSON body); raises TRequestError (400).
void ParseVariables(const std::string& Json, TRenderRequest& Request);
void ParseInfo(const std::string& Json, TRenderRequest& Request);

// The report files under the reports folder (".json" files holding a JSON object, in
// sub-folders too, sorted), as names a request may give; JSON data files are left out.
std::vector<std::string> ListReports(const std::string& ReportsRoot);

// How a render ended that made no PDF.
enum class TRenderFailure { Input, Pages, Memory, Time, Internal };

// The PDF of one request, made with an engine of its own and the limits of Config.
// Raises TRequestError: 400 for bad input (the message the command line prints for
// it), 404 for a report name that names no report, 422 over the page or memory limit,
// 503 over the time limit, 500 for a fault of the server (its data configuration).
// `Failure` tells the kind of a failure for the metrics. `Started`, when given, receives
// the render's budget as the render begins, so that another thread can cancel it.
std::vector<std::uint8_t> RenderRequest(const TServiceConfig& Config, const TRenderRequest& Request,
                                        TRenderFailure& Failure,
                                        const std::function<void(const std::shared_ptr<TRunBudget>&)>& Started = {});

}  // namespace korvel::cli::serve
