/*
 * Turns Windows-style parameter strings into argument vectors and back, and starts programs
 * without a shell through posix_spawn or posix_spawnp. StartProgram checks the working folder,
 * builds a null-terminated argv whose first entry is the program, and adds a chdir file action
 * when a folder is given. It then spawns the child and hands its pid to a detached thread that
 * reaps it. ShellOpen runs an executable file directly with its split parameters and passes any
 * other path to xdg-open.
 */
#include "platform/ShellStart.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "rtl/Exception.h"

// Passed to posix_spawn so that the child inherits this process's current environment.
extern char** environ;

namespace korvel {

// Scans once with two flags; inArg marks that an argument has begun even when it stays empty, so
// `a "" b` gives "a", "" and "b".
std::vector<std::string> SplitWindowsParameters(const std::string& Params) {
  std::vector<std::string> args;
  std::string current;
  bool inArg = false;
  bool inQuotes = false;
  const size_t n = Params.size();
  size_t i = 0;
  while (i < n) {
    const char c = Params[i];
    if (!inQuotes && (c == ' ' || c == '\t')) {
      if (inArg) {
        args.push_back(std::move(current));
        current.clear();
        inArg = false;
      }
      ++i;
      continue;
    }
    inArg = true;
    // Counts the whole run of backslashes first: `\\\"` (three, then a quote) gives one backslash
    // and a literal quote, while `\\"` gives one backslash and leaves the quote to switch quoting.
    if (c == '\\') {
      size_t end = i;
      while (end < n && Params[end] == '\\') ++end;
      const size_t count = end - i;
      if (end < n && Params[end] == '"') {
        current.append(count / 2, '\\');
        if (count % 2 == 1) {
          current += '"';
          i = end + 1;
        } else {
          i = end;  // the quote is read as a quote next
        }
      } else {
        current.append(count, '\\');
        i = end;
      }
      continue;
    }
    if (c == '"') {
      // Inside quotes a doubled quote is one literal quote and quoting stays on, so `"a""b"` gives
      // a"b.
      if (inQuotes && i + 1 < n && Params[i + 1] == '"') {
        current += '"';
        i += 2;
        continue;
      }
      inQuotes = !inQuotes;
      ++i;
      continue;
    }
    current += c;
    ++i;
  }
  // The last argument has no blank after it to push it.
  if (inArg) args.push_back(std::move(current));
  return args;
}

// Always quotes, so an empty Arg becomes `""`, which reads back as one empty argument; backslashes
// are counted so that only those before a quote are doubled, e.g. `a\` becomes `"a\\"`.
std::string QuoteWindowsArgument(const std::string& Arg) {
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : Arg) {
    if (c == '\\') {
      ++backslashes;
    } else {
      // The run before a quote is doubled and one more escapes the quote itself: `a"b` becomes
      // `"a\"b"`.
      if (c == '"') out.append(backslashes + 1, '\\');
      backslashes = 0;
    }
    out += c;
  }
  out.append(backslashes, '\\');
  out += '"';
  return out;
}

namespace {

// posix_spawn file actions, destroyed with the object.
class TSpawnActions {
 public:
  TSpawnActions() { posix_spawn_file_actions_init(&FActions); }
  ~TSpawnActions() { posix_spawn_file_actions_destroy(&FActions); }
  TSpawnActions(const TSpawnActions&) = delete;
  TSpawnActions& operator=(const TSpawnActions&) = delete;
  // The pointer refers to the member, so the object must outlive the spawn call that uses it.
  posix_spawn_file_actions_t* Get() { return &FActions; }

 private:
  posix_spawn_file_actions_t FActions;
};

// Requires a regular file, since a searchable directory would also pass the X_OK test.
bool IsExecutableFile(const std::string& Path) {
  struct stat st {};
  return ::stat(Path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(Path.c_str(), X_OK) == 0;
}

}  // namespace

int StartProgram(const std::string& Program, const std::vector<std::string>& Args, const std::string& WorkDir) {
  const std::string what = "Cannot start \"" + Program + "\"";
  if (Program.empty()) throw Exception("Cannot start a program: no program file given");
  if (!WorkDir.empty()) {
    struct stat st {};
    if (::stat(WorkDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      throw Exception(what + ": working folder \"" + WorkDir + "\" does not exist");
  }
  // argv points into these strings through data(), so argvText must not change once argv is built.
  std::vector<std::string> argvText;
  argvText.reserve(Args.size() + 1);
  argvText.push_back(Program);
  argvText.insert(argvText.end(), Args.begin(), Args.end());
  std::vector<char*> argv;
  for (std::string& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);

  TSpawnActions actions;
  if (!WorkDir.empty()) {
    // The return value is an error number, not errno; the chdir runs in the child before exec, so
    // a relative Program is resolved inside WorkDir.
    const int rc = posix_spawn_file_actions_addchdir_np(actions.Get(), WorkDir.c_str());
    if (rc != 0) throw Exception(what + ": " + std::strerror(rc));
  }
  pid_t pid = 0;
  // A name without a slash is looked up on PATH; "bin/tool" is taken as a path.
  const bool searchPath = Program.find('/') == std::string::npos;
  const int rc = searchPath ? posix_spawnp(&pid, Program.c_str(), actions.Get(), nullptr, argv.data(), environ)
                            : posix_spawn(&pid, Program.c_str(), actions.Get(), nullptr, argv.data(), environ);
  if (rc != 0) throw Exception(what + ": " + std::strerror(rc));
  // Nobody waits for the program; this thread collects its exit status when it ends.
  std::thread([pid] {
    int status = 0;
    // Retries only on EINTR; any other error ends the wait.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return pid;
}

// A missing file is not executable either, so it reaches xdg-open and fails there; Params are
// ignored on that branch.
int ShellOpen(const std::string& File, const std::string& Params, const std::string& WorkDir) {
  if (IsExecutableFile(File)) return StartProgram(File, SplitWindowsParameters(Params), WorkDir);
  return StartProgram("xdg-open", {File}, WorkDir);
}

}  // namespace korvel
