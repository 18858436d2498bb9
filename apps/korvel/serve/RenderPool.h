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
  // A job: Run on a worker, or Drop (on the thread that drops it) when it is taken
  // out of the queue before a worker started it. Neither raises.
  struct TJob {
    std::function<void()> Run;
    std::function<void()> Drop;
  };

  // Workers threads and at most MaxQueued jobs waiting for one.
  TRenderPool(std::size_t Workers, std::size_t MaxQueued);
  // Stop(), then waits for the workers.
  ~TRenderPool();
  TRenderPool(const TRenderPool&) = delete;
  TRenderPool& operator=(const TRenderPool&) = delete;

  // Queues a job; false (and the job is neither run nor dropped) when the queue is
  // full or the pool is stopping.
  bool Submit(TJob Job);
  // Drops every job still waiting, and every job submitted later is refused; the jobs
  // running go on.
  void DropQueued();
  // Takes no more jobs; the workers finish every job already queued and end.
  void Stop();

  std::size_t Workers() const { return FThreads.size(); }
  std::size_t Queued() const;

 private:
  void WorkerLoop();

  mutable std::mutex FMutex;
  std::condition_variable FWake;
  std::deque<TJob> FQueue;
  std::size_t FMaxQueued;
  bool FStopping = false;
  std::vector<std::thread> FThreads;
};

}  // namespace korvel::cli::serve
