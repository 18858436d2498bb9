#pragma once

// The progress overlay of the platform-canvas build for Qt applications: while a
// generation runs, a dimmed layer covers the active window and blocks its input, with
// a white rounded box showing an animated activity indicator and "Generating PDF...".
//
// Built as the static library korvel_droid_overlay, which needs only Qt 6 Widgets: it
// does not link libkorvel or libkorvel_gui, so an application that uses libkorvel_droid
// links it beside that library. InstallQtProgressOverlay (inline below) is the only
// part that calls into libkorvel_droid.

#include <memory>

#include "engine/droid/uReportEngineDroid.h"
#include "rtl/MainThread.h"

namespace korvel {

// Object names of the overlay's widgets (for finding them in a window).
inline constexpr const char* ProgressOverlayName = "KorvelProgressOverlay";
inline constexpr const char* ProgressBoxName = "KorvelProgressBox";
inline constexpr const char* ProgressIndicatorName = "KorvelProgressIndicator";
inline constexpr const char* ProgressLabelName = "KorvelProgressLabel";

// Shows the overlay over the application's active window; destroying the result
// removes it. Call on the main (GUI) thread. Null when no QApplication exists or no
// window is active.
std::unique_ptr<IProgressOverlay> MakeQtProgressOverlay();

// Hands Run to the QApplication's thread through its event queue (nothing happens
// without an application). Safe from any thread.
void PostToQtMainThread(void (*Run)());

// Makes every later generation of libkorvel_droid show the Qt overlay, and lets the Qt
// event loop run the generation's completion step: the main-thread queue's wake-up
// handler posts a CheckSynchronize to the application's thread. Replaces an overlay
// factory and a wake-up handler installed before.
inline void InstallQtProgressOverlay() {
  SetProgressOverlayFactory(MakeQtProgressOverlay);
  SetWakeMainThread([] { PostToQtMainThread([] { CheckSynchronize(); }); });
}

// Removes what InstallQtProgressOverlay installed (call before the QApplication goes).
inline void UninstallQtProgressOverlay() {
  SetProgressOverlayFactory(nullptr);
  SetWakeMainThread(nullptr);
}

}  // namespace korvel
