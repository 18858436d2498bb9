// The load client of the service benchmark (bench/serve_load starts the services and
// runs it): CONNECTIONS client threads, each with its own kept-alive connection, post
// one body to /render for SECONDS (or until REQUESTS answers), then the throughput and
// the latency percentiles of the answers. A 503 (busy) answer is counted apart and
// retried after its Retry-After, as a client of the service should. With --health, one
// more connection asks GET /health every 10 ms meanwhile, and its latencies are given.
//
//   serve_load HOST PORT BODY.json REQUESTS SECONDS CONNECTIONS LABEL [--health]
// prints: LABEL CONNECTIONS answers errors busy req/s p50 p99 [health p50 p99 (ms) and
// the number of /health answers]

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Percentile(std::vector<double>& values, double p) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const size_t i = static_cast<size_t>(p / 100.0 * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(i, values.size() - 1)];
}

double Millis(Clock::time_point from) { return std::chrono::duration<double, std::milli>(Clock::now() - from).count(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8 && !(argc == 9 && std::strcmp(argv[8], "--health") == 0)) {
    std::fprintf(stderr, "usage: serve_load HOST PORT BODY.json REQUESTS SECONDS CONNECTIONS LABEL [--health]\n");
    return 2;
  }
  const std::string host = argv[1];
  const int port = std::atoi(argv[2]);
  std::ifstream in(argv[3], std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string body = buffer.str();
  const int requests = std::atoi(argv[4]);
  const double seconds = std::atof(argv[5]);
  const int connections = std::atoi(argv[6]);
  const std::string label = argv[7];
  const bool health = argc == 9;

  std::atomic<int> answered{0}, failed{0}, busy{0};
  std::atomic<bool> done{false};
  std::mutex lock;
  std::vector<double> latencies, healthLatencies;  // milliseconds
  const auto start = Clock::now();
  const auto until = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  std::vector<std::thread> clients;
  for (int t = 0; t < connections; ++t)
    clients.emplace_back([&] {
      httplib::Client client(host, port);
      client.set_keep_alive(true);
      // The request's head and body are two writes: without TCP_NODELAY the body waits
      // for the server's delayed acknowledgement of the head.
      client.set_tcp_nodelay(true);
      client.set_read_timeout(300);
      std::vector<double> mine;
      while (Clock::now() < until && answered.load() < requests) {
        const auto sent = Clock::now();
        const httplib::Result r = client.Post("/render", body, "application/json");
        if (r && r->status == 503) {
          ++busy;
          std::this_thread::sleep_for(std::chrono::seconds(std::max(1, std::atoi(r->get_header_value("Retry-After").c_str()))));
          continue;
        }
        mine.push_back(Millis(sent));
        ++answered;
        if (!r || r->status != 200 || r->body.rfind("%PDF-", 0) != 0) ++failed;
      }
      std::lock_guard<std::mutex> guard(lock);
      latencies.insert(latencies.end(), mine.begin(), mine.end());
    });
  std::thread prober;
  if (health)
    prober = std::thread([&] {
      httplib::Client client(host, port);
      client.set_keep_alive(true);
      client.set_tcp_nodelay(true);
      client.set_read_timeout(60);
      while (!done) {
        const auto sent = Clock::now();
        const httplib::Result r = client.Get("/health");
        const double ms = Millis(sent);
        if (r && r->status == 200) healthLatencies.push_back(ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  for (std::thread& t : clients) t.join();
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  done = true;
  if (prober.joinable()) prober.join();

  const double p50 = Percentile(latencies, 50), p99 = Percentile(latencies, 99);
  std::printf("%-34s %5d %8d %6d %6d %9.1f %9.1f %9.1f", label.c_str(), connections, answered.load(), failed.load(),
              busy.load(), answered.load() / wall, p50, p99);
  if (health)
    std::printf(" %9.2f %9.2f %6zu", Percentile(healthLatencies, 50), Percentile(healthLatencies, 99),
                healthLatencies.size());
  std::printf("\n");
  return failed.load() == 0 ? 0 : 1;
}
