#pragma once

// A fixed set of worker threads that run the renders of the service, so that the
// number of renders at a time stays at the number of workers however many
// connections are open. Jobs wait in a queue of bounded length.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace korvel::cli::serve {

class TRenderPool {
 public:
  // Workers threads and at most MaxQueued jobs waiting for one.
  TRenderPool(std::size_t Workers, std::size_t MaxQueued);
  // Stop(), then waits for the workers.
  ~TRenderPool();
  TRenderPool(const TRenderPool&) = delete;
  TRenderPool& operator=(const TRenderPool&) = delete;

  // Queues a job; false (and the job is not run) when the queue is full or the pool
  // is stopping.
  bool Submit(std::function<void()> Job);
  // Takes no more jobs; the workers finish every job already queued and end.
  void Stop();

  std::size_t Workers() const { return FThreads.size(); }

 private:
  void WorkerLoop();

  std::mutex FMutex;
  std::condition_variable FWake;
  std::deque<std::function<void()>> FQueue;
  std::size_t FMaxQueued;
  bool FStopping = false;
  std::vector<std::thread> FThreads;
};

}  // namespace korvel::cli::serve
