// CinematicRigThrust: the thrust levels a rig's cinematic holds on the
// thrusters of its attachments, by attachment name and module index. Add
// records, for an attachment that sits on a rig point and is awaiting its
// go-live or later, every thruster module (kind 1 or 2) of the ship that
// carries the named thruster, keeping a level already recorded; Remove
// forgets them; Apply hands every recorded level to its module's thruster
// interface. Game thread (the rig's tracks and passes).
#pragma once

#include <cstdint>
#include <map>

#include "engine/replication/game_object_handle.h"
#include "src/core/text/string.h"

class ISkeletonPose;

class CinematicRigThrust {
 public:
  using Attachments = std::map<oStringA, GameObjectHandle>;
  using Levels = std::map<uint32_t, float>;

  CinematicRigThrust(const Attachments& attachments, const ISkeletonPose& pose)
      : attachments_(attachments), pose_(pose) {}

  void Add(const oStringA& attachment, const oStringA& thruster, float level);
  void Remove(const oStringA& attachment, const oStringA& thruster);
  void Apply() const;
  // An attachment that went.
  void Forget(const oStringA& attachment) { thrust_.erase(attachment); }

  const std::map<oStringA, Levels>& Recorded() const { return thrust_; }

 private:
  // The attachment's object when it sits on a rig point and is awaiting
  // its go-live or later; empty otherwise.
  GameObjectHandle Attached(const oStringA& attachment) const;
  template <class Visit>
  void EachThrusterModule(const GameObjectHandle& ship, const oStringA& thruster, Visit visit) const;

  const Attachments& attachments_;
  const ISkeletonPose& pose_;
  std::map<oStringA, Levels> thrust_;
};
