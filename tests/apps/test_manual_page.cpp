// The manual page docs/korvel.1 against the program's own help: every command `korvel help`
// lists has a synopsis line and an entry under COMMANDS, every option a command's help names
// is named on the page, and the page describes no command the program lacks.

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace korvel::test {
namespace {

ProcessResult Korvel(std::vector<std::string> args) {
  args.insert(args.begin(), KorvelBin());
  return RunProcess(args);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The commands under "Commands:" in `korvel help`.
std::set<std::string> HelpCommands() {
  const ProcessResult r = Korvel({"help"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  std::set<std::string> names;
  bool inList = false;
  for (const std::string& line : Lines(r.Out)) {
    if (line == "Commands:") {
      inList = true;
      continue;
    }
    if (!inList) continue;
    if (line.rfind("  ", 0) != 0) break;
    names.insert(line.substr(2, line.find(' ', 2) - 2));
  }
  return names;
}

bool IsOptionChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; }

// The options of the "Options:" list of `korvel help COMMAND`: every -x and --word in the name
// column of a line (the text before the description), as in "  -o, --output FILE     ..." or
// "  --max-pages N, --timeout S, --max-memory MB".
std::set<std::string> HelpOptions(const std::string& command) {
  const ProcessResult r = Korvel({"help", command});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  std::set<std::string> options;
  bool inList = false;
  for (const std::string& line : Lines(r.Out)) {
    if (line == "Options:") {
      inList = true;
      continue;
    }
    if (!inList) continue;
    if (line.empty()) break;
    if (line.rfind("  -", 0) != 0) continue;  // a description's second line
    const size_t gap = line.find("  ", 2);
    const std::string names = line.substr(2, gap == std::string::npos ? std::string::npos : gap - 2);
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i] != '-' || (i > 0 && IsOptionChar(names[i - 1]))) continue;
      size_t end = i;
      while (end < names.size() && IsOptionChar(names[end])) ++end;
      options.insert(names.substr(i, end - i));
      i = end;
    }
  }
  return options;
}

// The page's source with the escapes that may stand inside a name taken out: \- is a dash,
// font changes (\fB, \fR, \fP, \fI) and \& vanish.
std::string ManualText() {
  const std::string raw = ReadFile(SourceDir() + "/docs/korvel.1");
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\\' && i + 1 < raw.size()) {
      if (raw[i + 1] == '-') {
        out += '-';
        ++i;
        continue;
      }
      if (raw[i + 1] == '&') {
        ++i;
        continue;
      }
      if (raw[i + 1] == 'f' && i + 2 < raw.size()) {
        i += 2;
        continue;
      }
    }
    out += raw[i];
  }
  return out;
}

bool NamesWord(const std::string& text, const std::string& word) {
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const bool startOk = at == 0 || !IsOptionChar(text[at - 1]);
    const size_t end = at + word.size();
    const bool endOk = end == text.size() || !IsOptionChar(text[end]);
    if (startOk && endOk) return true;
  }
  return false;
}

// The first word after the macro of a man-page line such as ".B render" or
// ".BR version \", \" \-\-version".
std::string FirstArgument(const std::string& line) {
  std::istringstream in(line);
  std::string macro, word;
  in >> macro >> word;
  return word;
}

struct TManualCommands {
  std::set<std::string> Synopsis;  // "korvel X" lines of SYNOPSIS
  std::set<std::string> Entries;   // the tags of COMMANDS, outside nested lists
};

TManualCommands ManualCommands(const std::string& text) {
  TManualCommands found;
  std::string section;
  int depth = 0;
  bool tagNext = false;
  for (const std::string& line : Lines(text)) {
    if (line.rfind(".SH ", 0) == 0) {
      section = line.substr(4);
      depth = 0;
      continue;
    }
    if (section == "SYNOPSIS" && line.rfind(".B korvel ", 0) == 0) {
      const std::string rest = line.substr(10);
      found.Synopsis.insert(rest.substr(0, rest.find(' ')));
    } else if (section == "COMMANDS") {
      if (line == ".RS") ++depth;
      if (line == ".RE") --depth;
      if (tagNext) found.Entries.insert(FirstArgument(line));
      tagNext = depth == 0 && line == ".TP";
    }
  }
  return found;
}

