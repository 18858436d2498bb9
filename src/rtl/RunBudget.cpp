/*
 * Keeps one run's limits on pages, time and memory, and the thread-local links that let any code
 * check them. Each thread has a stack of TRunBudgetScope and a stack of TBudgetPlace, linked
 * through FPrevious and restored by their destructors; the free Budget* functions use the
 * innermost scope and do nothing without one. The first exceeded limit is stored once under a
 * lock, with an atomic flag, so later checks on any thread raise a copy of it. TBudgetCharge
 * remembers the budget it charged, so it can give bytes back after the scope has ended.
 */
#include "rtl/RunBudget.h"

#include <chrono>
#include <cstdio>
#include <utility>

namespace korvel {
namespace {

// Constructors push themselves and destructors pop back to FPrevious, so scopes on a thread must
// end in the reverse order of their creation.
thread_local TRunBudgetScope* tCurrent = nullptr;
thread_local TBudgetPlace* tPlace = nullptr;

// Only differences from FStart are used, so the epoch does not matter.
double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// " (--max-pages)" for a limit the user set with that option; nothing otherwise.
std::string Setting(const std::string& setting) { return setting.empty() ? std::string() : " (" + setting + ")"; }

// %g keeps the text short: 30 prints as "30" and 2.5 as "2.5".
std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

// Whole mebibytes as "64 MB", other amounts in bytes.
std::string MemoryAmount(uint64_t bytes) {
  // 67108864 bytes gives "64 MB"; 1000000 bytes is not whole mebibytes and gives "1000000 bytes".
  constexpr uint64_t kMB = uint64_t{1} << 20;
  if (bytes >= kMB && bytes % kMB == 0) return std::to_string(bytes / kMB) + " MB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::string While(const char* where) {
  return where != nullptr && *where != '\0' ? std::string(" while ") + where : std::string();
}

}  // namespace

// An empty Clock falls back to SteadySeconds. FStart reads the clock here, so the timeout counts
// from the budget's creation.
TRunBudget::TRunBudget(TRunLimits Limits, TBudgetClock Clock)
    : FLimits(std::move(Limits)), FClock(Clock ? std::move(Clock) : TBudgetClock(&SteadySeconds)), FStart(FClock()) {}

double TRunBudget::ElapsedSeconds() const { return FClock() - FStart; }

// The flag is tested first, so the usual untripped case takes no lock. The acquire pairs with the
// release store in Trip, so FFailure is visible once the flag is.
std::shared_ptr<const EBudgetExceeded> TRunBudget::Failure() const {
  if (!FTripped.load(std::memory_order_acquire)) return nullptr;
  std::lock_guard<std::mutex> lock(FFailureLock);
  return FFailure;
}

// Only the first failure is stored. A later Trip of another kind, from any thread, raises that
// first error instead of its own.
void TRunBudget::Trip(EBudgetExceeded::TKind Kind, const std::string& Message) const {
  {
    std::lock_guard<std::mutex> lock(FFailureLock);
    if (!FFailure) {
      FFailure = std::make_shared<const EBudgetExceeded>(Kind, Message);
      FTripped.store(true, std::memory_order_release);
    }
  }
  RaiseIfTripped();
  // RaiseIfTripped always throws here because the flag is set above.
  throw EBudgetExceeded(Kind, Message);  // not reached
}

void TRunBudget::RaiseIfTripped() const {
  if (!FTripped.load(std::memory_order_acquire)) return;
  // Not null: FTripped is set only after FFailure.
  std::shared_ptr<const EBudgetExceeded> failure = Failure();
  throw EBudgetExceeded(*failure);
}

void TRunBudget::CheckDeadline(const char* Where) const {
  RaiseIfTripped();
  // Cancellation is tested before time, so a cancelled run that is also past its deadline reports
  // Cancelled.
  if (Cancelled()) Trip(EBudgetExceeded::TKind::Cancelled, "the run was cancelled" + While(Where));
  if (FLimits.TimeoutSeconds > 0 && ElapsedSeconds() >= FLimits.TimeoutSeconds)
    Trip(EBudgetExceeded::TKind::Time, "time limit of " + Seconds(FLimits.TimeoutSeconds) + " s reached" +
                                           While(Where) + Setting(FLimits.TimeSetting));
}

// Runs the same tests as CheckDeadline without throwing, for callers that must not throw, such as
// the JPEG progress hook.
bool TRunBudget::DeadlineReached() const {
  return FTripped.load(std::memory_order_acquire) || Cancelled() ||
         (FLimits.TimeoutSeconds > 0 && ElapsedSeconds() >= FLimits.TimeoutSeconds);
}

void TRunBudget::Charge(uint64_t Bytes, const char* What) {
  RaiseIfTripped();
  const uint64_t max = FLimits.MaxMemoryBytes;
  uint64_t used = FMemory.load(std::memory_order_relaxed);
  uint64_t now;
  // Each retry recomputes from the latest value. With max 100, used 90 and Bytes 20, now is 110,
  // Trip raises and FMemory is unchanged. The now < used test catches wraparound.
  do {
    now = used + Bytes;
    if (max != 0 && (now < used || now > max)) {
      std::string message = "memory limit of " + MemoryAmount(max) + " reached";
      if (What != nullptr && *What != '\0') message += std::string(" by ") + What;
      Trip(EBudgetExceeded::TKind::Memory, message + Setting(FLimits.MemorySetting));
    }
  } while (!FMemory.compare_exchange_weak(used, now, std::memory_order_relaxed));
  // Raises the peak to now unless another thread has already stored a higher value.
  uint64_t peak = FPeak.load(std::memory_order_relaxed);
  while (now > peak && !FPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}

void TRunBudget::Release(uint64_t Bytes) {
  uint64_t used = FMemory.load(std::memory_order_relaxed);
  // Clamps at zero rather than wrapping when more is released than is held.
  while (!FMemory.compare_exchange_weak(used, used >= Bytes ? used - Bytes : 0, std::memory_order_relaxed)) {
  }
}

void TRunBudget::CheckPages(uint64_t PageCount) const {
  RaiseIfTripped();
  const uint64_t max = FLimits.MaxPages;
  // A count equal to the limit passes; with max 500, page 501 trips.
  if (max == 0 || PageCount <= max) return;
  Trip(EBudgetExceeded::TKind::Pages, "page limit of " + std::to_string(max) + (max == 1 ? " page" : " pages") +
                                          " reached" + Setting(FLimits.PagesSetting));
}

TRunBudgetScope::TRunBudgetScope(const TRunLimits& Limits, TBudgetClock Clock)
    : TRunBudgetScope(std::make_shared<TRunBudget>(Limits, std::move(Clock))) {}

TRunBudgetScope::TRunBudgetScope(std::shared_ptr<TRunBudget> Budget)
    : FBudget(std::move(Budget)), FPrevious(tCurrent) {
  tCurrent = this;
}

TRunBudgetScope::~TRunBudgetScope() { tCurrent = FPrevious; }

std::shared_ptr<TRunBudget> CurrentRunBudget() { return tCurrent != nullptr ? tCurrent->Budget() : nullptr; }

bool BudgetInstalled() { return tCurrent != nullptr && tCurrent->Budget(); }

void BudgetCheckDeadline(const char* Where) {
  if (tCurrent != nullptr && tCurrent->Budget()) tCurrent->Budget()->CheckDeadline(Where);
}

// The place text is built only after the deadline is reached, so Describe costs nothing on the
// usual path. The result is "<What> in <place>".
void BudgetCheckDeadlineAtPlace(const char* What) {
  if (tCurrent == nullptr || !tCurrent->Budget()) return;
  const TRunBudget& budget = *tCurrent->Budget();
  if (!budget.DeadlineReached()) return;
  std::string where = What != nullptr ? What : "";
  const std::string place = BudgetPlaceText();
  if (!place.empty()) where += (where.empty() ? "" : " in ") + place;
  budget.CheckDeadline(where.c_str());
}

TBudgetPlace::TBudgetPlace(TDescribe Describe, const void* Context) noexcept
    : FDescribe(Describe), FContext(Context), FPrevious(tPlace) {
  tPlace = this;
}

TBudgetPlace::~TBudgetPlace() { tPlace = FPrevious; }

std::string BudgetPlaceText() {
  if (tPlace == nullptr || tPlace->FDescribe == nullptr) return {};
  return tPlace->FDescribe(tPlace->FContext);
}

void BudgetCheckPages(uint64_t PageCount) {
  if (tCurrent != nullptr && tCurrent->Budget()) tCurrent->Budget()->CheckPages(PageCount);
}

void BudgetChargeMemory(uint64_t Bytes, const char* What) {
  if (tCurrent != nullptr && tCurrent->Budget()) tCurrent->Budget()->Charge(Bytes, What);
}

void BudgetReleaseMemory(uint64_t Bytes) {
  if (tCurrent != nullptr && tCurrent->Budget()) tCurrent->Budget()->Release(Bytes);
}

// Charges the same bytes again to Other's budget. Without a budget the copy holds 0.
TBudgetCharge::TBudgetCharge(const TBudgetCharge& Other) : FBudget(Other.FBudget) {
  if (FBudget && Other.FBytes != 0) FBudget->Charge(Other.FBytes, "a copy of charged data");
  FBytes = FBudget ? Other.FBytes : 0;
}

TBudgetCharge& TBudgetCharge::operator=(const TBudgetCharge& Other) {
  if (this != &Other) {
    // The new charge is made first, so a failed Charge leaves *this unchanged. The move then
    // releases the old amount.
    TBudgetCharge copy(Other);
    *this = std::move(copy);
  }
  return *this;
}

TBudgetCharge::TBudgetCharge(TBudgetCharge&& Other) noexcept
    : FBudget(std::move(Other.FBudget)), FBytes(std::exchange(Other.FBytes, 0)) {}

TBudgetCharge& TBudgetCharge::operator=(TBudgetCharge&& Other) noexcept {
  if (this != &Other) {
    // Gives back this object's old charge before taking Other's.
    Clear();
    FBudget = std::move(Other.FBudget);
    FBytes = std::exchange(Other.FBytes, 0);
  }
  return *this;
}

void TBudgetCharge::Add(uint64_t Bytes, const char* What) {
  if (Bytes == 0) return;
  // The first nonzero Add binds the current thread's budget and keeps it after the scope ends. If
  // Charge throws, FBytes stays as it was.
  if (!FBudget) {
    FBudget = CurrentRunBudget();
    if (!FBudget) return;
  }
  FBudget->Charge(Bytes, What);
  FBytes += Bytes;
}

void TBudgetCharge::Set(uint64_t Total, const char* What) {
  // With 100 held, Total 150 adds 50. Total 40 releases 60 and leaves 40.
  if (Total > FBytes) {
    Add(Total - FBytes, What);
  } else if (Total < FBytes && FBudget) {
    FBudget->Release(FBytes - Total);
    FBytes = Total;
  }
}

void TBudgetCharge::Clear() noexcept {
  if (FBudget && FBytes != 0) FBudget->Release(FBytes);
  FBytes = 0;
  // Dropping the budget lets the next Add bind to whichever budget is current then.
  FBudget.reset();
}

}  // namespace korvel
