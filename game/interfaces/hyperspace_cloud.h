// A frame shift cloud: the short-lived object a ship arriving or leaving
// leaves behind. It names its source (the object whose wake it reports),
// carries the tints and departure transforms its effects and trails are
// drawn with, and says whether it is the high-energy cloud of a hyperspace
// departure. Game thread.
#pragma once

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/hyperspace_wake.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"
#include "src/core/text/string.h"

class IHyperspaceCloud {
 public:
  static constexpr const char* kInterfaceName = "IHyperspaceCloud";

  // A hidden cloud is not a navigation target.
  virtual bool IsHidden() const = 0;
  // The source's wake (null when the source is not going live or later or
  // has none).
  virtual IHyperspaceWake* GetWake() const { return nullptr; }
  // The source: the ship's own wake, or the wake spawned for its departure.
  virtual GameObjectHandle GetLinkedHandle() const { return GameObjectHandle(); }
  virtual void SetLinkedHandle(const GameObjectHandle& handle) { (void)handle; }
  // The tints of the cloud's effect and of its trails (set before the cloud
  // goes live).
  virtual void SetCloudTint(const oVector4& tint) { (void)tint; }
  virtual void SetTrailTint(const oVector4& tint) { (void)tint; }
  // One more departure transform (relative to the cloud's own placement);
  // each gets a trail once the cloud goes live.
  virtual void AddDeparture(const oMatrix44& transform) { (void)transform; }
  // The localisation token of the cloud's name.
  virtual oStringA GetDisplayName() const { return oStringA(); }
  // The cloud of a hyperspace departure.
  virtual bool IsHighEnergy() const { return false; }

 protected:
  ~IHyperspaceCloud() = default;
};
