#pragma once

#include <utility>

namespace korvel {

// Runs a clean-up when the scope ends, also when an exception leaves it.
template <typename F>
class TScopeExit {
 public:
  explicit TScopeExit(F f) : FFunc(std::move(f)) {}
  ~TScopeExit() { FFunc(); }
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;

 private:
  F FFunc;
};

}  // namespace korvel
