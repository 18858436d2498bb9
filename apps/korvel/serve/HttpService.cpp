#include "serve/HttpService.h"

#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "rtl/Exception.h"
#include "serve/RenderPool.h"
#include "serve/ServiceMetrics.h"

namespace korvel::cli::serve {

namespace {

// Jobs that may wait for a worker, per worker; beyond them a render is answered 503.
constexpr std::size_t kQueuedPerWorker = 16;

// Connections the system may hold for the service before it accepts them (the
// system's own limit, net.core.somaxconn, caps it).
constexpr int kListenBacklog = 1024;

std::string ErrorBody(const std::string& message) {
  return nlohmann::json{{"error", message}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

void AnswerError(httplib::Response& res, int status, const std::string& message) {
  res.status = status;
  res.set_content(ErrorBody(message), "application/json");
}

std::string RouteOf(const httplib::Request& req) {
  for (const char* route : {"/render", "/reports", "/health", "/metrics"})
    if (req.path == route) return route;
  return "other";
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A request's body as read: the text of a JSON body, or the parts of a multipart form.
struct TBody {
  bool Multipart = false;
  std::string Text;
  std::vector<httplib::MultipartFormData> Parts;
};

enum class TBodyRead { Whole, OverLimit, Broken };

// Reads the body through the route's content reader, counting every byte against
// `limit` as it arrives and stopping at the first byte over it, before anything more is
// kept. cpp-httplib checks its own payload limit only against a Content-Length header:
// a chunked body, or a compressed one (which it unpacks before handing it on), would
// otherwise be read whole.
TBodyRead ReadBody(const httplib::Request& req, const httplib::Response& res, const httplib::ContentReader& reader,
                   std::size_t limit, TBody& body) {
  std::size_t total = 0;
  bool overLimit = false;
  auto take = [&](std::string& into, const char* data, std::size_t n) {
    if (n > limit - total) {
      overLimit = true;
      return false;
    }
    total += n;
    into.append(data, n);
    return true;
  };
  bool read = false;
  body.Multipart = req.is_multipart_form_data();
  if (body.Multipart) {
    read = reader(
        [&](const httplib::MultipartFormData& part) {
          body.Parts.push_back(part);
          return true;
        },
        [&](const char* data, std::size_t n) { return !body.Parts.empty() && take(body.Parts.back().content, data, n); });
  } else {
    read = reader([&](const char* data, std::size_t n) { return take(body.Text, data, n); });
  }
  // A Content-Length over the limit is refused by cpp-httplib itself, with 413.
  if (overLimit || (!read && res.status == 413)) return TBodyRead::OverLimit;
  return read ? TBodyRead::Whole : TBodyRead::Broken;
}

// A multipart form: a part "report" (the report file) or a field "name", fields
// "variables" and "info" (JSON objects), and data sources named by their parts: CSV,
// or a JSON array when the file name ends in .json or the part says application/json.
TRenderRequest MultipartRequest(const std::vector<httplib::MultipartFormData>& parts) {
  TRenderRequest request;
  bool haveReport = false;
  for (const httplib::MultipartFormData& part : parts) {
    const std::string& name = part.name;
    if (name == "report") {
      request.ReportText = part.content;
      haveReport = true;
    } else if (name == "name") {
      request.ReportName = part.content;
    } else if (name == "variables") {
      ParseVariables(part.content, request);
    } else if (name == "info") {
      ParseInfo(part.content, request);
    } else {
      const bool json = EndsWith(part.filename, ".json") || part.content_type.rfind("application/json", 0) == 0;
      request.Data.push_back({name, part.content, !json});
    }
  }
  if (haveReport == !request.ReportName.empty())
    throw TRequestError{400, "the form needs either a \"report\" part (a report file) or a \"name\" field, not both"};
  return request;
}

}  // namespace

struct THttpService::TImpl {
  TServiceConfig Config;
  THttpOptions Options;
  TServiceMetrics Metrics;
  TRenderPool Pool;
  std::atomic<std::size_t> Rendering{0};  // jobs running now
  socket_t ListenSocket = -1;
  httplib::Server Server;

  TImpl(TServiceConfig config, THttpOptions options)
      : Config(std::move(config)),
        Options(options),
        Pool(std::max<std::size_t>(options.Workers, 1), kQueuedPerWorker * std::max<std::size_t>(options.Workers, 1)) {
    // Connections have threads of their own, so that slow clients do not hold a worker;
    // keep-alive connections each hold one while open.
    const std::size_t connections = std::max<std::size_t>(16, 4 * Pool.Workers());
    Server.new_task_queue = [connections] { return new httplib::ThreadPool(connections); };
    Server.set_payload_max_length(Options.MaxBodyBytes);
    // cpp-httplib listens with a backlog of 5: a burst of clients connecting at once
    // overflows it and some of them lose their connection. The socket is noted here
    // and given a longer backlog once bound (Bind).
    // cpp-httplib's own options add SO_REUSEPORT, which lets a second server bind the
    // same port and take half of its connections: only SO_REUSEADDR here, so that a
    // port in use is an error. Without TCP_NODELAY every answer on a kept-alive
    // connection waits for the client's delayed acknowledgement (about 40 ms); accepted
    // sockets inherit it from the listening one.
    Server.set_tcp_nodelay(true);
    Server.set_socket_options([this](socket_t sock) {
      const int yes = 1;
      ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
      ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
      ListenSocket = sock;
    });
    // Requests are counted before their answer is sent, so that a client that has its
    // answer finds it counted: errors in the error handler, which sees every answer of
    // 400 and above, the others after their route's handler.
    Server.set_post_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      if (res.status < 400) Metrics.CountRequest(RouteOf(req), res.status == -1 ? 200 : res.status);
    });
    // Answers httplib makes itself (no route, a body over the limit, a malformed
    // request) carry a JSON error too.
    Server.set_error_handler([this](const httplib::Request& req, httplib::Response& res) {
      Metrics.CountRequest(RouteOf(req), res.status);
      if (!res.body.empty()) return;
      std::string message;
      switch (res.status) {
        case 404:
          message = "no such route: " + req.method + " " + req.path;
          break;
        case 413:
          message = "the request body is larger than the limit of " + std::to_string(Options.MaxBodyBytes) +
                    " bytes (--max-body)";
          break;
        default:
          message = "the request could not be served (HTTP " + std::to_string(res.status) + ")";
      }
      res.set_content(ErrorBody(message), "application/json");
    });
    Server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
      std::string message = "internal error";
      try {
        std::rethrow_exception(ep);
      } catch (const std::exception& e) {
        message = e.what();
      } catch (...) {
      }
      AnswerError(res, 500, message);
    });

