// The field setter the UI data builders share: sets the fields of a new
// data object in index order, each once; when the value pool had no room
// the object is null, takes nothing, and the row comes back null.
//
// A builder whose rows come in long lists keeps its field names in a
// RowShape: a row made from the shape names field i by the shape's
// interned name i when the setter gives that same name, so no field looks
// its name up; any other name is looked up as without a shape. What the
// movie receives is the same either way.
//
// Threads: any thread that may make UI values; a shape belongs to the
// thread that made it (builders keep theirs thread_local).
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "engine/ui/ui_value.h"
#include "src/core/text/string.h"

namespace UIData {

// The names of the N fields of one builder's rows, interned on first use
// and again once the field-name table has been made anew (a name of the
// old table is never used in the new one).
template <uint32_t N>
class RowShape {
 public:
  template <typename... Names>
  explicit RowShape(Names... names) : texts_{names...} {
    static_assert(sizeof...(Names) == N, "a shape names every field");
  }
  RowShape(const RowShape&) = delete;
  RowShape& operator=(const RowShape&) = delete;

  const char* const* Texts() const { return texts_; }
  // The names interned in the current table (null entries without one).
  const UIFieldName* const* Names() {
    if (!current_ || names_[0]->Handle() == 0) Refresh();
    return names_;
  }

 private:
  void Refresh() {
    current_ = UIValuePool::FieldNames() != nullptr;
    for (uint32_t i = 0; i < N; ++i) {
      owned_[i] = current_ ? std::make_unique<UIFieldName>(texts_[i]) : nullptr;
      names_[i] = owned_[i].get();
    }
  }
  const char* texts_[N];
  std::unique_ptr<UIFieldName> owned_[N];
  const UIFieldName* names_[N] = {};
  bool current_ = false;
};

class Row {
 public:
  explicit Row(UIRef<UIDataObject> object) : object_(std::move(object)) {}
  template <uint32_t N>
  Row(UIRef<UIDataObject> object, RowShape<N>& shape)
      : object_(std::move(object)), texts_(shape.Texts()), names_(shape.Names()), shaped_(N) {}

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
    if (object_) {
      const UIFieldName* shaped = next_ < shaped_ ? names_[next_] : nullptr;
      if (shaped != nullptr && name != nullptr && (name == texts_[next_] || std::strcmp(name, texts_[next_]) == 0)) {
        object_->SetValue(next_, *shaped, std::move(value));
      } else {
        object_->SetValue(next_, name, std::move(value));
      }
    }
    ++next_;
    return *this;
  }
  UIRef<UIDataObject> object_;
  const char* const* texts_ = nullptr;
  const UIFieldName* const* names_ = nullptr;
  uint32_t shaped_ = 0;
  uint32_t next_ = 0;
};

// A row of N fields.
template <uint32_t N>
Row Fields() {
  return Row(UIDataObjectN<N>::Create());
}
// A row of the shape's N fields.
template <uint32_t N>
Row Fields(RowShape<N>& shape) {
  return Row(UIDataObjectN<N>::Create(), shape);
}

}  // namespace UIData
