#pragma once

// Starting other programs the way the Windows shell's "open" verb does, without a
// shell: the program is started directly with an argument vector, in a given working
// folder, and nobody waits for it (a detached thread collects its exit status so that
// no zombie process is left behind).

#include <string>
#include <vector>

namespace korvel {

// Splits a Windows parameter string into arguments by the rules of the Windows C
// run-time: blanks (space, tab) separate arguments outside double quotes; a double
// quote switches quoting on or off and is dropped; inside quotes two double quotes
// stand for one; 2n backslashes before a double quote become n backslashes (the quote
// acts as above), 2n+1 backslashes before it become n backslashes and a literal
// quote; other backslashes are kept as they are. So `"C:\a b\r.json" /ds:"C:\x y\d.json"`
// gives `C:\a b\r.json` and `/ds:C:\x y\d.json`. An empty or blank string gives none.
std::vector<std::string> SplitWindowsParameters(const std::string& Params);

// The argument in double quotes so that SplitWindowsParameters reads it back
// unchanged: a double quote inside is written \" and backslashes right before a quote
// or the closing quote are doubled. For a text without quotes and without a trailing
// backslash this is simply the text between two double quotes.
std::string QuoteWindowsArgument(const std::string& Arg);

// Starts Program with Args (argv[0] is Program itself) in the folder WorkDir ("" keeps
// the current one) and returns its process id without waiting. Program is a path; a
// bare name is looked up on PATH. Raises Exception naming the program when it cannot
// be started (missing, not executable, working folder missing).
int StartProgram(const std::string& Program, const std::vector<std::string>& Args, const std::string& WorkDir);

// The shell's "open" verb: an executable file is started with Params split by
// SplitWindowsParameters and WorkDir as its working folder; any other file is handed
// to xdg-open, which starts the program the desktop associates with it. Returns the
// process id; raises as StartProgram.
int ShellOpen(const std::string& File, const std::string& Params, const std::string& WorkDir);

}  // namespace korvel
