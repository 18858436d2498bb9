// `korvel serve` as a client meets it: the real program on a loopback port the system
// chooses, spoken to with cpp-httplib's client. The examples come back byte for byte
// as `korvel render` writes them; hostile requests get their 4xx answers without a
// file outside the reports folder being opened, and the server keeps serving.

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/TestSupport.h"

extern char** environ;

namespace korvel::test {
namespace {

namespace fs = std::filesystem;

bool Contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

// `korvel serve --listen 127.0.0.1:0 ARGS...` started in `cwd`; the port is read from
// the line the server prints. The destructor stops it with SIGTERM.
class TServer {
 public:
  TServer(const std::vector<std::string>& args, const std::string& cwd = SourceDir()) {
    std::vector<std::string> argv = {"env", "-C", cwd, KorvelBin(), "serve", "--listen", "127.0.0.1:0"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (std::string& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const int rc = posix_spawnp(&FPid, "env", &actions, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) throw std::runtime_error("cannot start korvel serve");
    // The first line: "korvel serve: listening on http://127.0.0.1:PORT with N workers".
    std::string line;
    pollfd p{out[0], POLLIN, 0};
    char c;
    while (line.find('\n') == std::string::npos && ::poll(&p, 1, 20000) > 0 && ::read(out[0], &c, 1) == 1) line += c;
    ::close(out[0]);
    std::smatch m;
    if (!std::regex_search(line, m, std::regex("http://127\\.0\\.0\\.1:([0-9]+) "))) {
      Stop();
      throw std::runtime_error("korvel serve did not say where it listens: " + line);
    }
    FPort = std::stoi(m[1]);
  }
  ~TServer() { Stop(); }

  int Port() const { return FPort; }
  pid_t Pid() const { return FPid; }  // `env` runs the program in its own process
  httplib::Client Client() const {
    httplib::Client c("127.0.0.1", FPort);
    c.set_read_timeout(120);
    return c;
  }
  // SIGTERM, then the exit status (-1 when the server ended otherwise).
  int Stop() {
    if (FPid <= 0) return FStatus;
    ::kill(FPid, SIGTERM);
    int status = 0;
    ::waitpid(FPid, &status, 0);
    FPid = -1;
    FStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return FStatus;
  }

 private:
  pid_t FPid = -1;
  int FPort = 0;
  int FStatus = -1;
};

std::string ExampleFile(const std::string& relative) { return ReadFile(SourceDir() + "/examples/" + relative); }

// The arguments of examples/NAME.args.
std::vector<std::string> ExampleArgs(const std::string& name) {
  std::vector<std::string> args;
  std::ifstream in(SourceDir() + "/examples/" + name + ".args");
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] != '#') args.push_back(line);
  }
  return args;
}

// The report text without its byte-order mark, to embed in a JSON request.
std::string ReportObject(const std::string& name) {
  std::string text = ExampleFile(name + ".json");
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  return text;
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    if (c == '\r') {
      out += "\\r";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

// The same environment for the server and `korvel render`: a fixed creation date,
// and the documents folder (where the render looks up pictures) at examples/.
class Service : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("qpdf") || !HaveProgram("pdftotext")) GTEST_SKIP() << "qpdf and poppler-utils are needed";
    WriteFile(config.File("user-dirs.dirs"), "XDG_DOCUMENTS_DIR=\"" + SourceDir() + "/examples\"\n");
  }

  std::string Render(const std::string& name) {
    const std::string pdf = out.File(name + ".pdf");
    std::vector<std::string> argv = {"env", "-C", SourceDir(), KorvelBin(), "render", "examples/" + name + ".json",
                                     "-o", pdf, "--quiet"};
    for (const std::string& a : ExampleArgs(name)) argv.push_back(a);
    const ProcessResult r = RunProcess(argv);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    return ReadFile(pdf);
  }

  std::string Text(const std::string& pdfBytes) {
    const std::string file = out.File("text.pdf");
    WriteFile(file, pdfBytes);
    return RunProcess({"pdftotext", "-layout", file, "-"}).Out;
  }

  void CheckPdf(const std::string& pdfBytes) {
    const std::string file = out.File("check.pdf");
    WriteFile(file, pdfBytes);
    const ProcessResult check = RunProcess({"qpdf", "--check", file});
    EXPECT_EQ(check.ExitCode, 0) << check.Out << check.Err;
  }

  TempDir config;
  TempDir out;
  ScopedEnv epoch{"SOURCE_DATE_EPOCH", "1767225600"};
  ScopedEnv xdg{"XDG_CONFIG_HOME", config.Path()};
};

// The examples' SQLite sources, as the server's own configuration.
std::vector<std::string> InvoiceData() {
  std::vector<std::string> args;
  for (const std::string& a : ExampleArgs("invoice"))
    if (a != "--data") args.insert(args.end(), {"--data", a});
  return args;
}

