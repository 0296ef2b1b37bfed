/*
 * Holds an XML tree in memory: elements own their children and attributes, and all of them come
 * from a document's node pool or, without one, from the engine heap. XmlDocument owns the root,
 * the pool and the parser, which fills the tree; the writer turns it back into text through a
 * sink. XmlElementRef and XmlChildListRef are reading views that accept a missing element and
 * answer defaults, so lookups can be chained without null checks. References and element pointers
 * own no elements, so they are valid only until the tree is replaced, parsed anew or destroyed.
 */
#include "src/core/xml/xml_document.h"

#include <strings.h>
#include <cstring>
#include <new>

#include "src/core/maths/vector.h"
#include "src/core/memory/allocator.h"
#include "src/core/xml/xml_node_pool.h"
#include "src/core/xml/xml_parser.h"
#include "src/core/xml/xml_writer.h"

const char kXmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n";
// The array also holds a terminating zero, which must not reach the output: 42 bytes here, so the
// length constant has to be 41. Changing the declaration text means changing the constant too.
static_assert(sizeof(kXmlDeclaration) - 1 == kXmlDeclarationLength);

namespace {

// A null name is compared as the empty string, so it matches only nodes without a name. Functions
// where null means "every child" have to test for it before calling this.
bool XmlNameMatches(const oStringA& stored, const char* name, bool caseSensitive) {
  if (name == nullptr) name = "";
  return caseSensitive ? std::strcmp(stored.Text(), name) == 0 : strcasecmp(stored.Text(), name) == 0;
}

// Array storage from the pool's arena or the heap.
void* XmlArrayStorageAlloc(XmlNodePool* pool, size_t bytes) {
  // A request for zero bytes gives null, which SetCapacity reports as failure; Reserve(0) does not
  // get that far, as 0 is within any capacity.
  if (bytes == 0) return nullptr;
  return pool != nullptr ? pool->ArenaAlloc(bytes) : EngineHeapAlloc(16, bytes, 0);
}

// The pool must be the one the block was allocated with, since it alone decides between arena and
// heap.
void XmlArrayStorageFree(XmlNodePool* pool, void* memory) {
  if (memory == nullptr) return;
  if (pool != nullptr) {
    pool->ArenaFree(memory);
  } else {
    EngineHeapFree(memory);
  }
}

// Starts loading the counts of an element's value strings.
void XmlPrefetchString(const oStringA& string) {
  // The buffer's header lies directly before the characters, hence the step back. The second
  // argument asks for the cache line ready for writing, as releasing a string changes its count.
  if (!string.IsEmpty()) __builtin_prefetch(string.Text() - sizeof(oStringBufferHeader), 1);
}

// Twice the capacity, at least 4.
uint32_t XmlGrownCapacity(uint32_t capacity) {
  // Successive growth from an empty array gives 4, 8, 16 and so on, so appending n entries copies
  // a number of pointers proportional to n.
  const uint32_t doubled = capacity * 2;
  return doubled < 4 ? 4 : doubled;
}

}  // namespace

// --- XmlAttribute --------------------------------------------------------------

XmlAttribute* XmlAttribute::Create(XmlNodePool* pool, oStringA name, oStringA value) {
  // Memory comes from the pool or the heap, and the object remembers which, so that Destroy can
  // give it back to the same place. Null means no memory; nothing was constructed.
  void* memory = pool != nullptr ? pool->AllocAttribute() : EngineHeapAlloc(16, sizeof(XmlAttribute), 0);
  if (memory == nullptr) return nullptr;
  return ::new (memory) XmlAttribute(pool, std::move(name), std::move(value));
}

void XmlAttribute::Destroy(XmlAttribute* attribute) {
  if (attribute == nullptr) return;
  // The pool pointer is read before the destructor ends the object's lifetime, because it is still
  // needed to return the memory.
  XmlNodePool* pool = attribute->pool_;
  attribute->~XmlAttribute();
  if (pool != nullptr) {
    pool->FreeAttribute(attribute);
  } else {
    EngineHeapFree(attribute);
  }
}

