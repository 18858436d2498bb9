/*
 * Keeps the report page being designed and records each change as one undo step made of two
 * saved-text snapshots of the page. Every edit operation goes through Edit, which saves the page,
 * runs the change, saves it again and pushes a TSnapshotCommand only when the two texts differ.
 * Undo and redo reload one of the texts through Restore, which calls OnChanged. Elements are
 * addressed by TElemRef (band index, element index), so a ref goes stale when bands or elements
 * are inserted, removed or reordered. Valid sorts and deduplicates the refs and drops stale ones
 * before most multi-element edits, and BeginLive/EndLive record direct page changes as one step.
 */
#include "designer/DesignDocument.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>

#include "rtl/Exception.h"

namespace korvel::designer {

// Example: a width of 210 mm becomes 210 × 72 / 25.4 ≈ 595.3 points. The return after the switch
// is reached only for a value outside the enum, which is then treated as points.
double PointsPerUnit(TUnit Unit) {
  switch (Unit) {
    case TUnit::Millimetre: return 72.0 / 25.4;
    case TUnit::Inch: return 72.0;
    case TUnit::Point: return 1.0;
  }
  return 1.0;
}

const char* UnitSuffix(TUnit Unit) {
  switch (Unit) {
    case TUnit::Millimetre: return "mm";
    case TUnit::Inch: return "in";
    case TUnit::Point: return "pt";
  }
  return "pt";
}

// Type values past retSubreport are read as retLabel.
std::string ElementKindName(TRptElemType Type) { return ElemTypeNames[Type <= retSubreport ? Type : retLabel]; }

std::string BandKindLabel(TBandType Type) { return BandTypeLabels[Type <= btGroupFooter ? Type : btMasterData]; }

// One step of the history: the page before and after it, as saved text. The first
// redo (when the command is pushed) finds the change already made.
class TDesignDocument::TSnapshotCommand : public QUndoCommand {
 public:
  // Id -1 means the step never merges. Refs are kept only so that mergeWith can compare them.
  TSnapshotCommand(TDesignDocument& Doc, const std::string& Name, std::string Before, std::string After, int Id,
                   std::vector<TElemRef> Refs)
      : QUndoCommand(QString::fromStdString(Name)),
        FDoc(Doc),
        FBefore(std::move(Before)),
        FAfter(std::move(After)),
        FId(Id),
        FRefs(std::move(Refs)) {}

  // Reloads the whole page from the text saved before the change.
  void undo() override { FDoc.Restore(FBefore); }
  void redo() override {
    // QUndoStack::push calls redo at once. The change was already made by Edit or by a live drag,
    // so the first call does nothing.
    if (FFirst) {
      FFirst = false;
      return;
    }
    FDoc.Restore(FAfter);
  }
  int id() const override { return FId; }
  // QUndoStack asks for a merge only when both ids match and are not -1. Here the refs and the
  // step name must match too. The merged step keeps the oldest FBefore and takes the newest
  // FAfter, so three 1-point nudges of Label1 undo as one 3-point move.
  bool mergeWith(const QUndoCommand* Other) override {
    const auto* o = dynamic_cast<const TSnapshotCommand*>(Other);
    if (!o || o->FId != FId || o->FRefs != FRefs || o->text() != text()) return false;
    FAfter = o->FAfter;
    return true;
  }

