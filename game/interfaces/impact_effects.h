// IImpactEffects: the impact-effects service of a vessel (minimal, for the
// service's owner to extend). A ship hands it one attachment per
// impact-effect entry of its definition and waits until the service has
// the entries ready. Game thread.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/replication/game_object_handle.h"
#include "src/core/text/string.h"

// One impact-effect entry of a definition: its key and six further values.
struct ImpactEffectEntry {
  uint32_t key = 0;
  uint32_t values[6] = {};
};
static_assert(sizeof(ImpactEffectEntry) == 28);

// What the service is handed for an entry: the entry, the item name of the
// ship it was made for and the ship's handle. Counted: the ship and the
// service both hold it.
struct ImpactEffectAttachment {
  ImpactEffectEntry entry;
  oStringA itemName;
  GameObjectHandle ship;
};

class IImpactEffects {
 public:
  static constexpr const char* kInterfaceName = "ImpactEffects";

  virtual void AddAttachment(const std::shared_ptr<const ImpactEffectAttachment>& attachment) = 0;
  // True once the entry of that key is ready.
  virtual bool IsEntryReady(uint32_t key) const = 0;

  // A docking bay door's sequence entry, by the door's name: the door
  // hands its sequence over once bound; before the door object goes the
  // entry's listener lists are cleared, and the entry is released (false
  // while it still held listener lists, or when no entry has the name).
  // The listener handles of the two lists are counted (null without an
  // entry of the name). A service that keeps no door entries holds none.
  virtual void AddDoorSequence(const oStringA& name, const GameObjectHandle& door) { (void)name, (void)door; }
  virtual void DetachListeners(const oStringA& name) { (void)name; }
  virtual bool ReleaseEntry(const oStringA& name) {
    (void)name;
    return true;
  }
  virtual std::shared_ptr<void> ListenFirst(const oStringA& name) {
    (void)name;
    return nullptr;
  }
  virtual std::shared_ptr<void> ListenSecond(const oStringA& name) {
    (void)name;
    return nullptr;
  }

 protected:
  ~IImpactEffects() = default;
};
