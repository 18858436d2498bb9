#pragma once

// Messages meant for a person (a missing designer, an operation this build does not
// support, an error during generation). The library never writes them to standard
// output itself: it hands them to the current message handler. Without a handler the
// text goes to standard error, one line per message; a GUI installs a handler that
// shows a message box, and tests install one that collects the texts.

#include <functional>
#include <string>
#include "rtl/Export.h"

namespace korvel {

using TMessageHandler = std::function<void(const std::string& Text)>;

// Shows a simple message (the platform's message box).
KORVEL_EXPORT void ShowMessage(const std::string& Text);

// Installs the handler for every later ShowMessage and returns the previous one. An
// empty handler restores the default (standard error).
KORVEL_EXPORT TMessageHandler SetMessageHandler(TMessageHandler Handler);

// Installs a handler for the lifetime of the object and restores the previous one.
class TScopedMessageHandler {
 public:
  explicit TScopedMessageHandler(TMessageHandler Handler) : FPrevious(SetMessageHandler(std::move(Handler))) {}
  ~TScopedMessageHandler() { SetMessageHandler(std::move(FPrevious)); }
  TScopedMessageHandler(const TScopedMessageHandler&) = delete;
  TScopedMessageHandler& operator=(const TScopedMessageHandler&) = delete;

 private:
  TMessageHandler FPrevious;
};

}  // namespace korvel