// --- Element arrays ------------------------------------------------------------

XmlElementArray::~XmlElementArray() { FreeStorage(); }

// Gives up the pointer storage only; the elements pointed at are untouched. Owners of elements
// must destroy them first.
void XmlElementArray::FreeStorage() {
  XmlArrayStorageFree(pool_, storage_);
  storage_ = nullptr;
  capacity_ = 0;
  count_ = 0;
}

// Moves the pointers to a block of exactly the given capacity, which must be at least count_ or
// the copy would overrun it; Insert and Reserve both ensure this. The new block is obtained before
// the old one is released, so a failure leaves the array as it was.
bool XmlElementArray::SetCapacity(uint32_t capacity) {
  XmlElement** fresh = static_cast<XmlElement**>(XmlArrayStorageAlloc(pool_, sizeof(XmlElement*) * capacity));
  if (fresh == nullptr) return false;
  if (count_ != 0) std::memcpy(fresh, storage_, sizeof(XmlElement*) * count_);
  XmlArrayStorageFree(pool_, storage_);
  storage_ = fresh;
  capacity_ = capacity;
  return true;
}

bool XmlElementArray::Reserve(uint32_t n) { return n <= capacity_ || SetCapacity(n); }

bool XmlElementArray::Get(uint32_t index, XmlElement** out) const {
  // On a bad index the output is left unwritten, so callers must look at the result or preset the
  // pointer.
  if (index >= count_) return false;
  *out = storage_[index];
  return true;
}

// Inserts before the given position; a negative index or one at or past the end appends. With
// three entries and index 1, entries 1 and 2 move to 2 and 3 and the new one lands at 1. Parent
// links are not touched here; InsertChild sets them.
bool XmlElementArray::Insert(XmlElement* element, int32_t index) {
  // Keeps the count below 2^31, so a full array that has to grow can double its capacity without
  // wrapping 32 bits.
  if (count_ == UINT32_MAX / 2) return false;
  if (count_ == capacity_ && !SetCapacity(XmlGrownCapacity(capacity_))) return false;
  uint32_t at = count_;
  if (index >= 0 && static_cast<uint32_t>(index) < count_) at = static_cast<uint32_t>(index);
  if (at < count_) std::memmove(storage_ + at + 1, storage_ + at, sizeof(XmlElement*) * (count_ - at));
  storage_[at] = element;
  ++count_;
  return true;
}

// Compares pointers, not names or contents, and scans from the start; -1 when the element is not
// in the array.
int32_t XmlElementArray::IndexOf(const XmlElement* element) const {
  for (uint32_t i = 0; i < count_; ++i) {
    if (storage_[i] == element) return static_cast<int32_t>(i);
  }
  return -1;
}

XmlNodeArray::~XmlNodeArray() { Clear(); }

// The count drops before each element is destroyed, so the array does not list an element that is
// being freed. The storage stays for reuse.
void XmlNodeArray::Clear() {
  while (count_ != 0) XmlElement::Destroy(storage_[--count_]);
}

// Unlike the node array, a child list destroys no elements: those gathered in it still belong to
// their parent.
XmlChildList::~XmlChildList() = default;

// --- XmlAttributeList ----------------------------------------------------------

XmlAttributeList::~XmlAttributeList() {
  // The attributes go first, because their pointers are read from the storage freed on the next
  // line.
  Clear();
  XmlArrayStorageFree(pool_, storage_);
}

void XmlAttributeList::Clear() {
  while (count_ != 0) XmlAttribute::Destroy(storage_[--count_]);
}

// Works as the element array's SetCapacity does, with the same precondition: the capacity must
// cover the current count.
bool XmlAttributeList::SetCapacity(uint32_t capacity) {
  XmlAttribute** fresh = static_cast<XmlAttribute**>(XmlArrayStorageAlloc(pool_, sizeof(XmlAttribute*) * capacity));
  if (fresh == nullptr) return false;
  if (count_ != 0) std::memcpy(fresh, storage_, sizeof(XmlAttribute*) * count_);
  XmlArrayStorageFree(pool_, storage_);
  storage_ = fresh;
  capacity_ = capacity;
  return true;
}

