#pragma once

// The HTTP side of `korvel serve`: the routes, on cpp-httplib, over the render pool.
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
  // Serves until Stop, then finishes the renders in flight and returns.
  void Run();
  // Stops taking connections; may be called from any thread.
  void Stop();

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace korvel::cli::serve
