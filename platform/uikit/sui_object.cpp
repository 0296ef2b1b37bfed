/*
 * Turns values into the form a movie's heap keeps, and manages its objects with their member
 * lists. RawValue::Of reduces a Value to an uncounted copy and ToValue builds a Value from it
 * again. Member lists are vectors whose allocator calls MemberListStore::Take and Give; both work
 * out the size class from the byte count, so a list must be given back with the count it was taken
 * with. Slabs leave their class's open list when full and return to it when a list comes back.
 * Destroying an object gives its list back, so the store must outlive its objects.
 */
#include "platform/uikit/sui_object.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>

#include "platform/uikit/sui_movie.h"
#include "platform/uikit/sui_states.h"
#include "platform/uikit/sui_system.h"

namespace sui {

// The object and bound pointers are taken over without a count, so the collection must reach them
// some other way for them to stay valid.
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
    case kValueStringW: {
      const char16_t* wide = value.GetStringW();
      // The byte count is passed explicitly because UTF-16 text can contain zero bytes ('A' has
      // one). Three units become six bytes, without the terminator.
      r.text.assign(reinterpret_cast<const char*>(wide), std::char_traits<char16_t>::length(wide) * sizeof(char16_t));
      break;
    }
    case kValueObject:
    case kValueArray:
    case kValueDisplayObject:
    case kValueClosure:
      r.data.o = value.GetObject();
      r.bound = value.BoundThis();
      // An object type without an object is stored as undefined, so later code does not find an
      // object kind with a null pointer made here.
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
    case kValueStringW: {
      // Six bytes of text give three units. They are copied into a real char16_t buffer, since the
      // string holds plain chars.
      std::u16string wide(text.size() / sizeof(char16_t), u'\0');
      if (!wide.empty()) std::memcpy(wide.data(), text.data(), wide.size() * sizeof(char16_t));
      return Value::MakeStringW(wide);
    }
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

// Size classes of member lists: 64, 96, 128, 192, ..., 1536, 2048 bytes
// (even classes 64 << c/2, odd ones 96 << c/2).
constexpr size_t kSmallestMemberList = 64;

// Two neighbouring classes share a shift: class 4 is 64 << 2 = 256 bytes, class 5 is 96 << 2 =
// 384.
size_t MemberListBytes(int sizeClass) {
  return (sizeClass % 2 == 0 ? kSmallestMemberList : kSmallestMemberList * 3 / 2) << (sizeClass / 2);
}

// Picks the smallest class that fits: 200 bytes pass over 192 and get class 4 (256 bytes). A size
// above the last class gives -1, which Take and Give treat as a global heap block.
int MemberListClass(size_t bytes, int classes) {
  for (int c = 0; c < classes; ++c) {
    if (bytes <= MemberListBytes(c)) return c;
  }
  return -1;
}

}  // namespace

// A slab's lists: those never handed out lie past `cut`; those given back
// are chained through their first word.
struct MemberListStore::Slab {
  char* base = nullptr;
  int sizeClass = 0;
  size_t listBytes = 0;
  size_t capacity = 0;
  size_t live = 0;
  size_t cut = 0;  // lists handed out from the slab's fresh end so far
  void* freed = nullptr;
  bool open = false;
  size_t openIndex = 0;  // in its class's open slabs, while open
  size_t Free() const { return capacity - live; }
};

// Slabs are freed without looking at `live`, so a list still in use would be left dangling.
MemberListStore::~MemberListStore() {
  for (Slab* slab : slabs_) {
    ::operator delete(slab->base);
    delete slab;
  }
}

// Inserts by address, the order SlabOf and DropSlab search by. Lists of 96 bytes give 65536 / 96 =
// 682 to a slab, with 64 bytes left over. The slab is neither open nor counted as empty yet; Take
// does both.
MemberListStore::Slab* MemberListStore::NewSlab(int sizeClass) {
  auto* slab = new Slab();
  slab->base = static_cast<char*>(::operator new(kSlabBytes));
  slab->sizeClass = sizeClass;
  slab->listBytes = MemberListBytes(sizeClass);
  slab->capacity = kSlabBytes / slab->listBytes;
  slabs_.insert(std::upper_bound(slabs_.begin(), slabs_.end(), slab,
                                 [](const Slab* a, const Slab* b) { return a->base < b->base; }),
                slab);
  return slab;
}

void MemberListStore::Open(Slab* slab) {
  std::vector<Slab*>& open = open_[slab->sizeClass];
  slab->open = true;
  slab->openIndex = open.size();
  open.push_back(slab);
}

// Fills the gap with the last open slab, so removal takes constant time but does not keep the
// order. The moved slab's openIndex must follow it; if the slab is itself the last, the two
// assignments change nothing.
void MemberListStore::Close(Slab* slab) {
  std::vector<Slab*>& open = open_[slab->sizeClass];
  Slab* last = open.back();
  open[slab->openIndex] = last;
  last->openIndex = slab->openIndex;
  open.pop_back();
  slab->open = false;
}

// Closing comes first, or the open list would keep a pointer to a deleted slab. empty_ is left
// alone because Give drops a slab before counting it as empty.
void MemberListStore::DropSlab(Slab* slab) {
  if (slab->open) Close(slab);
  slabs_.erase(std::lower_bound(slabs_.begin(), slabs_.end(), slab,
                                [](const Slab* a, const Slab* b) { return a->base < b->base; }));
  ::operator delete(slab->base);
  delete slab;
}