bool XmlAttributeList::Reserve(uint32_t n) { return n <= capacity_ || SetCapacity(n); }

// Takes ownership on success only; on false the caller still has to destroy the attribute.
// Duplicate names are not looked for here, which is why FindOrAdd and AddAttribute search first.
bool XmlAttributeList::Append(XmlAttribute* attribute) {
  if (count_ == UINT32_MAX / 2) return false;
  if (count_ == capacity_ && !SetCapacity(XmlGrownCapacity(capacity_))) return false;
  storage_[count_++] = attribute;
  return true;
}

bool XmlAttributeList::Find(const char* name, XmlAttribute** out, bool caseSensitive) const {
  for (uint32_t i = 0; i < count_; ++i) {
    if (XmlNameMatches(storage_[i]->Name(), name, caseSensitive)) {
      *out = storage_[i];
      return true;
    }
  }
  return false;
}

// Answers the first attribute that matches, or with add set appends a new one with an empty value.
// The new attribute uses the list's own pool. False means absent without add, or out of memory.
bool XmlAttributeList::FindOrAdd(const char* name, XmlAttribute** out, bool add, bool caseSensitive) {
  if (Find(name, out, caseSensitive)) return true;
  if (!add) return false;
  XmlAttribute* attribute = XmlAttribute::Create(pool_, oStringA(name), oStringA());
  if (attribute == nullptr) return false;
  if (!Append(attribute)) {
    // The list did not take the attribute, so nobody else would free it.
    XmlAttribute::Destroy(attribute);
    return false;
  }
  *out = attribute;
  return true;
}

// --- XmlElement: lifetime and structure ---------------------------------------

void XmlElement::PrefetchStrings(const XmlElement* element) {
  XmlPrefetchString(element->text_.Text());
  const XmlAttributeList& attributes = element->attributes_;
  for (uint32_t i = 0; i < attributes.count_; ++i) XmlPrefetchString(attributes.storage_[i]->Text());
}

XmlElement* XmlElement::Create(XmlNodePool* pool) {
  void* memory = pool != nullptr ? pool->AllocElement() : EngineHeapAlloc(16, sizeof(XmlElement), 0);
  if (memory == nullptr) return nullptr;
  return ::new (memory) XmlElement(pool);
}

XmlElement::~XmlElement() = default;

// Frees the element with its whole subtree. It does not remove the element from its former
// parent's array; the caller must have done that or be discarding the parent too. Being a loop, it
// needs no stack in proportion to the depth. For a root with children A (holding A1) and B, the
// order is B, A1, A, root.
void XmlElement::Destroy(XmlElement* element) {
  if (element == nullptr) return;
  // Depth first without recursion: descend into the last child, detaching
  // it, until a leaf is reached; free the leaf and climb back to its parent.
  XmlElement* top = element;
  XmlElement* current = element;
  for (;;) {
    XmlNodeArray& children = current->children_;
    if (children.count_ != 0) {
      // Lowering the count detaches the child, so the climb back to this parent finds the next
      // one. It also means each element has no children left when its destructor runs, which would
      // otherwise recurse through the node array.
      current = children.storage_[--children.count_];
      // The strings are released one by one and their buffers lie all over
      // the heap: start loading those of the sibling destroyed next.
      if (children.count_ != 0) PrefetchStrings(children.storage_[children.count_ - 1]);
      continue;
    }
    // The climb stops at the element passed in, even if it has a parent. Both the parent and the
    // pool are read now because the destructor follows.
    XmlElement* parent = current == top ? nullptr : current->parent_;
    XmlNodePool* pool = current->children_.pool_;
    current->~XmlElement();
    if (pool != nullptr) {
      pool->FreeElement(current);
    } else {
      EngineHeapFree(current);
    }
    if (parent == nullptr) return;
    current = parent;
  }
}

