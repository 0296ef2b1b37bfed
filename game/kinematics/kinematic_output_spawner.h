// KinematicOutputSpawner: makes child objects from prototypes and hangs
// each on a named output of the object's own kinematic rig (a turret
// object on a hardpoint, say). Once the own rig is alive, the main-thread
// initialisation phase makes one child per descriptor entry (local-only
// unless the owner is replicated), attaches it to the entry's output
// through the child's IKinematicAttach and starts it at the output's world
// pose; an entry whose output the rig does not have makes its object but
// leaves it unattached. The spawner keeps a handle to each child and
// releases them when it goes. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "src/core/memory/ptr32.h"

class IPrototypeSpawner;

struct KinematicSpawnEntry {
  Ptr32<const char> outputName;
  Ptr32<const char> prototypeName;
};
static_assert(sizeof(KinematicSpawnEntry) == 8);

struct KinematicOutputSpawnerDescriptor {
  Ptr32<const KinematicSpawnEntry> entries;
  uint32_t entryCount;
};
static_assert(sizeof(KinematicOutputSpawnerDescriptor) == 8);

class KinematicOutputSpawner final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "KinematicOutputSpawner";
  // The factory key prototypes name.
  static constexpr uint32_t kClassKey = 0x965C820Du;
  static constexpr uint32_t kPoolElements = 20;

  KinematicOutputSpawner(GameObject* owner, const void* data);
  ~KinematicOutputSpawner() override;

  // The start of the owner's initialisation: one handle slot per entry.
  void OnAttached() override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;

  const std::vector<GameObjectHandle>& Spawned() const { return spawned_; }

 private:
  const KinematicOutputSpawnerDescriptor* SpawnerDescriptor() const;

  IPrototypeSpawner* spawner_ = nullptr;
  std::vector<GameObjectHandle> spawned_;
};
