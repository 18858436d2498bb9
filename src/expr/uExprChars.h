#pragma once
// The character classes of the expression language, shared by the evaluator (UTF-16)
// and the checker (code points), so that both read a text the same way.

namespace korvel::exprchars {

template <typename C>
constexpr bool IsIdentChar(C c) {
  return (c >= C('A') && c <= C('Z')) || (c >= C('a') && c <= C('z')) || (c >= C('0') && c <= C('9')) ||
         c == C('_') || c == C('.');
}

template <typename C>
constexpr bool IsWordChar(C c) {
  return IsIdentChar(c) && c != C('.');
}

template <typename C>
constexpr bool IsDigit(C c) {
  return c >= C('0') && c <= C('9');
}

template <typename C>
constexpr C UpperAscii(C c) {
  return c >= C('a') && c <= C('z') ? static_cast<C>(c - 32) : c;
}

}  // namespace korvel::exprchars
