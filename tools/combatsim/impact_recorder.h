// StandInImpactRecorder: the location's impact factory until impacts are
// made in the simulator: it counts each projectile and beam by the
// hardpoint that fired it, and keeps the firing point (world) each
// hardpoint's last shot left from. The modes that fire weapons provide one to
// their world (CombatWorld::ProvideImpactFactory).
#pragma once

#include <cstdint>
#include <map>

#include "engine/replication/object_id.h"
#include "game/interfaces/munition_emitter.h"

class StandInImpactRecorder final : public IImpactFactory {
 public:
  void CreateProjectileImpact(const ShotContext& context, const ShotRequest&) override { Count(context); }
  IBeamObject* CreateBeamImpact(const ShotContext& context, const ShotRequest&) override {
    Count(context);
    return nullptr;
  }
  int64_t ShotsOf(const GameObjectHandle& source) const {
    const auto it = shots_.find(source.GetId());
    return it != shots_.end() ? it->second : 0;
  }
  // False before the hardpoint's first shot.
  bool LastFiringPointOf(const GameObjectHandle& source, oMatrix44* out) const {
    const auto it = lastFrom_.find(source.GetId());
    if (it == lastFrom_.end()) return false;
    *out = it->second;
    return true;
  }

 private:
  void Count(const ShotContext& context) {
    ++shots_[context.source.GetId()];
    lastFrom_[context.source.GetId()] = context.firingPoint;
  }

  std::map<ObjectId, int64_t> shots_;
  std::map<ObjectId, oMatrix44> lastFrom_;
};
