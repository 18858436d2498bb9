#pragma once

// Reads an expression or a text template of the expression language the way the
// evaluator does, without evaluating it, and tells what the evaluator would pass over
// in silence: syntax it stops at (an unclosed bracket or quote, a missing value,
// characters after the end of the expression), unknown functions and calls with the
// wrong number of arguments. It also lists the names the text reads, so that a caller
// who knows the data can resolve them.

#include <string>
#include <vector>

#include "rtl/Export.h"

namespace korvel {

enum class TExprIssueKind {
  Syntax,           // the evaluator reads less than is written, or nothing
  UnknownFunction,  // Name holds the function name as written
  ArgumentCount,    // Name holds the upper-case function name
};

struct TExprIssue {
  TExprIssueKind Kind;
  size_t Position;      // 1-based character (code point) of the whole text
  std::string Name;
  std::string Message;  // e.g. "the bracket \"(\" at character 5 is not closed"
};

// A name the text reads: a field or variable ("amount", "Lines.amount"), or the field
// of an aggregate ("SUM(amount)" gives Name "amount", Aggregate "SUM").
struct TExprNameUse {
  std::string Name;
  size_t Position;        // 1-based character of the name in the whole text
  std::string Aggregate;  // "" for a plain name
};

struct TExprCheck {
  std::vector<TExprIssue> Issues;
  std::vector<TExprNameUse> Names;
};

// One expression (a data field, a group condition). Reading stops at the first syntax
// problem; the names before it are listed.
KORVEL_EXPORT TExprCheck CheckExpression(const std::string& Expr);

// A template text: every "[expression]" in it, and a "[" without a "]" after it. A
// bracket holding only blanks is plain text and is not checked.
KORVEL_EXPORT TExprCheck CheckTemplate(const std::string& Text);

}  // namespace korvel
