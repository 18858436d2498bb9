#pragma once

// The design surface: the page with its margins and rulers, the bands stacked with
// their names, every element drawn by the report engine through the preview's screen
// canvas (so text, fonts, barcodes and QR symbols look as they print), the selection
// with its handles, and the mouse and keyboard editing of elements.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QImage>
#include <QMimeData>
#include <QWidget>

#include "designer/DesignDocument.h"

namespace korvel::designer {

// Drag-and-drop formats: an element kind from the palette, a field from the field list.
inline constexpr const char* kKindMime = "application/x-draftsmith-kind";
inline constexpr const char* kFieldMime = "application/x-draftsmith-field";  // "SOURCE\nFIELD"

class TDesignSurface : public QWidget {
 public:
  static constexpr double kMinZoom = 0.25;
  static constexpr double kMaxZoom = 4.0;
  static constexpr int kRuler = 22;      // pixels of the rulers
  static constexpr int kBandTitle = 16;  // pixels of a band's name strip

  explicit TDesignSurface(TDesignDocument& Doc, QWidget* Parent = nullptr);

  double Zoom() const { return FZoom; }
  void SetZoom(double Zoom);
  // Pixels per point at the current zoom (96 pixels per inch at 100 %).
  double Scale() const { return FZoom * 96.0 / 72.0; }
  TUnit Unit() const { return FUnit; }
  void SetUnit(TUnit Unit);
  bool SnapToGrid() const { return FSnap; }
  void SetSnapToGrid(bool On) { FSnap = On; }

  const std::vector<TElemRef>& Selection() const { return FSelection; }
  void SetSelection(std::vector<TElemRef> Refs);
  int CurrentBand() const { return FCurrentBand; }
  void SetCurrentBand(int Band);
  // Called when the selection or the current band changes.
  std::function<void()> OnSelectionChanged;

  // The document changed: drops stale selections and redraws.
  void DocumentChanged();

  // Geometry, for tests and the window: an element's box in widget pixels, and where a
  // widget point falls (band index or -1, position in points inside that band).
  QRectF ElementRect(TElemRef Ref) const;
  int BandAt(QPointF Pos, QPointF* InBand = nullptr) const;
  QRectF BandRect(int Band) const;  // the band's body, without its name strip

  // Keyboard editing of the selection: moves by DX, DY points or, with Resize, grows
  // by them (one step of the history per run of key presses).
  void Nudge(float DX, float DY, bool Resize);

  // What a drop of a palette kind or a field at Pos does (the drop event calls it);
  // false when Pos is on no band or the data is neither.
  bool DropData(const QMimeData& Data, QPointF Pos);

  QSize sizeHint() const override;

  // Band pictures drawn so far (for the benchmark: a cache that keeps its pictures
  // redraws only the bands that changed).
  int BandRenders() const { return FBandRenders; }

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dragMoveEvent(QDragMoveEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;
  bool focusNextPrevChild(bool Next) override;

 private:
  enum class TMode { None, Move, Resize, Rubber };
  struct TBandPicture {
    std::string Key;  // the band's saved form and the zoom it was drawn at
    QImage Image;
  };

  double PageLeft() const { return kRuler + 10; }
  double PageTop() const { return kRuler + 10; }
  double BandTop(int Band) const;  // top of the band's name strip
  double PageHeightPx() const;
  const QImage& BandImage(int Band);
  int HandleAt(QPointF Pos) const;  // 0..7 of the single selected element, else -1
  TElemRef ElementAt(QPointF Pos) const;
  float SnapValue(float V) const;
  void UpdateSize();
  void Select(TElemRef Ref, bool Toggle);
  void DrawRulers(class QPainter& P);

  TDesignDocument& FDoc;
  double FZoom = 1.0;
  TUnit FUnit = TUnit::Millimetre;
  bool FSnap = true;
  std::vector<TElemRef> FSelection;
  int FCurrentBand = -1;
  std::map<int, TBandPicture> FPictures;
  int FBandRenders = 0;

  // The mouse gesture in progress.
  TMode FMode = TMode::None;
  QPointF FPressPos;
  bool FDragStarted = false;
  int FHandle = -1;
  std::vector<TReportElement> FStartBoxes;  // the selection as it was at the press
  QRectF FRubber;
  std::vector<double> FGuidesX, FGuidesY;  // snapped edges, in widget pixels
};

}  // namespace korvel::designer
