// A bounded load on a running `korvel serve`: REQUESTS posts of one body from THREADS
// client threads (each with its own keep-alive connection), then the throughput and the
// latency percentiles. scripts/bench.sh starts the server and runs this against it.
//
//   serve_load HOST PORT BODY.json REQUESTS THREADS LABEL

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: serve_load HOST PORT BODY.json REQUESTS THREADS LABEL\n");
    return 2;
  }
  const std::string host = argv[1];
  const int port = std::atoi(argv[2]);
  std::ifstream in(argv[3], std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string body = buffer.str();
  const int requests = std::atoi(argv[4]);
  const int threads = std::atoi(argv[5]);
  const std::string label = argv[6];

  using Clock = std::chrono::steady_clock;
  std::atomic<int> next{0};
  std::atomic<int> failed{0};
  std::mutex lock;
  std::vector<double> latencies;  // milliseconds
  latencies.reserve(static_cast<size_t>(requests));
  const auto start = Clock::now();
  std::vector<std::thread> clients;
  for (int t = 0; t < threads; ++t)
    clients.emplace_back([&] {
      httplib::Client client(host, port);
      client.set_keep_alive(true);
      client.set_read_timeout(300);
      std::vector<double> mine;
      while (next.fetch_add(1) < requests) {
        const auto sent = Clock::now();
        const httplib::Result r = client.Post("/render", body, "application/json");
        mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
        if (!r || r->status != 200 || r->body.rfind("%PDF-", 0) != 0) ++failed;
      }
      std::lock_guard<std::mutex> guard(lock);
      latencies.insert(latencies.end(), mine.begin(), mine.end());
    });
  for (std::thread& t : clients) t.join();
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();

  std::sort(latencies.begin(), latencies.end());
  auto percentile = [&](double p) {
    if (latencies.empty()) return 0.0;
    const size_t i = static_cast<size_t>(p / 100.0 * static_cast<double>(latencies.size() - 1) + 0.5);
    return latencies[std::min(i, latencies.size() - 1)];
  };
  std::printf("%-12s %8d %8d %7d %8.2f %9.1f %9.1f %9.1f %9.1f\n", label.c_str(), requests, threads, failed.load(), wall,
              requests / wall, percentile(50), percentile(90), percentile(99));
  return failed.load() == 0 ? 0 : 1;
}
