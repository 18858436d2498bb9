/*
 * Checks a report page without running it and collects warnings into a vector.
 * CheckReportReferences builds a TChecker that walks the page's bands in order. For each band it
 * works out which MasterData band the band belongs to and which data sources it reads. It then
 * passes each element's texts, data fields, group conditions and table columns through
 * CheckTemplate or CheckExpression, and matches the names found against the bound fields and
 * variables in TReportCheckData. Subreport files are loaded and walked recursively, each
 * normalised path once, with the current file and the unbound-source flag saved and restored
 * around each one.
 */
#include "engine/uReportCheck.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "engine/uReportEngineRun.h"
#include "expr/uExprCheck.h"
#include "expr/uExprFunctions.h"
#include "report/uReportLint.h"
#include "rtl/AsciiCase.h"
#include "rtl/Paths.h"
#include "rtl/Utf8.h"

namespace korvel {

namespace {

// Wraps a text in double quotes for messages; quotes inside it are not escaped.
std::string Quoted(const std::string& S) { return "\"" + S + "\""; }

// The names the engine answers itself (in any letter case), and the variables the band
// walk sets.
const std::vector<std::string>& SystemNames() {
  static const std::vector<std::string> names = {"PageNo",   "TotalPages", "RecordNo",    "Date",    "Time",
                                                 "DateTime", "D",          "Tarih",       "Saat",    "TarihSaat",
                                                 "SayfaNo",  "ToplamSayfa", "KayitNo",    "GroupContinued"};
  return names;
}

// Matches in ASCII letter case only, so "pageno" counts here, while report variables (IsVariable)
// must match exactly.
bool IsSystemName(const std::string& Name) {
  for (const std::string& s : SystemNames())
    if (SameTextAscii(s, Name)) return true;
  return false;
}

// Element types whose data field or text is resolved and drawn; apart from these, Element checks
// only tables and subreports.
bool DrawsResolvedText(TRptElemType T) {
  return T == retLabel || T == retEdit || T == retCheckBox || T == retRadioButton || T == retMemo ||
         T == retBarcode || T == retQRCode;
}

bool IsDataBand(TBandType T) { return T == btMasterData || T == btDetailData || T == btSubdetailData; }

// Names a data source for messages; the empty name is shown as the default one.
std::string SourceName(const std::string& Name) {
  return Name.empty() ? "the default data source" : Quoted(Name);
}

// Where a text is read, for the data-source rules of its names.
struct TContext {
  // Kind picks the name rules: Group limits names to the master's fields and variables, Table
  // checks bare names against the table's own source, and Band accepts a field of any bound
  // source.
  enum TKind { Band, Group, Table } Kind = Band;
  std::string Source;               // Group: the master's data source; Table: the table's
  std::vector<std::string> Inner;   // data sources an aggregate reads, innermost first
  std::vector<std::string> Walked;  // data sources whose records the totals add up (master and details)
};

// D and FOut are references, so the check data and the output vector must outlive the checker.
// FFile and FUnboundSource describe the file whose bands are being walked at the moment.
class TChecker {
 public:
  TChecker(const TReportCheckData& Data, const std::string& TopFile, std::vector<TReportCheckWarning>& Out)
      : D(Data), FTopFile(TopFile), FOut(Out) {
    // Flattens every source's fields into one list for bare-name lookups and suggestions; a field
    // found in two sources appears twice.
    for (const auto& [source, fields] : D.Fields) FAllFields.insert(FAllFields.end(), fields.begin(), fields.end());
  }

  void Run(const TReportPage& Page) {
    // Marks the top file visited first, so a subreport that names it again is not walked a second
    // time.
    Visit(FTopFile);
    Walk(Page, FTopFile, 0);
  }

 private:
  bool Visit(const std::string& File) {
    // An empty name is never recorded and always counts as new. Other names are normalised
    // lexically, so "a/../b.rpt" and "b.rpt" count as one file, but links are not resolved.
    return File.empty() || FVisited.insert(std::filesystem::path(File).lexically_normal().string()).second;
  }

