#include "preview/QtApp.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>

#include "platform/Messages.h"

namespace korvel {

namespace {

bool EnvSet(const char* Name) {
  const char* v = std::getenv(Name);
  return v != nullptr && *v != '\0';
}

}  // namespace

void EnsureQtApplication() {
  if (QCoreApplication::instance() != nullptr) return;
  if (!EnvSet("QT_QPA_PLATFORM")) {
    // A display that cannot be reached falls back to the off-screen platform instead
    // of ending the program.
    if (EnvSet("WAYLAND_DISPLAY"))
      setenv("QT_QPA_PLATFORM", "wayland;xcb;offscreen", 1);
    else if (EnvSet("DISPLAY"))
      setenv("QT_QPA_PLATFORM", "xcb;offscreen", 1);
    else
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  // Qt keeps references to argc and argv for the application's life. The object
  // itself lives until the process ends: destroying it during static destruction,
  // after other Qt objects are gone, is not safe.
  static int argc = 1;
  static char name[] = "korvel";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

bool HasDisplay() {
  if (QGuiApplication::instance() != nullptr) return QGuiApplication::platformName() != "offscreen" &&
                                                     QGuiApplication::platformName() != "minimal";
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform != nullptr && (std::string(platform).rfind("offscreen", 0) == 0 ||
                              std::string(platform).rfind("minimal", 0) == 0))
    return false;
  return EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY");
}

void InstallMessageBoxHandler() {
  auto previous = std::make_shared<TMessageHandler>();
  *previous = SetMessageHandler([previous](const std::string& Text) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr && HasDisplay()) {
      QMessageBox::information(QApplication::activeWindow(), QString(), QString::fromStdString(Text));
      return;
    }
    if (*previous)
      (*previous)(Text);
    else
      std::fprintf(stderr, "%s\n", Text.c_str());
  });
}

}  // namespace korvel
