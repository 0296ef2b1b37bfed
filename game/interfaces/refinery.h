// The refinery as the rest of the game reaches it: the refinery module's
// interface (IRefinery: fragments in, allocation to bins, venting and
// reallocation, the projected hopper and bins), the ship's refinery
// registry (IRefineryRegistry: which refinery is current, and change
// notices to listeners) and the listener subscription that keeps one
// listener in a registry's list. Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/item_database.h"
#include "src/core/containers/array.h"
#include "src/core/text/string.h"

class IModuleState;

// One material of a fragment or the hopper, in percent of a cargo unit.
struct MaterialShare {
  ItemHandle material;
  uint8_t amount = 0;
};

// A bin: a material (empty for an empty bin) and its fill, 0 to 100.
struct RefineryBin {
  ItemHandle material;
  uint8_t fill = 0;
};

// What a mined fragment holds: a material and its fraction, 0 to 1.
struct FragmentShare {
  ItemHandle material;
  float fraction = 0.0f;
};

class IRefinery {
 public:
  static constexpr const char* kInterfaceName = "IRefinery";

  virtual bool HasHopperContents() const = 0;
  // The hopper is empty and the module is on.
  virtual bool CanAcceptFragment() const = 0;
  virtual void AddFragment(const oArray<FragmentShare>& fragment) = 0;
  virtual oArray<MaterialShare> GetFragmentContents() const = 0;
  // The stored state with the queued work applied.
  virtual oArray<MaterialShare> GetProjectedHopper() const = 0;
  virtual oArray<RefineryBin> GetProjectedBins() const = 0;
  virtual bool HasPendingOperations() const = 0;
  virtual void RequestReallocate() = 0;
  // Empty on success, else a localisation token ("unknown error" when the
  // material is not in the projected hopper).
  virtual oStringA AllocateToBin(const ItemHandle& material) = 0;
  virtual void VentBin(uint8_t bin) = 0;
  virtual void SetBins(const oArray<RefineryBin>& bins) = 0;

 protected:
  ~IRefinery() = default;
};

class IRefineryListener {
 public:
  // flag: 0 for most changes, 1 when the hopper was emptied.
  virtual void OnRefineryChanged(uint32_t flag) = 0;

 protected:
  ~IRefineryListener() = default;
};

class IRefineryRegistry;

// Keeps one listener in a registry's list; see IRefineryRegistry::
// SubscribeListener. The holder clears engaged after Release.
struct RefineryListenerSubscription {
  IRefineryRegistry* registry = nullptr;
  IRefineryListener* listener = nullptr;
  bool engaged = false;

  // Takes the listener out of the registry; registry and listener become
  // null (engaged is left to the holder).
  void Release();
  // Exchanges registry and listener (the engaged flags stay).
  void Swap(RefineryListenerSubscription& other);
};

class IRefineryRegistry {
 public:
  static constexpr const char* kInterfaceName = "IRefineryRegistry";

  // Appends an entry (no test for one already there), then notifies (0).
  virtual void Register(const GameObjectHandle& refinery) = 0;
  // Removes the first entry of the same object, then notifies (0).
  virtual void Unregister(const GameObjectHandle& refinery) = 0;
  virtual void NotifyChanged(uint32_t flag) = 0;
  // The last entry's interface while its object is going live or later.
  virtual IRefinery* GetCurrentRefinery() const = 0;
  virtual IModuleState* GetCurrentModuleState() const = 0;
  virtual void AddListener(IRefineryListener* listener) = 0;
  // Removes the first equal listener, the last one taking its place.
  virtual void RemoveListener(IRefineryListener* listener) = 0;

  // Adds the listener and answers an engaged subscription on this registry.
  RefineryListenerSubscription SubscribeListener(IRefineryListener* listener) {
    AddListener(listener);
    return RefineryListenerSubscription{this, listener, true};
  }

 protected:
  ~IRefineryRegistry() = default;
};

inline void RefineryListenerSubscription::Release() {
  if (registry != nullptr) registry->RemoveListener(listener);
  registry = nullptr;
  listener = nullptr;
}

inline void RefineryListenerSubscription::Swap(RefineryListenerSubscription& other) {
  IRefineryRegistry* r = registry;
  IRefineryListener* l = listener;
  registry = other.registry;
  listener = other.listener;
  other.registry = r;
  other.listener = l;
}