  // With no bound sources, the name checks return early throughout, because nothing can be
  // resolved.
  bool HaveData() const { return !D.Fields.empty(); }
  const std::vector<std::string>* FieldsOf(const std::string& Source) const {
    auto it = D.Fields.find(Source);
    return it == D.Fields.end() ? nullptr : &it->second;
  }
  // Field names match in ASCII letter case; a source that is not bound has no fields.
  bool HasField(const std::string& Source, const std::string& Field) const {
    const std::vector<std::string>* fields = FieldsOf(Source);
    return fields && std::any_of(fields->begin(), fields->end(),
                                 [&](const std::string& f) { return SameTextAscii(f, Field); });
  }
  bool AnyHasField(const std::string& Field) const {
    return std::any_of(FAllFields.begin(), FAllFields.end(),
                       [&](const std::string& f) { return SameTextAscii(f, Field); });
  }
  bool IsVariable(const std::string& Name) const {
    return std::find(D.Variables.begin(), D.Variables.end(), Name) != D.Variables.end();
  }
  // Adds a suggestion from NearestName, or nothing when it finds none; Prefix lets qualified names
  // be suggested as "Source.field".
  static std::string DidYouMean(const std::string& Word, const std::vector<std::string>& Candidates,
                                const std::string& Prefix = "") {
    const std::string near = NearestName(Word, Candidates);
    return near.empty() ? std::string() : " (did you mean " + Quoted(Prefix + near) + "?)";
  }

  // Every warning is filed under FFile, the file being walked when the warning is raised.
  void Warn(const std::string& Where, const std::string& Message) { FOut.push_back({FFile, Where, Message}); }

  // ---- Bands ----

