// The stored records of a ship's module rack: its definition (the default
// loadout's name and the slot definitions), the 56-byte slot definitions
// and the 20-byte entries of a named "ModuleLoadout". Mirrors of resource
// records (32-bit slots into the resource arena), read by the rack and the
// module components; and the module tables and loadout listener the rack
// calls. Game thread.
#pragma once

#include <cstdint>

#include "src/core/memory/ptr32.h"

struct ModuleSlotDefinition {
  // Flag bits.
  static constexpr uint32_t kNoDefaultModule = 1u;  // and a loadout must name the slot
  static constexpr uint32_t kNotListed = 2u;        // reported negated by IsSlotListed
  static constexpr uint32_t kLocalModule = 4u;      // a local object, made even without authority

  Ptr32<const char> name;       // unique within the ship, compared without regard to case
  Ptr32<const char> mountName;  // the name given to the slot's deployable mount object
  Ptr32<const char> partName;   // the ship's animated part the module binds to
  uint32_t unread;
  uint32_t categoryLow;  // the accepted ModuleCategory mask, low word first
  uint32_t categoryHigh;
  uint32_t smallestClass;
  uint32_t largestClass;
  uint32_t flags;
  Ptr32<const char> defaultModule;      // may be null
  Ptr32<const char> defaultAmmunition;  // may be null
  Ptr32<const char> mountItem;          // null: no mount
  Ptr32<const char> rigPostfix;         // may be null or empty
  uint32_t driveFlag;

  uint64_t CategoryMask() const { return (static_cast<uint64_t>(categoryHigh) << 32) | categoryLow; }
};
static_assert(sizeof(ModuleSlotDefinition) == 56, "a slot definition is 56 bytes");

struct ModuleRackDefinition {
  uint32_t unread[2];
  Ptr32<const char> defaultLoadout;  // used when no loadout name was set
  Ptr32<const ModuleSlotDefinition> slots;
  uint32_t slotCount;
};
static_assert(sizeof(ModuleRackDefinition) == 20, "the rack definition's fields end at byte 20");

struct ModuleLoadoutEntry {
  Ptr32<const char> slotName;
  Ptr32<const char> itemName;
  Ptr32<const char> ammunitionName;  // may be null
  uint32_t unread[2];
};
static_assert(sizeof(ModuleLoadoutEntry) == 20, "a loadout entry is 20 bytes");

struct ModuleLoadoutRecord {
  Ptr32<const ModuleLoadoutEntry> entries;
  uint32_t entryCount;
  uint32_t unread[6];
  uint32_t listenerValue;  // handed to ILoadoutListener::LoadoutChosen
};
static_assert(sizeof(ModuleLoadoutRecord) == 36, "a loadout record's fields end at byte 36");

// The module resource tables as the rack and the hit layout read them:
// named loadouts, the default prototype of an item without one, named hit
// layouts. Registered globally.
class IModuleTables {
 public:
  static constexpr const char* kInterfaceName = "IModuleTables";
  // The "ModuleLoadout" record of that name; null when none.
  virtual const ModuleLoadoutRecord* FindLoadout(const char* name) const = 0;
  // The default module prototype of exactly that module category mask
  // (an item's fitting categories); null when none.
  virtual const char* DefaultPrototype(uint64_t categoryMask) const = 0;
  // The "ModuleHitLayout" record of that name; null when none.
  virtual const void* FindHitLayout(const char* name) const = 0;

 protected:
  ~IModuleTables() = default;
};

// Told which named loadout a ship's rack chose, with the record's value.
class ILoadoutListener {
 public:
  static constexpr const char* kInterfaceName = "ILoadoutListener";
  virtual void LoadoutChosen(const ModuleLoadoutRecord* loadout, uint32_t value) = 0;

 protected:
  ~ILoadoutListener() = default;
};
