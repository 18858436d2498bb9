#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/Export.h"
#include "rtl/Variant.h"

namespace korvel {

// Looks up an identifier: returns true and sets `value` when it knows `name` (passed
// exactly as written in the expression, case kept), false otherwise.
using TGetIdentValueFunc = std::function<bool(const std::string& name, Variant& value)>;

// Evaluates an aggregate: `functionName` is "SUM", "AVG", "COUNT", "MIN" or "MAX";
// `fieldName` is the identifier written between the parentheses, or "".
using TAggregateFunc = std::function<Variant(const std::string& functionName, const std::string& fieldName)>;

// The expression language of report texts, group conditions and table cells: a
// recursive-descent parser that evaluates while it reads, with no syntax tree.
//
//   or-expr    := and-expr { OR and-expr }
//   and-expr   := not-expr { AND not-expr }
//   not-expr   := NOT not-expr | comparison
//   comparison := sum { ("=" | "<>" | "<" | ">" | "<=" | ">=") sum }
//   sum        := term { ("+" | "-") term }
//   term       := factor { ("*" | "/") factor }
//   factor     := string | "(" or-expr [")"] | "+" factor | "-" factor | number
//               | identifier [ "(" arguments [")"] ]
//
// Identifiers are resolved through the field callback, then the variable callback.
// Anything that goes wrong in the expression gives Null. The one error that passes
// through is EBudgetExceeded: under a run budget the evaluator checks the deadline
// every so many steps (BudgetCheckDeadlineAtPlace, "evaluating an expression"), so a
// single long expression cannot hold a run past its time limit.
class KORVEL_EXPORT TExprEvaluator {
 public:
  // Evaluates one or-expr from the start of `Expr`; characters after it are ignored.
  // Any callback may be empty.
  static Variant EvalExpression(const std::string& Expr, const TGetIdentValueFunc& AGetField,
                                const TGetIdentValueFunc& AGetVar, const TAggregateFunc& AGetAggregate);

  // Replaces every "[expression]" in `Text` by the text of its value. A bracketed
  // expression whose value is Null or Empty (or whose text cannot be made) stays as
  // written, except that one which reads a field the field callback knows but that has
  // no value (it answers true with Null or Empty), and meets no unknown name and no
  // failure on the way, shows nothing: an empty field prints empty, a misspelt name
  // stays visible. Brackets do not nest; a "[" without a "]" after it stays as text.
  static std::string EvalText(const std::string& Text, const TGetIdentValueFunc& AGetField,
                              const TGetIdentValueFunc& AGetVar, const TAggregateFunc& AGetAggregate);

  // Deepest nesting of the recursive productions (each not-expr and each factor counts
  // one level); deeper input evaluates to Null instead of exhausting the stack. The
  // whole expression takes 2 levels, each parenthesis or function-call argument list 2
  // more (a not-expr and a factor), each unary sign or NOT 1 more. So 99 nested
  // parentheses or calls evaluate and 100 give Null; 198 signs or NOTs in a row
  // evaluate and 199 give Null.
  static constexpr int kMaxNesting = 200;

  // Longest text (UTF-8 bytes) that concatenation, CONCAT and REPLACE may produce; a
  // longer result makes that step fail (Null), so that a short expression cannot
  // exhaust memory by repeated replacement.
  static constexpr size_t kMaxTextBytes = size_t{16} << 20;

 private:
  TExprEvaluator(std::u16string text, const TGetIdentValueFunc& getField, const TGetIdentValueFunc& getVar,
                 const TAggregateFunc& getAggregate);

  // What one evaluation met besides its value, for the template expansion.
  struct TTrace {
    bool EmptyField = false;  // the field callback knew a name and gave Null or Empty
    bool Unknown = false;     // a name that neither callback knew, or no value where one was expected
    bool Failed = false;      // the evaluation ended with an error
  };
  static Variant EvalTraced(const std::string& Expr, const TGetIdentValueFunc& AGetField,
                            const TGetIdentValueFunc& AGetVar, const TAggregateFunc& AGetAggregate, TTrace& Trace);

  static std::string ExpandBrackets(const std::string& Text, const TGetIdentValueFunc& AGetField,
                                    const TGetIdentValueFunc& AGetVar, const TAggregateFunc& AGetAggregate);

  Variant ParseOr();
  Variant ParseAnd();
  Variant ParseNot();
  Variant ParseComparison();
  Variant ParseExpression();
  Variant ParseTerm();
  Variant ParseFactor();
  std::vector<Variant> ParseArgList(bool isAggregate);
  Variant CallFunction(const std::string& Name, const std::vector<Variant>& Args);

  char16_t PeekChar() const;
  void SkipWS();
  bool TryMatchKeyword(std::u16string_view keyword);
  std::u16string ReadIdent();
  Variant ParseNumber();
  Variant ParseString();
  Variant ResolveIdent(const std::string& name);

  // Counts nesting for the duration of one nested production.
  class TNestingGuard {
   public:
    explicit TNestingGuard(TExprEvaluator& owner);
    ~TNestingGuard() { --FOwner.FDepth; }
    TNestingGuard(const TNestingGuard&) = delete;
    TNestingGuard& operator=(const TNestingGuard&) = delete;

   private:
    TExprEvaluator& FOwner;
  };

  std::u16string FText;  // UTF-16 code units of the expression
  int32_t FPos = 1;      // 1-based index of the next code unit
  const TGetIdentValueFunc& FGetField;
  const TGetIdentValueFunc& FGetVar;
  const TAggregateFunc& FGetAggregate;
  int FDepth = 0;
  TTrace FTrace;
};

// Value rules shared by the operators and functions.

// Numeric value of Int32/Int64/Double/Boolean (-1/0) values, and of strings that read as
// a number (trimmed, "." as decimal separator, else ","); false for anything else.
KORVEL_EXPORT bool TryAsNumber(const Variant& value, double& number);

// Compares by value when one side is a date-time and the other a date-time or a number,
// as numbers when both sides are numbers (numeric text included), otherwise the texts
// ignoring ASCII letter case; `op` is "=", "<>", "<", ">", "<=" or ">=" (anything else
// gives false).
KORVEL_EXPORT bool CompareVariants(const Variant& left, std::string_view op, const Variant& right);

// Truth of a value: Null/Empty false; strings true unless blank or "0"; numbers true
// unless 0; any other value true.
KORVEL_EXPORT bool ToBoolV(const Variant& value);

}  // namespace korvel
