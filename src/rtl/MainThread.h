#pragma once

// Calls onto the main thread. A background thread hands a procedure to the main thread
// with Synchronize (and waits for it) or Queue (and goes on); the main thread runs the
// waiting calls whenever it calls CheckSynchronize. A GUI event loop installs a wake-up
// handler that makes it call CheckSynchronize soon; a program without one calls it in
// its own loop.

#include <functional>
#include "rtl/Export.h"

namespace korvel {

// The thread that loaded the run-time layer (the program's first thread), unless
// SetMainThread named another one.
KORVEL_EXPORT bool IsMainThread();
// Makes the calling thread the main thread.
void SetMainThread();

// Runs Proc on the main thread and waits until it has run; an exception it raises is
// raised again in the caller. On the main thread Proc runs at once.
KORVEL_EXPORT void Synchronize(std::function<void()> Proc);
// Hands Proc to the main thread without waiting (on the main thread too: it runs at
// the next CheckSynchronize).
KORVEL_EXPORT void Queue(std::function<void()> Proc);

// On the main thread: runs every call waiting, in the order they came; when none is
// waiting, waits up to TimeoutMs milliseconds for one. True when at least one ran. On
// any other thread it does nothing and returns false.
KORVEL_EXPORT bool CheckSynchronize(int TimeoutMs = 0);

// Called, on the thread that queues, each time a call is queued; an empty handler
// removes it. Returns the previous handler.
KORVEL_EXPORT std::function<void()> SetWakeMainThread(std::function<void()> Wake);

}  // namespace korvel
