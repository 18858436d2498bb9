#include "rtl/MainThread.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace korvel {

namespace {

struct TCall {
  std::function<void()> Proc;
  bool Waited = false;  // Synchronize: the caller waits for Done
  bool Done = false;
  std::exception_ptr Error;
};

struct TQueueState {
  std::mutex Mutex;
  std::condition_variable Arrived;  // a call was queued
  std::condition_variable Finished;  // a waited call ran
  std::deque<std::shared_ptr<TCall>> Calls;
  std::function<void()> Wake;
  std::thread::id Main = std::this_thread::get_id();
};

TQueueState& State() {
  static TQueueState state;
  return state;
}

// Loading the run-time layer happens on the program's first thread.
const bool kMainRecorded = (State(), true);

void Push(const std::shared_ptr<TCall>& Call) {
  TQueueState& s = State();
  std::function<void()> wake;
  {
    std::lock_guard<std::mutex> lock(s.Mutex);
    s.Calls.push_back(Call);
    wake = s.Wake;
  }
  s.Arrived.notify_all();
  if (wake) wake();
}

}  // namespace

bool IsMainThread() {
  (void)kMainRecorded;
  TQueueState& s = State();
  std::lock_guard<std::mutex> lock(s.Mutex);
  return s.Main == std::this_thread::get_id();
}

void SetMainThread() {
  TQueueState& s = State();
  std::lock_guard<std::mutex> lock(s.Mutex);
  s.Main = std::this_thread::get_id();
}

void Synchronize(std::function<void()> Proc) {
  if (!Proc) return;
  if (IsMainThread()) {
    Proc();
    return;
  }
  auto call = std::make_shared<TCall>();
  call->Proc = std::move(Proc);
  call->Waited = true;
  Push(call);
  TQueueState& s = State();
  std::unique_lock<std::mutex> lock(s.Mutex);
  s.Finished.wait(lock, [&] { return call->Done; });
  if (call->Error) std::rethrow_exception(call->Error);
}

void Queue(std::function<void()> Proc) {
  if (!Proc) return;
  auto call = std::make_shared<TCall>();
  call->Proc = std::move(Proc);
  Push(call);
}

bool CheckSynchronize(int TimeoutMs) {
  if (!IsMainThread()) return false;
  TQueueState& s = State();
  std::deque<std::shared_ptr<TCall>> calls;
  {
    std::unique_lock<std::mutex> lock(s.Mutex);
    if (s.Calls.empty() && TimeoutMs > 0)
      s.Arrived.wait_for(lock, std::chrono::milliseconds(TimeoutMs), [&] { return !s.Calls.empty(); });
    calls.swap(s.Calls);
  }
  for (size_t i = 0; i < calls.size(); ++i) {
    const std::shared_ptr<TCall>& call = calls[i];
    try {
      call->Proc();
    } catch (...) {
      if (!call->Waited) {
        // A queued call has nobody to tell but the loop that runs it: the calls after
        // it go back to the front of the queue, so none is lost and no waiting caller
        // waits for ever.
        {
          std::lock_guard<std::mutex> lock(s.Mutex);
          s.Calls.insert(s.Calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(i) + 1, calls.end());
        }
        throw;
      }
      call->Error = std::current_exception();  // raised again in the waiting caller
    }
    if (call->Waited) {
      {
        std::lock_guard<std::mutex> lock(s.Mutex);
        call->Done = true;
      }
      s.Finished.notify_all();
    }
  }
  return !calls.empty();
}

std::function<void()> SetWakeMainThread(std::function<void()> Wake) {
  TQueueState& s = State();
  std::lock_guard<std::mutex> lock(s.Mutex);
  std::function<void()> previous = std::move(s.Wake);
  s.Wake = std::move(Wake);
  return previous;
}

}  // namespace korvel
