#pragma once

// The Qt application object the preview side needs for fonts, painting and windows.

namespace korvel {

// Makes sure a Qt application object exists: when the program has none, one is
// created (a QApplication) and kept until the process ends. Unless QT_QPA_PLATFORM
// says otherwise, the off-screen platform is used without a display (neither DISPLAY
// nor WAYLAND_DISPLAY set) and when the display cannot be reached, so that rendering
// and printing to files work headless.
void EnsureQtApplication();

// True when windows can be shown: the Qt platform is not the off-screen one, or no
// application exists yet and a display is named in the environment.
bool HasDisplay();

// Shows every later ShowMessage in a message box while a QApplication with a display
// runs; otherwise the previous handler (standard error, or what a test installed)
// gets the text.
void InstallMessageBoxHandler();

}  // namespace korvel