  void Walk(const TReportPage& Page, const std::string& File, int Depth) {
    // Walk is re-entered for subreports, which is why Subreport restores FFile and FUnboundSource
    // afterwards.
    FFile = File;
    std::vector<const TReportBand*> bands;
    for (const auto& b : Page.Bands()) bands.push_back(b.get());
    const int n = static_cast<int>(bands.size());
    auto type = [&](int i) { return bands[static_cast<size_t>(i)]->BandType; };
    // Band positions are shown 1-based, so a MasterData band at index 1 reads "band 2
    // (MasterData)".
    auto where = [&](int i) { return "band " + std::to_string(i + 1) + " (" + BandTypeNames[type(i)] + ")"; };

    // The band walk's neighbourhood of each master band: the group headers right before
    // it, its details and sub-details, then one group footer per group level.
    std::vector<int> masterOf(static_cast<size_t>(n), -1);
    // Holds, for each footer, why it does not belong to a master; it is shown only for footers
    // left without a master.
    std::vector<std::string> footerProblem(static_cast<size_t>(n));
    std::vector<int> masters;
    for (int i = 0; i < n; ++i) {
      if (type(i) != btMasterData) continue;
      masters.push_back(i);
      masterOf[static_cast<size_t>(i)] = i;
      // g0 moves back over the unbroken run of group headers just before this master, one per
      // group level.
      int g0 = i;
      while (g0 > 0 && type(g0 - 1) == btGroupHeader) --g0;
      for (int k = g0; k < i; ++k) masterOf[static_cast<size_t>(k)] = i;
      // Details and sub-details that directly follow the master belong to it; d stops on the first
      // band that is neither.
      int d = i + 1;
      while (d < n && (type(d) == btDetailData || type(d) == btSubdetailData)) masterOf[static_cast<size_t>(d++)] = i;
      // The footers after the details close the group levels, one each. With GroupHeader,
      // MasterData, DetailData, GroupFooter, GroupFooter, i - g0 is 1: the first footer (f - d =
      // 0) belongs to the master and the second (f - d = 1) gets a problem message.
      for (int f = d; f < n && type(f) == btGroupFooter; ++f) {
        if (f - d < i - g0)
          masterOf[static_cast<size_t>(f)] = i;
        else
          footerProblem[static_cast<size_t>(f)] =
              "this group footer has no group header of its level (" + where(i) + " has " +
              std::to_string(i - g0) + " group header" + (i - g0 == 1 ? "" : "s") + " before it): it never prints";
      }
    }
    // Only group headers and footers left without a master are warned about; other bands without
    // one are not faults here.
    for (int i = 0; i < n; ++i) {
      if (masterOf[static_cast<size_t>(i)] >= 0) continue;
      if (type(i) == btGroupHeader)
        Warn(where(i),
             "no MasterData band follows this group header (only group headers may stand between them): it never "
             "prints");
      else if (type(i) == btGroupFooter)
        Warn(where(i), !footerProblem[static_cast<size_t>(i)].empty()
                           ? footerProblem[static_cast<size_t>(i)]
                           : "this group footer does not follow a MasterData band and its detail bands: it never "
                             "prints");
    }

    // Names of a file whose data bands read a data source that nothing binds cannot be
    // told from fields of that source.
    FUnboundSource = false;
    // One data band whose named source is missing from the bound data sets the flag for the whole
    // file, which silences the "no field of the bound data" warnings for bare names in band
    // contexts.
    for (const TReportBand* b : bands)
      if (IsDataBand(b->BandType) && !b->DataSourceName.empty() && !FieldsOf(b->DataSourceName))
        FUnboundSource = true;

    for (int i = 0; i < n; ++i) {
      const TReportBand& band = *bands[static_cast<size_t>(i)];
      int master = masterOf[static_cast<size_t>(i)];
      // A Summary outside every group neighbourhood takes the last MasterData band before it; if
      // there is none before it, the Summary stays unassigned.
      if (master < 0 && type(i) == btSummary)
        for (int m : masters)
          if (m < i) master = m;
      // Otherwise, when the page has exactly one MasterData band, page-level bands such as headers
      // use it; stray group bands and data bands do not.
      if (master < 0 && masters.size() == 1 && type(i) != btGroupHeader && type(i) != btGroupFooter &&
          !IsDataBand(type(i)))
        master = masters.front();

      TContext ctx;
      if (master >= 0) {
        const std::string& masterSource = bands[static_cast<size_t>(master)]->DataSourceName;
        std::vector<std::string> details;
        int lastDetail = -1;
        // Walked lists the master's source, then each DetailData source after it; sub-detail
        // sources are not added.
        for (int j = master + 1; j < n && (type(j) == btDetailData || type(j) == btSubdetailData); ++j) {
          if (type(j) != btDetailData) continue;
          details.push_back(bands[static_cast<size_t>(j)]->DataSourceName);
          // lastDetail is the nearest DetailData at or above this band within the master's run.
          if (j <= i) lastDetail = j;
        }
        ctx.Walked = details;
        ctx.Walked.insert(ctx.Walked.begin(), masterSource);
        // Inner is the order in which aggregates look for a field. The master and its group
        // headers search master first; a detail band searches its own DetailData, then the master,
        // then all details; any other band searches the details before the master. With master
        // "Orders" and details "Lines" and "Notes", a footer searches Lines, Notes, Orders.
        if (type(i) == btMasterData || type(i) == btGroupHeader) {
          ctx.Inner = ctx.Walked;
        } else if ((type(i) == btDetailData || type(i) == btSubdetailData) && lastDetail >= 0) {
          ctx.Inner = {bands[static_cast<size_t>(lastDetail)]->DataSourceName, masterSource};
          ctx.Inner.insert(ctx.Inner.end(), details.begin(), details.end());
        } else {
          ctx.Inner = details;
          ctx.Inner.push_back(masterSource);
        }
      }

      // A group header without a master was warned about above, so its condition is checked only
      // when a master exists.
      if (type(i) == btGroupHeader && !band.GroupCondition.empty()) {
        TContext group = ctx;
        group.Kind = TContext::Group;
        group.Source = master >= 0 ? bands[static_cast<size_t>(master)]->DataSourceName : std::string();
        // MayBeField lets a condition that is just a field name of the master's source pass
        // without parsing.
        if (master >= 0) Expression(where(i), "groupCondition", band.GroupCondition, group, /*MayBeField=*/true);
      }

      int index = 0;
      for (const auto& el : band.Elements()) {
        // Elements are counted from 1, giving e.g. "band 2 (MasterData), element 3 "Total"".
        std::string w = where(i) + ", element " + std::to_string(++index);
        if (!el->Name.empty()) w += " " + Quoted(el->Name);
        Element(*el, w, ctx, Depth);
      }
    }
  }

  // ---- Elements ----