// Takes ownership only when it succeeds. The parent link is set after the insertion, so a refused
// element keeps its old one; Destroy and the sibling searches depend on that link being right.
bool XmlElement::InsertChild(XmlElement* element, int32_t index) {
  if (element == nullptr) return false;
  if (!children_.Insert(element, index)) return false;
  element->parent_ = this;
  return true;
}

// The child comes from the same pool as this element's child array. If it cannot be inserted it is
// destroyed again, and out is written on success only.
bool XmlElement::AddChild(const oStringA& name, XmlElement** out, int32_t index) {
  XmlElement* child = Create(children_.pool_);
  if (child == nullptr) return false;
  child->name_ = name;
  if (!InsertChild(child, index)) {
    Destroy(child);
    return false;
  }
  if (out != nullptr) *out = child;
  return true;
}

bool XmlElement::AddChildCString(const char* name, XmlElement** out, int32_t index) {
  return AddChild(oStringA(name), out, index);
}

bool XmlElement::GetFirstChild(XmlElement** out) const {
  if (children_.count_ == 0) return false;
  *out = children_.storage_[0];
  return true;
}

// The output is set even when the result is false; false only says that the array is empty.
bool XmlElement::GetChildArray(XmlNodeArray** out) {
  *out = &children_;
  return children_.count_ != 0;
}

XmlElement* XmlElement::FindChild(const char* name, bool caseSensitive) const {
  for (uint32_t i = 0; i < children_.count_; ++i) {
    if (XmlNameMatches(children_.storage_[i]->name_, name, caseSensitive)) return children_.storage_[i];
  }
  return nullptr;
}

// Writes null on a miss, whereas GetFirstChild and NextSibling leave the output alone.
bool XmlElement::FindChildOut(const char* name, XmlElement** out, bool caseSensitive) const {
  *out = FindChild(name, caseSensitive);
  return *out != nullptr;
}

// Appends matches in document order after whatever the list already holds, without changing their
// parent. True means at least one was added, even if a later insertion failed and ended the
// search.
bool XmlElement::CollectChildren(const char* name, XmlChildList& list, bool caseSensitive) const {
  bool added = false;
  for (uint32_t i = 0; i < children_.count_; ++i) {
    if (XmlNameMatches(children_.storage_[i]->name_, name, caseSensitive)) {
      if (!list.Insert(children_.storage_[i], -1)) break;
      added = true;
    }
  }
  return added;
}

bool XmlElement::NextSibling(XmlElement** out) const {
  if (parent_ == nullptr) return false;
  const XmlNodeArray& siblings = parent_->children_;
  // The position is not stored in the element but searched for each time, so walking n siblings
  // this way takes time in n squared; indexing the child array avoids it.
  const int32_t index = siblings.IndexOf(this);
  if (index < 0 || static_cast<uint32_t>(index) + 1 >= siblings.count_) return false;
  *out = siblings.storage_[index + 1];
  return true;
}

bool XmlElement::NextSiblingSameName(XmlElement** out, bool caseSensitive) const {
  if (parent_ == nullptr) return false;
  const XmlNodeArray& siblings = parent_->children_;
  const int32_t index = siblings.IndexOf(this);
  if (index < 0) return false;
  // The search starts behind this element and does not wrap round, so the last of a name gives
  // false.
  for (uint32_t i = static_cast<uint32_t>(index) + 1; i < siblings.count_; ++i) {
    if (XmlNameMatches(siblings.storage_[i]->name_, name_.Text(), caseSensitive)) {
      *out = siblings.storage_[i];
      return true;
    }
  }
  return false;
}

void XmlElement::AppendXml(oStringA& out, uint32_t depth, uint32_t flags) const {
  XmlStringSink sink(out);
  XmlWriteElement(sink, *this, depth, flags);
}

// --- XmlElement: attribute readers ---------------------------------------------

const XmlAttribute* XmlElement::FindAttribute(const char* name, bool caseSensitive) const {
  XmlAttribute* attribute = nullptr;
  return attributes_.Find(name, &attribute, caseSensitive) ? attribute : nullptr;
}

