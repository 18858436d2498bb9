#pragma once

// The names of the built-in functions of the expression language and the number of
// arguments each reads, for tools that check expressions without running them.

#include <string_view>
#include <vector>

#include "rtl/Export.h"

namespace korvel {

struct TExprFunctionInfo {
  std::string_view Name;  // upper case, as calls are matched
  int MinArgs;            // arguments a call needs to mean something
  int MaxArgs;            // arguments read; more are ignored; -1: any number
  bool Aggregate;         // SUM, AVG, COUNT, MIN, MAX: one field name, not evaluated
};

// Every function the evaluator knows, in the order it tries them.
KORVEL_EXPORT const std::vector<TExprFunctionInfo>& ExprFunctions();
// The function of that (upper-case) name, or nullptr.
KORVEL_EXPORT const TExprFunctionInfo* FindExprFunction(std::string_view UpperName);

}  // namespace korvel
