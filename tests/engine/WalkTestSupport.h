#pragma once

// Building blocks for band-walk, rendering and subreport tests: small reports built
// in code, fixtures loaded from tests/engine/fixtures, and in-memory data.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/uMemDataSet.h"
#include "engine/uReportEngine.h"
#include "report/uReportDef.h"

namespace korvel::test {

inline TReportBand* AddBand(TReportPage& Page, TBandType Type, float Height, const std::string& DataSource = "",
                            const std::string& GroupCondition = "") {
  auto b = std::make_unique<TReportBand>();
  b->BandType = Type;
  b->Height = Height;
  b->DataSourceName = DataSource;
  b->GroupCondition = GroupCondition;
  return Page.AddBand(std::move(b));
}

inline TReportElement* AddElement(TReportBand& Band, TRptElemType Type, float Left, float Top, float Width,
                                  float Height) {
  auto e = std::make_unique<TReportElement>();
  e->ElemType = Type;
  e->Left = Left;
  e->Top = Top;
  e->Width = Width;
  e->Height = Height;
  return Band.AddElement(std::move(e));
}

// A label at the band's top-left corner, as high as the band.
inline TReportElement* AddLabel(TReportBand& Band, const std::string& Text, float Top = 0) {
  TReportElement* e = AddElement(Band, retLabel, 0, Top, 200, Band.Height);
  e->Text = Text;
  return e;
}

// A page of the given height with margins of 20 points and nothing else.
inline std::unique_ptr<TReportPage> NewPage(int Height = 300, int Width = 400) {
  auto p = std::make_unique<TReportPage>();
  p->PageWidth = Width;
  p->PageHeight = Height;
  p->MarginTop = p->MarginBottom = p->MarginLeft = p->MarginRight = 20;
  return p;
}

inline std::unique_ptr<TReportPage> LoadFixture(const std::string& Name) {
  auto p = std::make_unique<TReportPage>();
  p->LoadFromFile("fixtures/" + Name);
  return p;
}

// One string field "Name" with the given values, open.
inline void FillNames(TMemDataSet& Ds, const std::vector<std::string>& Names) {
  Ds.AddField("Name", ftString, 40);
  for (const std::string& n : Names) Ds.AppendRecord({n});
  Ds.Open();
}

// Sales by region and city: Region, City, Item, Amount.
inline void FillSales(TMemDataSet& Ds) {
  Ds.AddField("Region", ftString, 20);
  Ds.AddField("City", ftString, 20);
  Ds.AddField("Item", ftString, 20);
  Ds.AddField("Amount", ftInteger);
  Ds.AppendRecord({"North", "Arden", "i1", 10});
  Ds.AppendRecord({"North", "Arden", "i2", 20});
  Ds.AppendRecord({"North", "Brisk", "i3", 5});
  Ds.AppendRecord({"South", "Coral", "i4", 7});
  Ds.AppendRecord({"South", "Coral", "i5", 3});
  Ds.Open();
}

// Orders (Id, Note) and order lines (Item, Qty) of the orders.json fixture; the
// second order's note wraps over three lines in 150 points of 10-point text.
inline void FillOrders(TMemDataSet& Orders, TMemDataSet& Lines) {
  Orders.AddField("Id", ftInteger);
  Orders.AddField("Note", ftString, 80);
  Orders.AppendRecord({1, "short"});
  Orders.AppendRecord({2, "a long note that wraps over more than two lines of the order"});
  Orders.AppendRecord({3, "last"});
  Orders.Open();
  Lines.AddField("Item", ftString, 20);
  Lines.AddField("Qty", ftInteger);
  Lines.AppendRecord({"bolt", 4});
  Lines.AppendRecord({"nut", 8});
  Lines.Open();
}

// Detail records of the master's current record: on First it keeps only the rows
// whose first value equals the master's KeyField, as a parameterised query does.
class TDetailOf : public TMemDataSet {
 public:
  TDetailOf(TDataSet& Master, std::string KeyField) : FMaster(Master), FKeyField(std::move(KeyField)) {}
  // Adds a row to the whole set (after the fields are defined).
  void AppendAll(const TRow& Row) {
    TRow row;
    for (size_t i = 0; i < Row.size(); ++i)
      row.push_back(CoerceToFieldType(Row[i], FieldDefs()[static_cast<int>(i)].DataType));
    FAll.push_back(std::move(row));
  }

 protected:
  void InternalFirst() override {
    std::vector<TRow> rows;
    const Variant key = FMaster.FieldByName(FKeyField).Value();
    for (const TRow& r : FAll)
      if (r.front() == key) rows.push_back(r);
    SetRows(std::move(rows));
  }

 private:
  TDataSet& FMaster;
  std::string FKeyField;
  std::vector<TRow> FAll;
};

// Invoices (InvoiceNo, Customer, City, Total) and their lines (InvoiceNo, Item, Qty,
// Price) for the invoices.json fixture: 1001 has two lines, 1002 ten (more than one
// page holds), 1003 one.
inline void FillInvoices(TMemDataSet& Invoices, TDetailOf& Lines) {
  Invoices.AddField("InvoiceNo", ftInteger);
  Invoices.AddField("Customer", ftString, 40);
  Invoices.AddField("City", ftString, 40);
  Invoices.AddField("Total", ftFloat);
  Invoices.AppendRecord({1001, "Anadolu Foods", "Izmir", 21.5});
  Invoices.AppendRecord({1002, "Bosphorus Tea", "Istanbul", 140.0});
  Invoices.AppendRecord({1003, "Delta Spice", "Mersin", 12.0});
  Invoices.Open();
  Lines.AddField("InvoiceNo", ftInteger);
  Lines.AddField("Item", ftString, 40);
  Lines.AddField("Qty", ftInteger);
  Lines.AddField("Price", ftFloat);
  Lines.AppendAll({1001, "Black tea 500 g", 2, 4.5});
  Lines.AppendAll({1001, "Turkish coffee", 2, 6.25});
  for (int i = 1; i <= 10; ++i) Lines.AppendAll({1002, "Tea glass set " + std::to_string(i), 1, 14.0});
  Lines.AppendAll({1003, "Sumac 250 g", 4, 3.0});
  Lines.Open();
}

}  // namespace korvel::test
