#pragma once

#include <map>
#include <string>
#include <string_view>

#include "data/uMemDataSet.h"
#include "rtl/Export.h"

namespace korvel {

// A data set read from a JSON file holding an array of objects, one object per record.
// The fields are the members met in the objects, in order of first appearance; a
// member missing from an object is Null there.
//
// Field types: Integer or Largeint when every non-null value is an integer, Float
// when all are numbers, Boolean when all are true/false, Date or DateTime when all
// are strings with ISO dates, else String (numbers and Booleans kept as their JSON
// text). Nested objects and arrays become their compact JSON text. Types may be
// declared per member instead. The file is read again at every Open; errors raise
// Exception naming the file and the position or element.
class KORVEL_EXPORT TJsonDataSet : public TMemDataSet {
 public:
  explicit TJsonDataSet(TComponent* AOwner = nullptr) : TMemDataSet(AOwner) {}

  std::string FileName;
  std::map<std::string, TFieldType> FieldTypes;

  void LoadFromText(std::string_view text, const std::string& sourceName);

  std::string DisplayName() const override;

  // Deepest nesting of arrays and objects accepted in a file.
  static constexpr int kMaxDepth = 64;

 protected:
  void InternalOpen() override;
  void InternalInitFieldDefs() override;

 private:
  void LoadFile();
};

}  // namespace korvel
