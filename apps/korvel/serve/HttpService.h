#pragma once

// The HTTP side of `korvel serve`: the routes, over the render pool. One event-loop
// thread accepts connections, reads requests and sends answers (Boost.Asio and
// Boost.Beast), so that connections are not bounded by render threads: /health and
// /metrics are answered at once whatever the renders do, and a render beyond the queue
// is answered 503 at once.
//   POST /render    a JSON request or a multipart form -> application/pdf
//   GET  /reports   the report files under the reports folder (a JSON array)
//   GET  /health    "ok" while the service takes requests
//   GET  /metrics   counts and latencies in the Prometheus text format
// Every error answers {"error": "one line"} with its status.

#include <cstddef>
#include <memory>
#include <string>

#include "serve/RenderJob.h"

namespace korvel::cli::serve {

struct THttpOptions {
  std::size_t Workers = 1;          // render threads
  std::size_t MaxBodyBytes = 0;     // larger bodies are answered 413
  // Seconds a request's headers and body may take to arrive, from its first byte; and
  // an answer to be taken by the client.
  double ReadTimeoutSeconds = 30;
  // Seconds after Stop until renders still waiting for a worker (or running) are
  // answered 503 and connections still open are cut.
  double StopTimeoutSeconds = 30;
  // Seconds a kept-alive connection may stay idle between requests.
  double IdleTimeoutSeconds = 5;
};

class THttpService {
 public:
  THttpService(TServiceConfig Config, THttpOptions Options);
  ~THttpService();
  THttpService(const THttpService&) = delete;
  THttpService& operator=(const THttpService&) = delete;

  // Binds the listening socket and returns its port (the system's choice for port 0);
  // raises Exception when the address cannot be bound.
  int Bind(const std::string& Host, int Port);
  // Serves until Stop, then answers the requests already accepted (within the stop
  // timeout) and returns.
  void Run();
  // Stops taking connections and closes idle ones; may be called from any thread.
  void Stop();

  struct TImpl;  // the connections reach the service through it

 private:
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace korvel::cli::serve
