// korvel-setup: the trial installer. Without options it opens the installer window;
// --detect, --install and --uninstall run the installation engine without it and print
// the engine's log lines, for scripts and tests.

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "installer/uTrialCore.h"
#include "rtl/AsciiCase.h"

#ifdef KORVEL_SETUP_WINDOW
#include <QApplication>
#include "installer/uMainTrial.h"
#endif

namespace {

using namespace korvel;

// Runs the trial installer as a window or, with --detect, --install or --uninstall, as a
// command-line front end to TInstallEngine. main answers --help first, then Parse fills an
// Options, rejecting a second mode, unknown versions or platforms, and options given without a
// mode. No mode opens the window, but only in builds that define KORVEL_SETUP_WINDOW. RunEngine
// locates the distribution and lets the engine detect the IDE versions into a list. It then either
// prints that list or walks it, filtering with Selected and the platform set. It changes nothing
// while the IDE runs unless --yes is given.
const char* const kUsage =
    "usage: korvel-setup                      open the installer window\n"
    "       korvel-setup --detect             one line per supported IDE version\n"
    "       korvel-setup --install   [--version BDSVER]... [--platform NAME]... [--yes]\n"
    "       korvel-setup --uninstall [--version BDSVER]... [--yes]\n"
    "\n"
    "--install installs into every version that is installed and has trial files, with\n"
    "all its available platforms; --uninstall removes from every installed version.\n"
    "--version (22.0, 23.0, 37.0, or D11, D12, D13) and --platform (Win32, Android64)\n"
    "narrow the choice. While the IDE (bds.exe) runs, nothing is changed unless --yes is\n"
    "given. The distribution is looked for in the program's folder and the four folders\n"
    "above it; the registry is the file named by KORVEL_REGISTRY; the IDE's public folder\n"
    "is $PUBLIC.\n"
    "Exit status: 0 done, 1 an install failed or nothing was eligible, 2 wrong command line.\n";

// Writes the message and the full usage to standard error; the returned 2 is the exit status for a
// wrong command line, so callers write return Usage(...).
int Usage(const std::string& error) {
  std::cerr << "korvel-setup: " << error << "\n" << kUsage;
  return 2;
}

// Joins the names of the platforms in the set with commas and no spaces, in kTrialPlatforms order,
// e.g. "Win32,Android64"; an empty set gives "-" so the detect column is never blank.
std::string PlatformList(TTrialPlatforms set) {
  std::string out;
  for (TTrialPlatform p : kTrialPlatforms)
    if (set.Contains(p)) out += (out.empty() ? "" : ",") + std::string(kPlatformTable[p].Name);
  return out.empty() ? "-" : out;
}

const char* YesNo(bool b) { return b ? "yes" : "no"; }

// The command line as Parse leaves it; Mode stays None when no mode option was given, and
// PlatformsGiven tells RunEngine whether to narrow each version's available platforms at all.
struct Options {
  enum { None, Detect, Install, Uninstall } Mode = None;
  std::vector<std::string> Versions;  // BdsVer values
  bool PlatformsGiven = false;
  TTrialPlatforms Platforms;
  bool Yes = false;
};

// Parses the command line; returns "" or the error.
std::string Parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Setting a second mode is an error, so --install --uninstall or a repeated --detect is
    // refused.
    auto mode = [&](decltype(o.Mode) m) -> std::string {
      if (o.Mode != Options::None) return "choose one of --detect, --install and --uninstall";
      o.Mode = m;
      return {};
    };
    // Consumes the following argument by advancing i past it, or yields nullptr at the end so that
    // a trailing --version reports its missing value.
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    std::string err;
    if (a == "--detect") {
      err = mode(Options::Detect);
    } else if (a == "--install") {
      err = mode(Options::Install);
    } else if (a == "--uninstall") {
      err = mode(Options::Uninstall);
    } else if (a == "--yes") {
      o.Yes = true;
    } else if (a == "--version") {
      const char* v = next();
      if (!v) return "--version needs a value";
      bool known = false;
      // A value matches a row by its exact BdsVer or, ignoring ASCII case, by its tag ("d12" finds
      // D12); only BdsVer strings are stored, so Selected compares BdsVer alone.
      for (const TTrialVersion& row : kVersionTable)
        if (v == std::string(row.BdsVer) || SameTextAscii(v, row.Tag)) {
          o.Versions.push_back(row.BdsVer);
          known = true;
        }
      if (!known) return std::string("unknown version \"") + v + "\" (22.0, 23.0, 37.0, D11, D12 or D13)";
    } else if (a == "--platform") {
      const char* v = next();
      if (!v) return "--platform needs a value";
      bool known = false;
      for (TTrialPlatform p : kTrialPlatforms)
        if (SameTextAscii(v, kPlatformTable[p].Name)) {
          o.Platforms.Include(p);
          known = true;
        }
      if (!known) return std::string("unknown platform \"") + v + "\" (Win32 or Android64)";
      o.PlatformsGiven = true;
    } else {
      return "unknown option \"" + a + "\"";
    }
    if (!err.empty()) return err;
  }
  // With no mode, argc > 1 can only mean --yes, --version or --platform were given, since any
  // other argument either set a mode or already returned an error.
  if (o.Mode == Options::None && (argc > 1)) return "--version, --platform and --yes go with --install or --uninstall";
  // --detect is one argument itself, so argc above 2 means some other option came with it.
  if (o.Mode == Options::Detect && argc > 2) return "--detect takes no other option";
  if (o.Mode == Options::Uninstall && o.PlatformsGiven) return "--uninstall cleans every platform; --platform goes with --install";
  return {};
}