TEST_F(Service, ExamplesComeBackAsKorvelRenderWritesThem) {
  std::vector<std::string> args = {"--reports", "examples", "--workers", "2"};
  for (const std::string& a : InvoiceData()) args.push_back(a);
  TServer server(args);
  httplib::Client client = server.Client();
  const std::string sales = ExampleFile("data/sales.csv");

  struct TCase {
    const char* Name;
    std::function<httplib::Result(httplib::Client&)> Post;
  };
  const std::vector<TCase> cases = {
      // A report by name, its data from the server's SQLite configuration.
      {"invoice", [&](httplib::Client& client) { return client.Post("/render", R"({"name": "invoice.json"})", "application/json"); }},
      // A posted report with JSON rows.
      {"product-labels",
       [&](httplib::Client& client) {
         return client.Post("/render",
                            "{\"report\": " + ReportObject("product-labels") +
                                ", \"data\": {\"Products\": " + ExampleFile("data/products.json") + "}}",
                            "application/json");
       }},
      // A named report, a variable and a picture inside the reports folder.
      {"letter",
       [&](httplib::Client& client) {
         return client.Post("/render",
                            R"({"name": "letter.json", "variables": {"Recipient": "Ayşe Yılmaz, Anadolu Gıda A.Ş., Atatürk Cad. 12, İzmir"}})",
                            "application/json");
       }},
      // CSV text inside the JSON request.
      {"data-table",
       [&](httplib::Client& client) {
         return client.Post("/render", "{\"name\": \"data-table.json\", \"data\": {\"Sales\": " + JsonString(sales) + "}}",
                            "application/json");
       }},
      // Multipart forms: the report file or its name, and CSV files.
      {"sales-listing",
       [&](httplib::Client& client) {
         return client.Post("/render", httplib::MultipartFormDataItems{
                                           {"report", ExampleFile("sales-listing.json"), "sales-listing.json", "application/json"},
                                           {"Sales", sales, "sales.csv", "text/csv"}});
       }},
      {"subreports",
       [&](httplib::Client& client) {
         return client.Post("/render", httplib::MultipartFormDataItems{{"name", "subreports.json", "", ""},
                                                                        {"Sales", sales, "sales.csv", "text/csv"}});
       }},
      // A posted report without data.
      {"legacy-label",
       [&](httplib::Client& client) {
         return client.Post("/render", "{\"report\": " + ReportObject("legacy-label") + "}", "application/json");
       }},
      {"world-customers",
       [&](httplib::Client& client) {
         return client.Post("/render", httplib::MultipartFormDataItems{
                                           {"report", ExampleFile("world-customers.json"), "w.json", ""},
                                           {"Customers", ExampleFile("data/world-customers.csv"), "c.csv", ""}});
       }},
  };
  std::map<std::string, std::string> expected;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const httplib::Result r = c.Post(client);
    ASSERT_TRUE(r) << httplib::to_string(r.error());
    ASSERT_EQ(r->status, 200) << r->body;
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/pdf");
    CheckPdf(r->body);
    expected[c.Name] = Render(c.Name);
    EXPECT_TRUE(r->body == expected[c.Name]) << "the service's PDF differs from korvel render's";
  }
  // All of them twice at the same time, on both workers: each the same again.
  std::vector<std::pair<std::string, std::future<std::string>>> parallel;
  for (int round = 0; round < 2; ++round)
    for (const TCase& c : cases)
      parallel.emplace_back(c.Name, std::async(std::launch::async, [&server, &c] {
                              httplib::Client own = server.Client();
                              const httplib::Result r = c.Post(own);
                              return r && r->status == 200 ? r->body : std::string("failed");
                            }));
  for (auto& [name, pdf] : parallel) EXPECT_TRUE(pdf.get() == expected[name]) << name << " differs when rendered in parallel";
  const std::string invoice = Text(client.Post("/render", R"({"name": "invoice.json"})", "application/json")->body);
  EXPECT_TRUE(Contains(invoice, "INV-2026-0102")) << invoice;
  EXPECT_TRUE(Contains(invoice, "Café Crème SARL")) << invoice;

  // Document information from the request replaces the report's.
  const httplib::Result info = client.Post(
      "/render", R"({"name": "invoice.json", "info": {"title": "Statement", "author": "Accounts"}})", "application/json");
  ASSERT_TRUE(info);
  ASSERT_EQ(info->status, 200) << info->body;
  WriteFile(out.File("info.pdf"), info->body);
  const std::string pdfinfo = RunProcess({"pdfinfo", out.File("info.pdf")}).Out;
  EXPECT_EQ(InfoValue(pdfinfo, "Title"), "Statement");
  EXPECT_EQ(InfoValue(pdfinfo, "Author"), "Accounts");
}

// Watches a folder for any file opened or read in it.
class TOpenWatch {
 public:
  explicit TOpenWatch(const std::string& folder) : FFd(inotify_init1(IN_NONBLOCK)) {
    inotify_add_watch(FFd, folder.c_str(), IN_OPEN | IN_ACCESS);
  }
  ~TOpenWatch() { ::close(FFd); }
  // True when something was opened or read since the watch began.
  bool Touched() const {
    char buf[4096];
    return ::read(FFd, buf, sizeof buf) > 0;
  }

 private:
  int FFd;
};

std::string ReportWith(const std::string& element) {
  return R"({"report": {"version": "2.0", "bands": [{"type": "Title", "height": 60, "elements": [)" + element +
         "]}]}}";
}

std::string Picture(const std::string& file) {
  return ReportWith(R"({"type": "Image", "width": 100, "height": 50, "imageFile": )" + JsonString(file) + "}");
}

std::string Subreport(const std::string& file) {
  return ReportWith(R"({"type": "Subreport", "width": 400, "height": 50, "subReportFile": )" + JsonString(file) + "}");
}