  void Element(const TReportElement& El, const std::string& Where, const TContext& Ctx, int Depth) {
    // A set data field replaces the text. Otherwise the text is checked, and only non-memo texts
    // treat a whole "{Name}" as a variable.
    if (DrawsResolvedText(El.ElemType)) {
      if (!El.DataField.empty())
        Expression(Where, "dataField", El.DataField, Ctx, /*MayBeField=*/true);
      else
        Text(Where, El.Text, El.ElemType != retMemo, Ctx);
    } else if (El.ElemType == retTable) {
      // A data-bound table needs both a source name in DataField and a positive column count; its
      // columns are then read against that source.
      if (!El.DataField.empty() && El.Cols > 0) {
        TContext table = Ctx;
        table.Kind = TContext::Table;
        table.Source = El.DataField;
        // Columns beyond Cols, or Cols beyond the listed ColFields, are not checked.
        for (size_t c = 0; c < El.ColFields.size() && c < static_cast<size_t>(El.Cols); ++c) {
          const std::string& f = El.ColFields[c];
          const std::string what = "column " + std::to_string(c + 1);
          // A column without "[" is one expression, checked unless it is blank; a column with "["
          // is a template of bracketed expressions.
          if (f.find('[') == std::string::npos) {
            if (f.find_first_not_of(" \t") != std::string::npos) Expression(Where, what, f, table, false);
          } else {
            Template(Where, what, f, table);
          }
        }
      } else if (El.DataField.empty()) {
        // A table with no data field is checked through its fixed cell texts in the band's own
        // context; a table with a data field but no columns checks nothing.
        for (size_t c = 0; c < El.CellTexts.size(); ++c)
          Template(Where, "cell " + std::to_string(c + 1), El.CellTexts[c], Ctx);
      }
    } else if (El.ElemType == retSubreport) {
      Subreport(El, Where, Depth);
    }
  }

  void Subreport(const TReportElement& El, const std::string& Where, int Depth) {
    if (El.SubReportFile.empty()) {
      Warn(Where, "the subreport names no file (\"subReportFile\"): nothing is drawn");
      return;
    }
    // Relative names are found beside the report being run, as the engine finds them.
    const std::string path = IsAbsolutePath(El.SubReportFile) || FTopFile.empty()
                                 ? El.SubReportFile
                                 : CombinePath(ExtractFilePath(FTopFile), El.SubReportFile);
    // FTopFile does not change during the walk, so subreports nested deeper are also looked for
    // beside the top report.
    if (!FileExists(path)) {
      Warn(Where, "subreport " + Quoted(El.SubReportFile) + " is not found (looked for " + path +
                      "): nothing is drawn");
      return;
    }
    // Past the depth limit, or when the file was already walked, the subreport is skipped without
    // a warning.
    if (Depth >= TReportEngineRun::kMaxSubreportDepth || !Visit(path)) return;
    TReportPage sub;
    try {
      sub.LoadFromFile(path);
    } catch (const std::exception& e) {
      Warn(Where, "subreport " + Quoted(El.SubReportFile) + " (" + path + ") does not load: " + e.what() +
                      ": nothing is drawn");
      return;
    }
    // Walk overwrites FFile and FUnboundSource for the subreport's file, so both are saved here.
    // Restoring them keeps the rest of the outer page checked and labelled as before.
    const std::string outer = FFile;
    const bool unbound = FUnboundSource;
    Walk(sub, path, Depth + 1);
    FFile = outer;
    FUnboundSource = unbound;
  }

  // ---- Texts and expressions ----

  void Text(const std::string& Where, const std::string& Text, bool BracesNameVariable, const TContext& Ctx) {
    // A whole text "{Name}" shows a variable; an unknown one prints as written.
    if (BracesNameVariable && HaveData() && Text.size() > 2 && Text.front() == '{' && Text.back() == '}') {
      const std::string name = Text.substr(1, Text.size() - 2);
      // The check runs only with bound data, and the inside must be letters, digits, "_" or "."
      // only, so "{a b}" is not taken as a variable name.
      if (!name.empty() && name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.") ==
                               std::string::npos &&
          !IsSystemName(name) && !IsVariable(name)) {
        // Suggestions come from the system names and the run's variables.
        std::vector<std::string> candidates = SystemNames();
        candidates.insert(candidates.end(), D.Variables.begin(), D.Variables.end());
        Warn(Where, "text " + Quoted(Excerpt(Text)) + " names no variable" + DidYouMean(name, candidates) +
                        ": it prints as written");
      }
    }
    // The same text is also checked as a template, whether or not it was a "{Name}".
    Template(Where, "text", Text, Ctx);
  }

  void Template(const std::string& Where, const std::string& What, const std::string& Text, const TContext& Ctx) {
    // Each message names the checked part followed by a short excerpt of its text.
    Report(Where, What + " " + Quoted(Excerpt(Text)), CheckTemplate(Text), Ctx);
  }

