#include "serve/HttpService.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "rtl/Exception.h"
#include "rtl/RunBudget.h"
#include "serve/RenderPool.h"
#include "serve/RequestBody.h"
#include "serve/ServiceMetrics.h"

namespace korvel::cli::serve {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using TClock = std::chrono::steady_clock;
using TResponse = http::response<http::string_body>;
using TRequest = http::request<http::string_body>;

// Jobs that may wait for a worker, per worker; beyond them a render is answered 503.
constexpr std::size_t kQueuedPerWorker = 16;
// Connections the system may hold for the service before it accepts them (the
// system's own limit, net.core.somaxconn, caps it).
constexpr int kListenBacklog = 1024;
// The largest request head (request line and headers).
constexpr std::uint32_t kHeaderLimit = 64 * 1024;
// After the stop deadline: the time the last answers (503 to the renders that could
// not end) have to go out before every connection still open is cut.
constexpr double kStopGraceSeconds = 1;
// After an answer that closes a connection whose request was not read to its end: the
// time the rest is read and thrown away, so that the client gets the answer rather
// than a reset connection.
constexpr double kLingerSeconds = 2;

std::string ErrorBody(const std::string& message) {
  return nlohmann::json{{"error", message}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::string RouteOf(const std::string& path) {
  for (const char* route : {"/render", "/reports", "/health", "/metrics"})
    if (path == route) return route;
  return "other";
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

TClock::duration Duration(double seconds) {
  return std::chrono::duration_cast<TClock::duration>(std::chrono::duration<double>(seconds));
}

double SecondsSince(TClock::time_point start) {
  return std::chrono::duration<double>(TClock::now() - start).count();
}

// A multipart form: a part "report" (the report file) or a field "name", fields
// "variables" and "info" (JSON objects), and data sources named by their parts: CSV,
// or a JSON array when the file name ends in .json or the part says application/json.
TRenderRequest MultipartRequest(const std::vector<TFormPart>& parts) {
  TRenderRequest request;
  bool haveReport = false;
  for (const TFormPart& part : parts) {
    const std::string& name = part.Name;
    if (name == "report") {
      request.ReportText = part.Content;
      haveReport = true;
    } else if (name == "name") {
      request.ReportName = part.Content;
    } else if (name == "variables") {
      ParseVariables(part.Content, request);
    } else if (name == "info") {
      ParseInfo(part.Content, request);
    } else {
      const bool json = EndsWith(part.FileName, ".json") || part.ContentType.rfind("application/json", 0) == 0;
      request.Data.push_back({name, part.Content, !json});
    }
  }
  if (haveReport == !request.ReportName.empty())
    throw TRequestError{400, "the form needs either a \"report\" part (a report file) or a \"name\" field, not both"};
  return request;
}


// A render in progress, so that the stop deadline can cancel it.
struct TTicket {
  std::mutex Lock;
  std::shared_ptr<TRunBudget> Budget;
  bool Cancelled = false;

  void Attach(const std::shared_ptr<TRunBudget>& budget) {
    std::lock_guard<std::mutex> lock(Lock);
    Budget = budget;
    if (Cancelled && Budget) Budget->Cancel();
  }
  void Cancel() {
    std::lock_guard<std::mutex> lock(Lock);
    Cancelled = true;
    if (Budget) Budget->Cancel();
  }
  bool WasCancelled() {
    std::lock_guard<std::mutex> lock(Lock);
    return Cancelled;
  }
};

// What a render job gives back to its connection.
struct TOutcome {
  int Status = 200;
  std::string Error;
  std::vector<std::uint8_t> Pdf;
  TRenderFailure Failure = TRenderFailure::Input;
  bool Ran = false;        // a worker took the job (else it was dropped at the stop deadline)
  bool Stopped = false;    // cancelled by the stop deadline
};

class TSession;

}  // namespace

struct THttpService::TImpl {
  TServiceConfig Config;
  THttpOptions Options;
  TServiceMetrics Metrics;
  std::atomic<std::size_t> Rendering{0};  // jobs running now

  // Before the event loop: connections let go of when the loop is destroyed still
  // leave these.
  std::mutex SessionsLock;
  std::map<TSession*, std::weak_ptr<TSession>> Sessions;
  std::mutex TicketsLock;
  std::set<std::shared_ptr<TTicket>> Tickets;
  std::atomic<bool> LoopEnded{false};

  asio::io_context Ioc{1};
  tcp::acceptor Acceptor{Ioc};
  asio::steady_timer AcceptRetry{Ioc};
  asio::steady_timer StopTimer{Ioc};
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> Work;
  std::atomic<bool> Stopping{false};
  bool DeadlinePassed = false;  // the event-loop thread's

  // Declared last: its workers end (and let go of what their jobs hold) before the
  // event loop and the rest go.
  TRenderPool Pool;

  TImpl(TServiceConfig config, THttpOptions options)
      : Config(std::move(config)),
        Options(options),
        Pool(std::max<std::size_t>(options.Workers, 1), kQueuedPerWorker * std::max<std::size_t>(options.Workers, 1)) {
    Work.emplace(Ioc.get_executor());
  }

  std::vector<std::shared_ptr<TSession>> LiveSessions() {
    std::vector<std::shared_ptr<TSession>> live;
    std::lock_guard<std::mutex> lock(SessionsLock);
    for (auto& [raw, weak] : Sessions)
      if (auto s = weak.lock()) live.push_back(std::move(s));
    return live;
  }

  void Register(TSession* raw, std::weak_ptr<TSession> weak) {
    std::lock_guard<std::mutex> lock(SessionsLock);
    Sessions.emplace(raw, std::move(weak));
  }

  // From any thread: a connection has ended.
  void Unregister(TSession* raw) {
    {
      std::lock_guard<std::mutex> lock(SessionsLock);
      Sessions.erase(raw);
    }
    if (Stopping && !LoopEnded) asio::post(Ioc, [this] { FinishIfDone(); });
  }

  void Accept();
  void BeginStop();
  void StopDeadline();
  void FinishIfDone();
};

namespace {

// One connection: reads a request, answers it, and reads the next while the client
// keeps the connection alive. Everything but the render runs on the event-loop thread.
class TSession : public std::enable_shared_from_this<TSession> {
 public:
  using TImpl = THttpService::TImpl;

  TSession(TImpl& impl, tcp::socket socket) : FImpl(impl), FStream(std::move(socket)) {}
  ~TSession() { FImpl.Unregister(this); }

  void Start() {
    FImpl.Register(this, weak_from_this());
    ReadNext();
  }

  // The service stops: an idle connection is closed; one with a request under way is
  // answered and then closed.
  void OnStop() {
    if (FState != TState::Idle) return;
    beast::error_code ec;
    if (FStream.socket().available(ec) > 0 && !ec) return;  // a request has arrived: it is answered
    FStream.socket().cancel(ec);
  }

  // The stop deadline: a request still arriving is cut.
  void OnDeadline() {
    if (FState == TState::Reading || FState == TState::Idle) Close();
  }

  void Cut() { Close(); }

 private:
  enum class TState { Idle, Reading, Waiting, Writing, Closing, Closed };

  void ReadNext() {
    if (FImpl.Stopping) return Close();
    FState = TState::Idle;
    if (FBuffer.size() > 0) return ReadHeader();  // the next request came with the last
    Expire(FImpl.Options.IdleTimeoutSeconds);
    FStream.async_read_some(FBuffer.prepare(8192), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
      if (ec) return self->Close();
      self->FBuffer.commit(n);
      self->ReadHeader();
    });
  }

  void ReadHeader() {
    FState = TState::Reading;
    FUnread = true;
    FParser.emplace();
    FParser->header_limit(kHeaderLimit);
    FParser->body_limit(FImpl.Options.MaxBodyBytes);
    // Headers and body together must arrive within the read timeout.
    Expire(FImpl.Options.ReadTimeoutSeconds);
    http::async_read_header(FStream, FBuffer, *FParser, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->ReadFailed(ec);
      const auto& req = self->FParser->get();
      if (Lower(std::string(req[http::field::expect])) == "100-continue" && !self->FParser->is_done()) {
        static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        asio::async_write(self->FStream, asio::buffer(kContinue), [self](beast::error_code ec, std::size_t) {
          if (ec) return self->Close();
          self->ReadBody();
        });
        return;
      }
      self->ReadBody();
    });
  }

  void ReadBody() {
    if (FParser->is_done()) return Handle();
    http::async_read(FStream, FBuffer, *FParser, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->ReadFailed(ec);
      self->Handle();
    });
  }

  void ReadFailed(beast::error_code ec) {
    if (ec == http::error::body_limit) {
      const bool head = FParser && FParser->is_header_done();
      FRoute = head ? RouteOf(PathOf(FParser->get().target())) : "other";
      FVersion = head ? FParser->get().version() : 11;
      return SendError(413, TooLargeMessage(), true);
    }
    // The client went, the connection was closed, or the read timeout passed (the
    // stream is closed then): nothing can be answered.
    if (ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::operation_aborted ||
        ec == beast::error::timeout || ec == asio::error::connection_reset || !FStream.socket().is_open())
      return Close();
    FRoute = "other";
    FVersion = 11;
    SendError(400, "the request is not valid HTTP: " + ec.message(), true);
  }

  std::string TooLargeMessage() const {
    return "the request body is larger than the limit of " + std::to_string(FImpl.Options.MaxBodyBytes) +
           " bytes (--max-body)";
  }

  static std::string PathOf(beast::string_view target) {
    const std::string text(target);
    return text.substr(0, text.find('?'));
  }

  void Handle() {
    FUnread = false;
    FReadAt = TClock::now();
    TRequest req = FParser->release();
    FParser.reset();
    FVersion = req.version();
    FKeepAlive = req.keep_alive();
    FHead = req.method() == http::verb::head;
    const std::string path = PathOf(req.target());
    FRoute = RouteOf(path);
    const bool get = req.method() == http::verb::get || FHead;
    // Nothing raised here may reach the event loop, which serves every connection.
    try {
      if (FRoute == "/health" && get) return Send(200, "ok\n", "text/plain");
      if (FRoute == "/metrics" && get)
        return Send(200, FImpl.Metrics.Exposition(FImpl.Pool.Workers(), FImpl.Rendering, FImpl.Pool.Queued()),
                    "text/plain; version=0.0.4; charset=utf-8");
      if (FRoute == "/reports" && get)
        return Send(200,
                    nlohmann::json(ListReports(FImpl.Config.ReportsRoot))
                            .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
                        "\n",
                    "application/json");
      if (FRoute == "/render" && req.method() == http::verb::post) return Render(std::move(req));
    } catch (const std::exception& e) {
      return SendError(500, e.what(), true);
    }
    SendError(404, "no such route: " + std::string(req.method_string()) + " " + path, false);
  }

  void Render(TRequest req) {
    FState = TState::Waiting;
    const std::string contentType(req[http::field::content_type]);
    const std::string encoding(req[http::field::content_encoding]);
    const bool multipart = Lower(contentType).rfind("multipart/form-data", 0) == 0;
    auto body = std::make_shared<std::string>(std::move(req.body()));
    const TClock::time_point queuedAt = TClock::now();
    TImpl& impl = FImpl;
    auto self = shared_from_this();
    TRenderPool::TJob job;
    job.Run = [&impl, self, body, contentType, encoding, multipart, queuedAt] {
      impl.Metrics.ObserveQueueWait(SecondsSince(queuedAt));
      auto ticket = std::make_shared<TTicket>();
      {
        std::lock_guard<std::mutex> lock(impl.TicketsLock);
        impl.Tickets.insert(ticket);
      }
      ++impl.Rendering;
      TOutcome o;
      o.Ran = true;
      try {
        const std::string text = DecodeBody(encoding, std::move(*body), impl.Options.MaxBodyBytes);
        body->clear();
        const TRenderRequest request =
            multipart ? MultipartRequest(ParseMultipart(text, MultipartBoundary(contentType))) : ParseJsonRequest(text);
        o.Pdf = RenderRequest(impl.Config, request, o.Failure,
                              [&ticket](const std::shared_ptr<TRunBudget>& budget) { ticket->Attach(budget); });
      } catch (const TRequestError& e) {
        o.Status = e.Status;
        o.Error = e.Message;
      } catch (const std::exception& e) {
        o.Status = 500;
        o.Failure = TRenderFailure::Internal;
        o.Error = e.what();
      }
      --impl.Rendering;
      o.Stopped = o.Status != 200 && ticket->WasCancelled();
      {
        std::lock_guard<std::mutex> lock(impl.TicketsLock);
        impl.Tickets.erase(ticket);
      }
      asio::post(impl.Ioc, [self, o = std::move(o)]() mutable { self->Rendered(std::move(o)); });
    };
    job.Drop = [&impl, self] {
      asio::post(impl.Ioc, [self] { self->Rendered(TOutcome{}); });
    };
    if (!FImpl.Pool.Submit(std::move(job))) Busy();
  }

  void Busy() {
    if (FImpl.DeadlinePassed)
      return SendError(503, "the service is stopping; try again", true, true);
    SendError(503, "every render worker is busy and the queue is full; try again", false, true);
  }

  void Rendered(TOutcome o) {
    if (FState != TState::Waiting) return;  // cut meanwhile
    if (!o.Ran || o.Stopped) return SendError(503, "the service is stopping; try again", true, true);
    // A body that does not unpack within the limit, or in an unknown encoding, is no render.
    if (o.Status == 413 || o.Status == 415) return SendError(o.Status, o.Error, true);
    FImpl.Metrics.CountRender(o.Status != 200, o.Failure);
    FTimed = true;
    if (o.Status != 200) return SendError(o.Status, o.Error, false, o.Status == 503);
    Send(200, std::string(reinterpret_cast<const char*>(o.Pdf.data()), o.Pdf.size()), "application/pdf");
  }

  void SendError(int status, const std::string& message, bool close, bool retry = false) {
    Send(status, ErrorBody(message), "application/json", close, retry);
  }

  // Counts the answer (before it is sent, so that a client that has its answer finds it
  // counted) and sends it.
  void Send(int status, std::string body, const char* type, bool close = false, bool retry = false) {
    FImpl.Metrics.CountRequest(FRoute, status);
    FResponse.emplace(static_cast<http::status>(status), FVersion);
    TResponse& res = *FResponse;
    res.set(http::field::content_type, type);
    if (retry) res.set(http::field::retry_after, "1");
    const bool keep = FKeepAlive && !close && !FUnread && !FImpl.Stopping;
    res.keep_alive(keep);
    res.body() = std::move(body);
    res.prepare_payload();
    if (FHead) res.body().clear();
    FState = TState::Writing;
    Expire(FImpl.Options.ReadTimeoutSeconds);
    http::async_write(FStream, res, [self = shared_from_this(), keep](beast::error_code ec, std::size_t) {
      self->Sent(ec, keep);
    });
  }

  void Sent(beast::error_code ec, bool keep) {
    if (FTimed) FImpl.Metrics.ObserveRenderSeconds(SecondsSince(FReadAt));
    FTimed = false;
    FResponse.reset();
    if (ec) return Close();
    if (keep) return ReadNext();
    if (FUnread || FBuffer.size() > 0) return Linger();
    Close();
  }

  // Closes the sending side and reads what the client still sends until it closes its
  // own, for a short while.
  void Linger() {
    FState = TState::Closing;
    beast::error_code ec;
    FStream.socket().shutdown(tcp::socket::shutdown_send, ec);
    Expire(kLingerSeconds);
    FBuffer.clear();
    FStream.async_read_some(FBuffer.prepare(16384), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->Close();
      self->FBuffer.clear();
      self->Linger();
    });
  }

