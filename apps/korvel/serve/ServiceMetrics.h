#pragma once

// Counts and latencies of the service, given out in the Prometheus text exposition
// format at GET /metrics. Safe to use from every thread.

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "serve/RenderJob.h"

namespace korvel::cli::serve {

class TServiceMetrics {
 public:
  // Upper bounds (seconds) of the latency histogram's buckets; +Inf follows.
  static constexpr std::array<double, 12> kBuckets{0.005, 0.01, 0.025, 0.05, 0.1, 0.25,
                                                   0.5,   1,    2.5,   5,    10,  30};

  // One answered request: its route ("/render", "/reports", ... or "other" for any
  // path the service does not serve) and status.
  void CountRequest(const std::string& Route, int Status);
  // One render that ran, by its result; Failed with the failure's kind.
  void CountRender(bool Failed, TRenderFailure Failure);
  // A render request from the moment it was read to the moment its answer was sent,
  // waiting for a worker included.
  void ObserveRenderSeconds(double Seconds);
  // The time a render waited in the queue for a worker.
  void ObserveQueueWait(double Seconds);

  // The exposition text; the gauges of the worker pool are passed in.
  std::string Exposition(std::size_t Workers, std::size_t BusyWorkers, std::size_t Queued) const;

 private:
  mutable std::mutex FMutex;
  std::map<std::pair<std::string, int>, std::uint64_t> FRequests;
  std::map<std::string, std::uint64_t> FRenders;  // by result
  struct THistogram {
    std::array<std::uint64_t, kBuckets.size()> Buckets{};
    std::uint64_t Count = 0;
    double Sum = 0;
    void Observe(double Seconds);
    void Write(std::string& Out, const char* Name, const char* Help) const;
  };
  THistogram FRenderSeconds;
  THistogram FQueueWait;
};

}  // namespace korvel::cli::serve
