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

 protected:
  ~IImpactEffects() = default;
};