TEST_F(Service, HostileRequestsAreRefusedWithoutOpeningAFileOutsideTheReportsFolder) {
  // reports/ holds a report and a picture; outside/ a picture and a subreport that
  // would draw if they were read, reached through "..", absolute paths and links.
  TempDir dir;
  const std::string reports = dir.File("reports"), outside = dir.File("outside");
  fs::create_directories(reports + "/sub");
  fs::create_directories(outside);
  fs::copy_file(SourceDir() + "/examples/images/logo.png", reports + "/logo.png");
  fs::copy_file(SourceDir() + "/examples/images/logo.png", outside + "/secret.png");
  WriteFile(outside + "/secret.json", ReportObject("sub/terms"));
  fs::copy_file(SourceDir() + "/examples/sub/terms.json", reports + "/sub/terms.json");
  fs::create_symlink(outside + "/secret.png", reports + "/link.png");
  fs::create_symlink(outside, reports + "/linked-folder");
  fs::create_symlink("../../outside/secret.json", reports + "/sub/secret.json");

  TServer server({"--reports", reports, "--max-body", "1"});
  httplib::Client client = server.Client();
  TOpenWatch watch(outside);

  // Inside the folder: drawn (the picture is in the PDF, a missing one draws nothing).
  const httplib::Result inside = client.Post("/render", Picture("logo.png"), "application/json");
  ASSERT_TRUE(inside);
  ASSERT_EQ(inside->status, 200) << inside->body;
  EXPECT_TRUE(Contains(inside->body, "/Subtype /Image"));
  const httplib::Result named = client.Post("/render", Subreport("sub/terms.json"), "application/json");
  ASSERT_TRUE(named);
  EXPECT_EQ(named->status, 200) << named->body;
  const httplib::Result missing = client.Post("/render", Picture("nothing-here.png"), "application/json");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 200) << missing->body;

  const std::string big(1100 * 1024, ' ');
  const struct {
    std::string Body;
    int Status;
    const char* Error;
  } cases[] = {
      {"{\"report\": {", 400, "request body, line 1, column 13: not valid JSON"},
      {"[1, 2]", 400, "must be a JSON object"},
      {R"({"report": {}, "extra": 1})", 400, "unknown key \"extra\""},
      {R"({"report": {}, "name": "x.json"})", 400, "not both"},
      {Picture("../../etc/passwd"), 400, "picture \"../../etc/passwd\" leads outside the reports folder"},
      {Picture("/etc/passwd"), 400, "picture \"/etc/passwd\" is an absolute path"},
      {Picture("../outside/secret.png"), 400, "leads outside the reports folder"},
      {Picture(outside + "/secret.png"), 400, "is an absolute path"},
      {Picture("link.png"), 400, "picture \"link.png\" leads outside"},
      {Picture("linked-folder/secret.png"), 400, "leads outside"},
      {Picture("sub/../../outside/secret.png"), 400, "leads outside"},
      {Subreport("../../etc/passwd"), 400, "subreport \"../../etc/passwd\" leads outside the reports folder"},
      {Subreport(outside + "/secret.json"), 400, "is an absolute path"},
      {Subreport("sub/secret.json"), 400, "subreport \"sub/secret.json\" leads outside"},
      {R"({"name": "../outside/secret.json"})", 400, "report \"../outside/secret.json\" leads outside the reports folder"},
      {R"({"name": "sub/secret.json"})", 400, "leads outside"},
      {"{\"name\": " + JsonString(outside + "/secret.json") + "}", 400, "is an absolute path"},
      {R"({"name": "no-such-report.json"})", 404, "report \"no-such-report.json\" is not in the reports folder"},
      // A table of 10^9 columns stops at the report loader's bound.
      {ReportWith(R"({"type": "Table", "cols": 1000000000})"), 400,
       "report: band 1 (Title): element 1: \"cols\" must be at most 1000, not 1000000000"},
      {R"({"report": {"version": "2.0"}, "data": {"Rows": [1, 2]}})", 400,
       "Rows (posted data): element 1 of the array is not an object"},
      {R"({"report": {"version": "2.0"}, "data": {"Rows": "a,b\n\"open"}})", 400, "Rows (posted data), line 2"},
      {R"({"report": {"version": "2.0"}, "variables": {"V": [1]}})", 400, "variable \"V\" must be a string"},
      {"{\"report\": {}, \"pad\": \"" + big + "\"}", 413, "larger than the limit of 1048576 bytes (--max-body)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Body.substr(0, 200));
    const httplib::Result r = client.Post("/render", c.Body, "application/json");
    ASSERT_TRUE(r) << httplib::to_string(r.error());
    EXPECT_EQ(r->status, c.Status);
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/json");
    EXPECT_TRUE(Contains(r->body, "{\"error\":\"")) << r->body;
    EXPECT_TRUE(Contains(r->body, JsonString(c.Error).substr(1, JsonString(c.Error).size() - 2))) << r->body;
    const httplib::Result health = client.Get("/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    EXPECT_EQ(health->body, "ok\n");
  }
  EXPECT_FALSE(watch.Touched()) << "a file outside the reports folder was opened";

  // The server's own data sources cannot be replaced by a request.
  TServer withData({"--reports", reports, "--data", "Lines=sqlite:" + SourceDir() + "/examples/data/shop.db:SELECT 1"});
  httplib::Client dataClient = withData.Client();
  const httplib::Result replaced = dataClient.Post(
      "/render", R"({"report": {"version": "2.0"}, "data": {"Lines": [{"a": 1}]}})", "application/json");
  ASSERT_TRUE(replaced);
  EXPECT_EQ(replaced->status, 400);
  EXPECT_TRUE(Contains(replaced->body, "data source \\\"Lines\\\" is given by the server")) << replaced->body;

  // Without --reports a posted report reads no file at all, inside examples/ or not.
  TServer bare({});
  httplib::Client bareClient = bare.Client();
  for (const std::string& body : {Picture("examples/images/logo.png"), Subreport("examples/sub/terms.json")}) {
    const httplib::Result r = bareClient.Post("/render", body, "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400) << r->body;
    EXPECT_TRUE(Contains(r->body, "this service has no reports folder")) << r->body;
  }
  const httplib::Result byName = bareClient.Post("/render", R"({"name": "invoice.json"})", "application/json");
  ASSERT_TRUE(byName);
  EXPECT_EQ(byName->status, 400) << byName->body;
  EXPECT_EQ(bare.Stop(), 0);
}

std::string Label(const std::string& fontName) {
  return ReportWith(R"({"type": "Label", "width": 300, "height": 20, "text": "Some text", "fontName": )" +
                    JsonString(fontName) + "}");
}

TEST_F(Service, FontsComeOnlyFromFontconfigAndTheReportsFolder) {
  // The server's user keeps SecretFont.otf in the documents folder, and a link in the
  // reports folder leads to outside/Outside.otf: a request naming either gets Arial
  // (Liberation Sans), and neither file is opened. A font file inside the reports
  // folder is used, and so is any face fontconfig lists.
  const std::string mono = RunProcess({"fc-match", "-f", "%{file}", "DejaVu Sans Mono"}).Out;
  const std::string serif = RunProcess({"fc-match", "-f", "%{file}", "DejaVu Serif"}).Out;
  if (mono.empty() || serif.empty() || !HaveProgram("pdffonts")) GTEST_SKIP() << "fontconfig and DejaVu are needed";
  TempDir dir;
  const std::string documents = dir.File("home/Documents"), reports = dir.File("reports"),
                    outside = dir.File("outside");
  for (const std::string& folder : {documents, reports, outside}) fs::create_directories(folder);
  WriteFile(documents + "/SecretFont.otf", ReadFile(mono));
  WriteFile(outside + "/Outside.otf", ReadFile(mono));
  WriteFile(reports + "/Inside.otf", ReadFile(serif));
  fs::create_symlink(outside + "/Outside.otf", reports + "/Linked.otf");
  ScopedEnv home("HOME", dir.File("home"));
  WriteFile(config.File("user-dirs.dirs"), "XDG_DOCUMENTS_DIR=\"" + documents + "\"\n");

  auto fontsOf = [&](const httplib::Result& r) {
    const std::string file = out.File("fonts.pdf");
    WriteFile(file, r->body);
    return RunProcess({"pdffonts", file}).Out;
  };
  const struct {
    std::string FontName;
    const char* Embedded;
  } cases[] = {
      {"SecretFont", "LiberationSans"},  {"Linked", "LiberationSans"},   {"../outside/Outside", "LiberationSans"},
      {"Inside", "DejaVuSerif"},          {"Liberation Mono", "LiberationMono"},
  };
  TServer server({"--reports", reports});
  TServer bare({});
  TOpenWatch watchDocuments(documents), watchOutside(outside);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.FontName);
    const httplib::Result r = server.Client().Post("/render", Label(c.FontName), "application/json");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    const std::string fonts = fontsOf(r);
    EXPECT_TRUE(Contains(fonts, c.Embedded)) << fonts;
    EXPECT_FALSE(Contains(fonts, "DejaVuSansMono")) << fonts;
  }
  // Without a reports folder a request reads no font file at all but fontconfig's.
  const httplib::Result secret = bare.Client().Post("/render", Label("SecretFont"), "application/json");
  ASSERT_TRUE(secret);
  ASSERT_EQ(secret->status, 200) << secret->body;
  EXPECT_TRUE(Contains(fontsOf(secret), "LiberationSans"));
  EXPECT_FALSE(watchDocuments.Touched()) << "the documents folder of the server's user was read";
  EXPECT_FALSE(watchOutside.Touched()) << "a file outside the reports folder was opened";
}

