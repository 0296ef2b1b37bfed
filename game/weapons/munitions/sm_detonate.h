// SMDetonate and SMSelfDestruct: the one-shot activities of a munition's
// end, run when its state machine enters "Explode" or "SelfDestruct". All
// their work happens at start. A detonation shows its explosion (the impact
// effect of its record when the munition struck something while armed),
// deals the blast and removes the munition; a self-destruct shows its
// effect and removes the munition without a blast, telling every machine
// through the fuse. Either plays the munition's end sound by its record's
// sound mode (0: the service's default, 1: named after the munition's item,
// else none). Only the machine with authority kills the object.
// The munition's state machine (game thread).
#pragma once

#include <cstdint>

#include "game/weapons/munitions/submunition_activity.h"
#include "src/core/maths/matrix.h"

class IGameAudio;
class ILocation;
class IMunitionEffects;
class IMunitionFuse;

// The parts both classes bind and the end sound they share.
class MunitionEndActivity : public SubmunitionActivity {
 public:
  MunitionEndActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);

 protected:
  oMatrix44 LocationTransform() const;
  void PlaySound(int32_t mode) const;
  // The text a record word names (null when none).
  const char* Text(uint32_t param) const;

  IGameAudio* audio_ = nullptr;
  ILocation* location_ = nullptr;
  IMunitionFuse* fuse_ = nullptr;
  IMunitionEffects* effects_ = nullptr;
};

class SMDetonate final : public MunitionEndActivity {
 public:
  static constexpr const char* kClassName = "SMDetonate";
  using MunitionEndActivity::MunitionEndActivity;
  const char* TypeName() const override { return kClassName; }
  void Start() override;
};

class SMSelfDestruct final : public MunitionEndActivity {
 public:
  static constexpr const char* kClassName = "SMSelfDestruct";
  using MunitionEndActivity::MunitionEndActivity;
  const char* TypeName() const override { return kClassName; }
  void Start() override;
};