  void Close() {
    if (FState == TState::Closed) return;
    FState = TState::Closed;
    beast::error_code ec;
    FStream.socket().shutdown(tcp::socket::shutdown_both, ec);
    FStream.close();
  }

  // Seconds for the operations that follow; 0 for no limit.
  void Expire(double seconds) {
    if (seconds > 0)
      FStream.expires_after(Duration(seconds));
    else
      FStream.expires_never();
  }

  TImpl& FImpl;
  beast::tcp_stream FStream;
  beast::flat_buffer FBuffer;
  std::optional<http::request_parser<http::string_body>> FParser;
  std::optional<TResponse> FResponse;
  TState FState = TState::Idle;
  std::string FRoute = "other";
  unsigned FVersion = 11;
  bool FKeepAlive = false;
  bool FHead = false;
  bool FUnread = false;  // the request in hand was not read to its end
  bool FTimed = false;   // the answer ends a render, timed from FReadAt
  TClock::time_point FReadAt;
};

}  // namespace

void THttpService::TImpl::Accept() {
  Acceptor.async_accept(Ioc, [this](beast::error_code ec, tcp::socket socket) {
    if (Stopping || !Acceptor.is_open()) return;
    if (ec) {
      // Out of descriptors or memory: try again shortly rather than spin.
      AcceptRetry.expires_after(std::chrono::milliseconds(50));
      AcceptRetry.async_wait([this](beast::error_code ec) {
        if (!ec) Accept();
      });
      return;
    }
    // Answers on kept-alive connections go out at once rather than wait for the
    // client's delayed acknowledgement.
    socket.set_option(tcp::no_delay(true), ec);
    std::make_shared<TSession>(*this, std::move(socket))->Start();
    Accept();
  });
}