  // MayBeField: the whole text is read as a field name first when the data source has
  // one of that name (data fields and group conditions).
  void Expression(const std::string& Where, const std::string& What, const std::string& Expr, const TContext& Ctx,
                  bool MayBeField) {
    // A dotted expression is never taken as a whole field name. With data bound, a group condition
    // counts as a field only in the master's source, and anything else in any bound source.
    // Without data, text with no "(", "[" or quote is given the benefit of the doubt.
    if (MayBeField && Expr.find('.') == std::string::npos) {
      if (HaveData()) {
        if (Ctx.Kind == TContext::Group ? HasField(Ctx.Source, Expr) : AnyHasField(Expr)) return;
      } else if (Expr.find_first_of("([\"'") == std::string::npos) {
        return;  // could be a field name with blanks or signs in it
      }
    }
    // Otherwise the text is parsed, and each reported issue and name use is judged in Ctx.
    Report(Where, What + " " + Quoted(Excerpt(Expr)), CheckExpression(Expr), Ctx);
  }

  void Report(const std::string& Where, const std::string& Subject, const TExprCheck& Check, const TContext& Ctx) {
    for (const TExprIssue& issue : Check.Issues) {
      std::string message = issue.Message;
      // Unknown functions get a suggestion from the registered function names.
      if (issue.Kind == TExprIssueKind::UnknownFunction) {
        std::vector<std::string> names;
        for (const TExprFunctionInfo& f : ExprFunctions()) names.emplace_back(f.Name);
        message += DidYouMean(issue.Name, names);
      }
      Warn(Where, Subject + ": " + message);
    }
    for (const TExprNameUse& use : Check.Names) {
      // Names used inside an aggregate call follow the totals rules; plain uses follow the name
      // rules.
      const std::string problem = use.Aggregate.empty() ? NameProblem(use, Ctx) : AggregateProblem(use, Ctx);
      if (!problem.empty()) Warn(Where, Subject + ": " + problem);
    }
  }

  std::string At(const TExprNameUse& Use) const { return "at character " + std::to_string(Use.Position); }

  // Why a plain name reads nothing, or "".
  std::string NameProblem(const TExprNameUse& Use, const TContext& Ctx) const {
    const std::string& name = Use.Name;
    // Variables match exactly and are accepted in every context, before any field rule.
    if (IsVariable(name)) return {};
    const size_t dot = name.find('.');
    if (Ctx.Kind == TContext::Group) {
      // A group condition reads the fields of its master's data source by their bare
      // names, and variables set for the run; no other name.
      if (dot != std::string::npos && dot > 0)
        return Quoted(name) + " " + At(Use) + ": a group condition reads the fields of its master band's data " +
               "source by their bare names (" + Quoted(name.substr(dot + 1)) + "): this reads nothing";
      if (IsSystemName(name))
        return Quoted(name) + " " + At(Use) + " is not known in a group condition (only the fields of " +
               SourceName(Ctx.Source) + " and variables are): it reads nothing";
      // Without bound data, or when the master's source itself is unbound, the condition's names
      // cannot be judged and pass.
      if (!HaveData() || !FieldsOf(Ctx.Source) || HasField(Ctx.Source, name)) return {};
      return Quoted(name) + " " + At(Use) + " is no field of " + SourceName(Ctx.Source) +
             ", the data source of its master band, nor a variable" + DidYouMean(name, *FieldsOf(Ctx.Source)) +
             ": it reads nothing";
    }
    // A name with no dot, or one that starts with a dot, is judged as a bare name, so ".x" lands
    // here; system names and the no-data case pass first.
    if (dot == std::string::npos || dot == 0) {
      if (IsSystemName(name) || !HaveData()) return {};
      // In a data-bound table a bare name is judged against the table's source only; an unbound
      // table source lets it pass.
      if (Ctx.Kind == TContext::Table) {
        const std::vector<std::string>* fields = FieldsOf(Ctx.Source);
        if (!fields || HasField(Ctx.Source, name)) return {};
        return Quoted(name) + " " + At(Use) + " is no field of " + SourceName(Ctx.Source) +
               ", the table's data source, nor a variable" + DidYouMean(name, *fields);
      }
      // In bands a bare name passes if any bound source has it, or if this file reads an unbound
      // source that might have it.
      if (AnyHasField(name) || FUnboundSource) return {};
      std::vector<std::string> candidates = FAllFields;
      candidates.insert(candidates.end(), D.Variables.begin(), D.Variables.end());
      candidates.insert(candidates.end(), SystemNames().begin(), SystemNames().end());
      return Quoted(name) + " " + At(Use) + " is no field of the bound data nor a variable" +
             DidYouMean(name, candidates);
    }
    // Anything else is "Source.field" and is checked by its source and field.
    return QualifiedProblem(name, At(Use), "");
  }