// As in the readers below, the default stands in only for a missing attribute. One that is present
// is converted whatever its text, so an empty value does not bring the default back.
oStringA XmlElement::GetAttributeString(const char* name, const oStringA& defaultValue, bool caseSensitive) const {
  const XmlAttribute* attribute = FindAttribute(name, caseSensitive);
  return attribute != nullptr ? attribute->AsString() : defaultValue;
}

bool XmlElement::GetAttributeBool(const char* name, bool defaultValue, bool caseSensitive) const {
  const XmlAttribute* attribute = FindAttribute(name, caseSensitive);
  return attribute != nullptr ? attribute->AsBool() : defaultValue;
}

int32_t XmlElement::GetAttributeInt(const char* name, int32_t defaultValue, bool caseSensitive) const {
  const XmlAttribute* attribute = FindAttribute(name, caseSensitive);
  return attribute != nullptr ? attribute->AsInt() : defaultValue;
}

uint32_t XmlElement::GetAttributeUInt(const char* name, uint32_t defaultValue, bool caseSensitive) const {
  const XmlAttribute* attribute = FindAttribute(name, caseSensitive);
  return attribute != nullptr ? attribute->AsUInt() : defaultValue;
}

uint16_t XmlElement::GetAttributeUInt16(const char* name, uint16_t defaultValue, bool caseSensitive) const {
  const XmlAttribute* attribute = FindAttribute(name, caseSensitive);
  // Only the low 16 bits are kept, so a parsed value of 65541 is returned as 5.
  return attribute != nullptr ? static_cast<uint16_t>(attribute->AsUInt()) : defaultValue;
}

int64_t XmlElement::GetAttributeInt64(const char* name, int64_t defaultValue, bool caseSensitive) const {
  const XmlAttribute* attribute = FindAttribute(name, caseSensitive);
  return attribute != nullptr ? attribute->AsInt64() : defaultValue;
}

uint64_t XmlElement::GetAttributeUInt64(const char* name, uint64_t defaultValue, bool caseSensitive) const {
  const XmlAttribute* attribute = FindAttribute(name, caseSensitive);
  return attribute != nullptr ? attribute->AsUInt64() : defaultValue;
}

float XmlElement::GetAttributeFloat(const char* name, float defaultValue, bool caseSensitive) const {
  const XmlAttribute* attribute = FindAttribute(name, caseSensitive);
  return attribute != nullptr ? attribute->AsFloat() : defaultValue;
}

// Each axis falls back on its own, and lanes beyond the component count keep the default. With two
// components, default (1, 2, 3, 4) and a child holding only x="7", the result is (7, 2, 3, 4). The
// count must not exceed 4, the size of both arrays.
oVector4 XmlElement::GetChildVector(const char* name, oVector4 defaultValue, bool caseSensitive, int components) const {
  const XmlElement* child = FindChild(name, caseSensitive);
  if (child == nullptr) return defaultValue;
  static const char* const kAxes[4] = {"x", "y", "z", "w"};
  alignas(16) float lanes[4];
  defaultValue.StoreAligned(lanes);
  for (int i = 0; i < components; ++i) lanes[i] = child->GetAttributeFloat(kAxes[i], lanes[i], caseSensitive);
  return oVector4::LoadAligned(lanes);
}

oVector4 XmlElement::GetChildVector2(const char* name, oVector4 defaultValue, bool caseSensitive) const {
  return GetChildVector(name, defaultValue, caseSensitive, 2);
}

oVector4 XmlElement::GetChildVector3(const char* name, oVector4 defaultValue, bool caseSensitive) const {
  return GetChildVector(name, defaultValue, caseSensitive, 3);
}

oVector4 XmlElement::GetChildVector4(const char* name, oVector4 defaultValue, bool caseSensitive) const {
  return GetChildVector(name, defaultValue, caseSensitive, 4);
}

// --- XmlElement: attribute writers ---------------------------------------------

