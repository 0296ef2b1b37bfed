// The ship loadout record: the server's XML description of a ship's fitted
// modules turned into a shared, counted list with one entry per slot (the
// explicit loadout a module rack is filled from, and what outfitting and
// the game flow read of each module: value, health, ammunition, power
// priority).
//
// The description's element has one child per slot, named after the slot;
// a child may hold a "module" element with the module's fields (names are
// case-sensitive; a missing field takes its default). A description of
// more than kMaxSlots slots is refused whole, and a "health" above one
// million millionths reads as 1.0.
//
// A ShipLoadout holder carries a strong and a weak count (the shared-object
// form): the last strong reference deletes the list, the last weak one the
// holder. One shared empty holder, never freed, stands for a list that
// could not be had. Game thread.
#pragma once

#include <cstdint>

#include "src/core/containers/array.h"
#include "src/core/text/string.h"
#include "src/core/xml/xml_document.h"

struct ShipLoadoutEntry {
  uint8_t source = 0;
  oStringA slotName;
  bool hasModule = false;  // the slot's child held a "module" element
  oStringA itemName;
  uint32_t id = 0;
  uint64_t value = 0;
  uint64_t excess = 0;
  uint32_t clip = 0;
  uint32_t hopper = 0;
  float health = 0.0f;
  bool on = false;
  uint32_t priority = 0;
  bool free = false;
};

class ShipLoadout {
 public:
  static constexpr uint32_t kMaxSlots = 1024;
  static constexpr uint32_t kNoRounds = 0xFFFFFFFFu;

  // A new holder of the list (both counts 1), or the shared empty holder
  // with a null list when no list could be had.
  static ShipLoadout* Create(oArray<ShipLoadoutEntry>* list);
  static ShipLoadout* Empty();

  void AddStrong() { ++strong_; }
  void AddWeak() { ++weak_; }
  // The last strong count deletes the list, then drops the weak count the
  // strong references held; the last weak count deletes the holder.
  void ReleaseStrong();
  void ReleaseWeak();
  int32_t StrongCount() const { return strong_; }
  int32_t WeakCount() const { return weak_; }

  // Null for the empty holder and once the list has gone.
  oArray<ShipLoadoutEntry>* Entries() const { return list_; }
  bool IsValid() const { return list_ != nullptr; }

 private:
  explicit ShipLoadout(oArray<ShipLoadoutEntry>* list) : list_(list) {}
  ~ShipLoadout() = default;

  oArray<ShipLoadoutEntry>* list_;
  int32_t strong_ = 1;
  int32_t weak_ = 1;
  bool shared_ = false;
};

// A strong reference on a holder.
class ShipLoadoutRef {
 public:
  ShipLoadoutRef() = default;
  // Takes over one strong count.
  explicit ShipLoadoutRef(ShipLoadout* holder) : holder_(holder) {}
  ShipLoadoutRef(const ShipLoadoutRef& other) : holder_(other.holder_) {
    if (holder_ != nullptr) holder_->AddStrong();
  }
  ShipLoadoutRef& operator=(const ShipLoadoutRef& other) {
    if (other.holder_ != nullptr) other.holder_->AddStrong();
    Reset();
    holder_ = other.holder_;
    return *this;
  }
  ~ShipLoadoutRef() { Reset(); }
  void Reset() {
    if (holder_ != nullptr) holder_->ReleaseStrong();
    holder_ = nullptr;
  }
  ShipLoadout* Get() const { return holder_; }
  oArray<ShipLoadoutEntry>* Entries() const { return holder_ != nullptr ? holder_->Entries() : nullptr; }

 private:
  ShipLoadout* holder_ = nullptr;
};

// The fields of a "module" element a reader may require.
enum ShipModuleField : uint32_t {
  kModuleFieldName = 1u << 0,
  kModuleFieldId = 1u << 1,
  kModuleFieldValue = 1u << 2,
  kModuleFieldExcess = 1u << 3,
  kModuleFieldOn = 1u << 4,
  kModuleFieldPriority = 1u << 5,
  kModuleFieldHealth = 1u << 6,
};
constexpr uint32_t kModuleFieldsBasic = kModuleFieldName | kModuleFieldId | kModuleFieldValue;
constexpr uint32_t kModuleFieldsAll =
    kModuleFieldsBasic | kModuleFieldExcess | kModuleFieldOn | kModuleFieldPriority | kModuleFieldHealth;

// The one reader of a module list element ("modules", "fixedModules", a
// loadout): appends one entry per child, in child order (the list is not
// cleared), each with the source flag; answers whether every entry with a
// "module" element had the required fields. More than kMaxSlots children:
// false, nothing appended.
bool ReadShipModuleList(const XmlElementRef& element, oArray<ShipLoadoutEntry>& list, uint8_t source,
                        uint32_t required);
// A loadout's list: requires "name", "id" and "value", and with the source
// flag every field.
bool ParseShipLoadout(const XmlElementRef& element, oArray<ShipLoadoutEntry>& list, uint8_t source);
// A new list filled from the element with source flag 1, in a new holder.
ShipLoadoutRef CreateShipLoadout(const XmlElementRef& element);
