// The field setter the UI data builders share: sets the fields of a new
// data object in index order, each once; when the value pool had no room
// the object is null, takes nothing, and the row comes back null.
//
// Threads: any thread that may make UI values.
#pragma once

#include <cstdint>
#include <utility>

#include "engine/ui/ui_value.h"
#include "src/core/text/string.h"

namespace UIData {

class Row {
 public:
  explicit Row(UIRef<UIDataObject> object) : object_(std::move(object)) {}

  Row& Int(const char* name, int32_t value) { return Set(name, UIValue::MakeInt(value)); }
  Row& UInt(const char* name, uint32_t value) { return Set(name, UIValue::MakeUInt(value)); }
  Row& Bool(const char* name, bool value) { return Set(name, UIValue::MakeBool(value)); }
  Row& Float(const char* name, float value) { return Set(name, UIValue::MakeFloat(value)); }
  Row& Number(const char* name, double value) { return Set(name, UIValue::MakeNumber(value)); }
  Row& Text(const char* name, const char* value) { return Set(name, UIValue::MakeText(value)); }
  Row& String(const char* name, const oStringA& value) { return Set(name, UIValue::MakeString(value)); }
  Row& Wide(const char* name, const oStringW& value) { return Set(name, UIValue::MakeWideString(value)); }
  Row& Colour(const char* name, const float (&value)[4]) { return Set(name, UIValue::MakeVector4(value)); }
  Row& Id(const char* name, uint64_t value) { return Set(name, UIValue::MakeUInt64(value)); }
  Row& Value(const char* name, UIValueRef value) { return Set(name, std::move(value)); }
  UIValueRef Done() { return std::move(object_); }

 private:
  Row& Set(const char* name, UIValueRef value) {
    if (object_) object_->SetValue(next_, name, std::move(value));
    ++next_;
    return *this;
  }
  UIRef<UIDataObject> object_;
  uint32_t next_ = 0;
};

// A row of N fields.
template <uint32_t N>
Row Fields() {
  return Row(UIDataObjectN<N>::Create());
}

}  // namespace UIData
