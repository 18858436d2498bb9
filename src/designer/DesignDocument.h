#pragma once

// The report being designed: its page (bands and elements), its file, and the history
// of edits. Every edit goes through a named command on the undo stack, so that it can
// be undone and redone; the window on top only calls these operations and redraws.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QUndoStack>

#include "report/uReportDefJson.h"

namespace korvel::designer {

// An element by its place: band index in the page, element index in the band.
struct TElemRef {
  int Band = -1;
  int Index = -1;
  friend bool operator==(const TElemRef&, const TElemRef&) = default;
  friend auto operator<=>(const TElemRef&, const TElemRef&) = default;
};

enum class TUnit { Millimetre, Inch, Point };

// Points per unit: 72 / 25.4 for millimetres, 72 for inches, 1 for points.
double PointsPerUnit(TUnit Unit);
const char* UnitSuffix(TUnit Unit);  // "mm", "in", "pt"

struct TNewReportOptions {
  double Width = 210;    // in Unit, portrait
  double Height = 297;
  bool Landscape = false;
  double MarginTop = 10, MarginBottom = 10, MarginLeft = 10, MarginRight = 10;
  TUnit Unit = TUnit::Millimetre;
};

enum class TAlign { Left, HCenter, Right, Top, VCenter, Bottom };
enum class TDistribute { Horizontal, Vertical };

class TDesignDocument {
 public:
  TDesignDocument();
  ~TDesignDocument();
  TDesignDocument(const TDesignDocument&) = delete;
  TDesignDocument& operator=(const TDesignDocument&) = delete;

  TReportPage& Page() { return *FPage; }
  const TReportPage& Page() const { return *FPage; }
  TReportElement& Element(TElemRef Ref) const;
  bool IsValid(TElemRef Ref) const;
  // The file the report was opened from or last saved to ("" for a new report).
  const std::string& FileName() const { return FFileName; }
  QUndoStack& UndoStack() { return FUndo; }
  bool Modified() const { return !FUndo.isClean(); }
  // Called after every change of the page (an edit, undo, redo, open, new).
  std::function<void()> OnChanged;

  // ---- The document ----
  void NewReport(const TNewReportOptions& Options);
  // Loads the file; on any error the loader's message is raised and nothing changes.
  void Open(const std::string& FileName);
  // Writes the report as the library writes it, atomically: a failed save leaves the
  // file that was there. Raises Exception naming the file.
  void SaveAs(const std::string& FileName);
  void Save() { SaveAs(FFileName); }

  // Sets a key of the page setup ("page" object of the file: "width", "marginTop",
  // "gridSize", ...) or, with Pdf, of the document information ("title", ...).
  void SetPageValue(const std::string& Key, const TJSONValue& Value, bool Pdf = false);
  TJSONValue PageValues(bool Pdf = false) const;

  // ---- Bands ----
  int AddBand(TBandType Type, int At = -1);  // At -1: at the end
  void RemoveBand(int Band);
  void MoveBand(int From, int To);
  // Sets a key of the band's saved form (as in the file: "height", "dataSource", ...).
  void SetBandValue(int Band, const std::string& Key, const TJSONValue& Value);
  TJSONValue BandValues(int Band) const;

  // ---- Elements ----
  TElemRef AddElement(int Band, TRptElemType Type, float Left, float Top);
  // A label bound to a field of a data source: the field name alone when the band walks
  // that data source, else "Source.field".
  TElemRef AddBoundField(int Band, const std::string& Source, const std::string& Field, float Left, float Top);
  void RemoveElements(std::vector<TElemRef> Refs);
  // Moves by (DX, DY) points; lines move both ends. Consecutive moves of the same
  // elements with Merge set become one step of the history (arrow keys).
  void MoveElements(const std::vector<TElemRef>& Refs, float DX, float DY, bool Merge = false);
  void SetElementBounds(TElemRef Ref, float Left, float Top, float Width, float Height);
  // Sets a key of the elements' saved form ("fontSize", "textColor", ...). The value
  // is read back as the loader reads a file, so a wrong value raises the loader's
  // error and changes nothing.
  void SetElementValue(const std::vector<TElemRef>& Refs, const std::string& Key, const TJSONValue& Value);
  void Align(const std::vector<TElemRef>& Refs, TAlign How);
  void Distribute(const std::vector<TElemRef>& Refs, TDistribute How);
  // Front is the end of the band's list (drawn last); returns the new places.
  std::vector<TElemRef> BringToFront(const std::vector<TElemRef>& Refs);
  std::vector<TElemRef> SendToBack(const std::vector<TElemRef>& Refs);

  // ---- Clipboard ----
  // The elements as a JSON array of their saved form.
  std::string CopyElements(const std::vector<TElemRef>& Refs) const;
  // Adds the elements of a CopyElements text to a band, moved by Offset points right
  // and down, with names made unique; raises Exception for a text that is no element
  // list. Returns the new elements.
  std::vector<TElemRef> PasteElements(const std::string& Text, int Band, float Offset);
  std::vector<TElemRef> Duplicate(const std::vector<TElemRef>& Refs);

  // ---- Live edits (dragging with the mouse) ----
  // Between BeginLive and EndLive the caller changes Page() directly; EndLive records
  // the whole change as one step named Name (nothing when nothing changed).
  void BeginLive();
  void EndLive(const std::string& Name);
  bool InLive() const { return FLiveBefore != nullptr; }

  // A name not yet used by any element: Base followed by the lowest free number.
  std::string UniqueName(const std::string& Base) const;

  // The page as saved and restored by the history.
  std::string Snapshot() const;
  void Restore(const std::string& Snapshot);
  void Changed();

 private:
  class TSnapshotCommand;
  // Runs Fn and records the change it made as one step named Name.
  void Edit(const std::string& Name, const std::function<void()>& Fn, int MergeId = -1,
            const std::vector<TElemRef>& MergeRefs = {});

  std::unique_ptr<TReportPage> FPage;
  std::string FFileName;
  QUndoStack FUndo;
  std::unique_ptr<std::string> FLiveBefore;
};

// A short name of an element kind for names and menus ("Label", "Barcode").
std::string ElementKindName(TRptElemType Type);
// The band label the engine's bands are known by ("Master Data").
std::string BandKindLabel(TBandType Type);

}  // namespace korvel::designer
