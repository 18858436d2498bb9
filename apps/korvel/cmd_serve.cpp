// korvel serve [--listen HOST:PORT] [--reports DIR] [--workers N] [--max-body MB] [--timeout S]
// [--max-pages N] [--max-memory MB] [--read-timeout S] [--stop-timeout S] [--data NAME=SOURCE]...:
// the HTTP render service
// (serve/HttpService.h), until SIGTERM or SIGINT.

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Command.h"
#include "serve/HttpService.h"

namespace korvel::cli {
namespace {

using serve::THttpOptions;
using serve::TServiceConfig;

// Loopback on port 8080 unless --listen says otherwise; Config and Http get their limits in
// ParseServeOptions.
struct TServeOptions {
  std::string Host = "127.0.0.1";
  int Port = 8080;
  TServiceConfig Config;
  THttpOptions Http;
};

// A whole number in [min, max] for an option.
unsigned long long WholeNumber(const std::string& option, const std::string& text, unsigned long long min,
                               unsigned long long max) {
  // errno is cleared because strtoull sets it only on failure; the "-" test is needed because
  // strtoull accepts "-1" and wraps it to a huge value, and the empty test because empty text
  // leaves end on the terminating zero. "12x" fails on end, "99999999999999999999" on ERANGE.
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
  if (text.empty() || text[0] == '-' || *end != '\0' || errno == ERANGE || value < min || value > max)
    throw UsageError{option + " expects a whole number from " + std::to_string(min) + " to " + std::to_string(max) +
                     ", got \"" + text + "\""};
  return value;
}

// A decimal number of seconds from 0 to a day.
double Seconds(const std::string& option, const std::string& text) {
  char* end = nullptr;
  // NaN fails the negated range test and an infinity or overflowed result the upper bound; "1.5"
  // and "1e2" pass, "-0.5" fails.
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !(value >= 0 && value <= 86400))
    throw UsageError{option + " expects seconds from 0 to 86400, got \"" + text + "\""};
  return value;
}

// "HOST:PORT", "[V6-ADDRESS]:PORT" or ":PORT" (every address).
void ParseListen(const std::string& text, TServeOptions& o) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) throw UsageError{"--listen expects HOST:PORT, got \"" + text + "\""};
  std::string host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  o.Host = host.empty() ? "0.0.0.0" : host;
  o.Port = static_cast<int>(WholeNumber("--listen", text.substr(colon + 1), 0, 65535));
}

