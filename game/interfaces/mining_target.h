// IMiningTarget: an asteroid pocket or mining chunk as a mining beam strikes
// it (a minimal declaration for the bodies to implement): what carries the
// beam's decals, whether it is depleted, and its body's interfaces as the
// firing ship's chunk spawner reads them (IChunkSpawner::ReportHit's body,
// whose address keys the spawner's site). Game thread.
#pragma once

#include <cstdint>

#include "game/interfaces/damage_decals.h"
#include "game/interfaces/mining.h"

class IMiningTarget : public IInterfaceLookup {
 public:
  static constexpr const char* kInterfaceName = "IMiningTarget";
  static constexpr int32_t kDepleted = 1;

  // The decals' carrier (its transform gives their frame); null when the
  // target takes no decals.
  virtual DamageDecalOwner* GetDecalOwner() = 0;
  // 1: depleted.
  virtual int32_t GetState() const = 0;

 protected:
  ~IMiningTarget() = default;
};