void THttpService::TImpl::BeginStop() {
  if (Stopping.exchange(true)) return;
  beast::error_code ec;
  Acceptor.close(ec);
  AcceptRetry.cancel();
  StopTimer.expires_after(Duration(Options.StopTimeoutSeconds));
  StopTimer.async_wait([this](beast::error_code ec) {
    if (!ec) StopDeadline();
  });
  for (const auto& s : LiveSessions()) s->OnStop();
  FinishIfDone();
}

void THttpService::TImpl::StopDeadline() {
  DeadlinePassed = true;
  // Renders still waiting are answered 503 (their answers are posted to this thread),
  // and renders still running are cancelled, to be answered 503 as they end.
  Pool.DropQueued();
  {
    std::lock_guard<std::mutex> lock(TicketsLock);
    for (const auto& t : Tickets) t->Cancel();
  }
  for (const auto& s : LiveSessions()) s->OnDeadline();
  StopTimer.expires_after(Duration(kStopGraceSeconds));
  StopTimer.async_wait([this](beast::error_code ec) {
    if (ec) return;
    for (const auto& s : LiveSessions()) s->Cut();
    // A render that has not ended is not waited for by the event loop.
    Work.reset();
    Ioc.stop();
  });
}

void THttpService::TImpl::FinishIfDone() {
  if (!Stopping) return;
  {
    std::lock_guard<std::mutex> lock(SessionsLock);
    if (!Sessions.empty()) return;
  }
  StopTimer.cancel();
  Work.reset();
}

