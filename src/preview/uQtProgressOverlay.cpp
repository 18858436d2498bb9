// The Qt progress overlay: a dimming layer over the active window that swallows the
// window's input, a white rounded box in its centre, an activity indicator drawn by
// a timer and the label.

#include "preview/uQtProgressOverlay.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cmath>

namespace korvel {

namespace {

using TLook = TProgressOverlayLook;

QColor ToQColor(TAlphaColor C) { return QColor::fromRgba(static_cast<QRgb>(C)); }

// Twelve dots on a circle; the brightest one steps round with the timer and the ones
// behind it fade out.
class TActivityIndicator final : public QWidget {
 public:
  explicit TActivityIndicator(QWidget* Parent) : QWidget(Parent) {
    setObjectName(ProgressIndicatorName);
    connect(&FTimer, &QTimer::timeout, this, [this] {
      FStep = (FStep + 1) % kDots;
      update();
    });
    FTimer.start(kStepMs);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double side = std::min(width(), height());
    const double dot = side / 9;
    const double radius = side / 2 - dot;
    const QPointF centre(width() / 2.0, height() / 2.0);
    for (int i = 0; i < kDots; ++i) {
      // i steps behind the leading dot: full strength for the leader, fading behind.
      const int behind = (FStep - i + kDots) % kDots;
      QColor c(0x40, 0x40, 0x40);
      c.setAlphaF(1.0 - 0.8 * behind / (kDots - 1));
      p.setBrush(c);
      const double a = 2 * M_PI * i / kDots - M_PI / 2;
      p.drawEllipse(centre + QPointF(radius * std::cos(a), radius * std::sin(a)), dot, dot);
    }
  }

 private:
  static constexpr int kDots = 12;
  static constexpr int kStepMs = 80;
  QTimer FTimer;
  int FStep = 0;
};

// The white box with rounded corners (the layer's dimming shows in the corners).
class TProgressBox final : public QWidget {
 public:
  explicit TProgressBox(QWidget* Parent) : QWidget(Parent) {
    setObjectName(ProgressBoxName);
    const int w = static_cast<int>(TLook::BoxWidth), h = static_cast<int>(TLook::BoxHeight);
    setFixedSize(w, h);
    // The indicator above, the label below it, both centred across the box.
    const int ih = static_cast<int>(TLook::IndicatorHeight);
    const int top = 10;
    auto* indicator = new TActivityIndicator(this);
    indicator->setGeometry((w - ih) / 2, top, ih, ih);
    auto* label = new QLabel(QString::fromUtf8(TLook::Text), this);
    label->setObjectName(ProgressLabelName);
    QFont f = label->font();
    f.setPixelSize(static_cast<int>(TLook::FontSize));
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor(0x20, 0x20, 0x20));
    label->setPalette(pal);
    label->setAlignment(Qt::AlignCenter);
    const int labelTop = top + ih + 4;
    label->setGeometry(0, labelTop, w, h - labelTop - 6);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ToQColor(TLook::BoxColor));
    p.drawRoundedRect(QRectF(rect()), TLook::BoxRadius, TLook::BoxRadius);
  }
};

bool IsInputEvent(QEvent::Type T) {
  switch (T) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::InputMethod:
      return true;
    default:
      return false;
  }
}

// The layer over the window: dims it, follows its size and keeps its input away from
// everything beneath.
class TOverlayWidget final : public QWidget {
 public:
  explicit TOverlayWidget(QWidget* Window) : QWidget(Window), FWindow(Window) {
    setObjectName(ProgressOverlayName);
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::StrongFocus);
    FBox = new TProgressBox(this);
    setGeometry(Window->rect());
    Window->installEventFilter(this);
    qApp->installEventFilter(this);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), ToQColor(TLook::OverlayColor));
  }
  void resizeEvent(QResizeEvent*) override {
    FBox->move((width() - FBox->width()) / 2, (height() - FBox->height()) / 2);
  }
  // Tab stays here instead of moving the focus to a control beneath.
  bool focusNextPrevChild(bool) override { return true; }

  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Watched == FWindow && Event->type() == QEvent::Resize) {
      setGeometry(FWindow->rect());
      raise();
      return false;
    }
    if (!IsInputEvent(Event->type())) return false;
    // The widget an event goes to, or the one a shortcut or action belongs to.
    QObject* o = Watched;
    while (o && !o->isWidgetType()) o = o->parent();
    if (!o) return false;
    auto* w = static_cast<QWidget*>(o);
    if (w->window() != FWindow) return false;
    return w != this && !isAncestorOf(w);
  }

 private:
  QWidget* FWindow;
  TProgressBox* FBox;
};

class TQtProgressOverlay final : public IProgressOverlay {
 public:
  explicit TQtProgressOverlay(QWidget* Window) : FFocus(QApplication::focusWidget()) {
    FWidget = new TOverlayWidget(Window);
    FWidget->show();
    FWidget->raise();
    FWidget->setFocus(Qt::OtherFocusReason);
  }
  ~TQtProgressOverlay() override {
    // The window may have gone first, taking the layer with it.
    delete FWidget.data();
    if (FFocus) FFocus->setFocus(Qt::OtherFocusReason);
  }
  TQtProgressOverlay(const TQtProgressOverlay&) = delete;
  TQtProgressOverlay& operator=(const TQtProgressOverlay&) = delete;

 private:
  QPointer<QWidget> FFocus;
  QPointer<TOverlayWidget> FWidget;
};

}  // namespace

std::unique_ptr<IProgressOverlay> MakeQtProgressOverlay() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
  QWidget* window = QApplication::activeWindow();
  if (!window) return nullptr;
  return std::make_unique<TQtProgressOverlay>(window);
}

void PostToQtMainThread(void (*Run)()) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || !Run) return;
  QMetaObject::invokeMethod(app, Run, Qt::QueuedConnection);
}

}  // namespace korvel