TServeOptions ParseServeOptions(const std::vector<std::string>& args) {
  TServeOptions o;
  // hardware_concurrency may return 0 when it cannot tell, hence the floor of one worker.
  const unsigned cores = std::thread::hardware_concurrency();
  o.Http.Workers = cores == 0 ? 1 : cores;
  // 16 MiB of body, a 60 s timeout, 100000 pages and 1 GiB of memory unless the options change
  // them.
  o.Http.MaxBodyBytes = 16ull << 20;
  o.Config.TimeoutSeconds = 60;
  o.Config.MaxPages = 100000;
  o.Config.MaxMemoryBytes = 1024ull << 20;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    // serve takes no positional argument, so "--" may only be the last one.
    if (name == "--") {
      if (i + 1 < args.size()) throw UsageError{"unexpected argument \"" + args[i + 1] + "\""};
      break;
    }
    std::string value;
    bool haveValue = false;
    const size_t eq = name.find('=');
    // The "--name=value" form splits at the first "=", so "--data=A=x.csv" gives the name "--data"
    // and the value "A=x.csv"; "-x=1" is not split.
    if (name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      haveValue = true;
    }
    // Every option of serve takes a value; anything not in this list is refused.
    static const char* const kValued[] = {"--listen",  "--reports",   "--workers",    "--max-body",
                                          "--timeout", "--max-pages", "--max-memory", "--data",
                                          "--read-timeout", "--stop-timeout"};
    bool known = false;
    for (const char* k : kValued) known = known || name == k;
    if (!known) {
      // A bare word gets "unexpected argument" and a dashed one "unknown option", each naming the
      // argument as typed.
      if (name.empty() || name[0] != '-') throw UsageError{"unexpected argument \"" + args[i] + "\""};
      throw UsageError{"unknown option \"" + args[i] + "\""};
    }
    if (!haveValue) {
      if (i + 1 >= args.size()) throw UsageError{name + " needs a value"};
      // The next argument is taken even when it starts with "-", so "--reports --workers" names a
      // folder "--workers".
      value = args[++i];
    }
    if (name == "--listen") {
      ParseListen(value, o);
    } else if (name == "--reports") {
      if (value.empty()) throw UsageError{"--reports needs a folder"};
      std::error_code ec;
      // The error_code form makes a missing path plain false instead of an exception.
      if (!std::filesystem::is_directory(value, ec)) throw UsageError{"--reports " + value + " is not a folder"};
      o.Config.ReportsRoot = value;
    } else if (name == "--workers") {
      o.Http.Workers = WholeNumber(name, value, 1, 1024);
    } else if (name == "--max-body") {
      // Mebibytes become bytes by the shift: 16 gives 16 << 20 = 16777216, and the bound 4096 caps
      // the result at 4 GiB.
      o.Http.MaxBodyBytes = WholeNumber(name, value, 1, 4096) << 20;
    } else if (name == "--timeout") {
      o.Config.TimeoutSeconds = Seconds(name, value);
    } else if (name == "--read-timeout") {
      o.Http.ReadTimeoutSeconds = Seconds(name, value);
    } else if (name == "--stop-timeout") {
      o.Http.StopTimeoutSeconds = Seconds(name, value);
    } else if (name == "--max-pages") {
      o.Config.MaxPages = WholeNumber(name, value, 0, 100000000);
    } else if (name == "--max-memory") {
      // At most 1 << 20 MiB, which the shift turns into 1 << 40 bytes, well inside 64 bits.
      o.Config.MaxMemoryBytes = WholeNumber(name, value, 0, 1ull << 20) << 20;
    } else {
      // Only --data reaches this branch; an empty NAME before "=" is accepted, an empty SOURCE is
      // not, and repeated --data options are appended in order.
      const size_t sep = value.find('=');
      if (sep == std::string::npos) throw UsageError{"--data expects NAME=SOURCE, got \"" + value + "\""};
      if (sep + 1 == value.size()) throw UsageError{"--data " + value + " names no source after \"=\""};
      o.Config.Data.emplace_back(value.substr(0, sep), value.substr(sep + 1));
    }
  }
  return o;
}

int RunServe(const std::vector<std::string>& args) {
  TServeOptions o = ParseServeOptions(args);
  // Read here because both are used after o.Config has been moved into the service: in the printed
  // line and in the stopper.
  const size_t workers = o.Http.Workers;
  const double stopTimeout = o.Http.StopTimeoutSeconds;

  // SIGTERM and SIGINT go to one thread that stops the service; every other thread
  // (made below, so they inherit the mask) keeps them blocked.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  // Only this thread's mask changes here; sigwait below needs the signals blocked so that it
  // receives them instead of their default action ending the process.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // A client that goes away while its answer is written must not end the service.
  signal(SIGPIPE, SIG_IGN);

  serve::THttpService service(std::move(o.Config), o.Http);
  // Bind returns the port actually bound, which differs from o.Port when --listen asked for port
  // 0.
  const int port = service.Bind(o.Host, o.Port);
  const std::string shownHost = o.Host.find(':') != std::string::npos ? "[" + o.Host + "]" : o.Host;
  std::printf("korvel serve: listening on http://%s:%d with %zu %s\n", shownHost.c_str(), port, workers,
              workers == 1 ? "worker" : "workers");
  // Flushed at once so that a program reading standard output through a pipe sees the address, and
  // a port the system chose, before the first request.
  std::fflush(stdout);

  std::atomic<bool> signalled{false};
  std::thread stopper([&] {
    int signal = 0;
    // Waits until one of the two signals is pending and takes it.
    sigwait(&stopSignals, &signal);
    // Atomic because the main thread reads it after Run returns.
    signalled = true;
    std::fprintf(stderr, "korvel serve: %s: answering the requests already accepted (--stop-timeout %g s)\n",
                 signal == SIGINT ? "SIGINT" : "SIGTERM", stopTimeout);
    // Stop is what makes Run below return.
    service.Stop();
  });
  // Blocks this thread while the service answers requests.
  service.Run();
  // Run ends after Stop; should the server end on its own, the stopper is woken.
  if (!signalled) pthread_kill(stopper.native_handle(), SIGTERM);
  // Joined before returning because the stopper refers to service and stopSignals, locals of this
  // function.
  stopper.join();
  // Restores the calling thread's mask for whatever runs after the command.
  pthread_sigmask(SIG_UNBLOCK, &stopSignals, nullptr);
  return kExitOk;
}