// How a raw request sends its body.
enum class TFraming { Chunked, Gzip };

// POST /render on a plain socket with `body` sent as `framing` says, a piece at a time;
// as soon as an answer comes the sending stops. Returns the answer's head and what of
// its body has come ("" when none came).
std::string RawPost(int port, const std::string& body, TFraming framing) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return {};
  }
  std::string head = "POST /render HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
  std::string payload = body;
  if (framing == TFraming::Gzip) {
    TempDir dir;
    WriteFile(dir.File("body"), body);
    payload = RunProcess({"gzip", "-c", dir.File("body")}).Out;
    head += "Content-Encoding: gzip\r\nContent-Length: " + std::to_string(payload.size()) + "\r\n";
  } else if (framing == TFraming::Chunked) {
    head += "Transfer-Encoding: chunked\r\n";
    std::string chunks;
    constexpr std::size_t kPiece = 64 * 1024;
    for (std::size_t at = 0; at < payload.size(); at += kPiece) {
      const std::string piece = payload.substr(at, kPiece);
      char size[32];
      std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
      chunks += size + piece + "\r\n";
    }
    payload = chunks + "0\r\n\r\n";
  }
  std::string pending = head + "\r\n" + payload;
  std::string answer;
  for (;;) {
    pollfd p{fd, static_cast<short>(POLLIN | (pending.empty() ? 0 : POLLOUT)), 0};
    if (::poll(&p, 1, 60000) <= 0) break;
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
      char buf[4096];
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      answer.append(buf, static_cast<size_t>(n));
      // Done once the head and as many bytes as its Content-Length have come.
      const size_t end = answer.find("\r\n\r\n");
      std::smatch length;
      if (end != std::string::npos &&
          std::regex_search(answer.cbegin(), answer.cbegin() + static_cast<std::ptrdiff_t>(end), length,
                            std::regex("Content-Length: ([0-9]+)")) &&
          answer.size() >= end + 4 + std::stoull(length[1]))
        break;
      continue;
    }
    const ssize_t n = ::send(fd, pending.data(), std::min<size_t>(pending.size(), 16384), MSG_NOSIGNAL);
    if (n <= 0) break;
    pending.erase(0, static_cast<size_t>(n));
  }
  ::close(fd);
  return answer;
}

