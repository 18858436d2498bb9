#pragma once

// Limits on one run of reports (pages, time, memory), for services that render what
// other people send. A TRunBudgetScope installs the limits for the current thread; the
// band walk, the loaders and the places where input size drives an allocation call the
// checks below, which do nothing (beyond a thread-local read) while no scope is
// installed. A budget that is exceeded raises EBudgetExceeded, a korvel::Exception.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "rtl/Exception.h"

namespace korvel {

// 0 means "no limit" for each field.
struct TRunLimits {
  // Pages of the document being made, checked as each page begins in either pass (the
  // counting pass meets the limit before anything is drawn).
  uint64_t MaxPages = 0;
  double TimeoutSeconds = 0;    // from the scope's start to the end of the run
  uint64_t MaxMemoryBytes = 0;  // bytes held at one time by the charged allocations
  // How the user set each limit, added in brackets to its message when not empty,
  // e.g. "--max-pages": "page limit of 500 pages reached (--max-pages)".
  std::string PagesSetting, TimeSetting, MemorySetting;
};

class KORVEL_EXPORT EBudgetExceeded : public Exception {
 public:
  // Cancelled: TRunBudget::Cancel was called (from any thread).
  enum class TKind { Pages, Time, Memory, Cancelled };
  EBudgetExceeded(TKind Kind, const std::string& Message) : Exception(Message), FKind(Kind) {}
  TKind Kind() const { return FKind; }

 private:
  TKind FKind;
};

// Seconds on a monotonic clock; the default is std::chrono::steady_clock. Tests pass
// a clock of their own to reach a deadline at a known point. Called from every thread
// that joins the budget.
using TBudgetClock = std::function<double()>;

// The state of one run: its limits, its start, the memory charged to it and a cancel
// flag. Shared by the threads of the run (see TRunBudgetScope); every member is safe
// to call from any thread.
//
// The first limit exceeded trips the budget: every later check of the run raises that
// same error again. So a run fails even where a caller catches the error on its way
// (an unreadable subreport that draws nothing) or wraps it into a korvel::Exception
// with more context, and Failure() tells the kind afterwards.
class KORVEL_EXPORT TRunBudget {
 public:
  explicit TRunBudget(TRunLimits Limits, TBudgetClock Clock = {});
  TRunBudget(const TRunBudget&) = delete;
  TRunBudget& operator=(const TRunBudget&) = delete;

  const TRunLimits& Limits() const { return FLimits; }
  double ElapsedSeconds() const;
  uint64_t MemoryInUse() const { return FMemory.load(std::memory_order_relaxed); }
  uint64_t PeakMemory() const { return FPeak.load(std::memory_order_relaxed); }

  // Makes the next deadline check of the run raise EBudgetExceeded(Cancelled).
  void Cancel() { FCancelled.store(true, std::memory_order_relaxed); }
  bool Cancelled() const { return FCancelled.load(std::memory_order_relaxed); }

  // The error that tripped the budget, or null while no limit was exceeded.
  std::shared_ptr<const EBudgetExceeded> Failure() const;

  // Raises EBudgetExceeded(Time) past the deadline ("... while <Where>") and
  // EBudgetExceeded(Cancelled) after Cancel.
  void CheckDeadline(const char* Where) const;
  // True when CheckDeadline would raise: a limit was exceeded, the run was cancelled
  // or its time is up.
  bool DeadlineReached() const;
  // Adds Bytes to the memory in use; raises EBudgetExceeded(Memory) naming What (and
  // charges nothing) when that would pass the limit.
  void Charge(uint64_t Bytes, const char* What);
  void Release(uint64_t Bytes);
  // Raises EBudgetExceeded(Pages) when PageCount passes the page limit.
  void CheckPages(uint64_t PageCount) const;

 private:
  TRunLimits FLimits;
  TBudgetClock FClock;
  double FStart;
  std::atomic<uint64_t> FMemory{0};
  std::atomic<uint64_t> FPeak{0};
  std::atomic<bool> FCancelled{false};
  mutable std::mutex FFailureLock;
  mutable std::shared_ptr<const EBudgetExceeded> FFailure;  // set once
  mutable std::atomic<bool> FTripped{false};