std::string Help() {
  return std::string(
             "An HTTP service that renders reports into PDF documents: several workers render at the same\n"
             "time, each with its own engine. It runs until SIGTERM or SIGINT, then stops taking connections,\n"
             "answers the requests already accepted within --stop-timeout, and exits. docs/service.md\n"
             "describes the API.\n"
             "\n"
             "  POST /render    a JSON request {\"report\": {...} or \"name\": \"FILE\", \"data\": {\"NAME\": [rows]},\n"
             "                  \"variables\": {...}, \"info\": {...}}, or a multipart form with a report file\n"
             "                  and CSV files; answers application/pdf\n"
             "  GET /reports    the report files under --reports (a JSON array)\n"
             "  GET /health     \"ok\", for load balancers\n"
             "  GET /metrics    counts and latencies in the Prometheus text format\n"
             "Errors answer {\"error\": \"...\"}: 400 bad input, 404 no such report, 413 body too large,\n"
             "422 over the page or memory limit, 503 over the time limit, every worker busy and 16 renders\n"
             "per worker waiting, or the service stopping (with Retry-After: 1).\n"
             "\n"
             "Options:\n"
             "  --listen HOST:PORT    the address to listen on (default 127.0.0.1:8080); port 0 lets the\n"
             "                        system choose; the address is printed on standard output\n"
             "  --reports DIR         the reports a request may name, and the only folder a report may\n"
             "                        read pictures and subreports from; without it a posted report may\n"
             "                        read no file at all\n"
             "  --workers N           render threads (default: the number of processor cores)\n"
             "  --max-body MB         largest request body in mebibytes (default 16); over it 413\n"
             "  --timeout S           seconds one render may take, reading its data included (a decimal\n"
             "                        number; default 60; 0: no limit); over it the answer is 503\n"
             "  --max-pages N         pages one render may make (default 100000; 0: no limit); over it 422\n"
             "  --max-memory MB       mebibytes one render may hold in what its input decides (rows of data,\n"
             "                        decoded pictures, page contents, the PDF) (default 1024; 0: no\n"
             "                        limit); over it 422\n"
             "  --read-timeout S      seconds a request's headers and body may take to arrive, from its first\n"
             "                        byte, and an answer to be taken (default 30; 0: no limit)\n"
             "  --stop-timeout S      seconds after SIGTERM or SIGINT to answer the requests already\n"
             "                        accepted; then renders still waiting or running are answered 503 and\n"
             "                        connections still open are cut (default 30)\n"
             "  --data NAME=SOURCE    a data source of the server, bound for every request (repeatable); the\n"
             "                        SOURCE forms of korvel render. SQLite queries come only from here, never\n"
             "                        from a request, and a request cannot replace these data sources\n") +
         kOptionsEnd +
         "  -h, --help            this text\n"
         "\n"
         "Example:\n"
         "  korvel serve --listen 127.0.0.1:8080 --reports examples --workers 4\n"
         "  curl -s -H 'Content-Type: application/json' -d @request.json localhost:8080/render > out.pdf\n";
}

// Defined above kRegistration so the text is initialized before its c_str() is taken.
const std::string kHelp = Help();

const CommandRegistration kRegistration({"serve", "[OPTIONS]", "render reports over HTTP", kHelp.c_str(),
                                         "  0  stopped by SIGTERM or SIGINT after answering the requests already accepted\n"
                                         "  1  the address cannot be listened on\n"
                                         "  2  wrong command line\n",
                                         &RunServe});

}  // namespace
}  // namespace korvel::cli
