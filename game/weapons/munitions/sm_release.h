// SMReleaseOfSubmunitions: the one-shot end of a cluster munition. It
// plays the end sound (record word 1: 0 the default end sound, 1 the one
// named after the munition, else none); on the machine with authority it
// then creates the release record's count of submunitions from the
// prototype their item names, each with the parent's target, launcher and
// shooter and a launch velocity drawn uniformly from the cube [-1, 1]^3
// times the release speed, at the parent's place. Released siblings never
// collide (each ignores every other), they go live together and the parent
// is removed.
//
// Bad input: the first submunition that cannot be made ends the release
// (an absurd count never spends the whole munition pool); only the made
// ones ignore each other, go live, and the parent still goes. Logged.
// Game thread (the activity's start).
#pragma once

#include <cstdint>
#include <vector>

#include "game/weapons/munitions/sm_detonate.h"

class SMReleaseOfSubmunitions final : public MunitionEndActivity {
 public:
  static constexpr const char* kClassName = "SMReleaseOfSubmunitions";
  SMReleaseOfSubmunitions(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;

  // The objects the last start released (tests).
  const std::vector<GameObjectHandle>& Released() const { return released_; }

 private:
  std::vector<GameObjectHandle> released_;
};