TEST_F(Service, MaxBodyHoldsForEveryWayABodyIsSent) {
  TServer server({"--max-body", "1"});
  // 5 MB, and 5 MB once unpacked: each is refused while it is read.
  const std::string big = "{\"report\": {}, \"pad\": \"" + std::string(5 << 20, ' ') + "\"}";
  for (const TFraming framing : {TFraming::Chunked, TFraming::Gzip}) {
    SCOPED_TRACE(static_cast<int>(framing));
    const std::string answer = RawPost(server.Port(), big, framing);
    EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer.substr(0, 300);
    EXPECT_TRUE(Contains(answer, "larger than the limit of 1048576 bytes (--max-body)")) << answer.substr(0, 300);
    const httplib::Result health = server.Client().Get("/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
  }
  // Under the limit, each way renders.
  for (const TFraming framing : {TFraming::Chunked, TFraming::Gzip}) {
    SCOPED_TRACE(static_cast<int>(framing));
    const std::string answer = RawPost(server.Port(), Label("Liberation Sans"), framing);
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer.substr(0, 300);
  }
  const httplib::Result metrics = server.Client().Get("/metrics");
  ASSERT_TRUE(metrics);
  EXPECT_TRUE(Contains(metrics->body, "korvel_http_requests_total{route=\"/render\",status=\"413\"} 2\n"))
      << metrics->body;
}

// The server's end of the connection that `client` holds, duplicated into this process
// (-1 when none is found).
int ServerEndOf(pid_t server, int client) {
  sockaddr_in mine{};
  socklen_t len = sizeof(mine);
  if (::getsockname(client, reinterpret_cast<sockaddr*>(&mine), &len) != 0) return -1;
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, server, 0));
  if (pidfd < 0) return -1;
  int found = -1;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(server) + "/fd")) {
    std::error_code ec;
    if (fs::read_symlink(entry.path(), ec).string().rfind("socket:", 0) != 0) continue;
    const int fd = static_cast<int>(::syscall(SYS_pidfd_getfd, pidfd, std::stoi(entry.path().filename().string()), 0));
    if (fd < 0) continue;
    sockaddr_in peer{};
    socklen_t plen = sizeof(peer);
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &plen) == 0 && peer.sin_port == mine.sin_port) {
      found = fd;
      break;
    }
    ::close(fd);
  }
  ::close(pidfd);
  return found;
}

// A second server on a port in use is an error (no SO_REUSEPORT sharing the traffic),
// and answers on a kept-alive connection go out at once (TCP_NODELAY on the accepted
// socket, so that no answer waits for the client's delayed acknowledgement).
TEST_F(Service, APortInUseIsAnErrorAndAnswersAreSentWithoutDelay) {
  TServer server({});
  const ProcessResult second = RunProcess(
      {"timeout", "20", KorvelBin(), "serve", "--listen", "127.0.0.1:" + std::to_string(server.Port())});
  EXPECT_EQ(second.ExitCode, 1) << second.Err;
  EXPECT_TRUE(Contains(second.Err, "the address is in use")) << second.Err;

  const int client = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(client, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(server.Port()));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&to), sizeof(to)), 0);
  const std::string request = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  ASSERT_EQ(::send(client, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
  std::string answer;
  char buf[512];
  pollfd p{client, POLLIN, 0};
  while (answer.find("ok\n") == std::string::npos && ::poll(&p, 1, 20000) > 0) {
    const ssize_t n = ::recv(client, buf, sizeof(buf), 0);
    if (n <= 0) break;
    answer.append(buf, static_cast<size_t>(n));
  }
  ASSERT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
  const int end = ServerEndOf(server.Pid(), client);
  if (end < 0) {
    ::close(client);
    GTEST_SKIP() << "the server's sockets cannot be inspected here (pidfd_getfd)";
  }
  int nodelay = 0;
  socklen_t len = sizeof(nodelay);
  EXPECT_EQ(::getsockopt(end, IPPROTO_TCP, TCP_NODELAY, &nodelay, &len), 0);
  EXPECT_NE(nodelay, 0);
  ::close(end);
  ::close(client);
}

TEST_F(Service, ListsReportsAndCountsRequestsForMetrics) {
  TServer server({"--reports", "examples", "--workers", "1"});
  httplib::Client client = server.Client();
  const httplib::Result list = client.Get("/reports");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->status, 200);
  EXPECT_TRUE(Contains(list->body, "\"invoice.json\"")) << list->body;
  EXPECT_TRUE(Contains(list->body, "\"sub/terms.json\"")) << list->body;
  EXPECT_FALSE(Contains(list->body, "products.json")) << "a data file is no report: " << list->body;

  ASSERT_EQ(client.Post("/render", R"({"name": "legacy-label.json"})", "application/json")->status, 200);
  ASSERT_EQ(client.Post("/render", "{", "application/json")->status, 400);
  const httplib::Result unknown = client.Get("/nowhere");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);
  EXPECT_TRUE(Contains(unknown->body, "no such route: GET /nowhere")) << unknown->body;

  const httplib::Result metrics = client.Get("/metrics");
  ASSERT_TRUE(metrics);
  const std::string& m = metrics->body;
  for (const char* line : {"korvel_http_requests_total{route=\"/reports\",status=\"200\"} 1\n",
                           "korvel_http_requests_total{route=\"/render\",status=\"200\"} 1\n",
                           "korvel_http_requests_total{route=\"/render\",status=\"400\"} 1\n",
                           "korvel_http_requests_total{route=\"other\",status=\"404\"} 1\n",
                           "korvel_renders_total{result=\"ok\"} 1\n", "korvel_renders_total{result=\"bad_input\"} 1\n",
                           "# TYPE korvel_render_duration_seconds histogram\n",
                           "korvel_render_duration_seconds_bucket{le=\"+Inf\"} 2\n",
                           "korvel_render_duration_seconds_count 2\n", "korvel_render_workers 1\n",
                           "# TYPE korvel_render_queue_wait_seconds histogram\n",
                           "korvel_render_queue_wait_seconds_count 2\n", "korvel_renders_queued 0\n"})
    EXPECT_TRUE(Contains(m, line)) << line << " is missing from\n" << m;
}

