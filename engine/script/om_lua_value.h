// omLuaValue: a counted handle to a script value (an omLuaValueImpl, or
// null, which behaves as nil for every query). Copying adds a count,
// destroying or reassigning drops one. Used on the thread that owns the
// state; queries never fail.
#pragma once

#include "engine/script/om_lua_value_impl.h"

class omLuaValue {
 public:
  omLuaValue() = default;
  explicit omLuaValue(omLuaValueImpl* impl) : impl_(impl) {
    if (impl_ != nullptr) {
      impl_->AddRef();
    }
  }
  omLuaValue(const omLuaValue& other) : omLuaValue(other.impl_) {}
  omLuaValue(omLuaValue&& other) noexcept : impl_(other.impl_) { other.impl_ = nullptr; }
  omLuaValue& operator=(const omLuaValue& other) {
    omLuaValue copy(other);
    Swap(copy);
    return *this;
  }
  omLuaValue& operator=(omLuaValue&& other) noexcept {
    omLuaValue moved(static_cast<omLuaValue&&>(other));
    Swap(moved);
    return *this;
  }
  ~omLuaValue() {
    if (impl_ != nullptr) {
      impl_->Release();
    }
  }
  void Swap(omLuaValue& other) {
    omLuaValueImpl* t = impl_;
    impl_ = other.impl_;
    other.impl_ = t;
  }

  // Handle makers: the value at index; nil; a new empty table.
  static omLuaValue FromStack(ScriptState* L, int index) { return omLuaValue(omLuaValueImpl::FromStack(L, index)); }
  static omLuaValue Nil(ScriptState* L);
  static omLuaValue NewTable(ScriptState* L);

  omLuaValueImpl* Impl() const { return impl_; }
  // Pushes the held value (nil for a null handle).
  void Push(ScriptState* L) const;

  bool IsTruthy() const;
  bool IsNil() const;
  bool IsNumber() const;  // a number or a string convertible to one
  bool IsTable() const;
  bool IsFunction() const;
  bool IsThread() const;
  bool IsUserdata() const;  // light or full
  float ToNumber() const;   // 0 when not convertible
  // Light userdata: its address; vector: its components; full userdata:
  // its block; else null.
  void* ToPointer() const;
  ScriptState* ToThread() const;

 private:
  omLuaValueImpl* impl_ = nullptr;
};