XmlAttribute* XmlElement::AddAttribute(const oStringA& name, const oStringA& value, bool caseSensitive) {
  XmlAttribute* existing = nullptr;
  if (attributes_.Find(name.Text(), &existing, caseSensitive)) return nullptr;
  XmlAttribute* attribute = XmlAttribute::Create(attributes_.pool_, name, value);
  if (attribute == nullptr) return nullptr;
  if (!attributes_.Append(attribute)) {
    XmlAttribute::Destroy(attribute);
    return nullptr;
  }
  return attribute;
}

XmlAttribute* XmlElement::AddAttributeCString(const char* name, const char* value, bool caseSensitive) {
  return AddAttribute(oStringA(name), oStringA(value), caseSensitive);
}

XmlAttribute* XmlElement::AddAttributeText(const char* name, const oStringA& value) {
  // The duplicate test ignores case, so adding "ID" beside "id" is refused. The typed writers
  // below all pass through here and share this rule.
  return AddAttribute(oStringA(name), value, false);
}

XmlAttribute* XmlElement::AddAttributeBool(const char* name, bool value) {
  return AddAttributeText(name, oStringA(value ? "1" : "0"));
}

XmlAttribute* XmlElement::AddAttributeInt(const char* name, int32_t value) {
  return AddAttributeText(name, oStringA::FromFormat("%i", value));
}

XmlAttribute* XmlElement::AddAttributeUInt16(const char* name, uint16_t value) {
  return AddAttributeText(name, oStringA::FromFormat("%i", static_cast<int>(value)));
}

XmlAttribute* XmlElement::AddAttributeUInt(const char* name, uint32_t value) {
  return AddAttributeText(name, oStringA::FromFormat("%u", value));
}

XmlAttribute* XmlElement::AddAttributeInt64(const char* name, int64_t value) {
  // The cast makes the argument match the format on platforms where the 64-bit type is a plain
  // long; the unsigned version does the same.
  return AddAttributeText(name, oStringA::FromFormat("%lld", static_cast<long long>(value)));
}

XmlAttribute* XmlElement::AddAttributeUInt64(const char* name, uint64_t value) {
  return AddAttributeText(name, oStringA::FromFormat("%llu", static_cast<unsigned long long>(value)));
}

XmlAttribute* XmlElement::SetAttributeFloat(const char* name, float value) {
  XmlAttribute* attribute = nullptr;
  // Finds the attribute regardless of case or creates it, so null here means that memory ran out.
  // An existing attribute keeps its place and its spelling.
  if (!attributes_.FindOrAdd(name, &attribute, true, false)) return nullptr;
  attribute->SetFloat(value, 8);
  return attribute;
}

XmlAttribute* XmlElement::SetAttributeInt(const char* name, int32_t value) {
  XmlAttribute* attribute = nullptr;
  if (!attributes_.FindOrAdd(name, &attribute, true, false)) return nullptr;
  attribute->SetInt(value);
  return attribute;
}

// Appends a new child each time, even if one of that name exists; GetChildVector reads the first.
// The axis names have to stay the same in both functions for values to be read back.
XmlElement* XmlElement::AddChildVector(const char* name, oVector4 value, int components) {
  XmlElement* child = nullptr;
  if (!AddChildCString(name, &child, -1)) return nullptr;
  static const char* const kAxes[4] = {"x", "y", "z", "w"};
  for (int i = 0; i < components; ++i) child->SetAttributeFloat(kAxes[i], value.Lane(i));
  return child;
}

XmlElement* XmlElement::AddChildVector2(const char* name, oVector4 value) { return AddChildVector(name, value, 2); }
XmlElement* XmlElement::AddChildVector3(const char* name, oVector4 value) { return AddChildVector(name, value, 3); }
XmlElement* XmlElement::AddChildVector4(const char* name, oVector4 value) { return AddChildVector(name, value, 4); }

// --- XmlElementRef -------------------------------------------------------------

oStringA XmlElementRef::GetName() const { return element_ != nullptr ? element_->GetNameField() : oStringA(); }

// The default is for an empty reference only; an element without text answers its own empty value.
// The typed readers below follow the same rule.
oStringA XmlElementRef::GetText(const oStringA& defaultValue) const {
  return element_ != nullptr ? element_->GetTextValue().AsString() : defaultValue;
}