// Finds the first slab that starts above the block and steps back one; the block belongs there if
// it lies within kSlabBytes of that slab's start.
MemberListStore::Slab* MemberListStore::SlabOf(const void* block) const {
  const char* at = static_cast<const char*>(block);
  auto it =
      std::upper_bound(slabs_.begin(), slabs_.end(), at, [](const char* a, const Slab* s) { return a < s->base; });
  if (it == slabs_.begin()) return nullptr;
  Slab* slab = *(it - 1);
  return at < slab->base + kSlabBytes ? slab : nullptr;
}

void* MemberListStore::Take(size_t bytes) {
  const int c = MemberListClass(bytes, kSizes);
  if (c < 0) return ::operator new(bytes);
  std::vector<Slab*>& open = open_[c];
  Slab* slab = nullptr;
  if (open.empty()) {
    slab = NewSlab(c);
    Open(slab);
    // A new slab counts as empty until its first list goes out below, just like an empty slab that
    // was kept.
    ++empty_[c];
  } else {
    slab = open.back();
  }
  void* block = nullptr;
  if (slab->freed != nullptr) {
    block = slab->freed;
    slab->freed = *static_cast<void**>(block);
    // The next list given out is fetched while this one is filled: freed
    // lists are cold by the time they serve again.
    if (slab->freed != nullptr) {
      const char* next = static_cast<const char*>(slab->freed);
      for (size_t at = 0; at < slab->listBytes; at += 64) __builtin_prefetch(next + at, 1);
    }
  } else {
    block = slab->base + slab->cut * slab->listBytes;
    ++slab->cut;
  }
  if (slab->live++ == 0) --empty_[c];
  // A full slab leaves the open list, so whatever slab Take finds there has a list to give.
  if (slab->live == slab->capacity) Close(slab);
  return block;
}

size_t MemberListStore::Kept() const {
  size_t kept = 0;
  for (const Slab* slab : slabs_) kept += slab->Free();
  return kept;
}

// The block's own first word becomes the link to the next freed list, so its contents are gone
// after this call.
void MemberListStore::Give(void* block, size_t bytes) {
  if (block == nullptr) return;
  const int c = MemberListClass(bytes, kSizes);
  Slab* slab = c < 0 ? nullptr : SlabOf(block);
  if (slab == nullptr) {
    ::operator delete(block);
    return;
  }
  *static_cast<void**>(block) = slab->freed;
  slab->freed = block;
  // The slab was closed if it was full until now; it can serve again.
  if (!slab->open) Open(slab);
  if (--slab->live != 0) return;
  // With kEmptySlabsKept at 2, a third empty slab of the class is dropped. Keeping two avoids
  // allocating a slab again and again when use hovers around a slab's edge.
  if (empty_[slab->sizeClass] >= kEmptySlabsKept) {
    DropSlab(slab);
  } else {
    ++empty_[slab->sizeClass];
  }
}

Object::Object(Movie* owner, ObjectKind k)
    : kind(k),
      movie(owner),
      members(MemberAllocator<MemberList::value_type>(owner != nullptr ? owner->MemberLists() : nullptr)) {
  System::CountObject(1);
  if (k == ObjectKind::Display) display = new DisplayData();
}

// Releases just what is counted: the loaded image and the handler. Children, members and elements
// are uncounted references and are left to the collection.
Object::~Object() {
  if (display != nullptr) {
    SafeRelease(display->loadedImage);
    delete display;
  }
  if (extra_ != nullptr) {
    SafeRelease(extra_->handler);
    delete extra_;
  }
  System::CountObject(-1);
}

const ObjectExtra Object::kNoExtra;

// A reference got from Extra() before the first call here may be the shared empty kNoExtra and
// will not show later changes.
ObjectExtra& Object::MutableExtra() {
  if (extra_ == nullptr) extra_ = new ObjectExtra();
  return *extra_;
}

void Object::ClearListeners() {
  if (extra_ != nullptr) extra_->listeners.clear();
}

// A linear search. The pointer is good until a member is added or removed, as either can move the
// list's entries.
RawValue* Object::FindMember(const std::string& name) {
  // The caller may store an object through the pointer.
  memberObjects_ = true;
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
  if (value.IsObjectKind() || value.bound != nullptr) memberObjects_ = true;
  if (RawValue* existing = FindMember(name)) {
    *existing = std::move(value);
  } else {
    members.emplace_back(name, std::move(value));
  }
}

// Searches by itself instead of through FindMember, so storing a number or string leaves
// memberObjects_ as it was and no temporary string is built for the lookup.
void Object::SetMember(const char* name, size_t length, RawValue value) {
  if (value.IsObjectKind() || value.bound != nullptr) memberObjects_ = true;
  for (auto& m : members) {
    if (m.first.size() == length && std::memcmp(m.first.data(), name, length) == 0) {
      m.second = std::move(value);
      return;
    }
  }
  members.emplace_back(std::piecewise_construct, std::forward_as_tuple(name, length),
                       std::forward_as_tuple(std::move(value)));
}

// Erasing shifts the later members down and so keeps their order. memberObjects_ stays set even if
// the last object reference goes.
bool Object::RemoveMember(const std::string& name) {
  for (auto it = members.begin(); it != members.end(); ++it) {
    if (it->first == name) {
      members.erase(it);
      return true;
    }
  }
  return false;
}

// Looks at direct children only and returns the first with that name.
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
