// Report definition checks: every key the loader reads, with the kind of value it
// expects, and what it makes of anything else.

#include "report/uReportLint.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "report/uReportDefJson.h"
#include "report/uReportJsonReader.h"
#include "rtl/JsonDom.h"
#include "rtl/TextFile.h"
#include "rtl/Utf8.h"

namespace korvel {

namespace {

enum class TValueKind { Text, Number, Bool, Color, Enum, Array, Object };

struct TKeyRule {
  const char* Key;
  TValueKind Kind;
  std::vector<std::string> Names;  // Enum: the values recognised; the first is the default
};

using TRules = std::vector<TKeyRule>;

std::vector<std::string> NamesOf(const char* const* Names, size_t Count) { return {Names, Names + Count}; }

const std::vector<std::string> kHorzAlign = {"Left", "Center", "Right"};
const std::vector<std::string> kVertAlign = {"Top", "Center", "Bottom"};
const std::vector<std::string> kImageScale = {"Stretch", "Fit", "Center", "Tile"};
const std::vector<std::string> kTextDirection = {"auto", "ltr", "rtl"};

const TRules& ElementRules() {
  using K = TValueKind;
  static const TRules rules = {
      {"type", K::Enum, NamesOf(ElemTypeNames, 15)},
      {"name", K::Text, {}},
      {"left", K::Number, {}},
      {"top", K::Number, {}},
      {"width", K::Number, {}},
      {"height", K::Number, {}},
      {"text", K::Text, {}},
      {"dataField", K::Text, {}},
      {"imageFile", K::Text, {}},
      {"imageScale", K::Enum, kImageScale},
      {"wordWrap", K::Bool, {}},
      {"fontName", K::Text, {}},
      {"fontSize", K::Number, {}},
      {"fontBold", K::Bool, {}},
      {"fontItalic", K::Bool, {}},
      {"textColor", K::Color, {}},
      {"backColor", K::Color, {}},
      {"borderColor", K::Color, {}},
      {"strokeColor", K::Color, {}},
      {"fillColor", K::Color, {}},
      // The loader's default for a missing vertAlign is Top.
      {"horzAlign", K::Enum, kHorzAlign},
      {"vertAlign", K::Enum, kVertAlign},
      {"textDirection", K::Enum, kTextDirection},
      {"borderWidth", K::Number, {}},
      {"strokeWidth", K::Number, {}},
      {"cornerX", K::Number, {}},
      {"cornerY", K::Number, {}},
      {"checked", K::Bool, {}},
      {"x2", K::Number, {}},
      {"y2", K::Number, {}},
      {"borderTop", K::Bool, {}},
      {"borderRight", K::Bool, {}},
      {"borderBottom", K::Bool, {}},
      {"borderLeft", K::Bool, {}},
      {"rows", K::Number, {}},
      {"cols", K::Number, {}},
      {"cells", K::Array, {}},
      {"headerRow", K::Bool, {}},
      {"headerFill", K::Color, {}},
      {"headerBold", K::Bool, {}},
      {"headerTextColor", K::Color, {}},
      {"colWidths", K::Array, {}},
      {"rowHeights", K::Array, {}},
      {"cellStyles", K::Array, {}},
      {"colFields", K::Array, {}},
      {"subReportFile", K::Text, {}},
      {"subReportFlow", K::Bool, {}},
      {"showBarcodeText", K::Bool, {}},
  };
  return rules;
}

const TRules& BandRules() {
  using K = TValueKind;
  static const TRules rules = {
      {"type", K::Enum, NamesOf(BandTypeNames, 10)},
      {"height", K::Number, {}},
      {"dataSource", K::Text, {}},
      {"groupCondition", K::Text, {}},
      {"autoGrow", K::Bool, {}},
      {"printOnFirstPage", K::Bool, {}},
      {"printOnOddPages", K::Bool, {}},
      {"printOnEvenPages", K::Bool, {}},
      {"resetPageNumber", K::Bool, {}},
      {"repeatOnEveryPage", K::Bool, {}},
      {"keepTogether", K::Bool, {}},
      {"keepWithNext", K::Bool, {}},
      {"minDetailLines", K::Number, {}},
      {"elements", K::Array, {}},
  };
  return rules;
}

const TRules& PageRules() {
  using K = TValueKind;
  static const TRules rules = {
      {"width", K::Number, {}},        {"height", K::Number, {}},       {"marginTop", K::Number, {}},
      {"marginBottom", K::Number, {}}, {"marginLeft", K::Number, {}},   {"marginRight", K::Number, {}},
      {"margin", K::Number, {}},       {"startPageNumber", K::Number, {}}, {"resetPageNumber", K::Bool, {}},
      {"gridSize", K::Number, {}},     {"printerName", K::Text, {}},
  };
  return rules;
}

const TRules& PdfRules() {
  using K = TValueKind;
  static const TRules rules = {
      {"title", K::Text, {}},    {"author", K::Text, {}},  {"subject", K::Text, {}},
      {"keywords", K::Text, {}}, {"creator", K::Text, {}},
  };
  return rules;
}

const TRules& CellStyleRules() {
  using K = TValueKind;
  static const TRules rules = {
      {"b", K::Bool, {}}, {"i", K::Bool, {}}, {"tc", K::Color, {}}, {"fl", K::Color, {}}, {"ha", K::Enum, kHorzAlign},
  };
  return rules;
}

const TRules& DataSourceRules() {
  using K = TValueKind;
  static const TRules rules = {{"name", K::Text, {}}, {"fields", K::Array, {}}};
  return rules;
}

TRules DocumentRules(bool Version1) {
  using K = TValueKind;
  // "$schema" tells editors where docs/report.schema.json is; the loader passes over it.
  TRules rules = {{"$schema", K::Text, {}},    {"version", K::Text, {}},     {"page", K::Object, {}},
                  {"pdf", K::Object, {}},        {"dataSources", K::Array, {}},
                  {"visibleDataSources", K::Array, {}}};
  rules.push_back({Version1 ? "elements" : "bands", K::Array, {}});
  return rules;
}

std::vector<std::string> KeysOf(const TRules& Rules) {
  std::vector<std::string> keys;
  for (const TKeyRule& r : Rules) keys.push_back(r.Key);
  return keys;
}

const TKeyRule* RuleFor(const TRules& Rules, const std::string& Key) {
  for (const TKeyRule& r : Rules)
    if (Key == r.Key) return &r;
  return nullptr;
}

std::string Quoted(const std::string& Text) { return "\"" + Text + "\""; }

// The value as it appears in the file, shortened.
std::string Shown(const TJSONValue& V) {
  return Excerpt(V.dump(-1, ' ', false, TJSONValue::error_handler_t::replace));
}

std::string TextOf(const TJSONValue& V) {
  if (V.is_string()) return V.get_ref<const std::string&>();
  if (V.is_null()) return {};
  return V.dump();
}

bool IsColorText(const std::string& Text) {
  std::string digits = Text;
  if (!digits.empty() && digits[0] == '#') digits.erase(0, 1);
  if (digits.size() != 6 && digits.size() != 8) return false;
  return std::all_of(digits.begin(), digits.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

bool LooksLikeNumber(const std::string& Text) {
  if (Text.empty()) return false;
  char* end = nullptr;
  std::strtod(Text.c_str(), &end);
  return end == Text.c_str() + Text.size();
}

std::string LowerAscii(std::string S) {
  for (char& c : S)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return S;
}

// Edit distance counting insertions, deletions, changes and swaps of neighbours.
size_t Distance(const std::string& A, const std::string& B) {
  const size_t n = A.size(), m = B.size();
  std::vector<std::vector<size_t>> d(n + 1, std::vector<size_t>(m + 1));
  for (size_t i = 0; i <= n; ++i) d[i][0] = i;
  for (size_t j = 0; j <= m; ++j) d[0][j] = j;
  for (size_t i = 1; i <= n; ++i)
    for (size_t j = 1; j <= m; ++j) {
      const size_t cost = A[i - 1] == B[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && A[i - 1] == B[j - 2] && A[i - 2] == B[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[n][m];
}

class TLinter {
 public:
  explicit TLinter(std::vector<TLintWarning>& Out) : FOut(Out) {}

  void Document(const TJSONValue& Doc) {
    const TJSONValue* version = Find(Doc, "version");
    const std::string versionText = version ? TextOf(*version) : "1.0";
    if (version && versionText != "1.0" && versionText != "2.0")
      Warn("version", "version " + Quoted(versionText) + " is not known: the file reads as version 2.0");
    const bool v1 = versionText == "1.0";
    Keys(Doc, DocumentRules(v1), "the document", [&](const std::string& key) -> std::string {
      if (key == "bands" && v1)
        return version ? "\"bands\" is not read in a version 1.0 file (its elements are the top-level \"elements\")"
                       : "\"bands\" is not read in a file without \"version\", which reads as version 1.0; "
                         "add \"version\": \"2.0\"";
      if (key == "elements" && !v1) return "a top-level \"elements\" is read only in version 1.0 files";
      return {};
    });

    if (const TJSONValue* page = Find(Doc, "page"); page && page->is_object()) Page(*page);
    if (const TJSONValue* pdf = Find(Doc, "pdf"); pdf && pdf->is_object()) Keys(*pdf, PdfRules(), "pdf");
    if (const TJSONValue* sources = Find(Doc, "dataSources"); sources && sources->is_array()) DataSources(*sources);
    if (v1) {
      if (const TJSONValue* els = Find(Doc, "elements"); els && els->is_array()) Elements(*els, "");
    } else if (const TJSONValue* bands = Find(Doc, "bands"); bands && bands->is_array()) {
      size_t index = 0;
      for (const TJSONValue& band : *bands) {
        ++index;
        if (band.is_object()) Band(band, index);
      }
    }
  }

 private:
  static const TJSONValue* Find(const TJSONValue& Obj, const char* Key) {
    auto it = Obj.find(Key);
    return it == Obj.end() ? nullptr : &*it;
  }

  void Warn(const std::string& Where, const std::string& Message) { FOut.push_back({Where, Message}); }

  // Unknown keys of one object, and the values of the known ones. Special gives a
  // message of its own for a key (or "" for the common one).
  void Keys(const TJSONValue& Obj, const TRules& Rules, const std::string& Where,
            const std::function<std::string(const std::string&)>& Special = nullptr) {
    for (auto it = Obj.begin(); it != Obj.end(); ++it) {
      const std::string& key = it.key();
      const TKeyRule* rule = RuleFor(Rules, key);
      if (!rule) {
        std::string message = Special ? Special(key) : std::string();
        if (message.empty()) message = UnknownKey(key, Rules);
        Warn(Where, message);
        continue;
      }
      Value(*rule, it.value(), Where);
    }
  }

  static std::string UnknownKey(const std::string& Key, const TRules& Rules) {
    std::string message = "unknown key " + Quoted(Key);
    const std::string near = NearestName(Key, KeysOf(Rules));
    if (!near.empty()) {
      message += " (did you mean " + Quoted(near) + "?)";
    } else {
      // A key of another kind of object, put in the wrong place.
      const std::pair<const char*, const TRules*> others[] = {
          {"bands", &BandRules()}, {"elements", &ElementRules()}, {"\"page\"", &PageRules()}};
      for (const auto& [what, rules] : others)
        if (rules != &Rules && RuleFor(*rules, Key)) {
          message += " (it is read on " + std::string(what) + ", not here)";
          break;
        }
    }
    return message + ": it is ignored";
  }

  void Value(const TKeyRule& Rule, const TJSONValue& V, const std::string& Where) {
    const std::string key = Quoted(Rule.Key);
    switch (Rule.Kind) {
      case TValueKind::Number:
        if (V.is_number() || V.is_null()) return;
        if (V.is_string() && LooksLikeNumber(V.get_ref<const std::string&>()))
          Warn(Where, key + " is the text " + Shown(V) + ", not a number: it reads as the default; write " +
                          V.get_ref<const std::string&>() + " without quotes");
        else
          Warn(Where, key + " is " + Shown(V) + ", not a number: it reads as the default");
        return;
      case TValueKind::Bool:
        if (V.is_boolean() || V.is_null()) return;
        if (V.is_string() && (V == "true" || V == "false"))
          Warn(Where, key + " is the text " + Shown(V) + ", not true or false: it reads as the default; write " +
                          V.get_ref<const std::string&>() + " without quotes");
        else
          Warn(Where, key + " is " + Shown(V) + ", not true or false: it reads as the default");
        return;
      case TValueKind::Color: {
        if (V.is_null()) return;
        const std::string text = TextOf(V);
        if (V.is_string() && IsColorText(text)) return;
        const TAlphaColor c = HexToAlphaColor(text);
        Warn(Where, key + " " + Shown(V) + " is not a colour (#AARRGGBB or #RRGGBB): it reads as " +
                        AlphaColorToHex(c) + (AlphaOf(c) == 0 ? ", which is transparent" : ""));
        return;
      }
      case TValueKind::Enum: {
        if (V.is_null()) return;
        const std::string text = TextOf(V);
        if (std::find(Rule.Names.begin(), Rule.Names.end(), text) != Rule.Names.end()) return;
        // An empty text is the default, as a missing key.
        if (text.empty() && V.is_string()) return;
        std::string message = key + " " + Shown(V) + " is not known";
        const std::string near = NearestName(text, Rule.Names);
        if (!near.empty()) message += " (did you mean " + Quoted(near) + "?)";
        Warn(Where, message + ": it reads as " + Quoted(DefaultOf(Rule)));
        return;
      }
      case TValueKind::Text:
        if (V.is_object() || V.is_array())
          Warn(Where, key + " is " + Shown(V) + ", not a text: its JSON text is used");
        return;
      case TValueKind::Array:
      case TValueKind::Object:
        return;  // wrong kinds there fail the load
    }
  }

  static std::string DefaultOf(const TKeyRule& Rule) {
    // A band whose type is not recognised is a MasterData band; an element a Label.
    if (std::string(Rule.Key) == "type" && Rule.Names.size() == 10) return "MasterData";
    return Rule.Names.front();
  }

  void Page(const TJSONValue& Page) {
    Keys(Page, PageRules(), "page");
    const bool top = Find(Page, "marginTop") != nullptr;
    if (top && Find(Page, "margin"))
      Warn("page", "\"margin\" is not read when \"marginTop\" is given (the other sides default to marginTop)");
    if (!top)
      for (const char* side : {"marginBottom", "marginLeft", "marginRight"})
        if (Find(Page, side))
          Warn("page", Quoted(side) + " is read only together with \"marginTop\": it is ignored");
  }

  void DataSources(const TJSONValue& Sources) {
    size_t index = 0;
    for (const TJSONValue& entry : Sources) {
      const std::string where = "dataSources entry " + std::to_string(++index);
      if (!entry.is_object()) {
        Warn(where, Shown(entry) + " is not an object with \"name\" and \"fields\": it is ignored");
        continue;
      }
      Keys(entry, DataSourceRules(), where);
      const TJSONValue* name = Find(entry, "name");
      if (!name || TextOf(*name).empty()) Warn(where, "no \"name\": the entry is ignored");
    }
  }

  void Band(const TJSONValue& Band, size_t Index) {
    std::string where = "band " + std::to_string(Index);
    if (const TJSONValue* type = Find(Band, "type")) where += " (" + TextOf(*type) + ")";
    Keys(Band, BandRules(), where);
    PagingKeys(Band, where);
    if (const TJSONValue* els = Find(Band, "elements"); els && els->is_array()) Elements(*els, where + ", ");
  }

  // The pagination switches act on some band kinds only; on any other band they are
  // read and do nothing.
  void PagingKeys(const TJSONValue& Band, const std::string& Where) {
    const TJSONValue* type = Find(Band, "type");
    const std::string kind = type ? TextOf(*type) : "MasterData";
    const bool header = kind == "GroupHeader";
    const bool detail = kind == "DetailData";
    const bool master = kind == "MasterData" || std::find(std::begin(BandTypeNames), std::end(BandTypeNames), kind) ==
                                                    std::end(BandTypeNames);
    struct TUse {
      const char* Key;
      bool Applies;
      const char* Bands;
    };
    for (const TUse& use : {TUse{"resetPageNumber", header || master, "MasterData and GroupHeader bands"},
                            TUse{"keepWithNext", header || master || detail, "MasterData, DetailData and GroupHeader bands"},
                            TUse{"repeatOnEveryPage", header, "GroupHeader bands"},
                            TUse{"keepTogether", header, "GroupHeader bands"},
                            TUse{"minDetailLines", header, "GroupHeader bands"}}) {
      const TJSONValue* v = Find(Band, use.Key);
      if (!v || use.Applies) continue;
      if ((v->is_boolean() && !v->get<bool>()) || (v->is_number() && v->get<double>() <= 0)) continue;
      Warn(Where, Quoted(use.Key) + " acts on " + use.Bands + " only: it has no effect here");
    }
  }

  void Elements(const TJSONValue& Elements, const std::string& Prefix) {
    size_t index = 0;
    for (const TJSONValue& el : Elements) {
      std::string where = Prefix + "element " + std::to_string(++index);
      if (!el.is_object()) continue;  // fails the load
      if (const TJSONValue* name = Find(el, "name"); name && !TextOf(*name).empty())
        where += " " + Quoted(TextOf(*name));
      Keys(el, ElementRules(), where);
      if (const TJSONValue* styles = Find(el, "cellStyles"); styles && styles->is_array()) {
        size_t cell = 0;
        for (const TJSONValue& style : *styles) {
          ++cell;
          if (style.is_object()) Keys(style, CellStyleRules(), where + ", cell style " + std::to_string(cell));
        }
      }
    }
  }

  std::vector<TLintWarning>& FOut;
};

}  // namespace

std::string NearestName(const std::string& Word, const std::vector<std::string>& Candidates) {
  const std::string word = LowerAscii(Word);
  std::string best;
  size_t bestDistance = 0;
  for (const std::string& candidate : Candidates) {
    const size_t d = Distance(word, LowerAscii(candidate));
    if (best.empty() || d < bestDistance) {
      best = candidate;
      bestDistance = d;
    }
  }
  // Near enough: one edit in a short word, two in a longer one, three in a long one.
  const size_t allowed = word.size() <= 4 ? 1 : word.size() <= 8 ? 2 : 3;
  if (best.empty() || bestDistance > allowed || best == Word) return {};
  return best;
}

std::vector<TLintWarning> LintReportDefinition(const std::string& AText) {
  std::vector<TLintWarning> warnings;
  // Text the report reader refuses gets no warnings; its own error says enough.
  TJSONValue doc;
  const TJsonDomRelease release(doc);
  TJsonDomFault fault;
  if (!ParseJsonDom(AText, kMaxReportJsonDepth, doc, fault) || !doc.is_object()) return warnings;
  TLinter(warnings).Document(doc);
  return warnings;
}

std::vector<TLintWarning> LintReportFile(const std::string& AFileName) {
  return LintReportDefinition(ReadUtf8TextFile(AFileName));
}

}  // namespace korvel