  // "Source.field" whose source is bound but has no such field.
  std::string QualifiedProblem(const std::string& Name, const std::string& Where, const std::string& Shown) const {
    if (!HaveData()) return {};
    const size_t dot = Name.find('.');
    // Splits at the first dot, so "A.b.c" is read as source "A" with field "b.c".
    const std::string source = Name.substr(0, dot), field = Name.substr(dot + 1);
    const std::vector<std::string>* fields = FieldsOf(source);
    if (!fields || HasField(source, field)) return {};  // an unbound source is told about on its own
    return (Shown.empty() ? Quoted(Name) : Shown) + " " + Where + ": data source " + Quoted(source) +
           " has no field " + Quoted(field) + DidYouMean(field, *fields, source + ".");
  }

  std::string AggregateProblem(const TExprNameUse& Use, const TContext& Ctx) const {
    const std::string call = Use.Aggregate + "(" + Use.Name + ")";
    // Totals never run in a group condition, so any aggregate there is reported, whatever its
    // field.
    if (Ctx.Kind == TContext::Group) return call + " " + At(Use) + " gives nothing in a group condition";
    if (!HaveData()) return {};
    const size_t dot = Use.Name.find('.');
    // A qualified field is checked as in QualifiedProblem, and the message adds that the total
    // gives 0.
    if (dot != std::string::npos && dot > 0) {
      std::string problem = QualifiedProblem(Use.Name, At(Use), call);
      return problem.empty() ? problem : problem + ": it gives 0";
    }
    const std::string& field = Use.Name;
    if (Ctx.Kind == TContext::Table) return {};  // data-table rows add up to no totals
    // A field that no bound source has is reported, unless this file reads an unbound source.
    if (!AnyHasField(field)) {
      if (FUnboundSource) return {};
      return call + " " + At(Use) + ": " + Quoted(field) + " is no field of the bound data" +
             DidYouMean(field, FAllFields) + ": it gives 0";
    }
    // The totals add up every field of the master and detail records under one name.
    std::vector<std::string> having;
    // having keeps each walked source that has the field, once, in walk order; one source or none
    // is not ambiguous.
    for (const std::string& s : Ctx.Walked)
      if (HasField(s, field) && std::find(having.begin(), having.end(), s) == having.end()) having.push_back(s);
    if (having.size() < 2) return {};
    std::string reads;
    // reads is the first source in Inner that has the field, the one the message says is read.
    for (const std::string& s : Ctx.Inner)
      if (HasField(s, field)) {
        reads = s;
        break;
      }
    std::string both;
    // Joins the sources as "A", "A and B" or "A, B and C".
    for (size_t k = 0; k < having.size(); ++k)
      both += (k == 0 ? "" : k + 1 == having.size() ? " and " : ", ") + SourceName(having[k]);
    std::string message = call + " " + At(Use) + " is ambiguous: " + both + (having.size() == 2 ? " both" : " all") +
                          " have a field " + Quoted(field) +
                          "; here it reads " + SourceName(reads) +
                          " (the innermost data source of this band that has it)";
    // The qualified form is offered only when reads holds a name to qualify with.
    if (!reads.empty()) message += "; write " + Use.Aggregate + "(" + reads + "." + field + ") to say so";
    return message;
  }

  const TReportCheckData& D;
  std::string FTopFile;
  std::vector<TReportCheckWarning>& FOut;
  std::vector<std::string> FAllFields;
  // Normalised paths already walked, the top file included.
  std::set<std::string> FVisited;
  // The file whose bands are walked now; it is saved and restored around subreports.
  std::string FFile;
  // Whether the file being walked has a data band on a named source that is not bound.
  bool FUnboundSource = false;
};

}  // namespace

// Runs one checker built on a temporary and returns the warnings in the order raised. An empty
// AData.Fields turns off name resolution, but band placement, expression issues and subreport
// checks still run.
std::vector<TReportCheckWarning> CheckReportReferences(const TReportPage& APage, const std::string& AReportFile,
                                                       const TReportCheckData& AData) {
  std::vector<TReportCheckWarning> out;
  TChecker(AData, AReportFile, out).Run(APage);
  return out;
}

}  // namespace korvel
