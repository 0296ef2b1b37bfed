/*
 * Keeps kit strings and heap objects alive through counted handles and carries object operations
 * to the movie that owns the object. Copies raise a count in Acquire and Drop lowers it, while
 * MakeString and MakeStringW hand a new node's first reference straight to the value. The object
 * operations share one shape: MovieOf finds the movie, a missing movie or a wrong kind ends the
 * call with nothing done, and a Movie::Use is then held for the work. Array elements go into the
 * heap as RawValue and come back through ToValue.
 */
#include "platform/uikit/sui_value.h"

#include <cstring>
#include <new>
#include <vector>

#include "platform/uikit/sui_movie.h"
#include "platform/uikit/sui_object.h"
#include "platform/uikit/sui_recorder.h"
#include "platform/uikit/sui_system.h"

namespace sui {
namespace {

// Converts UTF-16 to UTF-8 (unpaired surrogates become U+FFFD).
std::string Utf8Of(const char16_t* text) {
  std::string out;
  for (const char16_t* p = text; *p != 0; ++p) {
    uint32_t c = *p;
    // Reading p[1] stays in bounds because the text ends in a zero, which fails the low-half test.
    // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the extra step of p
    // keeps the low half from being taken for an unpaired one.
    if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
      ++p;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The movie of an object value, held for the calling thread; null for
// values that are not objects or whose movie is gone.
Movie* MovieOf(const Value& v) {
  // A non-null answer also proves that the value is of an object kind with a non-null data_.o,
  // which is why the operations below use data_.o directly once they have tested the movie.
  Object* o = v.GetObject();
  return o != nullptr ? o->movie : nullptr;
}

}  // namespace

std::string Utf8Text(const char16_t* text) { return Utf8Of(text != nullptr ? text : u""); }

StringNode* StringNode::Make(const char* text, size_t length) {
  // One block holds the node, the characters right behind it, where Text() looks for them, and the
  // terminator: a text of 5 characters takes sizeof(StringNode) + 6 bytes.
  const size_t bytes = sizeof(StringNode) + length + 1;
  void* block = System::Alloc(bytes);
  if (block == nullptr) return nullptr;
  auto* node = new (block) StringNode();
  node->length_ = static_cast<uint32_t>(length);
  // Release needs the block size again, as System::Free takes it along with the pointer.
  node->bytes_ = bytes;
  char* chars = reinterpret_cast<char*>(node + 1);
  if (length != 0) std::memcpy(chars, text, length);
  chars[length] = 0;
  System::CountObject(1);
  return node;
}

StringNode* StringNode::MakeWide(const char16_t* text, size_t length) {
  // The length counts UTF-16 units, not bytes: 5 units take 12 bytes behind the node, terminator
  // included.
  const size_t bytes = sizeof(StringNode) + 2 * (length + 1);
  void* block = System::Alloc(bytes);
  if (block == nullptr) return nullptr;
  auto* node = new (block) StringNode();
  node->length_ = static_cast<uint32_t>(length);
  node->wide_ = true;
  node->bytes_ = bytes;
  char16_t* chars = reinterpret_cast<char16_t*>(node + 1);
  if (length != 0) std::memcpy(chars, text, 2 * length);
  chars[length] = 0;
  System::CountObject(1);
  return node;
}

void StringNode::Release() {
  // fetch_sub answers the count before the subtraction, so 1 means the last reference has just
  // gone. The acquire-release order makes other threads' earlier use of the node happen before its
  // destruction.
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  // Read out first, because the node no longer exists by the time Free wants its size.
  const size_t bytes = bytes_;
  this->~StringNode();
  System::Free(this, bytes);
  System::CountObject(-1);
}

Value Value::MakeString(const std::string& text) {
  Value v;
  StringNode* node = StringNode::Make(text.data(), text.size());
  // A failed allocation gives an undefined value, not an empty string. On success no Acquire
  // follows: the node starts with refs_ at 1 and this value takes that reference.
  if (node == nullptr) return v;
  v.tag_ = kValueString | kValueManagedFlag;
  v.data_.node = node;
  return v;
}

Value Value::MakeStringW(const std::u16string& text) {
  Value v;
  StringNode* node = StringNode::MakeWide(text.data(), text.size());
  if (node == nullptr) return v;
  v.tag_ = kValueStringW | kValueManagedFlag;
  v.data_.node = node;
  return v;
}

Value Value::FromObject(Object* object, uint8_t type, Object* bound) {
  Value v;
  // A null object, or one whose movie is gone, yields undefined instead of a new handle.
  if (object == nullptr || object->movie == nullptr) return v;
  v.tag_ = static_cast<uint8_t>((type & kValueTypeMask) | kValueManagedFlag);
  v.data_.o = object;
  v.bound_ = type == kValueClosure ? bound : nullptr;
  v.Acquire();
  return v;
}

// Must run after tag_ and data_ are set, since they decide which counter is raised. Unmanaged
// values, such as program text, are left alone.
void Value::Acquire() {
  if (!IsManaged()) return;
  if (IsString()) {
    data_.node->AddRef();
  } else if (IsObjectKind()) {
    data_.o->extRefs.fetch_add(1, std::memory_order_relaxed);
  }
}

void Value::Drop() {
  if (!IsManaged()) return;
  if (IsString()) {
    data_.node->Release();
  } else if (IsObjectKind()) {
    Object* o = data_.o;
    // An object whose movie is gone lives only while values refer to it.
    if (o->extRefs.fetch_sub(1, std::memory_order_acq_rel) == 1 && o->movie == nullptr) {
      o->~Object();
      System::Free(o, sizeof(Object));
    }
  }
  // Clearing the tag also clears the managed flag, so the destructor cannot give up the same
  // reference a second time.
  tag_ = kValueUndefined;
}

Value::Value(const Value& other) : tag_(other.tag_), data_(other.data_), bound_(other.bound_) { Acquire(); }

Value& Value::operator=(const Value& other) {
  if (this == &other) return *this;
  // The copy takes its reference before the move drops the old payload, so `other` may itself sit
  // inside something that only the old payload keeps alive.
  Value copy(other);
  *this = std::move(copy);
  return *this;
}

const char* Value::GetString() const {
  if (Type() != kValueString) return "";
  return IsManaged() ? data_.node->Text() : data_.s;
}

const char16_t* Value::GetStringW() const {
  if (Type() != kValueStringW) return u"";
  return IsManaged() ? data_.node->WideText() : data_.ws;
}

uintptr_t Value::DataWord() const {
  switch (Type()) {
    case kValueBoolean:
      return data_.b ? 1 : 0;
    case kValueInt:
      // Going through uint32_t stops sign extension: -1 gives the word 0xFFFFFFFF even where
      // uintptr_t has 64 bits.
      return static_cast<uint32_t>(data_.i);
    case kValueUInt:
      return data_.u;
    default:
      return reinterpret_cast<uintptr_t>(data_.o);
  }
}

Movie* Value::OwnerMovie() const { return MovieOf(*this); }

bool Value::HasMember(const char* name) const {
  Value ignored;
  return GetMember(name, &ignored);
}

bool Value::GetMember(const char* name, Value* out) const {
  *out = Value();
  Movie* m = MovieOf(*this);
  if (m == nullptr || name == nullptr) return false;
  Movie::Use use(*m);
  return ReadMember(data_.o, name, out);
}

bool Value::SetMember(const char* name, const Value& value) const {
  Movie* m = MovieOf(*this);
  if (m == nullptr || name == nullptr || !m->Accepts(value)) return false;
  Movie::Use use(*m);
  return WriteMember(data_.o, name, value);
}

uint32_t Value::SetMembers(const char* const* names, const Value* values, uint32_t count) const {
  Movie* m = MovieOf(*this);
  if (m == nullptr || names == nullptr || values == nullptr) return 0;
  Movie::Use use(*m);
  Object* o = data_.o;
  // A plain object has no properties or elements behind member names.
  const bool plain = o->kind != ObjectKind::Array && o->display == nullptr;
  // Makes room for the whole batch at once, so the loop need not regrow the list; skipped entries
  // merely leave spare capacity.
  if (plain) o->members.reserve(o->members.size() + count);
  uint32_t set = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (names[i] == nullptr || !m->Accepts(values[i])) continue;
    if (!plain) {
      set += WriteMember(o, names[i], values[i]) ? 1 : 0;
      continue;
    }
    // This route bypasses WriteMember, so it marks the movie's text dirty itself.
    m->MarkTextDirty();
    o->SetMember(names[i], std::strlen(names[i]), RawValue::Of(values[i]));
    ++set;
  }
  return set;
}

bool Value::DeleteMember(const char* name) const {
  Movie* m = MovieOf(*this);
  if (m == nullptr || name == nullptr) return false;
  Movie::Use use(*m);
  return data_.o->RemoveMember(name);
}

void Value::VisitMembers(ObjectVisitor* visitor) const {
  Movie* m = MovieOf(*this);
  if (m == nullptr || visitor == nullptr) return;
  // The members are copied out as values and visited after the Use has ended, so a visitor may add
  // or delete members without upsetting the iteration. It sees them as they stood when copied.
  std::vector<std::pair<std::string, Value>> members;
  {
    Movie::Use use(*m);
    for (const auto& member : data_.o->members) members.emplace_back(member.first, member.second.ToValue());
  }
  for (const auto& member : members) visitor->Visit(member.first.c_str(), member.second);
}

bool Value::Invoke(const char* method, Value* result, const Value* args, uint32_t count) const {
  if (result != nullptr) *result = Value();
  Movie* m = MovieOf(*this);
  if (m == nullptr || method == nullptr) return false;
  Movie::Use use(*m);
  // Holds its own counted reference during the call, even if the script replaces the member
  // meanwhile.
  Value function;
  if (!ReadMember(data_.o, method, &function) || function.GetObject() == nullptr ||
      function.GetObject()->kind != ObjectKind::Function) {
    return false;
  }
  Value ignored;
  return m->CallFunction(function.GetObject(), data_.o, args, count, result != nullptr ? result : &ignored);
}

bool Value::Call(Value* result, const Value* args, uint32_t count) const {
  if (result != nullptr) *result = Value();
  Movie* m = MovieOf(*this);
  if (m == nullptr || data_.o->kind != ObjectKind::Function) return false;
  Movie::Use use(*m);
  Value ignored;
  // Passes the object bound to the closure where Invoke passes the receiver.
  return m->CallFunction(data_.o, bound_, args, count, result != nullptr ? result : &ignored);
}

uint32_t Value::GetArraySize() const {
  Movie* m = MovieOf(*this);
  if (m == nullptr || data_.o->kind != ObjectKind::Array) return 0;
  Movie::Use use(*m);
  return static_cast<uint32_t>(data_.o->elements.size());
}

bool Value::SetArraySize(uint32_t size) const {
  Movie* m = MovieOf(*this);
  // A size of exactly 1 << 24 is accepted, while SetElement wants an index below it; both allow
  // the same largest array, 16,777,216 elements.
  if (m == nullptr || data_.o->kind != ObjectKind::Array || size > (1u << 24)) return false;
  Movie::Use use(*m);
  data_.o->elements.resize(size);
  return true;
}

bool Value::GetElement(uint32_t index, Value* out) const {
  *out = Value();
  Movie* m = MovieOf(*this);
  if (m == nullptr || data_.o->kind != ObjectKind::Array) return false;
  Movie::Use use(*m);
  if (index >= data_.o->elements.size()) return false;
  *out = data_.o->elements[index].ToValue();
  return true;
}

bool Value::SetElement(uint32_t index, const Value& value) const {
  Movie* m = MovieOf(*this);
  if (m == nullptr || data_.o->kind != ObjectKind::Array || index >= (1u << 24) || !m->Accepts(value)) return false;
  Movie::Use use(*m);
  // Writing past the end grows the array: with 3 elements, index 5 makes 6, and elements 3 and 4
  // hold a default RawValue. The bound tested above keeps index + 1 from wrapping.
  if (index >= data_.o->elements.size()) data_.o->elements.resize(index + 1);
  data_.o->elements[index] = RawValue::Of(value);
  return true;
}

bool Value::SetElementObject(uint32_t index, const char* const* names, const Value* values, uint32_t count) const {
  Movie* m = MovieOf(*this);
  if (m == nullptr || data_.o->kind != ObjectKind::Array || index >= (1u << 24)) return false;
  if (count != 0 && (names == nullptr || values == nullptr)) return false;
  if (!System::Enter("Movie::CreateObject")) return false;
  Movie::Use use(*m);
  // Built before the array is touched, so a failure to get an object leaves the elements as they
  // were.
  Object* o = m->NewObject(ObjectKind::Plain);
  if (o == nullptr) return false;
  o->members.reserve(count);
  bool set = false;
  for (uint32_t i = 0; i < count; ++i) {
    if (names[i] == nullptr || !m->Accepts(values[i])) continue;
    o->SetMember(names[i], std::strlen(names[i]), RawValue::Of(values[i]));
    set = true;
  }
  if (set) m->MarkTextDirty();
  std::vector<RawValue>& elements = data_.o->elements;
  if (index >= elements.size()) elements.resize(index + 1);
  RawValue& element = elements[index];
  // Resets the slot before the new type and pointer go in, so nothing of the previous element
  // stays behind. No Value is made for the object here.
  element = RawValue();
  element.type = kValueObject;
  element.data.o = o;
  return true;
}

bool Value::PushBack(const Value& value) const {
  Movie* m = MovieOf(*this);
  if (m == nullptr || data_.o->kind != ObjectKind::Array || !m->Accepts(value)) return false;
  Movie::Use use(*m);
  data_.o->elements.push_back(RawValue::Of(value));
  return true;
}

bool Value::GetDisplayInfo(DisplayInfo* out) const {
  Movie* m = MovieOf(*this);
  if (m == nullptr || data_.o->display == nullptr) return false;
  Movie::Use use(*m);
  *out = data_.o->display->info;
  // 0xFF is all eight field bits, so the answer can be edited and passed to SetDisplayInfo, which
  // then applies each field.
  out->has = 0xFF;
  return true;
}

bool Value::SetDisplayInfo(const DisplayInfo& info) const {
  Movie* m = MovieOf(*this);
  if (m == nullptr || data_.o->display == nullptr) return false;
  Movie::Use use(*m);
  // Fields whose bit is clear keep their value: `has` = 65 (kX + kAlpha) changes x and alpha
  // alone. Values are stored as given, with no clamping.
  DisplayInfo& d = data_.o->display->info;
  if (info.has & DisplayInfo::kX) d.x = info.x;
  if (info.has & DisplayInfo::kY) d.y = info.y;
  if (info.has & DisplayInfo::kZ) d.z = info.z;
  if (info.has & DisplayInfo::kRotation) d.rotation = info.rotation;
  if (info.has & DisplayInfo::kXScale) d.xscale = info.xscale;
  if (info.has & DisplayInfo::kYScale) d.yscale = info.yscale;
  if (info.has & DisplayInfo::kAlpha) d.alpha = info.alpha;
  if (info.has & DisplayInfo::kVisible) d.visible = info.visible;
  return true;
}

bool Value::GotoAndStop(uint32_t frame) const {
  Movie* m = MovieOf(*this);
  if (m == nullptr || data_.o->display == nullptr) return false;
  Movie::Use use(*m);
  return WriteMember(data_.o, "currentFrame", Value(frame));
}

bool Value::AddEventListener(const char* event, const Value& function) const {
  Movie* m = MovieOf(*this);
  if (m == nullptr || event == nullptr || !function.IsClosure() || !m->Accepts(function)) return false;
  Movie::Use use(*m);
  // Appends without looking for an earlier entry, so a function added twice for one event is
  // listed twice.
  data_.o->MutableExtra().listeners.emplace_back(event, RawValue::Of(function));
  return true;
}

std::string Value::ToText() const {
  switch (Type()) {
    case kValueUndefined:
      return "undefined";
    case kValueNull:
      return "null";
    case kValueBoolean:
      return data_.b ? "true" : "false";
    case kValueInt:
      return Format("%d", data_.i);
    case kValueUInt:
      return Format("%uu", data_.u);
    case kValueNumber:
      return NumberText(data_.n);
    case kValueString:
      return "\"" + std::string(GetString()) + "\"";
    case kValueStringW:
      return "u\"" + Utf8Of(GetStringW()) + "\"";
    case kValueObject: {
      Object* o = data_.o;
      const std::string& name = o->Extra().className;
      return name.empty() ? "[object]" : "[object " + name + "]";
    }
    case kValueArray:
      return Format("[array %zu]", data_.o->elements.size());
    case kValueDisplayObject:
      return "[display " + (data_.o->display != nullptr ? data_.o->display->name : std::string()) + "]";
    case kValueClosure:
      return "[closure]";
  }
  // The four-bit type mask leaves room for codes 12 to 15, which no case above names; they end
  // here.
  return "?";
}

}  // namespace sui
