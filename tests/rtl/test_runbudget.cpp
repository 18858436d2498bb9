#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "rtl/RunBudget.h"

namespace korvel {
namespace {

// Runs F and returns the kind and message of the EBudgetExceeded it raises.
template <typename F>
std::pair<EBudgetExceeded::TKind, std::string> Exceeded(F&& f) {
  try {
    f();
  } catch (const EBudgetExceeded& e) {
    return {e.Kind(), e.what()};
  }
  ADD_FAILURE() << "no EBudgetExceeded";
  return {EBudgetExceeded::TKind::Cancelled, ""};
}

TEST(RunBudget, NoScopeNoLimitsAndTheMessagesOfEachLimit) {
  // Without a scope, and with a scope of zero limits, nothing is ever exceeded.
  BudgetCheckDeadline("x");
  BudgetCheckPages(1u << 30);
  BudgetChargeMemory(uint64_t{1} << 40, "x");
  {
    TRunBudgetScope none(TRunLimits{});
    BudgetCheckPages(1u << 30);
    BudgetChargeMemory(uint64_t{1} << 40, "x");
    BudgetCheckDeadline("x");
  }

  TRunLimits limits;
  limits.MaxPages = 500;
  limits.TimeoutSeconds = 10;
  limits.MaxMemoryBytes = 64 << 20;
  limits.PagesSetting = "--max-pages";
  limits.TimeSetting = "--timeout";
  limits.MemorySetting = "--max-memory";
  {
    TRunBudgetScope scope(limits);
    BudgetCheckPages(500);
    auto [kind, message] = Exceeded([] { BudgetCheckPages(501); });
    EXPECT_EQ(kind, EBudgetExceeded::TKind::Pages);
    EXPECT_EQ(message, "page limit of 500 pages reached (--max-pages)");
  }
  {
    double now = 100;
    TRunBudgetScope scope(limits, [&] { return now; });
    now = 109.5;
    BudgetCheckDeadline("loading data source \"Orders\"");
    now = 110;
    auto [kind, message] = Exceeded([] { BudgetCheckDeadline("loading data source \"Orders\""); });
    EXPECT_EQ(kind, EBudgetExceeded::TKind::Time);
    EXPECT_EQ(message, "time limit of 10 s reached while loading data source \"Orders\" (--timeout)");
  }
  {
    TRunBudgetScope scope(limits);
    BudgetChargeMemory(60 << 20, "the rows");
    BudgetReleaseMemory(10 << 20);
    BudgetChargeMemory(14 << 20, "the rows");
    EXPECT_EQ(scope.Budget()->MemoryInUse(), uint64_t{64} << 20);
    EXPECT_EQ(scope.Budget()->PeakMemory(), uint64_t{64} << 20);
    auto [kind, message] = Exceeded([] { BudgetChargeMemory(1, "the rows of data file \"big.csv\""); });
    EXPECT_EQ(kind, EBudgetExceeded::TKind::Memory);
    EXPECT_EQ(message, "memory limit of 64 MB reached by the rows of data file \"big.csv\" (--max-memory)");
    EXPECT_EQ(scope.Budget()->MemoryInUse(), uint64_t{64} << 20);  // the refused charge is not kept
  }

  // Without settings the messages end at the limit; amounts that are not whole MB are in bytes.
  TRunLimits plain;
  plain.MaxPages = 1;
  plain.TimeoutSeconds = 0.25;
  plain.MaxMemoryBytes = 1000;
  {
    TRunBudgetScope scope(plain);
    EXPECT_EQ(Exceeded([] { BudgetCheckPages(2); }).second, "page limit of 1 page reached");
  }
  {
    double t = 0;
    TRunBudgetScope scope(plain, [&] { return t; });
    t = 1;
    EXPECT_EQ(Exceeded([] { BudgetCheckDeadline(nullptr); }).second, "time limit of 0.25 s reached");
  }
  {
    TRunBudgetScope scope(plain);
    EXPECT_EQ(Exceeded([] { BudgetChargeMemory(1001, "a picture"); }).second,
              "memory limit of 1000 bytes reached by a picture");
  }
}

TEST(RunBudget, TheFirstErrorTripsTheBudgetForEveryLaterCheck) {
  TRunLimits limits;
  limits.MaxMemoryBytes = 100;
  limits.MaxPages = 10;
  TRunBudgetScope scope(limits);
  EXPECT_EQ(scope.Budget()->Failure(), nullptr);
  // A caller that swallows the error (or wraps it into another exception) does not
  // make the run succeed: the next check of any kind raises the same error.
  try {
    BudgetChargeMemory(101, "a picture");
  } catch (const Exception&) {
  }
  auto [kind, message] = Exceeded([] { BudgetCheckDeadline("drawing"); });
  EXPECT_EQ(kind, EBudgetExceeded::TKind::Memory);
  EXPECT_EQ(message, "memory limit of 100 bytes reached by a picture");
  EXPECT_EQ(Exceeded([] { BudgetCheckPages(1); }).second, message);
  ASSERT_NE(scope.Budget()->Failure(), nullptr);
  EXPECT_EQ(scope.Budget()->Failure()->Kind(), EBudgetExceeded::TKind::Memory);
  EXPECT_EQ(scope.Budget()->Failure()->what(), message);
}

TEST(RunBudget, ScopesNestAndChargesGoBackToTheirBudget) {
  TRunLimits outerLimits;
  outerLimits.MaxMemoryBytes = 100;
  TRunBudgetScope outer(outerLimits);
  TBudgetCharge kept;
  kept.Add(40, "kept");
  {
    TRunLimits innerLimits;
    innerLimits.MaxPages = 3;
    TRunBudgetScope inner(innerLimits);
    EXPECT_EQ(CurrentRunBudget(), inner.Budget());
    EXPECT_THROW(BudgetCheckPages(4), EBudgetExceeded);
    // Charged to the outer budget, released there although the inner scope is current.
    kept.Set(10, "kept");
    EXPECT_EQ(outer.Budget()->MemoryInUse(), 10u);
  }
  EXPECT_EQ(CurrentRunBudget(), outer.Budget());
  BudgetCheckPages(4);

  TBudgetCharge copy = kept;  // charges again
  EXPECT_EQ(outer.Budget()->MemoryInUse(), 20u);
  TBudgetCharge moved = std::move(copy);
  EXPECT_EQ(outer.Budget()->MemoryInUse(), 20u);
  EXPECT_EQ(copy.Bytes(), 0u);
  EXPECT_THROW(moved.Add(81, "too much"), EBudgetExceeded);
  EXPECT_EQ(moved.Bytes(), 10u);
  moved.Clear();
  kept = TBudgetCharge();
  EXPECT_EQ(outer.Budget()->MemoryInUse(), 0u);
}

TEST(RunBudget, AWorkerThreadJoinsTheRunAndAnotherThreadCancelsIt) {
  TRunLimits limits;
  limits.MaxPages = 2;
  TRunBudgetScope scope(limits);
  const std::shared_ptr<TRunBudget> budget = CurrentRunBudget();
  std::atomic<bool> started{false};
  std::string workerError;
  std::thread worker([&] {
    EXPECT_EQ(CurrentRunBudget(), nullptr);  // thread-local: nothing until it joins
    TRunBudgetScope join(budget);
    try {
      BudgetCheckPages(2);
      started = true;
      for (;;) BudgetCheckDeadline("rendering");
    } catch (const EBudgetExceeded& e) {
      workerError = e.what();
      EXPECT_EQ(e.Kind(), EBudgetExceeded::TKind::Cancelled);
    }
  });
  while (!started) std::this_thread::yield();
  scope.Cancel();
  worker.join();
  EXPECT_EQ(workerError, "the run was cancelled while rendering");
}

}  // namespace
}  // namespace korvel
