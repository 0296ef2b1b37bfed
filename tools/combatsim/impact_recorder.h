// StandInImpactRecorder: the location's impact factory until impacts are
// made in the simulator: it counts each projectile and beam by the
// hardpoint that fired it. The modes that fire weapons provide one to
// their world (CombatWorld::ProvideImpactFactory).
#pragma once

#include <cstdint>
#include <map>

#include "engine/replication/object_id.h"
#include "game/interfaces/munition_emitter.h"

class StandInImpactRecorder final : public IImpactFactory {
 public:
  void CreateProjectileImpact(const ShotContext& context, const ShotRequest&) override {
    ++shots_[context.source.GetId()];
  }
  IBeamObject* CreateBeamImpact(const ShotContext& context, const ShotRequest&) override {
    ++shots_[context.source.GetId()];
    return nullptr;
  }
  int64_t ShotsOf(const GameObjectHandle& source) const {
    const auto it = shots_.find(source.GetId());
    return it != shots_.end() ? it->second : 0;
  }

 private:
  std::map<ObjectId, int64_t> shots_;
};
