// The module hit layout of a ship: the two "ModuleHitLayout" resources of
// its type (external and internal), each a list of named spheres in ship
// space, and the modules bound to them. ModuleHitLayout keeps the used
// entries, the registered spheres and the weighted picks; the ship's
// hit-layout component holds one and answers IModuleHitLayout through it.
//
// Layout records are mirrors of the resource (40-byte entries); the
// resource directory files only layouts that pass
// StartupTables::ValidateModuleHitLayout, so the picks trust the records
// they are given. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "engine/startup_resources/startup_tables.h"
#include "src/core/containers/array.h"
#include "src/core/maths/vector.h"
#include "src/core/memory/ptr32.h"
#include "src/core/text/string.h"

struct ModuleHitLayoutEntry {
  Ptr32<const char> name;  // the slot name of the module the sphere belongs to
  uint8_t unread[12];
  float centre[3];
  float radius;
  uint8_t unreadTail[8];
};
static_assert(sizeof(ModuleHitLayoutEntry) == StartupTables::kModuleHitLayoutEntryBytes);

struct ModuleHitLayoutRecord {
  Ptr32<const ModuleHitLayoutEntry> entries;
  uint32_t count;
};
static_assert(sizeof(ModuleHitLayoutRecord) == StartupTables::kModuleHitLayoutRecordBytes);

class ModuleHitLayout {
 public:
  enum Layout : uint32_t { kExternal = 0, kInternal = 1 };

  // Gives a layout its record (null: an empty layout) with all entries
  // free; spheres registered in it before are dropped.
  void SetLayout(Layout layout, const ModuleHitLayoutRecord* record);

  // Binds the module to the first free entry named after its slot (without
  // regard to case) in the external, then the internal layout; answers the
  // internal sphere's centre, else the external one's, else zero. A module
  // registered before is unregistered first, so its entries are freed.
  oVector4 RegisterModule(const GameObjectHandle& module, const oStringA& slotName);
  void UnregisterModule(const GameObjectHandle& module);

  // External spheres that hold the point (d^2 <= r^2), each weighing 1.
  GameObjectHandle PickModuleAtPoint(const oVector4& point);
  // Internal spheres the segment passes through (d^2 < r^2 at the
  // segment's closest point), each weighing 1 - d^2 / r^2.
  GameObjectHandle PickModuleAlongSegment(const oVector4& start, const oVector4& end);
  // A uniform pick among the registered external spheres.
  GameObjectHandle PickRandomModule() const;

  // The entry indices of a module (-1: none).
  int32_t EntryOf(const GameObjectHandle& module, Layout layout) const;
  uint32_t SphereCount(Layout layout) const { return layouts_[layout].spheres.Count(); }

 private:
  struct Sphere {
    float x, y, z, radius;
    GameObjectHandle module;
  };
  struct Candidate {
    GameObjectHandle module;
    float weight;
  };
  struct LayoutState {
    const ModuleHitLayoutRecord* record = nullptr;
    std::vector<uint32_t> used;  // one bit per entry
    oArray<Sphere> spheres;
    oArray<Candidate> scratch;
  };
  struct Binding {
    GameObjectHandle module;
    int32_t entries[2];  // external, internal
  };

  int32_t FindFreeEntry(const LayoutState& layout, const oStringA& slotName) const;
  Binding* FindBinding(const GameObjectHandle& module);
  static GameObjectHandle PickWeighted(const oArray<Candidate>& candidates);

  LayoutState layouts_[2];
  std::vector<Binding> bindings_;
};