TEST(ManualPage, NamesEveryCommandAndEveryOptionOfTheHelp) {
  const std::set<std::string> commands = HelpCommands();
  ASSERT_GE(commands.size(), 10u);
  const std::string manual = ManualText();
  const TManualCommands page = ManualCommands(manual);

  std::set<std::string> allOptions;
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    EXPECT_EQ(page.Synopsis.count(command), 1u) << "no SYNOPSIS line \"korvel " << command << "\"";
    EXPECT_EQ(page.Entries.count(command), 1u) << "no entry under COMMANDS";
    for (const std::string& option : HelpOptions(command)) {
      allOptions.insert(option);
      EXPECT_TRUE(NamesWord(manual, option)) << "the manual page does not name " << option;
    }
  }
  // The help texts were read as meant: options of several forms were found.
  for (const char* option : {"-o", "--output", "--max-memory", "--designer", "--"})
    EXPECT_EQ(allOptions.count(option), 1u) << option;

  // The other way round: the page describes only commands the program has (and `help` itself,
  // which `korvel help` does not list, and the --version spelling of `version`).
  for (const std::set<std::string>* names : {&page.Synopsis, &page.Entries})
    for (const std::string& name : *names)
      EXPECT_TRUE(commands.count(name) == 1 || name == "help" || name == "--version")
          << "the manual page describes a command the program lacks: " << name;
}

// The arguments of a man-page macro line, with double quotes grouping.
std::vector<std::string> MacroArguments(const std::string& line) {
  std::vector<std::string> args;
  size_t i = line.find(' ');
  while (i != std::string::npos && i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i >= line.size()) break;
    if (line[i] == '"') {
      const size_t close = line.find('"', i + 1);
      args.push_back(line.substr(i, close == std::string::npos ? std::string::npos : close + 1 - i));
      i = close == std::string::npos ? close : close + 1;
    } else {
      const size_t end = line.find(' ', i);
      args.push_back(line.substr(i, end == std::string::npos ? std::string::npos : end - i));
      i = end;
    }
  }
  return args;
}

// A macro that alternates fonts (.BR, .RB, .IR, ...) joins its arguments without spaces, so
// punctuation that ends one argument and a word that starts the next run together (").For").
TEST(ManualPage, NoWordsRunTogetherInAnAlternatingFontMacro) {
  const std::set<std::string> alternating = {".BR", ".RB", ".IR", ".RI", ".BI", ".IB"};
  for (const std::string& line : Lines(ReadFile(SourceDir() + "/docs/korvel.1"))) {
    if (alternating.count(line.substr(0, line.find(' '))) == 0) continue;
    const std::vector<std::string> args = MacroArguments(line);
    for (size_t i = 0; i + 1 < args.size(); ++i) {
      const std::string& a = args[i];
      const bool endsSentence = a.size() >= 2 && a[0] != '"' && std::string(".,;").find(a.back()) != std::string::npos;
      EXPECT_FALSE(endsSentence && std::isalpha(static_cast<unsigned char>(args[i + 1][0])))
          << "\"" << a << "\" runs into \"" << args[i + 1] << "\" in: " << line;
    }
  }
}

// The help of a command names only options that command takes.
TEST(ManualPage, PagesHelpDoesNotOfferTheStandardOutputOfRender) {
  const ProcessResult help = Korvel({"help", "pages"});
  ASSERT_EQ(help.ExitCode, 0);
  EXPECT_EQ(help.Out.find("-o "), std::string::npos) << help.Out;
  const ProcessResult r = Korvel({"pages", "x.json", "-o", "-"});
  EXPECT_EQ(r.ExitCode, 2) << r.Err;
}

}  // namespace
}  // namespace korvel::test
