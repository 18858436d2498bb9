// A reader of the expression language that follows the evaluator's grammar step by
// step (uExprEval.cpp) but notes what it meets instead of computing values.

#include "expr/uExprCheck.h"

#include <string_view>

#include "expr/uExprChars.h"
#include "expr/uExprEval.h"
#include "expr/uExprFunctions.h"
#include "rtl/Utf8.h"

namespace korvel {

namespace {

using exprchars::IsDigit;
using exprchars::IsIdentChar;
using exprchars::IsWordChar;
using exprchars::UpperAscii;

std::string At(size_t position) { return "at character " + std::to_string(position); }

// Thrown at the first syntax problem: the evaluator's reading ends there too.
struct TStop {};

class TChecker {
 public:
  TChecker(std::u32string_view Text, size_t Base, TExprCheck& Out) : FText(Text), FBase(Base), FOut(Out) {}

  void Run() {
    try {
      ParseOr();
      SkipWS();
      if (FPos < FText.size())
        Stop((Peek() == U'\n' || Peek() == U'\r' ? "a line break" : Quote(Rest())) + " " + At(Position()) +
             " is not read: the expression ends before it");
    } catch (const TStop&) {
    }
  }

 private:
  // 1-based position in the whole text of FText[index].
  size_t Position(size_t index) const { return FBase + index + 1; }
  size_t Position() const { return Position(FPos); }
  char32_t Peek() const { return FPos < FText.size() ? FText[FPos] : U'\0'; }
  void SkipWS() {
    while (Peek() == U' ' || Peek() == U'\t') ++FPos;
  }

  std::string Rest() const {
    std::u32string_view rest = FText.substr(FPos);
    if (rest.size() > 12) return Utf32ToUtf8(rest.substr(0, 10)) + "...";
    return Utf32ToUtf8(rest);
  }
  static std::string Quote(const std::string& s) { return "\"" + s + "\""; }
  std::string Found() const {
    if (FPos >= FText.size()) return "the end of the text";
    if (FText[FPos] == U'\n' || FText[FPos] == U'\r') return "a line break";
    return Quote(Utf32ToUtf8(FText.substr(FPos, 1)));
  }

  [[noreturn]] void Stop(const std::string& Message) {
    FOut.Issues.push_back({TExprIssueKind::Syntax, Position(), {}, Message});
    throw TStop{};
  }

  struct TDepth {
    explicit TDepth(TChecker& C) : Owner(C) {
      if (++Owner.FDepth > TExprEvaluator::kMaxNesting)
        Owner.Stop("the expression is nested too deeply " + At(Owner.Position()) + ": it gives nothing");
    }
    ~TDepth() { --Owner.FDepth; }
    TChecker& Owner;
  };

  bool TryKeyword(std::u32string_view Keyword) {
    SkipWS();
    size_t end = FPos;
    while (end < FText.size() && IsWordChar(FText[end])) ++end;
    if (end - FPos != Keyword.size()) return false;
    for (size_t i = 0; i < Keyword.size(); ++i)
      if (UpperAscii(FText[FPos + i]) != Keyword[i]) return false;
    FPos = end;
    return true;
  }

  std::string ReadIdent() {
    const size_t start = FPos;
    while (IsIdentChar(Peek())) ++FPos;
    return Utf32ToUtf8(FText.substr(start, FPos - start));
  }

  void ParseOr() {
    ParseAnd();
    while (TryKeyword(U"OR")) ParseAnd();
  }
  void ParseAnd() {
    ParseNot();
    while (TryKeyword(U"AND")) ParseNot();
  }
  void ParseNot() {
    TDepth depth(*this);
    if (TryKeyword(U"NOT"))
      ParseNot();
    else
      ParseComparison();
  }
  void ParseComparison() {
    ParseSum();
    for (;;) {
      SkipWS();
      const char32_t c = Peek();
      if (c != U'=' && c != U'<' && c != U'>') return;
      ++FPos;
      if ((c == U'<' && (Peek() == U'>' || Peek() == U'=')) || (c == U'>' && Peek() == U'=')) ++FPos;
      ParseSum();
    }
  }
  void ParseSum() {
    ParseTerm();
    for (;;) {
      SkipWS();
      if (Peek() != U'+' && Peek() != U'-') return;
      ++FPos;
      ParseTerm();
    }
  }
  void ParseTerm() {
    ParseFactor();
    for (;;) {
      SkipWS();
      if (Peek() != U'*' && Peek() != U'/') return;
      ++FPos;
      ParseFactor();
    }
  }