  [[noreturn]] void Trip(EBudgetExceeded::TKind Kind, const std::string& Message) const;
  void RaiseIfTripped() const;
};

// Installs a budget for the runs on the current thread, for the scope's lifetime.
// Scopes nest: the previous one comes back when the inner one ends. A worker thread
// joins the run of another thread with the second constructor (and the budget it got
// from CurrentRunBudget there); a null budget installs "no limits".
class KORVEL_EXPORT TRunBudgetScope {
 public:
  explicit TRunBudgetScope(const TRunLimits& Limits, TBudgetClock Clock = {});
  explicit TRunBudgetScope(std::shared_ptr<TRunBudget> Budget);
  ~TRunBudgetScope();
  TRunBudgetScope(const TRunBudgetScope&) = delete;
  TRunBudgetScope& operator=(const TRunBudgetScope&) = delete;

  // Null for a scope that installs no limits.
  const std::shared_ptr<TRunBudget>& Budget() const { return FBudget; }
  // Cancels the run from any thread (see TRunBudget::Cancel).
  void Cancel() const {
    if (FBudget) FBudget->Cancel();
  }

 private:
  std::shared_ptr<TRunBudget> FBudget;
  TRunBudgetScope* FPrevious;
};

// The budget installed on the current thread, or null.
KORVEL_EXPORT std::shared_ptr<TRunBudget> CurrentRunBudget();

// True while a scope with a budget is installed on this thread.
KORVEL_EXPORT bool BudgetInstalled();

// The checks against the current thread's budget; nothing happens without one.
KORVEL_EXPORT void BudgetCheckDeadline(const char* Where);
KORVEL_EXPORT void BudgetCheckPages(uint64_t PageCount);
KORVEL_EXPORT void BudgetChargeMemory(uint64_t Bytes, const char* What);
// The same check for code that does not know which part of the run it works for (the
// expression evaluator, a picture decoder): What is the work ("evaluating an
// expression"), and the innermost TBudgetPlace of the thread adds where it happens.
// The place is described only when the limit is reached.
KORVEL_EXPORT void BudgetCheckDeadlineAtPlace(const char* What);

// Names the part of the run the current thread works on (an element of a band on a
// page) for the duration of the scope, for BudgetCheckDeadlineAtPlace. Describe is
// called with Context only when a limit is reached; both must outlive the scope.
// Scopes nest, the innermost one names the place. Cheap enough for every element.
class KORVEL_EXPORT TBudgetPlace {
 public:
  using TDescribe = std::string (*)(const void* Context);
  TBudgetPlace(TDescribe Describe, const void* Context) noexcept;
  ~TBudgetPlace();
  TBudgetPlace(const TBudgetPlace&) = delete;
  TBudgetPlace& operator=(const TBudgetPlace&) = delete;

 private:
  TDescribe FDescribe;
  const void* FContext;
  TBudgetPlace* FPrevious;
  friend std::string BudgetPlaceText();
};

// The description of the innermost place on this thread, or "" without one.
KORVEL_EXPORT std::string BudgetPlaceText();

// Gives back bytes charged with BudgetChargeMemory under the same (still installed)
// scope. Prefer TBudgetCharge, which remembers its budget.
KORVEL_EXPORT void BudgetReleaseMemory(uint64_t Bytes);

// Memory charged by an owner (a row store, a picture, a buffer) for as long as it
// holds it: charged to the budget of the thread that first charges, given back to
// that budget when reduced, cleared or destroyed, even after the scope has ended. A
// copy charges the same amount again; a move takes the charge along.
class KORVEL_EXPORT TBudgetCharge {
 public:
  TBudgetCharge() = default;
  ~TBudgetCharge() { Clear(); }
  TBudgetCharge(const TBudgetCharge& Other);
  TBudgetCharge& operator=(const TBudgetCharge& Other);
  TBudgetCharge(TBudgetCharge&& Other) noexcept;
  TBudgetCharge& operator=(TBudgetCharge&& Other) noexcept;

  // Charges Bytes more; raises EBudgetExceeded(Memory) naming What when over the limit
  // (the charge then stays as it was).
  void Add(uint64_t Bytes, const char* What);
  // Charges or gives back the difference to Total.
  void Set(uint64_t Total, const char* What);
  void Clear() noexcept;
  uint64_t Bytes() const { return FBytes; }

 private:
  std::shared_ptr<TRunBudget> FBudget;
  uint64_t FBytes = 0;
};

}  // namespace korvel