bool XmlElementRef::HasText() const { return element_ != nullptr && !element_->GetTextValue().IsEmpty(); }

bool XmlElementRef::GetTextBool(bool defaultValue) const {
  return element_ != nullptr ? element_->GetTextValue().AsBool() : defaultValue;
}

int32_t XmlElementRef::GetTextInt(int32_t defaultValue) const {
  return element_ != nullptr ? element_->GetTextValue().AsInt() : defaultValue;
}

uint32_t XmlElementRef::GetTextUInt(uint32_t defaultValue) const {
  return element_ != nullptr ? element_->GetTextValue().AsUInt() : defaultValue;
}

int64_t XmlElementRef::GetTextInt64(int64_t defaultValue) const {
  return element_ != nullptr ? element_->GetTextValue().AsInt64() : defaultValue;
}

uint64_t XmlElementRef::GetTextUInt64(uint64_t defaultValue) const {
  return element_ != nullptr ? element_->GetTextValue().AsUInt64() : defaultValue;
}

float XmlElementRef::GetTextFloat(float defaultValue) const {
  return element_ != nullptr ? element_->GetTextValue().AsFloat() : defaultValue;
}

double XmlElementRef::GetTextDouble(double defaultValue) const {
  return element_ != nullptr ? element_->GetTextValue().AsDouble() : defaultValue;
}

// An index past the end gives an empty reference, on which further calls remain valid.
XmlElementRef XmlElementRef::GetChild(uint32_t index) const {
  XmlElement* child = nullptr;
  if (children_ == nullptr || !children_->Get(index, &child)) return XmlElementRef();
  return XmlElementRef(child);
}

// Null counts every child, which makes the result the bound for GetChild indices. With a name, the
// comparison is case-sensitive and the count is no longer such a bound.
uint32_t XmlElementRef::CountChildren(const char* name) const {
  if (children_ == nullptr) return 0;
  if (name == nullptr) return children_->Count();
  uint32_t count = 0;
  for (uint32_t i = 0; i < children_->Count(); ++i) {
    if (XmlNameMatches(children_->At(i)->GetNameField(), name, true)) ++count;
  }
  return count;
}

XmlElementRef XmlElementRef::FindChild(const char* name) const {
  return XmlElementRef(element_ != nullptr ? element_->FindChild(name, true) : nullptr);
}

XmlElementRef XmlElementRef::FindChildNoCase(const char* name) const {
  return XmlElementRef(element_ != nullptr ? element_->FindChild(name, false) : nullptr);
}

bool XmlElementRef::HasChildNoCase(const char* name) const {
  return element_ != nullptr && element_->FindChild(name, false) != nullptr;
}

// A null name gives a view of the element's own child array, with nothing to free. Otherwise the
// matches are gathered in a separate heap list that the result owns: children added later do not
// show up in it, and its pointers must not be used once those children are destroyed.
XmlChildListRef XmlElementRef::Children(const char* name, bool caseSensitive) const {
  if (element_ == nullptr) return XmlChildListRef();
  if (name == nullptr) return XmlChildListRef(children_, nullptr);
  void* memory = EngineHeapAlloc(16, sizeof(XmlChildList), 0);
  if (memory == nullptr) return XmlChildListRef();
  XmlChildList* list = ::new (memory) XmlChildList();
  // The result is not needed: no match simply leaves an empty list.
  element_->CollectChildren(name, *list, caseSensitive);
  return XmlChildListRef(list, list);
}

XmlChildListRef XmlElementRef::GetChildren(const char* name) const { return Children(name, true); }

XmlChildListRef XmlElementRef::GetChildrenNoCase(const char* name) const { return Children(name, false); }

oStringA XmlElementRef::GetAttributeString(const char* name, const oStringA& defaultValue) const {
  return element_ != nullptr ? element_->GetAttributeString(name, defaultValue, true) : defaultValue;
}

