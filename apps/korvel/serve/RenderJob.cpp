/*
 * Turns one render request into a PDF in memory. The parse functions read a JSON body into a
 * TRenderRequest, and each fault is a 400 TRequestError through BadRequest. RenderRequest opens a
 * run budget from the service's limits and calls Render, then maps every escaping exception to an
 * HTTP status and a TRenderFailure kind. Render loads the named or posted report, opens the
 * server's data sources afresh, parses the posted ones, binds both to a new engine and exports.
 * The engine's file resolver is ConfinedFiles, and ListReports uses the same ResolveInsideFolder
 * rule, so it lists only names a request could render.
 */
#include "serve/RenderJob.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <set>

#include "data/uCsvDataSet.h"
#include "data/uDataSourceFactory.h"
#include "data/uJsonDataSet.h"
#include "engine/uReportEngine.h"
#include "report/uReportDef.h"
#include "report/uReportJsonReader.h"
#include "rtl/Paths.h"
#include "rtl/RunBudget.h"

namespace korvel::cli::serve {

namespace {

using json = nlohmann::ordered_json;

// Being noreturn lets callers such as ScalarText and the switch cases in LoadNamedReport end on it
// with no return or break.
[[noreturn]] void BadRequest(const std::string& message) { throw TRequestError{400, message}; }

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A scalar JSON value as the text a variable or document field holds.
std::string ScalarText(const json& value, const std::string& what) {
  if (value.is_string()) return value.get<std::string>();
  // Numbers and booleans keep their JSON spelling through dump, so 3.5 becomes "3.5" and true
  // becomes "true"; null, arrays and objects fall through to a 400.
  if (value.is_number() || value.is_boolean()) return value.dump();
  BadRequest(what + " must be a string, a number or true/false, not " + value.type_name());
}

const json& RequireObject(const json& value, const std::string& what) {
  if (!value.is_object()) BadRequest(what + " must be a JSON object, not " + std::string(value.type_name()));
  return value;
}

json ParseBody(const std::string& text, const std::string& what) {
  try {
    return ParseReportJson(text);
  } catch (const EReportParseError& e) {
    const std::string reason = std::string(e.what()) == "Invalid report data" ? "not valid JSON" : e.what();
    BadRequest(what + ", line " + std::to_string(e.Line()) + ", column " + std::to_string(e.Column()) + ": " + reason);
  }
}

void ReadVariables(const json& value, TRenderRequest& request) {
  for (const auto& [name, v] : RequireObject(value, "\"variables\"").items()) {
    // An empty key is refused here; the engine is never given a nameless variable.
    if (name.empty()) BadRequest("a variable needs a name");
    request.Variables.emplace_back(name, ScalarText(v, "variable " + Quoted(name)));
  }
}

void ReadInfo(const json& value, TRenderRequest& request) {
  for (const auto& [key, v] : RequireObject(value, "\"info\"").items()) {
    // Each allowed key maps to its field, and any other key gives nullptr and a 400 that lists the
    // five accepted keys.
    std::string* field = key == "title"      ? &request.Title
                         : key == "author"   ? &request.Author
                         : key == "subject"  ? &request.Subject
                         : key == "keywords" ? &request.Keywords
                         : key == "creator"  ? &request.Creator
                                             : nullptr;
    if (!field)
      BadRequest("unknown key " + Quoted(key) + " in \"info\" (title, author, subject, keywords, creator)");
    *field = ScalarText(v, "info " + Quoted(key));
  }
}

// A posted report or data may read files only inside the reports folder; relative
// names are taken from `base`, the folder of a named report inside it. A font file
// (the file names of the documents-folder rule, asked for when fontconfig has no face
// of the family) is read only there too; elsewhere it is missing, and the text is set
// in Arial as for any missing font.
TRptFileResolver ConfinedFiles(const std::string& root, const std::string& base) {
  return [root, base](TRptFileKind kind, const std::string& name) -> std::string {
    // Unlike pictures and subreports, a font never raises an error: with no folder, or outside it,
    // the empty path makes it a missing font.
    if (kind == rfkFont) {
      std::string path;
      return !root.empty() && ResolveInsideFolder(root, base, name, path) == TFolderPath::Inside ? path
                                                                                                : std::string();
    }
    const std::string what = std::string(kind == rfkPicture ? "picture " : "subreport ") + Quoted(name);
    // With no reports folder, every picture or subreport name fails, and RenderRequest answers
    // this Exception with 400.
    if (root.empty()) throw Exception(what + ": this service has no reports folder, so a report reads no files");
    std::string path;
    switch (ResolveInsideFolder(root, base, name, path)) {
      case TFolderPath::Inside:
        return path;
      case TFolderPath::Missing:
        return {};  // drawn as a missing file: nothing
      case TFolderPath::Absolute:
        throw Exception(what + " is an absolute path; a report reads files only inside the reports folder");
      case TFolderPath::Outside:
        // Outside leaves the switch to reach the throw below, so a name that is not Inside or
        // Missing always throws.
        break;
    }
    throw Exception(what + " leads outside the reports folder");
  };
}

// The report a request names, loaded; errors name it as the request did.
void LoadNamedReport(const std::string& root, const std::string& name, TReportPage& page) {
  // Both the no-folder case and the Absolute and Outside cases are 400; only a name that resolves
  // to no file is 404.
  if (root.empty()) BadRequest("report " + Quoted(name) + ": this service has no reports folder (--reports)");
  std::string path;
  switch (ResolveInsideFolder(root, "", name, path)) {
    case TFolderPath::Inside:
      break;
    case TFolderPath::Missing:
      throw TRequestError{404, "report " + Quoted(name) + " is not in the reports folder"};
    case TFolderPath::Absolute:
      BadRequest("report " + Quoted(name) + " is an absolute path; name a report inside the reports folder");
    case TFolderPath::Outside:
      BadRequest("report " + Quoted(name) + " leads outside the reports folder");
  }
  try {
    page.LoadFromFile(path);
  } catch (const Exception& e) {
    // The message starts with the server's path of the file; the client knows it by name.
    std::string message = e.what();
    // rfind at position 0 tests for the server path as a prefix. With path R/sales/q1.json and
    // name sales/q1.json, "R/sales/q1.json: bad key" becomes "sales/q1.json: bad key".
    if (message.rfind(path, 0) == 0) message = name + message.substr(path.size());
    throw Exception(message);
  }
}

std::unique_ptr<TMemDataSet> PostedDataSet(const TPostedData& posted) {
  // This label appears in the data set's load errors, e.g. "orders (posted data)", or "the default
  // data source (posted data)" for an empty name.
  const std::string source = (posted.Name.empty() ? "the default data source" : posted.Name) + " (posted data)";
  std::unique_ptr<TMemDataSet> set;
  if (posted.Csv) {
    auto csv = std::make_unique<TCsvDataSet>();
    csv->LoadFromText(posted.Text, source);
    set = std::move(csv);
  } else {
    auto rows = std::make_unique<TJsonDataSet>();
    rows->LoadFromText(posted.Text, source);
    set = std::move(rows);
  }
  set->Open();
  return set;
}

// An empty name binds the report's default data source; any other name binds that named source.
void Bind(TReportEngine& engine, const std::string& name, TDataSet* set) {
  if (name.empty())
    engine.SetDataSource(set);
  else
    engine.SetDataSource(name, set);
}

std::vector<std::uint8_t> Render(const TServiceConfig& config, const TRenderRequest& request,
                                 TRenderFailure& failure) {
  TReportPage page;
  std::string base;
  if (!request.ReportName.empty()) {
    LoadNamedReport(config.ReportsRoot, request.ReportName, page);
    // Relative picture and subreport names resolve from the report's own folder: for
    // "sales/q1.json" the base is "sales". A posted report keeps base "" and resolves from the
    // folder root.
    base = std::filesystem::path(request.ReportName).parent_path().string();
  } else {
    try {
      page.LoadFromString(request.ReportText);
    } catch (const Exception& e) {
      // The "report: " prefix tells a posted definition's errors apart from those of a named file,
      // whose messages start with its name.
      throw Exception(std::string("report: ") + e.what());
    }
  }

  // The server's own data sources: opened for this render alone, since a data set
  // serves one thread at a time. A failure there is the server's, not the request's.
  TDataSourceList server;
  try {
    for (const auto& [name, source] : config.Data) server.Add(name, source);
    // A budget limit is rethrown for RenderRequest to classify. Any other failure opening the
    // configured sources is marked Internal and answered 500, since the request cannot cause it.
    server.OpenAll();
  } catch (const EBudgetExceeded&) {
    throw;  // a limit, answered as such
  } catch (const std::exception& e) {
    failure = TRenderFailure::Internal;
    throw TRequestError{500, std::string("the server's data: ") + e.what()};
  }

  std::set<std::string> postedNames;
  std::vector<std::unique_ptr<TMemDataSet>> posted;
  for (const TPostedData& data : request.Data) {
    // This runs before the posted text is parsed, so a clash is reported even when the posted data
    // would not load.
    if (server.Find(data.Name))
      BadRequest("data source " + Quoted(data.Name) + " is given by the server; a request cannot replace it");
    // A second posted source under the same name, including a second one for the default source,
    // is refused.
    if (!postedNames.insert(data.Name).second) BadRequest("data source " + Quoted(data.Name) + " is given twice");
    posted.push_back(PostedDataSet(data));
  }

  TReportEngine engine;
  for (int i = 0; i < server.Count(); ++i) Bind(engine, server.Name(i), &server.DataSet(i));
  // posted[i] pairs with request.Data[i] because the loop above pushes exactly one set per entry,
  // in order.
  for (size_t i = 0; i < posted.size(); ++i) Bind(engine, request.Data[i].Name, posted[i].get());
  for (const auto& [name, value] : request.Variables) engine.SetVariable(name, value);
  engine.SetPdfTitle(request.Title);
  engine.SetPdfAuthor(request.Author);
  engine.SetPdfSubject(request.Subject);
  engine.SetPdfKeywords(request.Keywords);
  engine.SetPdfCreator(request.Creator);
  engine.SetReportFile(request.ReportName);
  engine.SetFileResolver(ConfinedFiles(config.ReportsRoot, base));

  std::vector<std::uint8_t> pdf;
  engine.ExportPDF(page, pdf);
  // An export that throws nothing but yields no bytes counts as a server fault, not a bad request.
  if (pdf.empty()) {
    failure = TRenderFailure::Internal;
    throw TRequestError{500, "the report made no document"};
  }
  return pdf;
}

}  // namespace

TRenderRequest ParseJsonRequest(const std::string& Body) {
  const json doc = ParseBody(Body, "request body");
  RequireObject(doc, "the request body");
  TRenderRequest request;
  bool haveReport = false;
  for (const auto& [key, value] : doc.items()) {
    if (key == "report") {
      RequireObject(value, "\"report\" (a report definition)");
      // The definition is serialized back to text and later parsed again by LoadFromString in
      // Render.
      request.ReportText = value.dump();
      haveReport = true;
    } else if (key == "name") {
      if (!value.is_string() || value.get<std::string>().empty())
        BadRequest("\"name\" must be the file name of a report in the reports folder");
      request.ReportName = value.get<std::string>();
    } else if (key == "data") {
      for (const auto& [name, rows] : RequireObject(value, "\"data\"").items()) {
        // An array is taken as JSON rows (Csv false); a string is taken as CSV text (Csv true).
        if (rows.is_array())
          request.Data.push_back({name, rows.dump(), false});
        else if (rows.is_string())
          request.Data.push_back({name, rows.get<std::string>(), true});
        else
          BadRequest("data source " + Quoted(name) + " must be an array of objects or CSV text, not " +
                     rows.type_name());
      }
    } else if (key == "variables") {
      ReadVariables(value, request);
    } else if (key == "info") {
      ReadInfo(value, request);
    } else {
      BadRequest("unknown key " + Quoted(key) + " in the request (report, name, data, variables, info)");
    }
  }
  // The test holds when both keys or neither are given. Neither: false == false gives 400; both:
  // true == true gives 400.
  if (haveReport == !request.ReportName.empty())
    BadRequest("the request needs either \"report\" (a report definition) or \"name\" (a report file), not both");
  return request;
}

void ParseVariables(const std::string& Json, TRenderRequest& Request) {
  // Multipart fields use the same readers as the JSON body, so the rules and messages match; only
  // the label of a parse error differs.
  ReadVariables(ParseBody(Json, "\"variables\""), Request);
}

void ParseInfo(const std::string& Json, TRenderRequest& Request) { ReadInfo(ParseBody(Json, "\"info\""), Request); }

namespace {

// A report definition is one JSON object; data files kept beside the reports are arrays.
bool LooksLikeAReport(const std::filesystem::path& Path) {
  std::ifstream in(Path, std::ios::binary);
  char c = 0;
  // Three bytes are skipped when the first is 0xEF, so a byte-order mark does not hide the leading
  // brace.
  if (in.peek() == 0xEF) in.ignore(3);  // UTF-8 byte-order mark
  // The first byte that is not space, tab, CR or LF decides. An empty, whitespace-only or
  // unreadable file counts as no report.
  while (in.get(c))
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return c == '{';
  return false;
}

}  // namespace

std::vector<std::string> ListReports(const std::string& ReportsRoot) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  // With no reports folder, the list is empty rather than an error.
  if (ReportsRoot.empty()) return names;
  std::error_code ec;
  const fs::path root(ReportsRoot);
  // Unreadable folders are skipped. Any other iteration error ends the walk and keeps the names
  // found so far.
  for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    if (it->path().extension() != ".json") continue;
    // generic_string uses forward slashes, the form a request gives in "name" and the form
    // ResolveInsideFolder is given below.
    const std::string name = it->path().lexically_relative(root).generic_string();
    std::string path;
    // Only what a request could render: links that lead out are left out.
    if (ResolveInsideFolder(ReportsRoot, "", name, path) == TFolderPath::Inside && LooksLikeAReport(path))
      names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::uint8_t> RenderRequest(const TServiceConfig& Config, const TRenderRequest& Request,
                                        TRenderFailure& Failure,
                                        const std::function<void(const std::shared_ptr<TRunBudget>&)>& Started) {
  // Input is the default, so a TRequestError from the parse helpers inside Render is counted as
  // bad input.
  Failure = TRenderFailure::Input;
  TRunLimits limits;
  limits.MaxPages = Config.MaxPages;
  limits.TimeoutSeconds = Config.TimeoutSeconds;
  limits.MaxMemoryBytes = Config.MaxMemoryBytes;
  limits.PagesSetting = "--max-pages";
  limits.TimeSetting = "--timeout";
  limits.MemorySetting = "--max-memory";
  // The whole job counts: the request's data, the report and its render.
  TRunBudgetScope budget(limits);
  // Started is called before any loading, so the budget can be cancelled from another thread over
  // the whole job.
  if (Started) Started(budget.Budget());
  // Page and memory limits are 422. Time and cancellation are both counted as Time and answered
  // 503.
  auto overBudget = [&](const EBudgetExceeded& e) -> TRequestError {
    switch (e.Kind()) {
      case EBudgetExceeded::TKind::Pages:
        Failure = TRenderFailure::Pages;
        return {422, e.what()};
      case EBudgetExceeded::TKind::Memory:
        Failure = TRenderFailure::Memory;
        return {422, e.what()};
      case EBudgetExceeded::TKind::Time:
      case EBudgetExceeded::TKind::Cancelled:
        break;
    }
    Failure = TRenderFailure::Time;
    return {503, e.what()};
  };
  try {
    return Render(Config, Request, Failure);
  } catch (const TRequestError&) {
    throw;
  } catch (const EBudgetExceeded& e) {
    throw overBudget(e);
  } catch (const Exception& e) {
    // A limit reached inside a step that words its own error (or draws nothing on
    // one) is still the limit.
    if (budget.Budget())
      if (const auto tripped = budget.Budget()->Failure()) throw overBudget(*tripped);
    Failure = TRenderFailure::Input;
    throw TRequestError{400, e.what()};
  } catch (const std::bad_alloc&) {
    Failure = TRenderFailure::Memory;
    throw TRequestError{422, "the render ran out of memory"};
  } catch (const std::exception& e) {
    // Anything left over is a fault of the server: 500.
    Failure = TRenderFailure::Internal;
    throw TRequestError{500, e.what()};
  }
}

}  // namespace korvel::cli::serve
