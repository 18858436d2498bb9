/*
 * Backs the designer's data and checking features. It reads the data-source description, keeps
 * described and opened sources in one list, and binds them, or generated sample rows, to a report
 * engine. It also turns the warnings of the linter, the font and image inspections and the
 * reference check into problem-panel entries. TDesignData keeps FSources (the name and fields of
 * each source) apart from FList, which owns the opened data sets, and FSamples, which owns the
 * sample sets made by Bind. The engine receives raw pointers into both, so they must outlive its
 * use of them.
 */
#include "designer/DesignData.h"

#include <fstream>
#include <regex>
#include <sstream>

#include "engine/uReportCheck.h"
#include "engine/uReportEngine.h"
#include "engine/uReportInspect.h"
#include "expr/uExprEval.h"
#include "expr/uExprFunctions.h"
#include "report/uReportDefJson.h"
#include "report/uReportLint.h"
#include "rtl/Exception.h"

namespace korvel::designer {

namespace {

constexpr int kSampleRows = 3;

std::string ReadFile(const std::string& FileName) {
  std::ifstream in(FileName, std::ios::binary);
  if (!in) throw Exception(FileName + ": cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  // A UTF-8 byte-order mark is dropped, so the JSON parser sees the text from its first bracket.
  if (s.rfind("\xEF\xBB\xBF", 0) == 0) s.erase(0, 3);
  return s;
}

// "band 2 (MasterData), element 3 \"Total\"" -> 2, 3; "element \"Logo\" of band 1" -> 1, "Logo".
void ParseWhere(const std::string& Where, TDesignProblem& P) {
  // Band and element numbers come from the first match anywhere in the text, and a numbered
  // element wins over a quoted name. Parts that are not found stay 0 or empty.
  static const std::regex band(R"(band (\d+))");
  static const std::regex element(R"(element (\d+))");
  static const std::regex named(R"rx(element "([^"]*)")rx");
  std::smatch m;
  if (std::regex_search(Where, m, band)) P.Band = std::stoi(m[1]);
  if (std::regex_search(Where, m, element))
    P.Element = std::stoi(m[1]);
  else if (std::regex_search(Where, m, named))
    P.ElementName = m[1];
}

}  // namespace

std::vector<TDesignSource> ReadDataSourcesJson(const std::string& FileName) {
  // Parsing without exceptions sends malformed text to the is_array test, which raises the same
  // file-named message as for a non-array.
  const TJSONValue doc = TJSONValue::parse(ReadFile(FileName), nullptr, /*allow_exceptions=*/false);
  if (!doc.is_array()) throw Exception(FileName + ": not a list of data sources (a JSON array of {\"name\", \"fields\"})");
  std::vector<TDesignSource> result;
  for (const TJSONValue& entry : doc) {
    if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string())
      throw Exception(FileName + ": every data source needs a \"name\" text");
    TDesignSource source;
    source.Name = entry["name"].get<std::string>();
    // "fields" is optional and its non-string entries are skipped, so [1, "a"] gives just "a".
    if (entry.contains("fields")) {
      if (!entry["fields"].is_array()) throw Exception(FileName + ": \"fields\" of " + source.Name + " must be a list");
      for (const TJSONValue& f : entry["fields"])
        if (f.is_string()) source.Fields.push_back(f.get<std::string>());
    }
    result.push_back(std::move(source));
  }
  return result;
}

TDesignData::TDesignData() = default;
TDesignData::~TDesignData() = default;

void TDesignData::AddSource(TDesignSource Source) {
  // A source of the same name is replaced in place and keeps its position; a new name is appended.
  for (TDesignSource& s : FSources)
    if (s.Name == Source.Name) {
      s = std::move(Source);
      return;
    }
  FSources.push_back(std::move(Source));
}

void TDesignData::Describe(const std::vector<TDesignSource>& Sources) {
  for (const TDesignSource& s : Sources) {
    if (FList.Find(s.Name)) continue;  // opened data wins over a description
    AddSource(s);
  }
}

void TDesignData::AddData(const std::string& Name, const std::string& Source) {
  TDataSet& set = FList.Add(Name, Source);
  try {
    set.Open();
  } catch (const Exception& e) {
    // The rethrown message puts the source's name (an empty one shown as "(default)") and its text
    // before the original message.
    throw Exception("data source " + (Name.empty() ? std::string("(default)") : Name) + " (" + Source + "): " + e.what());
  }
  // AddSource replaces a described entry of the same name. Together with Describe skipping names
  // already in FList, the opened data's fields win whichever call comes first.
  AddSource({Name, TReportEngine::ReadFieldNames(&set)});
}

void TDesignData::Bind(TReportEngine& Engine) {
  // Samples from an earlier Bind are freed here, so an engine bound before must no longer use
  // them.
  FSamples.clear();
  for (const TDesignSource& s : FSources) {
    TDataSet* set = FList.Find(s.Name);
    // A name found in FList binds the opened set; otherwise a set of string fields is built. For
    // fields "id" and "name", row 2 holds "id 2" and "name 2".
    if (!set) {
      // Sample rows: each field holds its name and the row number.
      auto sample = std::make_unique<TMemDataSet>();
      for (const std::string& f : s.Fields) sample->AddField(f, ftString, 0);
      for (int r = 1; r <= kSampleRows; ++r) {
        TMemDataSet::TRow row;
        for (const std::string& f : s.Fields) row.emplace_back(f + " " + std::to_string(r));
        sample->AppendRecord(row);
      }
      sample->Open();
      set = sample.get();
      FSamples.push_back(std::move(sample));
    }
    // The empty name binds the engine's default data source through the one-argument overload.
    if (s.Name.empty())
      Engine.SetDataSource(set);
    else
      Engine.SetDataSource(s.Name, set);
  }
}

std::vector<TDesignProblem> CheckDesign(const TReportPage& Page, const std::string& ReportFile,
                                        const TDesignData& Data) {
  std::vector<TDesignProblem> problems;
  auto add = [&](const std::string& Where, const std::string& Message) {
    TDesignProblem p;
    ParseWhere(Where, p);
    // A warning that names its element in quotes is mapped to the element's 1-based index in the
    // band, but only when the band number is in range. The loop does not stop at a match, so with
    // duplicate names the last one wins.
    if (p.Element == 0 && !p.ElementName.empty() && p.Band > 0 && p.Band <= static_cast<int>(Page.Bands().size())) {
      const auto& elements = Page.Bands()[p.Band - 1]->Elements();
      for (size_t i = 0; i < elements.size(); ++i)
        if (elements[i]->Name == p.ElementName) p.Element = static_cast<int>(i) + 1;
    }
    // The text keeps the location as a "Where: " prefix when there is one.
    p.Text = (Where.empty() ? std::string() : Where + ": ") + Message;
    problems.push_back(std::move(p));
  };
  for (const TLintWarning& w : LintReportDefinition(Page.SaveToString())) add(w.Where, w.Message);
  for (const TReportFontUse& f : ReportFontUses(Page, ReportFile)) {
    if (f.Found) continue;
    // For example, "Tahoma" with both flags set reads "Tahoma bold italic".
    std::string face = f.Name + (f.Bold ? " bold" : "") + (f.Italic ? " italic" : "");
    add(f.Where, "font \"" + face + "\" is not on this machine: the text is set in Arial (" +
                     (f.File.empty() ? std::string("no font file at all") : f.File) + ")");
  }
  for (const TReportImageUse& i : ReportImageUses(Page, ReportFile)) {
    if (!i.Found)
      add(i.Where, "image \"" + i.ImageFile + "\" is not found (looked for " + i.Path + "): nothing is drawn");
    else if (!i.Readable)
      add(i.Where, "image \"" + i.ImageFile + "\" (" + i.Path + ") cannot be drawn: " + i.Problem);
  }
  TReportCheckData data;
  // Every source's field list, described or opened, goes to the reference check keyed by name,
  // with the default source under "".
  for (const TDesignSource& s : Data.Sources()) data.Fields[s.Name] = s.Fields;
  for (const TReportCheckWarning& w : CheckReportReferences(Page, ReportFile, data)) add(w.Where, w.Message);
  return problems;
}

std::vector<std::string> DescribeExpressionIssues(const std::string& Text, bool Template) {
  std::vector<std::string> lines;
  const TExprCheck check = Template ? CheckTemplate(Text) : CheckExpression(Text);
  for (const TExprIssue& i : check.Issues) lines.push_back("character " + std::to_string(i.Position) + ": " + i.Message);
  return lines;
}

std::vector<std::string> FunctionSignatures() {
  std::vector<std::string> result;
  for (const TExprFunctionInfo& f : ExprFunctions()) {
    std::string sig(f.Name);
    sig += "(";
    if (f.Aggregate) {
      sig += "field";
    } else {
      // Functions with any number of arguments (MaxArgs < 0) show at least one letter plus ",
      // ...", and arguments past MinArgs are bracketed. MinArgs 1 with MaxArgs 3 gives "(a, [b],
      // [c])"; MinArgs 0 with MaxArgs -1 gives "([a], ...)". Letters wrap after z.
      const int shown = f.MaxArgs < 0 ? std::max(f.MinArgs, 1) : f.MaxArgs;
      for (int a = 0; a < shown; ++a) {
        if (a) sig += ", ";
        if (a >= f.MinArgs) sig += "[";
        sig += static_cast<char>('a' + a % 26);
        if (a >= f.MinArgs) sig += "]";
      }
      if (f.MaxArgs < 0) sig += ", ...";
    }
    sig += ")";
    result.push_back(std::move(sig));
  }
  return result;
}

std::string SampleValue(const std::string& Text) {
  auto field = [](const std::string& Name, Variant& Value) {
    // The field callback reports success for every name, so no field is ever unknown to the
    // evaluator.
    Value = Variant("<" + Name + ">");
    return true;
  };
  auto aggregate = [](const std::string&, const std::string&) { return Variant(0); };
  return TExprEvaluator::EvalText(Text, field, {}, aggregate);
}

}  // namespace korvel::designer
