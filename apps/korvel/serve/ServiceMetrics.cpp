#include "serve/ServiceMetrics.h"

#include <cstdio>

namespace korvel::cli::serve {

namespace {

const char* ResultName(bool failed, TRenderFailure failure) {
  if (!failed) return "ok";
  switch (failure) {
    case TRenderFailure::Input:
      return "bad_input";
    case TRenderFailure::Pages:
      return "page_limit";
    case TRenderFailure::Memory:
      return "memory_limit";
    case TRenderFailure::Time:
      return "timeout";
    case TRenderFailure::Internal:
      break;
  }
  return "server_error";
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

}  // namespace

void TServiceMetrics::CountRequest(const std::string& Route, int Status) {
  std::lock_guard<std::mutex> lock(FMutex);
  ++FRequests[{Route, Status}];
}

void TServiceMetrics::CountRender(bool Failed, TRenderFailure Failure) {
  std::lock_guard<std::mutex> lock(FMutex);
  ++FRenders[ResultName(Failed, Failure)];
}

void TServiceMetrics::ObserveRenderSeconds(double Seconds) {
  std::lock_guard<std::mutex> lock(FMutex);
  FRenderSeconds.Observe(Seconds);
}

void TServiceMetrics::ObserveQueueWait(double Seconds) {
  std::lock_guard<std::mutex> lock(FMutex);
  FQueueWait.Observe(Seconds);
}

void TServiceMetrics::THistogram::Observe(double Seconds) {
  for (size_t i = 0; i < kBuckets.size(); ++i)
    if (Seconds <= kBuckets[i]) ++Buckets[i];
  ++Count;
  Sum += Seconds;
}

void TServiceMetrics::THistogram::Write(std::string& Out, const char* Name, const char* Help) const {
  const std::string name = Name;
  Out += "# HELP " + name + " " + Help + "\n# TYPE " + name + " histogram\n";
  for (size_t i = 0; i < kBuckets.size(); ++i)
    Out += name + "_bucket{le=\"" + Number(kBuckets[i]) + "\"} " + std::to_string(Buckets[i]) + "\n";
  Out += name + "_bucket{le=\"+Inf\"} " + std::to_string(Count) + "\n";
  Out += name + "_sum " + Number(Sum) + "\n";
  Out += name + "_count " + std::to_string(Count) + "\n";
}

std::string TServiceMetrics::Exposition(std::size_t Workers, std::size_t BusyWorkers, std::size_t Queued) const {
  std::lock_guard<std::mutex> lock(FMutex);
  std::string out;
  out += "# HELP korvel_http_requests_total HTTP requests answered, by route and status.\n"
         "# TYPE korvel_http_requests_total counter\n";
  for (const auto& [key, count] : FRequests)
    out += "korvel_http_requests_total{route=\"" + key.first + "\",status=\"" + std::to_string(key.second) +
           "\"} " + std::to_string(count) + "\n";
  out += "# HELP korvel_renders_total Render requests, by result (ok, bad_input, page_limit, memory_limit, "
         "timeout, server_error).\n"
         "# TYPE korvel_renders_total counter\n";
  for (const char* result : {"ok", "bad_input", "page_limit", "memory_limit", "timeout", "server_error"}) {
    auto it = FRenders.find(result);
    out += std::string("korvel_renders_total{result=\"") + result + "\"} " +
           std::to_string(it == FRenders.end() ? 0 : it->second) + "\n";
  }
  FRenderSeconds.Write(out, "korvel_render_duration_seconds",
                       "Time from the moment a render request was read to the moment its answer was sent, "
                       "waiting for a worker included.");
  FQueueWait.Write(out, "korvel_render_queue_wait_seconds", "Time a render waited in the queue for a worker.");
  out += "# HELP korvel_render_workers Worker threads that render.\n"
         "# TYPE korvel_render_workers gauge\n"
         "korvel_render_workers " + std::to_string(Workers) + "\n";
  out += "# HELP korvel_renders_in_progress Renders running now.\n"
         "# TYPE korvel_renders_in_progress gauge\n"
         "korvel_renders_in_progress " + std::to_string(BusyWorkers) + "\n";
  out += "# HELP korvel_renders_queued Render requests waiting for a worker.\n"
         "# TYPE korvel_renders_queued gauge\n"
         "korvel_renders_queued " + std::to_string(Queued) + "\n";
  return out;
}

}  // namespace korvel::cli::serve