THttpService::THttpService(TServiceConfig Config, THttpOptions Options)
    : FImpl(std::make_unique<TImpl>(std::move(Config), Options)) {}

THttpService::~THttpService() = default;

int THttpService::Bind(const std::string& Host, int Port) {
  const std::string where = "cannot listen on " + Host + ":" + std::to_string(Port);
  beast::error_code ec;
  tcp::resolver resolver(FImpl->Ioc);
  const auto endpoints = resolver.resolve(Host, std::to_string(Port), tcp::resolver::passive, ec);
  if (ec || endpoints.empty()) throw Exception(where + ": " + (ec ? ec.message() : "no such address"));
  const tcp::endpoint endpoint = *endpoints.begin();
  tcp::acceptor& acceptor = FImpl->Acceptor;
  acceptor.open(endpoint.protocol(), ec);
  // SO_REUSEADDR only (no SO_REUSEPORT): a port another server listens on is an error
  // rather than shared with it.
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(kListenBacklog, ec);
  if (ec) {
    acceptor.close();
    throw Exception(where + (ec == asio::error::address_in_use
                                 ? std::string(": the address is in use (is another server running there?)")
                                 : ": " + ec.message()));
  }
  return acceptor.local_endpoint().port();
}

void THttpService::Run() {
  FImpl->Accept();
  FImpl->Ioc.run();
  FImpl->LoopEnded = true;
  FImpl->Pool.Stop();
}

void THttpService::Stop() {
  asio::post(FImpl->Ioc, [impl = FImpl.get()] { impl->BeginStop(); });
}

}  // namespace korvel::cli::serve
