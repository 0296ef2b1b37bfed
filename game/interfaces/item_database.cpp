/*
 * Implements the counted references through which the game holds items: one counts uses of an
 * item's entry, the other uses of its data unit. Each keeps one raw pointer, and copying, moving
 * and resetting keep the count in step with the number of holders. The read side follows the
 * entry's definition root to a record and checks word counts stored in the entry before it copies
 * a word out. Over a stream an item travels as its 32-bit key, which the receiving side turns back
 * into a handle through its own database.
 */
#include "game/interfaces/item_database.h"

#include <cstring>

#include "src/core/memory/ptr32.h"
#include "src/core/serialisation/bit_stream.h"
#include "src/core/serialisation/type_id.h"

namespace {

// A function-local static outlives the call, so the text getters can return a reference even for
// the empty handle.
const oStringA& EmptyText() {
  static const oStringA empty;
  return empty;
}

}  // namespace

uint32_t ItemKeyOfName(const char* name) { return HashStringNoCase(name != nullptr ? name : ""); }

// --- ItemDataRef --------------------------------------------------------------

ItemDataRef::ItemDataRef(ItemDataUnit* unit) : unit_(unit) {
  if (unit_ != nullptr) unit_->AddRef();
}

ItemDataRef::ItemDataRef(const ItemDataRef& other) : unit_(other.unit_) {
  if (unit_ != nullptr) unit_->AddRef();
}

ItemDataRef& ItemDataRef::operator=(ItemDataRef&& other) noexcept {
  if (this != &other) {
    Reset();
    // The use moves along with the pointer, so no count changes here; clearing the source keeps
    // its destructor from releasing that use again.
    unit_ = other.unit_;
    other.unit_ = nullptr;
  }
  return *this;
}

void ItemDataRef::Assign(const ItemDataRef& other) {
  ItemDataUnit* old = unit_;
  // Adding before releasing matters when both references name the same unit: a single use goes 1,
  // 2, 1 and never touches 0.
  if (other.unit_ != nullptr) other.unit_->AddRef();
  unit_ = other.unit_;
  if (old != nullptr) old->Release();
}

void ItemDataRef::Reset() {
  ItemDataUnit* old = unit_;
  // Emptied before the release, so this reference no longer names the unit while Release runs.
  unit_ = nullptr;
  if (old != nullptr) old->Release();
}

// --- ItemHandle ---------------------------------------------------------------

ItemHandle& ItemHandle::operator=(ItemHandle&& other) noexcept {
  if (this != &other) {
    Reset();
    entry_ = other.entry_;
    other.entry_ = nullptr;
  }
  return *this;
}

ItemHandle ItemHandle::FromEntry(ItemEntry* entry) {
  ItemHandle handle;
  if (entry != nullptr) {
    entry->useCount.fetch_add(1);
    handle.entry_ = entry;
  }
  return handle;
}

void ItemHandle::Assign(const ItemHandle& other) {
  ItemEntry* old = entry_;
  if (other.entry_ != nullptr) other.entry_->useCount.fetch_add(1);
  entry_ = other.entry_;
  if (old != nullptr) old->useCount.fetch_sub(1);
}

// Leaves the pointer set, so a second call would take away a use this handle no longer owns; Reset
// is the form for a handle that lives on.
void ItemHandle::Release() {
  if (entry_ != nullptr) entry_->useCount.fetch_sub(1);
}

void ItemHandle::Reset() {
  Release();
  entry_ = nullptr;
}

const oStringA& ItemHandle::GetName() const { return entry_ != nullptr ? entry_->name : EmptyText(); }
const oStringA& ItemHandle::GetNameKey() const { return entry_ != nullptr ? entry_->nameKey : EmptyText(); }
const oStringA& ItemHandle::GetLongNameKey() const { return entry_ != nullptr ? entry_->longNameKey : EmptyText(); }
const oStringA& ItemHandle::GetInfoKey() const { return entry_ != nullptr ? entry_->infoKey : EmptyText(); }
uint32_t ItemHandle::GetNameHash() const { return entry_ != nullptr ? entry_->key : kNoItemKey; }

const uint32_t* ItemHandle::GetData() const {
  if (entry_ == nullptr) return nullptr;
  return reinterpret_cast<const uint32_t*>(entry_->fitting.DataAddress());
}

const uint32_t* ItemHandle::GetDefinitionRoot() const {
  if (entry_ == nullptr) return nullptr;
  return reinterpret_cast<const uint32_t*>(entry_->definition.DataAddress());
}

const uint32_t* ItemHandle::GetDefinitionRecord(uint32_t word) const {
  const uint32_t* root = GetDefinitionRoot();
  if (root == nullptr) return nullptr;
  return Ptr32<const uint32_t>::FromOffset(root[word]).Get();
}

uint32_t ItemHandle::GetDefinitionRecordWords(uint32_t word) const {
  // With 23 slots, word 22 is the last with a stored count; word 23 gives 0, which makes every
  // index out of range.
  if (entry_ == nullptr || word >= ItemEntry::kRecordSlots) return 0;
  return entry_->recordWords[word];
}

uint32_t ItemHandle::GetDataWords() const { return entry_ != nullptr ? entry_->fittingWords : 0; }

bool ItemHandle::ReadDefinitionWord(uint32_t word, uint32_t index, uint32_t* out) const {
  const uint32_t* record = GetDefinitionRecord(word);
  // For a record of 2 words, index 1 is read and index 2 is refused.
  if (record == nullptr || index >= GetDefinitionRecordWords(word)) return false;
  *out = record[index];
  return true;
}

bool ItemHandle::ReadDataWord(uint32_t index, uint32_t* out) const {
  const uint32_t* record = GetData();
  if (record == nullptr || index >= GetDataWords()) return false;
  *out = record[index];
  return true;
}

uint32_t ItemHandle::GetDefinition19() const {
  const uint32_t* root = GetDefinitionRoot();
  return root != nullptr ? root[19] : 0;
}

float ItemHandle::GetMass() const {
  uint32_t bits = 0;
  if (!ReadDefinitionWord(3, 1, &bits)) return 0.0f;
  float mass;
  // Copies the bits instead of converting the number: 0x3F800000 becomes 1.0, not 1065353216.0.
  std::memcpy(&mass, &bits, sizeof(mass));
  return mass;
}

ItemHandle ItemHandle::GetDependency(uint32_t index) const {
  if (entry_ == nullptr || index >= entry_->dependencies.size()) return ItemHandle();
  // The dependency list holds plain pointers without uses, so the caller's use is added here.
  return FromEntry(entry_->dependencies[index]);
}

uint32_t ItemHandle::GetDependencyCount() const {
  return entry_ != nullptr ? static_cast<uint32_t>(entry_->dependencies.size()) : 0;
}

ItemDataRef ItemHandle::GetDataRef() const {
  if (entry_ == nullptr) return ItemDataRef();
  return ItemDataRef(entry_->dataUnit);
}

void ItemHandle::WriteKey(oBitStream& stream) const { stream.WriteUInt32(GetNameHash()); }

void ItemHandle::ReadKey(oBitStream& stream, ItemHandle* handle) {
  // Read before the database is looked up, so the stream moves past the key even when the item
  // can't be resolved.
  const uint32_t key = stream.ReadUInt32();
  auto* database = static_cast<IItemDatabase*>(stream.FindInterface(InterfaceIdOf<IItemDatabase>()));
  if (database == nullptr) {
    handle->Reset();
    return;
  }
  // Assign adds the handle's own use; the temporary then drops the one it came with, a net gain of
  // one.
  handle->Assign(database->FindItemByKey(key));
}
