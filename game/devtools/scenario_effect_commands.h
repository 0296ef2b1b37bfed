// The scenario steps that show particle effects on the scenario model's
// bones (IEffectService, found through the activity's owner).
//
// dbgParticleEmitter (0xEB84DA00): word 1 the update list, words 2 and 3 a
// table of {effect name, bone name, track name, keep-still flag} and its
// count. Started, it finds each entry's bone and track and makes one kept
// effect an entry (owner tag "dbgParticleEmitter", velocity zero). Each
// frame every effect takes its bone's clean frame and, from the second
// frame on and unless the entry keeps it still, the bone's velocity when
// that is at most 400 a second (a faster bone leaves the velocity as it
// was). The effect emits (is shown) while the entry's track reads non-zero
// and stops while it reads 0. Without the effect service no effect is made
// and the entries are skipped.
//
// dbgParticleTrigger (0x79D0DC3A): the same table (the fourth word not
// read). Each frame, when an entry's track has just turned to 0 (also on
// the first frame of a track that starts at 0), a one-shot effect is fired
// at the bone's clean frame with the bone's velocity and left to play out.
// Entries whose track is not found are skipped.
//
// A table or name outside the activity's data is skipped (logged once).
//
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/activities/activity.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/matrix.h"
#include "src/core/text/string.h"

class IEffectInstance;
class IEffectService;
class IScenarioModel;

// The common part: the entries, the bones and tracks, the frame pass.
class ScenarioEffectCommand : public Activity {
 public:
  static constexpr float kSpeedLimit = 400.0f;

  struct Entry {
    oStringA effect;
    oStringA bone;
    oStringA track;
    bool keepStill = false;
    uint32_t boneIndex = 255;
    uint32_t trackIndex = 0xFFFF;
    oMatrix44 previous = oMatrix44::Identity();
    oVector4 velocity = oVector4::Zero();
    bool trackOff = false;
    // The emitter's kept effect (null: skipped) and whether it is stopped.
    IEffectInstance* instance = nullptr;
    bool stopped = false;
  };

  ScenarioEffectCommand(IActivityOwner* owner, const uint32_t* block, uint32_t words, const char* className);
  ~ScenarioEffectCommand() override;
  void Start() override;
  void Stop() override;
  bool Update(float dt);

  const std::vector<Entry>& Entries() const { return entries_; }
  bool Subscribed() const { return subscribed_; }

 protected:
  // Called for each entry with the bone's clean frame, after the velocity
  // estimate (first: the first frame of the command).
  virtual void UpdateEntry(Entry& entry, const oMatrix44& frame, bool first) = 0;
  virtual void OnStarted(Entry& entry) { (void)entry; }
  // The frame's bone frame of the entry, cleaned.
  oMatrix44 BoneFrame(const Entry& entry) const;
  // Watches the track and answers whether it reads 0.
  bool TrackOff(const Entry& entry) const;

  IScenarioModel* model_ = nullptr;
  IEffectService* effects_ = nullptr;
  std::vector<Entry> entries_;

 private:
  static const UpdatePassInvoker& PassKey();

  bool firstUpdate_ = true;
  bool subscribed_ = false;
  SubscriberSlot updateSlot_;
};

class dbgParticleEmitter final : public ScenarioEffectCommand {
 public:
  static constexpr const char* kClassName = "dbgParticleEmitter";
  static constexpr uint32_t kClassKey = 0xEB84DA00u;
  static constexpr const char* kOwnerTag = "dbgParticleEmitter";

  dbgParticleEmitter(IActivityOwner* owner, const uint32_t* block, uint32_t words)
      : ScenarioEffectCommand(owner, block, words, kClassName) {}
  ~dbgParticleEmitter() override;
  const char* TypeName() const override { return kClassName; }

 private:
  void OnStarted(Entry& entry) override;
  void UpdateEntry(Entry& entry, const oMatrix44& frame, bool first) override;
};

class dbgParticleTrigger final : public ScenarioEffectCommand {
 public:
  static constexpr const char* kClassName = "dbgParticleTrigger";
  static constexpr uint32_t kClassKey = 0x79D0DC3Au;

  dbgParticleTrigger(IActivityOwner* owner, const uint32_t* block, uint32_t words)
      : ScenarioEffectCommand(owner, block, words, kClassName) {}
  ~dbgParticleTrigger() override { Stop(); }
  const char* TypeName() const override { return kClassName; }

  uint32_t Fired() const { return fired_; }

 private:
  void UpdateEntry(Entry& entry, const oMatrix44& frame, bool first) override;
  uint32_t fired_ = 0;
};