// A listing long enough that its render is still running when it is looked at.
std::string LongSales(int lines) {
  std::string csv = "customer,item,quantity,unit_price,amount\n";
  for (int i = 0; i < lines; ++i)
    csv += "Customer " + std::to_string(i / 40) + ",Item " + std::to_string(i) + ",2,1.25,2.50\n";
  return csv;
}

TEST_F(Service, SigtermFinishesTheRendersInFlight) {
  TServer server({"--reports", "examples", "--workers", "2"});
  const std::string body = "{\"name\": \"sales-listing.json\", \"data\": {\"Sales\": " + JsonString(LongSales(15000)) + "}}";
  std::vector<std::future<httplib::Result>> renders;
  for (int i = 0; i < 2; ++i)
    renders.push_back(std::async(std::launch::async, [&] {
      return server.Client().Post("/render", body, "application/json");
    }));
  // Waits until both renders run.
  httplib::Client probe = server.Client();
  bool running = false;
  for (int i = 0; i < 2000 && !running; ++i) {
    const httplib::Result m = probe.Get("/metrics");
    running = m && Contains(m->body, "korvel_renders_in_progress 2\n");
    if (!running) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(running) << "the renders were not seen running";
  EXPECT_EQ(server.Stop(), 0);
  for (auto& f : renders) {
    const httplib::Result r = f.get();
    ASSERT_TRUE(r) << httplib::to_string(r.error());
    EXPECT_EQ(r->status, 200) << r->body;
    CheckPdf(r->body);
  }
}

// A client on a plain socket, for requests whose timing a test controls.
class TRawClient {
 public:
  explicit TRawClient(int port) : FFd(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (FFd < 0 || ::connect(FFd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0)
      throw std::runtime_error("cannot connect to the service");
  }
  ~TRawClient() { ::close(FFd); }
  TRawClient(const TRawClient&) = delete;
  TRawClient& operator=(const TRawClient&) = delete;

  bool Send(const std::string& bytes) {
    for (size_t at = 0; at < bytes.size();) {
      const ssize_t n = ::send(FFd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return false;
      at += static_cast<size_t>(n);
    }
    return true;
  }

  // The answer (its head and as many bytes as its Content-Length says); "" when the
  // connection closed, or nothing whole came, within `seconds`.
  std::string Answer(double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::string answer;
    for (;;) {
      const size_t end = answer.find("\r\n\r\n");
      std::smatch length;
      if (end != std::string::npos &&
          std::regex_search(answer.cbegin(), answer.cbegin() + static_cast<std::ptrdiff_t>(end), length,
                            std::regex("Content-Length: ([0-9]+)")) &&
          answer.size() >= end + 4 + std::stoull(length[1]))
        return answer;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      pollfd p{FFd, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return {};
      char buf[65536];
      const ssize_t n = ::recv(FFd, buf, sizeof buf, 0);
      if (n <= 0) return {};
      answer.append(buf, static_cast<size_t>(n));
    }
  }

  // True when the server closes the connection within `seconds`, the client sending
  // nothing meanwhile.
  bool ClosedWithin(double seconds) {
    pollfd p{FFd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(seconds * 1000)) <= 0) return false;
    char c;
    return ::recv(FFd, &c, 1, 0) <= 0;
  }

  // Sends `bytes` one at a time, `pause` apart, until the server closes the connection
  // or `seconds` have passed; true when the server closed it.
  bool TrickleUntilClosed(const std::string& bytes, std::chrono::milliseconds pause, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (size_t at = 0; std::chrono::steady_clock::now() < until; at = (at + 1) % bytes.size()) {
      if (::send(FFd, bytes.data() + at, 1, MSG_NOSIGNAL) != 1) return true;
      if (ClosedWithin(pause.count() / 1000.0)) return true;
    }
    return false;
  }

 private:
  int FFd;
};

std::string RawRender(const std::string& body) {
  return "POST /render HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The value of a metric line "NAME VALUE" (-1 when it is missing).
double Metric(const std::string& metrics, const std::string& name) {
  const size_t at = metrics.find("\n" + name + " ");
  return at == std::string::npos ? -1 : std::stod(metrics.substr(at + name.size() + 2));
}

std::string MetricsOf(const TServer& server) {
  httplib::Client probe = server.Client();
  probe.set_read_timeout(5);
  const httplib::Result m = probe.Get("/metrics");
  return m ? m->body : std::string();
}

// One worker, 16 places in its queue: of 24 long renders at once, 7 are answered 503 at
// once while the others wait, and /health and /metrics answer meanwhile. At the stop
// deadline every render still waiting or running is answered 503; none is left without
// an answer, and the service exits soon after the deadline.
TEST_F(Service, OverloadIsRefusedAtOnceAndTheStopDeadlineAnswersEveryWaitingRender) {
  TServer server({"--reports", "examples", "--workers", "1", "--stop-timeout", "1"});
  // A long render on the worker first; the others, shorter, come while it runs (the
  // stop deadline cancels it, so its length costs nothing).
  const auto request = [](int lines) {
    return RawRender("{\"name\": \"sales-listing.json\", \"data\": {\"Sales\": " + JsonString(LongSales(lines)) + "}}");
  };
  constexpr int kClients = 24, kAccepted = 1 + 16;
  std::vector<std::unique_ptr<TRawClient>> clients;
  std::vector<std::future<std::string>> answers;
  clients.push_back(std::make_unique<TRawClient>(server.Port()));
  ASSERT_TRUE(clients.back()->Send(request(100000)));
  bool running = false;
  for (int round = 0; round < 2000 && !running; ++round) {
    running = Metric(MetricsOf(server), "korvel_renders_in_progress") == 1;
    if (!running) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(running) << "the first render was not seen running";
  const std::string shorter = request(2000);
  for (int i = 1; i < kClients; ++i) {
    clients.push_back(std::make_unique<TRawClient>(server.Port()));
    ASSERT_TRUE(clients.back()->Send(shorter));
  }
  for (auto& c : clients) answers.push_back(std::async(std::launch::async, [&c] { return c->Answer(60); }));

  // The renders beyond the queue are answered while the first one still runs.
  std::vector<std::string> busy;
  std::vector<bool> taken(kClients, false);
  for (int round = 0; round < 2000 && static_cast<int>(busy.size()) < kClients - kAccepted; ++round) {
    for (int i = 0; i < kClients; ++i)
      if (!taken[i] && answers[i].wait_for(std::chrono::milliseconds(0)) == std::future_status::ready) {
        taken[i] = true;
        busy.push_back(answers[i].get());
      }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(static_cast<int>(busy.size()), kClients - kAccepted);
  for (const std::string& answer : busy) {
    EXPECT_EQ(answer.rfind("HTTP/1.1 503", 0), 0u) << answer.substr(0, 300);
    EXPECT_TRUE(Contains(answer, "Retry-After: 1\r\n")) << answer.substr(0, 300);
    EXPECT_TRUE(Contains(answer, "every render worker is busy and the queue is full")) << answer.substr(0, 300);
  }
  const auto start = std::chrono::steady_clock::now();
  httplib::Client probe = server.Client();
  probe.set_read_timeout(5);
  const httplib::Result health = probe.Get("/health");
  ASSERT_TRUE(health) << "/health did not answer while renders wait";
  EXPECT_EQ(health->status, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  const std::string metrics = MetricsOf(server);
  EXPECT_EQ(Metric(metrics, "korvel_renders_queued"), 16) << metrics;
  EXPECT_EQ(Metric(metrics, "korvel_renders_in_progress"), 1) << metrics;

  const auto stopping = std::chrono::steady_clock::now();
  EXPECT_EQ(server.Stop(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(10));
  int stopped = 0;
  for (int i = 0; i < kClients; ++i) {
    if (taken[i]) continue;
    const std::string answer = answers[i].get();
    ASSERT_FALSE(answer.empty()) << "a request the service had accepted got no answer";
    if (answer.rfind("HTTP/1.1 200", 0) == 0) continue;  // the render that was running may have ended
    EXPECT_EQ(answer.rfind("HTTP/1.1 503", 0), 0u) << answer.substr(0, 300);
    EXPECT_TRUE(Contains(answer, "Retry-After: 1\r\n")) << answer.substr(0, 300);
    EXPECT_TRUE(Contains(answer, "the service is stopping; try again")) << answer.substr(0, 300);
    ++stopped;
  }
  EXPECT_GE(stopped, 16);
}

// SIGTERM with idle keep-alive connections open and renders waiting: the idle
// connections are closed, every render already read is rendered and answered, and the
// service exits with status 0.
TEST_F(Service, SigtermAnswersEveryRequestAlreadyAccepted) {
  TServer server({"--reports", "examples", "--workers", "1"});
  std::vector<std::unique_ptr<TRawClient>> idle;
  for (int i = 0; i < 20; ++i) idle.push_back(std::make_unique<TRawClient>(server.Port()));
  const std::string request =
      RawRender("{\"name\": \"sales-listing.json\", \"data\": {\"Sales\": " + JsonString(LongSales(3000)) + "}}");
  constexpr int kRenders = 12;
  std::vector<std::unique_ptr<TRawClient>> clients;
  std::vector<std::future<std::string>> answers;
  for (int i = 0; i < kRenders; ++i) {
    clients.push_back(std::make_unique<TRawClient>(server.Port()));
    ASSERT_TRUE(clients.back()->Send(request));
    answers.push_back(std::async(std::launch::async, [c = clients.back().get()] { return c->Answer(60); }));
  }
  // Waits until the service has read every render request (waiting, running or done).
  bool allRead = false;
  for (int round = 0; round < 2000 && !allRead; ++round) {
    const std::string m = MetricsOf(server);
    const std::size_t done = m.find("korvel_renders_total{result=\"ok\"} ");
    allRead = done != std::string::npos &&
              Metric(m, "korvel_renders_queued") + Metric(m, "korvel_renders_in_progress") +
                      std::stod(m.substr(done + 34)) == kRenders;
    if (!allRead) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(allRead) << "the render requests were not all read";
  EXPECT_EQ(server.Stop(), 0);
  for (auto& a : answers) {
    const std::string answer = a.get();
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer.substr(0, 300);
    EXPECT_TRUE(Contains(answer, "%%EOF"));
  }
  for (auto& c : idle) EXPECT_TRUE(c->ClosedWithin(1));
}

// A request that trickles in is cut at the read timeout, and with no read timeout, at
// the stop deadline, so that it can hold neither a connection nor the exit for long.
TEST_F(Service, SlowClientsAreCutAtTheReadTimeoutAndTheStopDeadline) {
  const std::string head = "POST /render HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                           "Content-Length: 100000\r\n\r\n";
  {
    TServer server({"--read-timeout", "1"});
    TRawClient slow(server.Port());
    ASSERT_TRUE(slow.Send(head));
    EXPECT_TRUE(slow.TrickleUntilClosed("{\"report\": {}}", std::chrono::milliseconds(100), 20))
        << "a request trickling in was not cut at the read timeout";
    TRawClient slowHead(server.Port());
    EXPECT_TRUE(slowHead.TrickleUntilClosed(head, std::chrono::milliseconds(100), 20))
        << "request headers trickling in were not cut at the read timeout";
    EXPECT_EQ(server.Client().Get("/health")->status, 200);
  }
  TServer server({"--read-timeout", "0", "--stop-timeout", "1"});
  TRawClient slow(server.Port());
  ASSERT_TRUE(slow.Send(head));
  auto trickling = std::async(std::launch::async, [&] {
    return slow.TrickleUntilClosed("{\"report\": {}}", std::chrono::milliseconds(100), 20);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // lets the trickle begin; no assertion rests on it
  const auto stopping = std::chrono::steady_clock::now();
  EXPECT_EQ(server.Stop(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(10));
  EXPECT_TRUE(trickling.get());
}

TEST_F(Service, RendersOverTheirLimitsAreAnsweredAndTheServerKeepsServing) {
  const std::string longSales = "{\"name\": \"sales-listing.json\", \"data\": {\"Sales\": " + JsonString(LongSales(40000)) + "}}";
  const struct {
    std::vector<std::string> Limit;
    std::string Body;
    int Status;
    const char* Error;
    const char* Metric;
  } cases[] = {
      {{"--max-pages", "2"}, longSales, 422, "page limit of 2 pages reached (--max-pages)",
       "korvel_renders_total{result=\"page_limit\"} 1\n"},
      {{"--max-memory", "1"}, longSales, 422, "memory limit of 1 MB reached by the data of \\\"Sales (posted data)\\\"",
       "korvel_renders_total{result=\"memory_limit\"} 1\n"},
      {{"--timeout", "0.3"}, longSales, 503, "time limit of 0.3 s reached",
       "korvel_renders_total{result=\"timeout\"} 1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Limit[0]);
    std::vector<std::string> args = {"--reports", "examples", "--workers", "1"};
    args.insert(args.end(), c.Limit.begin(), c.Limit.end());
    TServer server(args);
    httplib::Client client = server.Client();
    const httplib::Result r = client.Post("/render", c.Body, "application/json");
    ASSERT_TRUE(r) << httplib::to_string(r.error());
    EXPECT_EQ(r->status, c.Status);
    EXPECT_TRUE(Contains(r->body, c.Error)) << r->body;
    // The same worker renders the next request.
    const httplib::Result next = client.Post("/render", R"({"name": "legacy-label.json"})", "application/json");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 200) << next->body;
    const httplib::Result metrics = client.Get("/metrics");
    ASSERT_TRUE(metrics);
    EXPECT_TRUE(Contains(metrics->body, c.Metric)) << metrics->body;
    EXPECT_EQ(server.Stop(), 0);
  }
}

TEST_F(Service, AClientThatLeavesDuringItsRenderDoesNotStopTheService) {
  TServer server({"--reports", "examples", "--workers", "1"});
  httplib::Client leaving = server.Client();
  leaving.set_read_timeout(0, 100000);
  const std::string body = "{\"name\": \"sales-listing.json\", \"data\": {\"Sales\": " + JsonString(LongSales(15000)) + "}}";
  EXPECT_FALSE(leaving.Post("/render", body, "application/json"));
  leaving.stop();
  httplib::Client client = server.Client();
  const httplib::Result next = client.Post("/render", R"({"name": "legacy-label.json"})", "application/json");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->status, 200);
  EXPECT_EQ(client.Get("/health")->status, 200);
  EXPECT_EQ(server.Stop(), 0);
}

TEST(ServeCommand, WrongCommandLinesExitWithStatus2) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--workers", "0"}, {"--listen", "localhost"}, {"--listen", "127.0.0.1:70000"},
        {"--max-body", "-1"}, {"--reports", "/no/such/folder"}, {"--data", "X"}, {"--frobnicate"}, {"extra"}}) {
    std::vector<std::string> argv = {KorvelBin(), "serve"};
    argv.insert(argv.end(), args.begin(), args.end());
    const ProcessResult r = RunProcess(argv);
    EXPECT_EQ(r.ExitCode, 2) << args[0] << ": " << r.Err;
  }
}

}  // namespace
}  // namespace korvel::test
