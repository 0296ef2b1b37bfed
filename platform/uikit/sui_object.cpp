#include "platform/uikit/sui_object.h"

#include "platform/uikit/sui_movie.h"
#include "platform/uikit/sui_states.h"
#include "platform/uikit/sui_system.h"

namespace sui {

RawValue RawValue::Of(const Value& value) {
  RawValue r;
  r.type = value.Type();
  switch (value.Type()) {
    case kValueBoolean:
      r.data.b = value.GetBool();
      break;
    case kValueInt:
      r.data.i = value.GetInt();
      break;
    case kValueUInt:
      r.data.u = value.GetUInt();
      break;
    case kValueNumber:
      r.data.n = value.GetNumber();
      break;
    case kValueString:
      r.text = value.GetString();
      break;
    case kValueStringW:
      r.wide = value.GetStringW();
      break;
    case kValueObject:
    case kValueArray:
    case kValueDisplayObject:
    case kValueClosure:
      r.data.o = value.GetObject();
      r.bound = value.BoundThis();
      if (r.data.o == nullptr) r.type = kValueUndefined;
      break;
    default:
      break;
  }
  return r;
}

Value RawValue::ToValue() const {
  switch (type & kValueTypeMask) {
    case kValueNull:
      return Value::Null();
    case kValueBoolean:
      return Value(data.b);
    case kValueInt:
      return Value(data.i);
    case kValueUInt:
      return Value(data.u);
    case kValueNumber:
      return Value(data.n);
    case kValueString:
      return Value::MakeString(text);
    case kValueStringW:
      return Value::MakeStringW(wide);
    case kValueObject:
    case kValueArray:
    case kValueDisplayObject:
    case kValueClosure:
      return Value::FromObject(data.o, type & kValueTypeMask, bound);
    default:
      return Value();
  }
}

namespace {

// Size classes of kept member lists: 64, 128, ..., 2048 bytes.
constexpr size_t kSmallestMemberList = 64;

int MemberListClass(size_t bytes, int classes) {
  size_t size = kSmallestMemberList;
  for (int c = 0; c < classes; ++c, size <<= 1) {
    if (bytes <= size) return c;
  }
  return -1;
}

}  // namespace

MemberListStore::~MemberListStore() {
  for (std::vector<void*>& kept : kept_) {
    for (void* block : kept) ::operator delete(block);
  }
}

void* MemberListStore::Take(size_t bytes) {
  const int c = MemberListClass(bytes, kSizes);
  if (c < 0) return ::operator new(bytes);
  if (!kept_[c].empty()) {
    void* block = kept_[c].back();
    kept_[c].pop_back();
    return block;
  }
  return ::operator new(kSmallestMemberList << c);
}

size_t MemberListStore::Kept() const {
  size_t kept = 0;
  for (const std::vector<void*>& blocks : kept_) kept += blocks.size();
  return kept;
}

void MemberListStore::Give(void* block, size_t bytes) {
  if (block == nullptr) return;
  const int c = MemberListClass(bytes, kSizes);
  if (c < 0 || kept_[c].size() >= kKeptPerSize) {
    ::operator delete(block);
    return;
  }
  kept_[c].push_back(block);
}

Object::Object(Movie* owner, ObjectKind k)
    : kind(k),
      movie(owner),
      members(MemberAllocator<MemberList::value_type>(owner != nullptr ? owner->MemberLists() : nullptr)) {
  System::CountObject(1);
  if (k == ObjectKind::Display) display = new DisplayData();
}

Object::~Object() {
  if (display != nullptr) {
    SafeRelease(display->loadedImage);
    delete display;
  }
  SafeRelease(handler);
  System::CountObject(-1);
}

RawValue* Object::FindMember(const std::string& name) {
  for (auto& m : members) {
    if (m.first == name) return &m.second;
  }
  return nullptr;
}

const RawValue* Object::FindMember(const std::string& name) const {
  for (const auto& m : members) {
    if (m.first == name) return &m.second;
  }
  return nullptr;
}

void Object::SetMember(const std::string& name, RawValue value) {
  if (RawValue* existing = FindMember(name)) {
    *existing = std::move(value);
  } else {
    members.emplace_back(name, std::move(value));
  }
}

bool Object::RemoveMember(const std::string& name) {
  for (auto it = members.begin(); it != members.end(); ++it) {
    if (it->first == name) {
      members.erase(it);
      return true;
    }
  }
  return false;
}

Object* Object::Child(const std::string& name) const {
  if (display == nullptr) return nullptr;
  for (Object* c : display->children) {
    if (c->display != nullptr && c->display->name == name) return c;
  }
  return nullptr;
}

const char* Object::TypeName() const {
  switch (kind) {
    case ObjectKind::Plain:
      return "object";
    case ObjectKind::Array:
      return "array";
    case ObjectKind::Display:
      return "display";
    case ObjectKind::Function:
      return "function";
    case ObjectKind::Class:
      return "class";
  }
  return "?";
}

}  // namespace sui
