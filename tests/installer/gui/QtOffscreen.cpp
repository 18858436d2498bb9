// The window tests run without a display: Qt draws on the off-screen platform, set
// before any test creates the application object.

#include <cstdlib>

namespace {

const bool kOffscreen = [] {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  return true;
}();

}  // namespace
