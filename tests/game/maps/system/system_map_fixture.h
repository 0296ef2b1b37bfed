// The value pool, the symbol table and the class tables the panel rows
// need, and the rows as lines: "title L", "info L | D", "text T",
// "separator", "header L (5)".
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/ui_value.h"
#include "galaxy/generatordata/planet_class_table.h"
#include "src/core/text/symbol.h"

namespace system_map_test {

// Returns the first field of that name as text. A null value reads "null" and an absent field "<no
// name>", so a malformed row shows up in the compared line instead of stopping the test.
inline std::string FieldText(const UIDataObject& row, const char* name) {
  for (uint32_t i = 0; i < row.FieldCount(); ++i) {
    if (std::string(row.FieldName(i)) != name) continue;
    const UIValueRef value = row.FieldValue(i);
    if (!value) return "null";
    if (value->Type() == kUIValueInt) return std::to_string(value->AsInt());
    if (value->Type() == kUIValueBool) return value->AsBool() ? "true" : "false";
    return value->AsStringA().Text();
  }
  return "<no " + std::string(name) + ">";
}

// Gives exactly one line per element, even for one that is not a row, so index i in the result is
// always row i of the array.
inline std::vector<std::string> Lines(const UIValueArray& rows) {
  std::vector<std::string> out;
  for (uint32_t i = 0; i < rows.Count(); ++i) {
    const auto* row = dynamic_cast<const UIDataObject*>(rows.At(i).Get());
    if (row == nullptr) {
      out.push_back("not a row");
      continue;
    }
    const std::string type = FieldText(*row, "type");
    // The type is compared as text: an integer 3 reads "3" and becomes "separator", while a row
    // without the field falls through to "type <no type>".
    if (type == "0") {
      out.push_back("title " + FieldText(*row, "label") +
                    (FieldText(*row, "headerType") == "0" ? "" : " (bad header)"));
    } else if (type == "1") {
      out.push_back("info " + FieldText(*row, "label") + " | " + FieldText(*row, "detail") +
                    (FieldText(*row, "isBad") == "false" ? "" : " (bad)"));
    } else if (type == "2") {
      out.push_back("text " + FieldText(*row, "text"));
    } else if (type == "3") {
      out.push_back("separator");
    } else if (type == "4") {
      out.push_back("header " + FieldText(*row, "label") + " (" + FieldText(*row, "headerType") + ")");
    } else {
      out.push_back("type " + type);
    }
  }
  return out;
}

using LineList = std::vector<std::string>;

class SystemMapRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(UIValuePool::Create(128));
    StartClassTables();
  }
  void TearDown() override {
    // The fixture's own reference has to go before the live count is taken, or the array it holds
    // would still be counted. The count in turn needs the pool, so Destroy comes after it.
    rows_ = nullptr;
    StopClassTables();
    EXPECT_EQ(UIValuePool::LiveValues(), 0);
    UIValuePool::Destroy();
    oSymbolTable::ReleaseGlobal();
  }
  // A new empty rows array.
  UIValueArray& Fresh() {
    // Assigning drops the fixture's hold on the previous array, so rows from an earlier call do
    // not mix with the new ones.
    rows_ = UIValueArray::Create(16);
    return *rows_;
  }
  LineList Taken() { return rows_ ? Lines(*rows_) : LineList{}; }

  UIRef<UIValueArray> rows_;
};

}  // namespace system_map_test
