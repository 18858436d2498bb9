#include "serve/RenderPool.h"

namespace korvel::cli::serve {

TRenderPool::TRenderPool(std::size_t Workers, std::size_t MaxQueued) : FMaxQueued(MaxQueued) {
  FThreads.reserve(Workers);
  for (std::size_t i = 0; i < Workers; ++i) FThreads.emplace_back([this] { WorkerLoop(); });
}

TRenderPool::~TRenderPool() {
  Stop();
  for (std::thread& t : FThreads) t.join();
}

bool TRenderPool::Submit(TJob Job) {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    if (FStopping || FQueue.size() >= FMaxQueued) return false;
    FQueue.push_back(std::move(Job));
  }
  FWake.notify_one();
  return true;
}

void TRenderPool::DropQueued() {
  std::deque<TJob> dropped;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FStopping = true;
    dropped.swap(FQueue);
  }
  FWake.notify_all();
  for (TJob& job : dropped)
    if (job.Drop) job.Drop();
}

void TRenderPool::Stop() {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FStopping = true;
  }
  FWake.notify_all();
}

std::size_t TRenderPool::Queued() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FQueue.size();
}

void TRenderPool::WorkerLoop() {
  std::unique_lock<std::mutex> lock(FMutex);
  for (;;) {
    FWake.wait(lock, [this] { return FStopping || !FQueue.empty(); });
    if (FQueue.empty()) return;  // stopping, and nothing is left to do
    TJob job = std::move(FQueue.front());
    FQueue.pop_front();
    lock.unlock();
    job.Run();
    job = {};  // what the job holds is let go of before the next wait
    lock.lock();
  }
}

}  // namespace korvel::cli::serve