// Without --version every detected version is selected; otherwise a version is selected when its
// BdsVer equals one collected by Parse.
bool Selected(const Options& o, const TDelphiInfo& info) {
  if (o.Versions.empty()) return true;
  for (const std::string& v : o.Versions)
    if (v == info.BdsVer) return true;
  return false;
}

int RunEngine(const Options& o) {
  auto print = [](const std::string& line) { std::cout << line << '\n' << std::flush; };
  // An empty root means no distribution was found; detection still runs so --detect can list the
  // versions beside "NOT FOUND".
  const std::string root = FindDistRoot();
  TInstallEngine engine(root, print);
  TDelphiInfoList list;
  engine.Detect(list);

  if (o.Mode == Options::Detect) {
    std::cout << "Files: " << (root.empty() ? "NOT FOUND" : root) << '\n';
    for (const auto& info : list)
      std::cout << info->Product << "  (BDS " << info->BdsVer << "): installed " << YesNo(info->Installed)
                << ", files " << YesNo(info->HasFiles) << ", registered " << YesNo(info->BplRegistered)
                << ", platforms " << PlatformList(info->Available) << '\n';
    return 0;
  }

  if (root.empty()) {  // the window offers neither install nor uninstall then
    print("ERROR: could not locate the trial files (Dist root).");
    print("Keep this installer inside the distribution folder (next to the");
    print("D12 / D13 sub-folders).");
    return 1;
  }
  // Refuses while bds.exe runs unless --yes, returning 1 before any version is touched.
  if (IsIdeRunning() && !o.Yes) {
    std::cerr << "korvel-setup: Delphi (bds.exe) is currently running. Registry changes only take effect after "
                 "the IDE is restarted, and an open IDE may overwrite them on exit. Close Delphi first, or "
                 "give --yes to continue anyway.\n";
    return 1;
  }

  const bool install = o.Mode == Options::Install;
  int processed = 0;
  int attempted = 0;
  bool failed = false;
  for (const auto& info : list) {
    if (!Selected(o, *info)) continue;
    // Installing needs the version installed and its trial files shipped; uninstalling needs it
    // only installed.
    const bool eligible = install ? info->Installed && info->HasFiles : info->Installed;
    if (!eligible) {
      // Asked for by name but not possible: say why, as the window's state label would.
      if (!o.Versions.empty()) {
        std::cerr << "korvel-setup: " << info->Product << ": "
                  << (!info->Installed ? "not installed on this machine" : "no trial files shipped for this version")
                  << "\n";
        failed = true;
      }
      continue;
    }
    bool ok;
    ++attempted;
    try {
      if (install) {
        // Starts from what the version offers and, with --platform, drops each platform not named:
        // Available {Win32, Android64} with --platform Win32 gives {Win32}. A named platform the
        // version lacks is never added.
        TTrialPlatforms sel = info->Available;
        if (o.PlatformsGiven)
          for (TTrialPlatform p : kTrialPlatforms)
            if (!o.Platforms.Contains(p)) sel.Exclude(p);
        ok = engine.Install(*info, sel);
      } else {
        ok = engine.Uninstall(*info);
      }
    } catch (const std::exception& e) {
      // (A target folder that cannot be made.) This version failed; the others are tried.
      print(std::string("  ERROR: ") + e.what());
      ok = false;
    }
    // The blank line printed after each attempted version separates one version's engine log from
    // the next.
    if (ok) ++processed; else failed = true;
    print("");
  }
  if (attempted > 0)
    print("Finished: " + std::to_string(processed) + " version(s) processed.");
  else
    print("Nothing was processed (no eligible version selected).");
  print("Restart Delphi for the changes to take effect.");
  // E.g. two versions attempted and one failed gives processed 1 and failed true, so the exit
  // status is 1; a run with nothing eligible also gives 1.
  return failed || processed == 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  // --help or -h anywhere wins before parsing, so even an otherwise wrong command line prints the
  // usage and exits 0.
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
      std::cout << kUsage;
      return 0;
    }
  const std::string err = Parse(argc, argv, o);
  if (!err.empty()) return Usage(err);
  if (o.Mode == Options::None) {
#ifdef KORVEL_SETUP_WINDOW
    QApplication app(argc, argv);
    QApplication::setApplicationName("Korvel Trial Installer");
    QApplication::setApplicationVersion("1.0.0.0");
    TfrmMain form;
    form.show();
    return app.exec();
#else
    return Usage("this build has no installer window; use --detect, --install or --uninstall");
#endif
  }
  try {
    return RunEngine(o);
  } catch (const std::exception& e) {
    // Flushing standard output first puts the engine lines already printed ahead of the error when
    // both streams reach the same terminal.
    std::cout << std::flush;
    std::cerr << "korvel-setup: " << e.what() << '\n';
    return 1;
  }
}
