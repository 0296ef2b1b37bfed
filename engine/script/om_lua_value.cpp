#include "engine/script/om_lua_value.h"

#include <new>

#include "engine/script/script_api.h"
#include "engine/script/script_host.h"
#include "engine/script/script_number.h"
#include "engine/script/script_state.h"
#include "engine/script/script_string.h"
#include "engine/script/script_userdata.h"
#include "src/core/memory/fixed_allocator.h"

namespace {

// The pool of implementations, made when the program starts.
OwnedFixedAllocator gValuePool(sizeof(omLuaValueImpl));

// Pushes the strong value map of the state.
void PushStrongMap(ScriptState* L) {
  lua_pushlightuserdata(L, ScriptHost::StrongValueMapKey());
  lua_rawget(L, LUA_REGISTRYINDEX);
}

}  // namespace

omLuaValueImpl::omLuaValueImpl(ScriptHost* host, const ScriptValue& value) : host_(host), value_(value) {
  host_->AddRef();
}

omLuaValueImpl* omLuaValueImpl::FromStack(ScriptState* L, int index) {
  ScriptHost* host = ScriptHost::OfState(L);
  if (host == nullptr) {
    return nullptr;
  }
  lua_checkstack(L, 3);
  lua_pushvalue(L, index);
  ScriptValue value = L->top[-1];
  if (!value.IsCollectable()) {
    lua_pop(L, 1);
    void* memory = gValuePool.Alloc();
    return memory != nullptr ? new (memory) omLuaValueImpl(host, value) : nullptr;
  }
  PushStrongMap(L);  // value, map
  lua_pushvalue(L, -2);
  lua_rawget(L, -2);
  auto* found = static_cast<omLuaValueImpl*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  if (found == nullptr) {
    void* memory = gValuePool.Alloc();
    if (memory != nullptr) {
      found = new (memory) omLuaValueImpl(host, value);
      lua_pushvalue(L, -2);
      lua_pushlightuserdata(L, found);
      lua_rawset(L, -3);
    }
  }
  lua_pop(L, 2);
  return found;
}

void omLuaValueImpl::Destroy(bool freeMemory) {
  if (value_.IsCollectable()) {
    ScriptState* L = host_->State();
    lua_checkstack(L, 3);
    PushStrongMap(L);
    lua_checkstack(L, 1);
    ScriptPush(L, value_);
    lua_pushnil(L);
    lua_rawset(L, -3);
    lua_pop(L, 1);
  }
  value_.SetNil();
  ScriptHost* host = host_;
  host_ = nullptr;
  host->Release();
  if (freeMemory) {
    this->~omLuaValueImpl();
    gValuePool.Free(this);
  }
}

void omLuaValueImpl::Release() {
  if (--refCount_ == 0) {
    Destroy(true);
  }
}

omLuaValue omLuaValue::Nil(ScriptState* L) {
  lua_pushnil(L);
  omLuaValue v = FromStack(L, -1);
  lua_pop(L, 1);
  return v;
}

omLuaValue omLuaValue::NewTable(ScriptState* L) {
  lua_newtable(L);
  omLuaValue v = FromStack(L, -1);
  lua_pop(L, 1);
  return v;
}

void omLuaValue::Push(ScriptState* L) const {
  lua_checkstack(L, 1);
  if (impl_ == nullptr) {
    lua_pushnil(L);
  } else {
    ScriptPush(L, impl_->Value());
  }
}

bool omLuaValue::IsTruthy() const { return impl_ != nullptr && !impl_->Value().IsFalse(); }
bool omLuaValue::IsNil() const { return impl_ == nullptr || impl_->Value().IsNil(); }
bool omLuaValue::IsTable() const { return impl_ != nullptr && impl_->Value().IsTable(); }
bool omLuaValue::IsFunction() const { return impl_ != nullptr && impl_->Value().IsFunction(); }
bool omLuaValue::IsThread() const { return impl_ != nullptr && impl_->Value().tag == kScriptTagThread; }
bool omLuaValue::IsUserdata() const {
  return impl_ != nullptr &&
         (impl_->Value().tag == kScriptTagUserdata || impl_->Value().tag == kScriptTagLightUserdata);
}

bool omLuaValue::IsNumber() const {
  float n;
  if (impl_ == nullptr) {
    return false;
  }
  const ScriptValue& v = impl_->Value();
  return v.IsNumber() || (v.IsString() && ScriptTextToNumber(static_cast<ScriptString*>(v.Object())->Text(), &n));
}

float omLuaValue::ToNumber() const {
  if (impl_ == nullptr) {
    return 0;
  }
  const ScriptValue& v = impl_->Value();
  float n = 0;
  if (v.IsNumber()) {
    return v.Number();
  }
  if (v.IsString() && ScriptTextToNumber(static_cast<ScriptString*>(v.Object())->Text(), &n)) {
    return n;
  }
  return 0;
}

void* omLuaValue::ToPointer() const {
  if (impl_ == nullptr) {
    return nullptr;
  }
  ScriptValue& v = impl_->MutableValue();
  switch (v.tag) {
    case kScriptTagLightUserdata:
      return v.Pointer();
    case kScriptTagVector2:
    case kScriptTagVector3:
      return v.v;
    case kScriptTagUserdata:
      return static_cast<ScriptUserdata*>(v.Object())->Payload();
    default:
      return nullptr;
  }
}

ScriptState* omLuaValue::ToThread() const {
  if (!IsThread()) {
    return nullptr;
  }
  return static_cast<ScriptState*>(impl_->Value().Object());
}
