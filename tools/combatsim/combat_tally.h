// CombatTally: what the local pilot's fire did, as the weapons' impacts
// report it to their pilot (ICombatStatistics): every shot and every hit,
// by weapon item name. The combat world puts one on each local pilot it
// makes; the modes read it back.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/objects/component_base.h"
#include "game/interfaces/combat_statistics.h"

class CombatTally final : public ComponentBase, public ICombatStatistics {
 public:
  static constexpr const char* kClassName = "CombatTally";
  struct Counts {
    int64_t shots = 0;
    int64_t hits = 0;
  };

  CombatTally(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ICombatStatistics>(registry, this, clearing);
  }
  void ReportShot(const oStringA& weaponItemName) override {
    ++byItem_[weaponItemName.Text()].shots;
    ++total_.shots;
  }
  void ReportHit(const oStringA& weaponItemName) override {
    ++byItem_[weaponItemName.Text()].hits;
    ++total_.hits;
  }
  const Counts& Total() const { return total_; }
  const std::map<std::string, Counts>& ByItem() const { return byItem_; }

 private:
  Counts total_;
  std::map<std::string, Counts> byItem_;
};