  void ParseFactor() {
    TDepth depth(*this);
    SkipWS();
    const char32_t c = Peek();
    if (c == U'"' || c == U'\'') {
      const size_t open = FPos;
      const size_t close = FText.find(c, open + 1);
      if (close == std::u32string_view::npos) {
        FPos = open;
        Stop("the quote " + Quote(Utf32ToUtf8(std::u32string(1, c))) + " " + At(Position()) +
             " is not closed: the rest of the text is read as one string");
      }
      FPos = close + 1;
      return;
    }
    if (c == U'(') {
      const size_t open = FPos++;
      ParseOr();
      SkipWS();
      CloseBracket(open, false);
      return;
    }
    if (c == U'+' || c == U'-') {
      ++FPos;
      ParseFactor();
      return;
    }
    if (IsDigit(c)) {
      bool period = false;
      while (IsDigit(Peek()) || (Peek() == U'.' && !period)) {
        if (Peek() == U'.') period = true;
        ++FPos;
      }
      return;
    }
    const size_t nameStart = FPos;
    const std::string name = ReadIdent();
    if (name.empty()) Stop("a value is expected " + At(Position()) + ", not " + Found());
    const size_t afterName = FPos;
    SkipWS();
    if (Peek() == U'(') {
      const size_t open = FPos++;
      Call(name, nameStart, open);
      return;
    }
    FPos = afterName;
    FOut.Names.push_back({name, Position(nameStart), {}});
  }

  // At a ")" that closes the bracket at Open; anything else stops the reading.
  void CloseBracket(size_t Open, bool Arguments) {
    if (Peek() == U')') {
      ++FPos;
      return;
    }
    const std::string bracket = "the bracket \"(\" " + At(Position(Open));
    if (FPos >= FText.size()) Stop(bracket + " is not closed");
    Stop(Found() + " " + At(Position()) + " is not read: " + (Arguments ? "\",\" or " : "") + "\")\" is expected to " +
         "close " + bracket);
  }

  void Call(const std::string& Name, size_t NameStart, size_t Open) {
    std::string upper;
    for (char ch : Name) upper += ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 32) : ch;
    const TExprFunctionInfo* f = FindExprFunction(upper);
    if (!f)
      FOut.Issues.push_back({TExprIssueKind::UnknownFunction, Position(NameStart), Name,
                             "unknown function " + Quote(Name) + " " + At(Position(NameStart)) + ": it gives nothing"});
    int count = 0;
    SkipWS();
    if (Peek() == U')') {
      ++FPos;
    } else if (f && f->Aggregate) {
      const size_t fieldStart = FPos;
      const std::string field = ReadIdent();
      SkipWS();
      if (Peek() != U')') {
        if (FPos >= FText.size()) Stop("the bracket \"(\" " + At(Position(Open)) + " is not closed");
        if (field.empty())
          Stop(upper + " expects a field name " + At(Position()) + ", not " + Found() +
               (upper == "COUNT" ? " (COUNT() counts the records)" : ""));
        Stop(upper + " takes one field name, not an expression: " + Found() + " " + At(Position()) +
             " after \"" + field + "\" is read outside it");
      }
      ++FPos;
      count = 1;
      FOut.Names.push_back({field, Position(fieldStart), upper});
    } else {
      for (;;) {
        ParseOr();
        ++count;
        SkipWS();
        if (Peek() != U',') break;
        ++FPos;
      }
      CloseBracket(Open, true);
    }
    if (f) Arity(*f, count, Position(NameStart));
  }

  void Arity(const TExprFunctionInfo& F, int Count, size_t Where) {
    if (Count >= F.MinArgs && (F.MaxArgs < 0 || Count <= F.MaxArgs)) return;
    const std::string name(F.Name);
    std::string message;
    if (F.Aggregate && Count == 0) {
      message = name + "() " + At(Where) + " names no field: it gives 0";
    } else {
      auto args = [](int n) { return std::to_string(n) + (n == 1 ? " argument" : " arguments"); };
      message = name + " " + At(Where) + " takes ";
      if (F.MaxArgs < 0)
        message += "at least " + args(F.MinArgs);
      else if (F.MinArgs == F.MaxArgs)
        message += args(F.MinArgs);
      else
        message += std::to_string(F.MinArgs) + " to " + args(F.MaxArgs);
      message += ", not " + std::to_string(Count) +
                 (Count < F.MinArgs ? ": the missing ones read as their defaults" : ": the extra ones are ignored");
    }
    FOut.Issues.push_back({TExprIssueKind::ArgumentCount, Where, name, message});
  }

  std::u32string_view FText;
  size_t FBase;
  TExprCheck& FOut;
  size_t FPos = 0;
  int FDepth = 0;
};

}  // namespace

TExprCheck CheckExpression(const std::string& Expr) {
  TExprCheck out;
  const std::u32string text = Utf8ToUtf32(Expr);
  TChecker(text, 0, out).Run();
  return out;
}

TExprCheck CheckTemplate(const std::string& Text) {
  TExprCheck out;
  if (Text.find('[') == std::string::npos) return out;
  const std::u32string text = Utf8ToUtf32(Text);
  size_t pos = 0;
  for (;;) {
    const size_t open = text.find(U'[', pos);
    if (open == std::u32string::npos) break;
    const size_t close = text.find(U']', open + 1);
    if (close == std::u32string::npos) {
      out.Issues.push_back({TExprIssueKind::Syntax, open + 1, {},
                            "the \"[\" at character " + std::to_string(open + 1) +
                                " has no \"]\" after it: the rest of the text prints as written"});
      break;
    }
    const std::u32string_view inner = std::u32string_view(text).substr(open + 1, close - open - 1);
    if (inner.find_first_not_of(U" \t") != std::u32string_view::npos) TChecker(inner, open + 1, out).Run();
    pos = close + 1;
  }
  return out;
}

}  // namespace korvel