 private:
  TDesignDocument& FDoc;
  std::string FBefore;
  std::string FAfter;
  int FId;
  std::vector<TElemRef> FRefs;
  bool FFirst = true;
};

namespace {

// Merge id used by MoveElements when Merge is set.
constexpr int kMergeMove = 1;

// Shifts the box and the end point (X2, Y2) by the same amount, so a line keeps its length and
// direction.
void Offset(TReportElement& El, float DX, float DY) {
  El.Left += DX;
  El.Top += DY;
  El.X2 += DX;
  El.Y2 += DY;
}

// Used as the base for UniqueName: "Label12" becomes "Label", and an all-digit "123" becomes
// "Element".
std::string StripDigits(std::string Name) {
  while (!Name.empty() && std::isdigit(static_cast<unsigned char>(Name.back()))) Name.pop_back();
  return Name.empty() ? std::string("Element") : Name;
}

// Refs sorted and without duplicates or invalid entries.
std::vector<TElemRef> Valid(const TDesignDocument& Doc, std::vector<TElemRef> Refs) {
  // std::unique removes only adjacent duplicates, so the refs are sorted first. The defaulted <=>
  // orders them by band, then by index, and RemoveElements relies on that order.
  std::sort(Refs.begin(), Refs.end());
  Refs.erase(std::unique(Refs.begin(), Refs.end()), Refs.end());
  std::erase_if(Refs, [&](TElemRef R) { return !Doc.IsValid(R); });
  return Refs;
}

// Linear scan over every element of every band.
bool NameInUse(const TReportPage& Page, const std::string& Name) {
  for (const auto& band : Page.Bands())
    for (const auto& el : band->Elements())
      if (el->Name == Name) return true;
  return false;
}

// One element is named by What. Any other count gives a number, e.g. 3 gives "3 elements".
std::string Plural(size_t N, const std::string& What) {
  return N == 1 ? What : std::to_string(N) + " elements";
}

}  // namespace

// A new document starts with a default page.
TDesignDocument::TDesignDocument() : FPage(std::make_unique<TReportPage>()) {}
TDesignDocument::~TDesignDocument() {
  // The commands refer to this document; they go first.
  FUndo.clear();
}

// False for a default TElemRef {-1, -1} and for any index beyond the current bands or elements.
bool TDesignDocument::IsValid(TElemRef Ref) const {
  return Ref.Band >= 0 && Ref.Band < static_cast<int>(FPage->Bands().size()) && Ref.Index >= 0 &&
         Ref.Index < static_cast<int>(FPage->Bands()[Ref.Band]->Elements().size());
}

// The message counts from 1: {Band 0, Index 4} gives "no element 5 in band 1". The method is const
// but hands out a mutable element, because the page is held through a pointer.
TReportElement& TDesignDocument::Element(TElemRef Ref) const {
  if (!IsValid(Ref))
    throw Exception("no element " + std::to_string(Ref.Index + 1) + " in band " + std::to_string(Ref.Band + 1));
  return *FPage->Bands()[Ref.Band]->Elements()[Ref.Index];
}

// The saved text is the history's unit. Edit and EndLive compare two snapshots to tell whether
// anything changed.
std::string TDesignDocument::Snapshot() const { return FPage->SaveToString(); }

// Notifies after reloading, so views redraw after an undo or redo.
void TDesignDocument::Restore(const std::string& Snapshot) {
  FPage->LoadFromString(Snapshot);
  Changed();
}

void TDesignDocument::Changed() {
  if (OnChanged) OnChanged();
}

// MergeId and MergeRefs are passed to the command for mergeWith.
void TDesignDocument::Edit(const std::string& Name, const std::function<void()>& Fn, int MergeId,
                           const std::vector<TElemRef>& MergeRefs) {
  std::string before = Snapshot();
  try {
    Fn();
  } catch (...) {
    // A failing change is rolled back to the saved text before the exception is passed on. No step
    // is pushed and OnChanged is not called.
    FPage->LoadFromString(before);
    throw;
  }
  std::string after = Snapshot();
  // A change that leaves the saved text identical, such as setting a value to what it already was,
  // adds no step and sends no notification.
  if (after == before) return;
  // The stack takes ownership of the command. Its immediate redo is skipped, and it may merge into
  // the previous step.
  FUndo.push(new TSnapshotCommand(*this, Name, std::move(before), std::move(after), MergeId, MergeRefs));
  Changed();
}

// ---- The document ---------------------------------------------------------------

void TDesignDocument::NewReport(const TNewReportOptions& O) {
  // The new page is built and checked before it replaces FPage, so a throw leaves the open report
  // as it was.
  auto page = std::make_unique<TReportPage>();
  const double k = PointsPerUnit(O.Unit);
  double w = O.Width * k, h = O.Height * k;
  // Swaps when the orientation differs from what was asked. For A4 (210 × 297 mm) with Landscape:
  // w ≈ 595.3 and h ≈ 841.9, and (w > h) is false ≠ true, so the page becomes about 842 × 595.
  if (O.Landscape != (w > h)) std::swap(w, h);
  // Page sizes are whole points: 595.28 rounds to 595.
  page->PageWidth = static_cast<std::int32_t>(std::lround(w));
  page->PageHeight = static_cast<std::int32_t>(std::lround(h));
  page->MarginTop = static_cast<float>(O.MarginTop * k);
  page->MarginBottom = static_cast<float>(O.MarginBottom * k);
  page->MarginLeft = static_cast<float>(O.MarginLeft * k);
  page->MarginRight = static_cast<float>(O.MarginRight * k);
  // Checked after conversion, so a size that rounds to 0 points is refused too.
  if (page->PageWidth <= 0 || page->PageHeight <= 0) throw Exception("the page needs a width and a height above 0");
  // Example: 10 mm margins are about 28.35 points each, so a width of 56.7 points or less leaves
  // no room.
  if (page->MarginLeft + page->MarginRight >= page->PageWidth || page->MarginTop + page->MarginBottom >= page->PageHeight)
    throw Exception("the margins leave no room on the page");
  FPage = std::move(page);
  FFileName.clear();
  // A new report starts with an empty history marked clean, so Modified() is false.
  FUndo.clear();
  FUndo.setClean();
  Changed();
}

// The file is loaded into a separate page first, so a loader error leaves the current page, file
// name and history untouched.
void TDesignDocument::Open(const std::string& FileName) {
  auto page = std::make_unique<TReportPage>();
  page->LoadFromFile(FileName);
  FPage = std::move(page);
  FFileName = FileName;
  FUndo.clear();
  FUndo.setClean();
  Changed();
}

// An empty name throws, which is what Save does for a report that has never been saved. OnChanged
// is not called because the page did not change; only the clean mark moves.
void TDesignDocument::SaveAs(const std::string& FileName) {
  if (FileName.empty()) throw Exception("the report has no file name yet");
  FPage->SaveToFile(FileName);
  FFileName = FileName;
  FUndo.setClean();
}

// Reads the values from the saved text: the "pdf" or "page" object, or an empty object when it is
// missing.
TJSONValue TDesignDocument::PageValues(bool Pdf) const {
  const TJSONValue doc = TJSONValue::parse(Snapshot());
  const char* part = Pdf ? "pdf" : "page";
  TJSONValue values = doc.contains(part) ? doc[part] : TJSONValue::object();
  // For Pdf, the five information keys are always present, filled with "" when they are unset.
  if (Pdf)
    for (const char* key : {"title", "author", "subject", "keywords", "creator"})
      if (!values.contains(key)) values[key] = "";
  return values;
}

void TDesignDocument::SetPageValue(const std::string& Key, const TJSONValue& Value, bool Pdf) {
  // Edits the page's saved JSON and reloads the page from it, so any key of the saved "page" or
  // "pdf" object can be set.
  Edit(std::string("Set ") + (Pdf ? "document " : "page ") + Key, [&] {
    TJSONValue doc = TJSONValue::parse(Snapshot());
    TJSONValue& part = doc[Pdf ? "pdf" : "page"];
    // A missing or non-object part is replaced by an empty object before the key is set.
    if (!part.is_object()) part = TJSONValue::object();
    part[Key] = Value;
    // Loads the new text into a throwaway page first, so a loader error is raised before FPage is
    // touched. Edit then rethrows it.
    TReportPage check;
    check.LoadFromString(doc.dump());
    FPage->LoadFromString(doc.dump());
  });
}

// ---- Bands ----------------------------------------------------------------------

int TDesignDocument::AddBand(TBandType Type, int At) {
  // An out-of-range At appends: with 3 bands, At -1 becomes 3. The method returns the index
  // actually used.
  const int count = static_cast<int>(FPage->Bands().size());
  if (At < 0 || At > count) At = count;
  Edit("Add " + BandKindLabel(Type) + " band", [&] {
    auto band = std::make_unique<TReportBand>();
    band->BandType = Type;
    // Data bands start 24 points high, other bands 40.
    band->Height = Type == btMasterData || Type == btDetailData || Type == btSubdetailData ? 24 : 40;
    auto& bands = FPage->Bands();
    bands.insert(bands.begin() + At, std::move(band));
  });
  return At;
}

// An out-of-range index is ignored. Removing a band shifts the indexes of every later band.
void TDesignDocument::RemoveBand(int Band) {
  if (Band < 0 || Band >= static_cast<int>(FPage->Bands().size())) return;
  Edit("Remove " + BandKindLabel(FPage->Bands()[Band]->BandType) + " band",
       [&] { FPage->Bands().erase(FPage->Bands().begin() + Band); });
}

// The band is erased first and then inserted at To in the shorter list, so it ends up at index To:
// A B C with From 0 and To 2 gives B C A.
void TDesignDocument::MoveBand(int From, int To) {
  auto& bands = FPage->Bands();
  const int count = static_cast<int>(bands.size());
  if (From < 0 || From >= count || To < 0 || To >= count || From == To) return;
  Edit("Move " + BandKindLabel(bands[From]->BandType) + " band", [&] {
    auto band = std::move(bands[From]);
    bands.erase(bands.begin() + From);
    bands.insert(bands.begin() + To, std::move(band));
  });
}

// at() throws std::out_of_range for a bad index. The element list is removed from the values.
TJSONValue TDesignDocument::BandValues(int Band) const {
  TJSONValue values = TJSONValue::object();
  values = TJSONValue::parse(BandToJSONText(*FPage->Bands().at(Band)));
  values.erase("elements");
  return values;
}

// The band is rebuilt from its saved form with one key replaced. The "elements" key is refused, so
// elements are never rebuilt here.
void TDesignDocument::SetBandValue(int Band, const std::string& Key, const TJSONValue& Value) {
  if (Band < 0 || Band >= static_cast<int>(FPage->Bands().size()) || Key == "elements") return;
  Edit("Set band " + Key, [&] {
    auto& slot = FPage->Bands()[Band];
    TJSONValue saved = TJSONValue::object();
    saved = TJSONValue::parse(BandToJSONText(*slot));
    saved[Key] = Value;
    saved.erase("elements");
    // A loader error for a wrong value propagates, and Edit restores the page.
    auto band = BandFromJSONText(saved.dump());
    // The existing element objects are moved into the new band before the slot is replaced;
    // replacing the slot destroys the old band.
    band->Elements() = std::move(slot->Elements());
    slot = std::move(band);
  });
}

// ---- Elements -------------------------------------------------------------------

std::string TDesignDocument::UniqueName(const std::string& Base) const {
  // Returns Base with the lowest free number starting at 1, never Base alone. With Label1 and
  // Label3 in use, "Label" gives Label2.
  std::set<std::string> used;
  for (const auto& band : FPage->Bands())
    for (const auto& el : band->Elements()) used.insert(el->Name);
  for (int n = 1;; ++n) {
    std::string name = Base + std::to_string(n);
    if (!used.count(name)) return name;
  }
}

TElemRef TDesignDocument::AddElement(int Band, TRptElemType Type, float Left, float Top) {
  if (Band < 0 || Band >= static_cast<int>(FPage->Bands().size())) throw Exception("no band to put the element on");
  // The new element is appended, so its index is the current element count of the band.
  TElemRef ref{Band, static_cast<int>(FPage->Bands()[Band]->Elements().size())};
  Edit("Add " + ElementKindName(Type), [&] {
    auto el = std::make_unique<TReportElement>();
    el->ElemType = Type;
    // The name is chosen before the element is added, so the element does not collide with itself.
    el->Name = UniqueName(ElementKindName(Type));
    el->FontName = "DejaVu Sans";
    el->VertAlign = rvaTop;
    el->Left = Left;
    el->Top = Top;
    struct TSize {
      float W, H;
    };
    // Default box sizes in points, per element kind.
    static const std::map<TRptElemType, TSize> sizes = {
        {retLabel, {120, 18}},    {retEdit, {120, 22}},   {retRectangle, {100, 50}}, {retRoundRect, {100, 50}},
        {retEllipse, {80, 50}},   {retCircle, {50, 50}},  {retLine, {120, 1}},       {retCheckBox, {100, 16}},
        {retRadioButton, {100, 16}}, {retMemo, {200, 60}}, {retImage, {80, 80}},     {retBarcode, {160, 50}},
        {retQRCode, {80, 80}},    {retTable, {240, 60}},  {retSubreport, {200, 40}}};
    // Kinds past retSubreport take the label size.
    const TSize s = sizes.at(Type <= retSubreport ? Type : retLabel);
    el->Width = s.W;
    el->Height = s.H;
    // X2 and Y2 are the line's end point. A new element starts from a horizontal end point at Left
    // + width and Top.
    el->X2 = Left + s.W;
    el->Y2 = Top;
    switch (Type) {
      // Text kinds show their own name; barcodes and QR codes get sample content so they draw
      // something.
      case retLabel: case retEdit: case retMemo: el->Text = el->Name; break;
      case retCheckBox: case retRadioButton: el->Text = el->Name; break;
      case retBarcode: el->Text = "12345678"; break;
      case retQRCode: el->Text = "https://example.com"; break;
      default: break;
    }
    FPage->Bands()[Band]->AddElement(std::move(el));
  });
  return ref;
}

TElemRef TDesignDocument::AddBoundField(int Band, const std::string& Source, const std::string& Field, float Left,
                                        float Top) {
  if (Band < 0 || Band >= static_cast<int>(FPage->Bands().size())) throw Exception("no band to put the field on");
  const TReportBand& band = *FPage->Bands()[Band];
  // Example: Source "Customers" and Field "Name" give "Name" in a band that walks Customers, and
  // "Customers.Name" elsewhere. An empty Source always binds the plain field.
  const bool own = Source.empty() || band.DataSourceName == Source;
  TElemRef ref{Band, static_cast<int>(band.Elements().size())};
  Edit("Add field " + Field, [&] {
    auto el = std::make_unique<TReportElement>();
    el->ElemType = retLabel;
    // "Amount2" is stripped to "Amount" and numbered again, e.g. Amount1 if that name is free.
    el->Name = UniqueName(StripDigits(Field.empty() ? "Field" : Field));
    el->FontName = "DejaVu Sans";
    el->VertAlign = rvaTop;
    el->DataField = own ? Field : Source + "." + Field;
    el->Left = Left;
    el->Top = Top;
    el->Width = 120;
    el->Height = 18;
    el->X2 = Left + el->Width;
    el->Y2 = Top;
    FPage->Bands()[Band]->AddElement(std::move(el));
  });
  return ref;
}

void TDesignDocument::RemoveElements(std::vector<TElemRef> Refs) {
  Refs = Valid(*this, std::move(Refs));
  if (Refs.empty()) return;
  // The name is read before anything is deleted.
  Edit("Delete " + Plural(Refs.size(), Element(Refs[0]).Name), [&] {
    // The refs are sorted, so walking backwards erases higher indexes first and the lower refs
    // stay correct: {0,1} and {0,3} erase index 3, then index 1.
    for (auto it = Refs.rbegin(); it != Refs.rend(); ++it) {
      auto& list = FPage->Bands()[it->Band]->Elements();
      list.erase(list.begin() + it->Index);
    }
  });
}

void TDesignDocument::MoveElements(const std::vector<TElemRef>& Refs, float DX, float DY, bool Merge) {
  const std::vector<TElemRef> refs = Valid(*this, Refs);
  // An empty selection or a zero move adds no step.
  if (refs.empty() || (DX == 0 && DY == 0)) return;
  // Only merged moves pass the kMergeMove id, and the validated refs go with it, so nudging a
  // different selection starts a new step.
  Edit("Move " + Plural(refs.size(), Element(refs[0]).Name), [&] {
    for (TElemRef r : refs) Offset(Element(r), DX, DY);
  }, Merge ? kMergeMove : -1, refs);
}

void TDesignDocument::SetElementBounds(TElemRef Ref, float Left, float Top, float Width, float Height) {
  if (!IsValid(Ref)) return;
  Edit("Resize " + Element(Ref).Name, [&] {
    TReportElement& el = Element(Ref);
    // X2 moves by as much as the right edge and Y2 by as much as the top. Example: Left 10, Width
    // 100, X2 110 set to Left 20, Width 50 gives X2 110 + (70 − 110) = 70.
    const float right = el.Left + el.Width;
    el.X2 += (Left + Width) - right;
    el.Y2 += Top - el.Top;
    el.Left = Left;
    el.Top = Top;
    el.Width = std::max(Width, 1.0f);
    el.Height = std::max(Height, 1.0f);
  });
}

void TDesignDocument::SetElementValue(const std::vector<TElemRef>& Refs, const std::string& Key,
                                      const TJSONValue& Value) {
  // Each element makes a round trip through its saved JSON with the key replaced, so any key of
  // the saved form can be set.
  const std::vector<TElemRef> refs = Valid(*this, Refs);
  if (refs.empty()) return;
  Edit("Set " + Key, [&] {
    for (TElemRef r : refs) {
      TReportElement& el = Element(r);
      TJSONValue saved = TJSONValue::object();
      saved = TJSONValue::parse(ElementToJSONText(el));
      saved[Key] = Value;
      // The end of a line follows its box when only the box is set.
      if (Key == "left" && Value.is_number()) saved["x2"] = el.X2 + (Value.get<float>() - el.Left);
      if (Key == "top" && Value.is_number()) saved["y2"] = el.Y2 + (Value.get<float>() - el.Top);
      if (Key == "width" && Value.is_number()) saved["x2"] = el.Left + Value.get<float>();
      std::unique_ptr<TReportElement> changed;
      try {
        // A loader error is reported with the element's name. Edit then undoes the elements
        // already changed in this loop.
        changed = ElementFromJSONText(saved.dump());
      } catch (const Exception& e) {
        throw Exception(el.Name + ": " + e.what());
      }
      // The rebuilt element is copied into the existing object, so refs to it stay valid.
      el = *changed;
    }
  });
}

void TDesignDocument::Align(const std::vector<TElemRef>& Refs, TAlign How) {
  // Align needs at least two valid refs. The refs are not sorted, so the anchor is the first ref
  // as the caller gave it.
  if (Refs.size() < 2) return;
  std::vector<TElemRef> refs;
  for (TElemRef r : Refs)
    if (IsValid(r)) refs.push_back(r);
  if (refs.size() < 2) return;
  Edit("Align " + std::to_string(refs.size()) + " elements", [&] {
    // The first element chosen is the one the others line up with.
    const TReportElement a = Element(refs[0]);
    for (size_t i = 1; i < refs.size(); ++i) {
      TReportElement& el = Element(refs[i]);
      float dx = 0, dy = 0;
      switch (How) {
        case TAlign::Left: dx = a.Left - el.Left; break;
        // Example for Right: an anchor at Left 10 with Width 100 and an element at Left 50 with
        // Width 30 give dx = 110 − 80 = 30.
        case TAlign::Right: dx = (a.Left + a.Width) - (el.Left + el.Width); break;
        case TAlign::HCenter: dx = (a.Left + a.Width / 2) - (el.Left + el.Width / 2); break;
        case TAlign::Top: dy = a.Top - el.Top; break;
        case TAlign::Bottom: dy = (a.Top + a.Height) - (el.Top + el.Height); break;
        case TAlign::VCenter: dy = (a.Top + a.Height / 2) - (el.Top + el.Height / 2); break;
      }
      Offset(el, dx, dy);
    }
  });
}

void TDesignDocument::Distribute(const std::vector<TElemRef>& Refs, TDistribute How) {
  // Needs three elements, because the first and the last stay where they are.
  std::vector<TElemRef> refs = Valid(*this, Refs);
  if (refs.size() < 3) return;
  const bool h = How == TDistribute::Horizontal;
  // Sorting by position before the edit makes the first and last refs the outermost elements. The
  // stable sort keeps ref order between equal positions.
  std::stable_sort(refs.begin(), refs.end(), [&](TElemRef x, TElemRef y) {
    return h ? Element(x).Left < Element(y).Left : Element(x).Top < Element(y).Top;
  });
  Edit("Distribute " + std::to_string(refs.size()) + " elements", [&] {
    // Equal gaps between the first and the last element.
    float total = 0;
    for (TElemRef r : refs) total += h ? Element(r).Width : Element(r).Height;
    const TReportElement& first = Element(refs.front());
    const TReportElement& last = Element(refs.back());
    const float span = h ? (last.Left + last.Width) - first.Left : (last.Top + last.Height) - first.Top;
    // Example with three elements 20 points wide, the first at 0 and the last at 100: span 120,
    // total 60, gap (120 − 60) / 2 = 30, giving positions 0, 50 and 100.
    const float gap = (span - total) / static_cast<float>(refs.size() - 1);
    float pos = h ? first.Left : first.Top;
    for (TElemRef r : refs) {
      TReportElement& el = Element(r);
      Offset(el, h ? pos - el.Left : 0, h ? 0 : pos - el.Top);
      pos += (h ? el.Width : el.Height) + gap;
    }
  });
}

namespace {

// Moves the chosen elements of each band to the end (front) or start (back) of the
// band's list, keeping their order; returns their new places.
std::vector<TElemRef> Restack(TReportPage& Page, const std::vector<TElemRef>& Refs, bool Front) {
  // Refs are grouped by band. The map order puts the results in band order.
  std::map<int, std::vector<int>> byBand;
  for (TElemRef r : Refs) byBand[r.Band].push_back(r.Index);
  std::vector<TElemRef> result;
  for (auto& [b, indexes] : byBand) {
    auto& list = Page.Bands()[b]->Elements();
    std::vector<std::unique_ptr<TReportElement>> chosen, others;
    for (int i = 0; i < static_cast<int>(list.size()); ++i)
      (std::find(indexes.begin(), indexes.end(), i) != indexes.end() ? chosen : others).push_back(std::move(list[i]));
    list.clear();
    // The chosen elements start after the others when brought to front, and at 0 when sent to
    // back. Example: [A,B,C,D] with B and D to front gives [A,C,B,D] and returns indexes 2 and 3.
    const int start = Front ? static_cast<int>(others.size()) : 0;
    auto& first = Front ? others : chosen;
    auto& second = Front ? chosen : others;
    for (auto& e : first) list.push_back(std::move(e));
    for (auto& e : second) list.push_back(std::move(e));
    for (size_t i = 0; i < chosen.size(); ++i) result.push_back({b, start + static_cast<int>(i)});
  }
  return result;
}

}  // namespace

std::vector<TElemRef> TDesignDocument::BringToFront(const std::vector<TElemRef>& Refs) {
  const std::vector<TElemRef> refs = Valid(*this, Refs);
  // When the order is already right, Edit adds no step, but result still holds the places Restack
  // returned.
  std::vector<TElemRef> result = refs;
  if (refs.empty()) return result;
  Edit("Bring to front", [&] { result = Restack(*FPage, refs, true); });
  return result;
}

std::vector<TElemRef> TDesignDocument::SendToBack(const std::vector<TElemRef>& Refs) {
  const std::vector<TElemRef> refs = Valid(*this, Refs);
  std::vector<TElemRef> result = refs;
  if (refs.empty()) return result;
  Edit("Send to back", [&] { result = Restack(*FPage, refs, false); });
  return result;
}

// ---- Clipboard ------------------------------------------------------------------

std::string TDesignDocument::CopyElements(const std::vector<TElemRef>& Refs) const {
  TJSONValue list = TJSONValue::array();
  for (TElemRef r : Valid(*this, Refs)) {
    TJSONValue obj = TJSONValue::object();
    obj = TJSONValue::parse(ElementToJSONText(Element(r)));
    list.push_back(std::move(obj));
  }
  // Indented JSON. The replace handler puts replacement characters in place of invalid UTF-8
  // rather than throwing.
  return list.dump(2, ' ', false, TJSONValue::error_handler_t::replace);
}

std::vector<TElemRef> TDesignDocument::PasteElements(const std::string& Text, int Band, float Offset) {
  if (Band < 0 || Band >= static_cast<int>(FPage->Bands().size())) throw Exception("no band to paste into");
  // Parsing with exceptions off turns bad text into a non-array value, which the next check
  // rejects.
  const TJSONValue list = TJSONValue::parse(Text, nullptr, /*allow_exceptions=*/false);
  if (!list.is_array() || list.empty()) throw Exception("the clipboard holds no report elements");
  std::vector<std::unique_ptr<TReportElement>> elements;
  // Every entry is parsed before Edit, so a bad entry throws without touching the page.
  for (const TJSONValue& entry : list) elements.push_back(ElementFromJSONText(entry.dump()));
  std::vector<TElemRef> result;
  Edit("Paste " + Plural(elements.size(), elements[0]->Name), [&] {
    auto& target = *FPage->Bands()[Band];
    for (auto& el : elements) {
      ::korvel::designer::Offset(*el, Offset, Offset);
      // A name nobody uses stays; one in use gets the next free number.
      if (el->Name.empty() || NameInUse(*FPage, el->Name)) el->Name = UniqueName(StripDigits(el->Name));
      // The index is recorded before the element is appended.
      result.push_back({Band, static_cast<int>(target.Elements().size())});
      target.AddElement(std::move(el));
    }
  });
  return result;
}

std::vector<TElemRef> TDesignDocument::Duplicate(const std::vector<TElemRef>& Refs) {
  const std::vector<TElemRef> refs = Valid(*this, Refs);
  std::vector<TElemRef> result;
  if (refs.empty()) return result;
  Edit("Duplicate " + Plural(refs.size(), Element(refs[0]).Name), [&] {
    // Copies are taken as values before anything is added. UniqueName sees the copies added
    // earlier, so duplicating Label1 and Label2 can give Label3 and Label4.
    std::map<int, std::vector<TReportElement>> copies;
    for (TElemRef r : refs) copies[r.Band].push_back(Element(r));
    for (auto& [b, list] : copies) {
      for (TReportElement& copy : list) {
        ::korvel::designer::Offset(copy, 10, 10);
        copy.Name = UniqueName(StripDigits(copy.Name));
        // The results come in band order, not in the order of the refs.
        result.push_back({b, static_cast<int>(FPage->Bands()[b]->Elements().size())});
        FPage->Bands()[b]->AddElement(std::make_unique<TReportElement>(copy));
      }
    }
  });
  return result;
}

// ---- Live edits -----------------------------------------------------------------

void TDesignDocument::BeginLive() { FLiveBefore = std::make_unique<std::string>(Snapshot()); }

void TDesignDocument::EndLive(const std::string& Name) {
  // Without BeginLive nothing is recorded.
  if (!FLiveBefore) return;
  std::string before = std::move(*FLiveBefore);
  FLiveBefore.reset();
  std::string after = Snapshot();
  if (after == before) return;
  // Id -1, so a drag step never merges with neighbouring steps.
  FUndo.push(new TSnapshotCommand(*this, Name, std::move(before), std::move(after), -1, {}));
  Changed();
}

}  // namespace korvel::designer
