// korvel eval: evaluates one expression (or expands a template text) and prints the
// result, with variables from the command line.

#include <cstdio>
#include <map>
#include <string>

#include "Command.h"
#include "expr/uExprEval.h"
#include "rtl/FormatSettings.h"
#include "rtl/NumberText.h"

namespace korvel::cli {
namespace {

// A variable's value from its command-line text: an integer or a number with "." is a
// number, anything else text.
Variant VariableValue(const std::string& text) {
  // A text with a space never becomes a number, and the integer parse is tried first, so "12"
  // becomes an integer while "12.0" can only pass the second test; empty text stays empty text.
  int64_t i;
  if (!text.empty() && text.find(' ') == std::string::npos && TryStrToInt64(text, i)) return Variant(i);
  double d;
  // The float parse always uses "." as the separator, whatever --locale says, and needs a "." in
  // the text, so a value that is not an integer and has no "." falls through to text.
  if (!text.empty() && text.find(' ') == std::string::npos && text.find('.') != std::string::npos &&
      TryStrToFloat(text, d, "."))
    return Variant(d);
  return Variant(text);
}

// Arguments are read in one pass, so options may come before or after EXPR and the first argument
// that is no option becomes EXPR; after "--" every argument is positional, so a second one still
// fails.
int RunEval(const std::vector<std::string>& args) {
  std::map<std::string, Variant> vars;
  bool asTemplate = false;
  bool optionsEnded = false;
  std::string expr;
  bool haveExpr = false;
  // Invariant unless --locale is given; with several --locale options the last one wins.
  TFormatSettings settings = TFormatSettings::Invariant();
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!optionsEnded && a == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && a == "--template") {
      asTemplate = true;
    } else if (!optionsEnded && a == "--var") {
      if (i + 1 >= args.size()) throw UsageError{"--var needs NAME=VALUE"};
      const std::string& nv = args[++i];
      const size_t eq = nv.find('=');
      // An "=" at position 0 would leave an empty name, so "=5" is refused, while "X=" gives X an
      // empty text; a name given twice keeps its last value.
      if (eq == std::string::npos || eq == 0) throw UsageError{"--var needs NAME=VALUE, got '" + nv + "'"};
      vars[nv.substr(0, eq)] = VariableValue(nv.substr(eq + 1));
    } else if (!optionsEnded && a == "--locale") {
      if (i + 1 >= args.size()) throw UsageError{"--locale needs tr or invariant"};
      const std::string& loc = args[++i];
      if (loc == "tr") settings = TFormatSettings::Turkish();
      else if (loc == "invariant") settings = TFormatSettings::Invariant();
      else throw UsageError{"unknown locale '" + loc + "' (use tr or invariant)"};
    } else if (!optionsEnded && a.size() > 2 && a.compare(0, 2, "--") == 0) {
      throw UsageError{"unknown option '" + a + "'"};
    } else if (!haveExpr) {
      expr = a;
      haveExpr = true;
    } else {
      throw UsageError{"one expression only (quote it)"};
    }
  }
  if (!haveExpr) throw UsageError{"no expression given"};
  // Set only after the whole command line was accepted and before evaluating, so both the
  // expression's own formatting and the printed text follow the chosen locale.
  SetCurrentFormatSettings(settings);

  // Captures the map by reference, which holds because the evaluator is called only within this
  // function; a name not in the map gives false and leaves value untouched.
  const TGetIdentValueFunc getVar = [&vars](const std::string& name, Variant& value) {
    const auto it = vars.find(name);
    if (it == vars.end()) return false;
    value = it->second;
    return true;
  };
  if (asTemplate) {
    // Template output is the expanded text alone, without a kind name.
    const std::string text = TExprEvaluator::EvalText(expr, nullptr, getVar, nullptr);
    std::printf("%s\n", text.c_str());
    return kExitOk;
  }
  const Variant value = TExprEvaluator::EvalExpression(expr, nullptr, getVar, nullptr);
  if (value.IsNullOrEmpty()) {
    std::printf("%s\n", VarKindName(value.Kind()));
  } else {
    std::string text;
    try {
      text = value.ToString();
    } catch (const std::exception&) {
      // The fallback prints the value as a number in the invariant format, so it looks the same
      // under either locale.
      text = "(no text: " + FloatToStr(value.AsDouble(), TFormatSettings::Invariant()) + ")";
    }
    std::printf("%s %s\n", VarKindName(value.Kind()), text.c_str());
  }
  return kExitOk;
}

// A static object of this file; besides the name, usage, summary and help it carries the exit-code
// text and the function that runs the command.
const CommandRegistration kRegistration(
    {"eval", "'EXPR' [--var NAME=VALUE]... [--template] [--locale tr|invariant]",
     "evaluate an expression (print its kind and text) or expand a template text",
     "Evaluates EXPR with the expression language of report texts and prints the kind of the\n"
     "result and its text (Null or Empty alone when it has none). With --template, EXPR is a\n"
     "text whose [expressions] are replaced, as in a report label.\n"
     "\n"
     "Options:\n"
     "  --var NAME=VALUE      a variable (repeatable): a whole number or a number with \".\" is a\n"
     "                        number, anything else text\n"
     "  --template            expand [expressions] in a text instead of evaluating one expression\n"
     "  --locale tr|invariant number and date formats for the text of values (default invariant)\n"
     "  --                    end of the options: the next argument is EXPR even if it starts with -\n"
     "  -h, --help            this text\n"
     "\n"
     "Example:\n"
     "  korvel eval \"FORMAT('%.2n', Price * 1.2)\" --var Price=1234.5 --locale tr\n"
     "  korvel eval --template 'Total: [Qty * 3] pcs' --var Qty=4\n",
     "  0  evaluated (a failed evaluation prints Null)\n"
     "  2  wrong command line\n",
     &RunEval});

}  // namespace
}  // namespace korvel::cli
