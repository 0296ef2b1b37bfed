// Value trees as text, for comparing what the screens send.
#pragma once

#include <cstdio>
#include <string>

#include "engine/ui/ui_value.h"

namespace screens_test {

// A value tree as text: objects as "{callbackID: 3, label: \"$X;\", ...}",
// arrays in brackets, numbers as %g.
inline std::string Describe(const UIValueRef& value) {
  if (!value) return "null";
  if (const auto* object = dynamic_cast<const UIDataObject*>(value.Get())) {
    std::string text = "{";
    for (uint32_t i = 0; i < object->FieldCount(); ++i) {
      if (i > 0) text += ", ";
      text += std::string(object->FieldName(i)) + ": " + Describe(object->FieldValue(i));
    }
    return text + "}";
  }
  if (UIRef<UIValueArray> list = value->AsArray()) {
    std::string text = "[";
    for (uint32_t i = 0; i < list->Count(); ++i) text += (i > 0 ? ", " : "") + Describe(list->At(i));
    return text + "]";
  }
  switch (value->Type()) {
    case kUIValueBool:
      return value->AsBool() ? "true" : "false";
    case kUIValueInt:
      return std::to_string(value->AsInt());
    case kUIValueUInt:
      return std::to_string(value->AsUInt());
    case kUIValueFloat:
    case kUIValueNumber: {
      char number[32];
      std::snprintf(number, sizeof number, "%g", value->AsDouble());
      return number;
    }
    default:
      return "\"" + std::string(value->AsStringA().Text()) + "\"";
  }
}

}  // namespace screens_test