    Server.Get("/health", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok\n", "text/plain"); });
    Server.Get("/metrics", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(Metrics.Exposition(Pool.Workers(), Rendering), "text/plain; version=0.0.4; charset=utf-8");
    });
    Server.Get("/reports", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(nlohmann::json(ListReports(Config.ReportsRoot)).dump() + "\n", "application/json");
    });
    Server.Post("/render",
                [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
                  TBody body;
                  switch (ReadBody(req, res, reader, Options.MaxBodyBytes, body)) {
                    case TBodyRead::Whole:
                      Render(body, res);
                      return;
                    case TBodyRead::OverLimit:
                      res.status = 413;  // the error handler words the answer
                      break;
                    case TBodyRead::Broken:
                      AnswerError(res, 400, "the request body could not be read");
                      break;
                  }
                  // The rest of the body is left unread: the client is asked to close.
                  res.set_header("Connection", "close");
                });
  }

  void Render(const TBody& body, httplib::Response& res) {
    const auto start = std::chrono::steady_clock::now();
    struct TOutcome {
      int Status = 200;
      std::string Error;
      std::vector<std::uint8_t> Pdf;
      TRenderFailure Failure = TRenderFailure::Input;
    };
    std::promise<TOutcome> done;
    std::future<TOutcome> outcome = done.get_future();
    // The job reads the request while this thread waits for it below.
    const bool queued = Pool.Submit([&] {
      ++Rendering;
      TOutcome o;
      try {
        const TRenderRequest request = body.Multipart ? MultipartRequest(body.Parts) : ParseJsonRequest(body.Text);
        o.Pdf = RenderRequest(Config, request, o.Failure);
      } catch (const TRequestError& e) {
        o.Status = e.Status;
        o.Error = e.Message;
      } catch (const std::exception& e) {
        o.Status = 500;
        o.Failure = TRenderFailure::Internal;
        o.Error = e.what();
      }
      --Rendering;
      done.set_value(std::move(o));
    });
    if (!queued) {
      res.set_header("Retry-After", "1");
      AnswerError(res, 503, "every render worker is busy and the queue is full; try again");
      return;
    }
    TOutcome o = outcome.get();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Metrics.CountRender(o.Status != 200, o.Failure, seconds);
    if (o.Status != 200) {
      if (o.Status == 503) res.set_header("Retry-After", "1");
      AnswerError(res, o.Status, o.Error);
      return;
    }
    res.status = 200;
    res.set_content(reinterpret_cast<const char*>(o.Pdf.data()), o.Pdf.size(), "application/pdf");
  }
};

THttpService::THttpService(TServiceConfig Config, THttpOptions Options)
    : FImpl(std::make_unique<TImpl>(std::move(Config), Options)) {}

THttpService::~THttpService() = default;

int THttpService::Bind(const std::string& Host, int Port) {
  errno = 0;
  const int port = Port == 0 ? FImpl->Server.bind_to_any_port(Host) : (FImpl->Server.bind_to_port(Host, Port) ? Port : -1);
  if (port <= 0) {
    const int err = errno;
    throw Exception("cannot listen on " + Host + ":" + std::to_string(Port) +
                    (err == EADDRINUSE ? ": the address is in use (is another server running there?)"
                     : err != 0        ? std::string(": ") + std::strerror(err)
                                       : std::string()));
  }
  if (FImpl->ListenSocket >= 0) ::listen(FImpl->ListenSocket, kListenBacklog);
  return port;
}

void THttpService::Run() {
  FImpl->Server.listen_after_bind();
  // The connections have ended, and with them every render they waited for.
  FImpl->Pool.Stop();
}

void THttpService::Stop() { FImpl->Server.stop(); }

}  // namespace korvel::cli::serve