uint32_t XmlElementRef::GetAttributeUInt(const char* name, uint32_t defaultValue) const {
  return element_ != nullptr ? element_->GetAttributeUInt(name, defaultValue, true) : defaultValue;
}

uint64_t XmlElementRef::GetAttributeUInt64(const char* name, uint64_t defaultValue) const {
  return element_ != nullptr ? element_->GetAttributeUInt64(name, defaultValue, true) : defaultValue;
}

XmlElementRef XmlChildListRef::Get(uint32_t index) const {
  XmlElement* element = nullptr;
  if (list_ == nullptr || !list_->Get(index, &element)) return XmlElementRef();
  return XmlElementRef(element);
}

// Frees only a gathered list, not an element's own child array, which has no owned pointer. Both
// pointers are cleared, so a second call does nothing.
void XmlChildListRef::Destroy() {
  if (owned_ != nullptr) {
    owned_->~XmlChildList();
    EngineHeapFree(owned_);
  }
  owned_ = nullptr;
  list_ = nullptr;
}

// --- XmlDocument ---------------------------------------------------------------

XmlDocument::XmlDocument(bool noRoot, bool noPool) {
  void* memory = EngineHeapAlloc(16, sizeof(XmlParser), 0);
  if (memory != nullptr) parser_ = ::new (memory) XmlParser(this);
  if (!noPool) pool_ = XmlNodePool::Create();
  if (!noRoot) root_ = XmlElement::Create(pool_);
}

XmlDocument::~XmlDocument() {
  // The tree must go while the pool still exists, because its elements and arrays are returned
  // there; the document's reference is released last.
  ReplaceRoot(nullptr);
  if (parser_ != nullptr) {
    parser_->~XmlParser();
    EngineHeapFree(parser_);
    parser_ = nullptr;
  }
  if (pool_ != nullptr) pool_->Release();
  pool_ = nullptr;
}

void XmlDocument::OnElementStarted(int32_t, XmlElement*) {}

void XmlDocument::OnElementEnded(int32_t, XmlElement*) {}

// Takes ownership of the new root, which may be null, and destroys the old tree, so pointers into
// that become invalid. Passing the current root changes nothing.
void XmlDocument::ReplaceRoot(XmlElement* root) {
  XmlElement* old = root_;
  root_ = root;
  if (old == nullptr || old == root) return;
  XmlElement::Destroy(old);
  // With only the document's own reference left nothing uses the arena.
  if (pool_ != nullptr && pool_->RefCount() == 1) pool_->ResetArena();
}

bool XmlDocument::Clear() {
  ReplaceRoot(XmlElement::Create(pool_));
  return true;
}

bool XmlDocument::GetRoot(XmlElement** out) const {
  if (root_ == nullptr) return false;
  *out = root_;
  return true;
}

bool XmlDocument::Parse(const oStringA& text, oStringA* error, XmlWhitespace mode) {
  return Parse(text.Text(), static_cast<size_t>(text.Length()), error, mode);
}

// The old tree is discarded before anything is read, so a failed parse does not bring it back: the
// document is then left without a root. If there is no parser, false comes back with the error
// text unwritten.
bool XmlDocument::Parse(const char* bytes, size_t length, oStringA* error, XmlWhitespace mode) {
  ReplaceRoot(nullptr);
  if (parser_ == nullptr) return false;
  parser_->Begin(mode);
  const bool ok = parser_->Parse(bytes, length, error, true);
  // Drops whatever part of the tree was built before the error, so callers do not see half a
  // document.
  if (!ok) ReplaceRoot(nullptr);
  parser_->End();
  return ok;
}

bool XmlDocument::Write(XmlSink& sink, uint32_t flags) const {
  sink.Write(kXmlDeclaration, kXmlDeclarationLength);
  XmlWriteElement(sink, *root_, 0, flags);
  return true;
}

bool XmlDocument::SaveToString(oStringA& out, uint32_t flags) const {
  // Write needs a root, so this test must come first; on false the output string keeps its old
  // content.
  if (root_ == nullptr) return false;
  out = oStringA();
  XmlStringSink sink(out);
  return Write(sink, flags);
}
