// The field setter the panel row builders share: sets the fields of a new
// data object in index order, each once; when the value pool had no room
// the object is null, takes nothing, and the row comes back null.
//
// Threads: any thread that may make UI values.
#pragma once

#include <cstdint>
#include <utility>

#include "engine/ui/ui_value.h"
#include "src/core/text/string.h"

namespace UIData::row_fields {

class Fields {
 public:
  explicit Fields(UIRef<UIDataObject> object) : object_(std::move(object)) {}
  Fields& Int(const char* name, int32_t value) { return Set(name, UIValue::MakeInt(value)); }
  Fields& UInt(const char* name, uint32_t value) { return Set(name, UIValue::MakeUInt(value)); }
  Fields& Bool(const char* name, bool value) { return Set(name, UIValue::MakeBool(value)); }
  Fields& Float(const char* name, float value) { return Set(name, UIValue::MakeFloat(value)); }
  Fields& Number(const char* name, double value) { return Set(name, UIValue::MakeNumber(value)); }
  Fields& Text(const char* name, const char* value) { return Set(name, UIValue::MakeText(value)); }
  Fields& String(const char* name, const oStringA& value) { return Set(name, UIValue::MakeString(value)); }
  Fields& Id(const char* name, uint64_t value) { return Set(name, UIValue::MakeUInt64(value)); }
  Fields& Value(const char* name, UIValueRef value) { return Set(name, std::move(value)); }
  UIValueRef Done() { return std::move(object_); }

 private:
  Fields& Set(const char* name, UIValueRef value) {
    if (object_) object_->SetValue(next_, name, std::move(value));
    ++next_;
    return *this;
  }
  UIRef<UIDataObject> object_;
  uint32_t next_ = 0;
};

template <uint32_t N>
Fields Make() {
  return Fields(UIDataObjectN<N>::Create());
}

}  // namespace UIData::row_fields
