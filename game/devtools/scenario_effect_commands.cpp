/*
 * Plays particle effects on model bones, driven by named animation tracks. The base class reads
 * the entry table when constructed, resolves bones and tracks in Start, and then on each frame
 * pass works out every entry's bone frame and velocity before handing it to UpdateEntry. The
 * emitter keeps one effect per entry and shows or hides it with the track, while the trigger fires
 * a separate effect each time the track falls to 0.
 */
#include "game/devtools/scenario_effect_commands.h"

#include <utility>

#include "game/devtools/scenario_model.h"
#include "game/devtools/scenario_model_pose.h"
#include "game/devtools/scenario_motion.h"
#include "game/devtools/scenario_object_commands.h"
#include "game/interfaces/effect_service.h"

// --- ScenarioEffectCommand -------------------------------------------------------------

const UpdatePassInvoker& ScenarioEffectCommand::PassKey() {
  static const UpdatePass<ScenarioEffectCommand, &ScenarioEffectCommand::updateSlot_, float,
                          &ScenarioEffectCommand::Update>
      key;
  return key;
}

ScenarioEffectCommand::ScenarioEffectCommand(IActivityOwner* owner, const uint32_t* block, uint32_t words,
                                             const char* className)
    : Activity(owner, block, words) {
  if (owner != nullptr) {
    model_ = owner->LookupInterface<IScenarioModel>();
    effects_ = owner->LookupInterface<IEffectService>();
  }
  constexpr uint32_t kEntryWords = 4;
  // The count is checked before multiplying because 0x40000001 rows times 4 words would wrap to 4;
  // a count that large asks for 0 words instead.
  const uint32_t* table =
      DataTable<uint32_t>(Param(1), Param(2) <= 0xFFFFFFFFu / kEntryWords ? Param(2) * kEntryWords : 0);
  for (ScenarioNamePair& names : ReadScenarioNameTriples(*this, 1, 2, kEntryWords, className)) {
    Entry entry;
    entry.effect = std::move(names.first);
    entry.bone = std::move(names.second);
    entry.track = std::move(names.third);
    // names.entry is the row in the source table, which differs from the position in entries_ once
    // a row has been skipped. If row 1 is dropped, row 2 becomes entries_[1] but its flag is still
    // at word 2 * 4 + 3 = 11.
    entry.keepStill = table != nullptr && table[names.entry * kEntryWords + 3] != 0;
    entries_.push_back(std::move(entry));
  }
  SubscriberSlot::MoveToList(updateSlot_, gFrameUpdateHub, PassKey(), static_cast<int32_t>(Param(0)));
}

ScenarioEffectCommand::~ScenarioEffectCommand() {
  if (subscribed_) SubscriberSlot::UnsubscribeHub(updateSlot_, gFrameUpdateHub, PassKey());
  subscribed_ = false;
}

void ScenarioEffectCommand::Start() {
  for (Entry& entry : entries_) {
    entry.boneIndex = model_ != nullptr ? model_->FindBone(entry.bone.Text()) : ScenarioModelPose::kNoBone;
    entry.trackIndex = model_ != nullptr ? model_->FindTrack(entry.track.Text()) : ScenarioModelPose::kNoTrack;
    // Called after both indices are set, so an override can rely on them.
    OnStarted(entry);
  }
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeHub(updateSlot_, gFrameUpdateHub, PassKey()) != nullptr;
}

void ScenarioEffectCommand::Stop() {
  if (subscribed_) SubscriberSlot::UnsubscribeHub(updateSlot_, gFrameUpdateHub, PassKey());
  subscribed_ = false;
}

oMatrix44 ScenarioEffectCommand::BoneFrame(const Entry& entry) const {
  float bone[16];
  if (model_ != nullptr) {
    model_->GetBoneMatrix(bone, entry.boneIndex);
  } else {
    // Without a model the bone comes from a default-constructed pose, so the caller still gets a
    // frame.
    ScenarioModelPose().GetBoneMatrix(bone, entry.boneIndex);
  }
  return CleanBoneFrame(ScenarioBoneFrame(bone));
}

bool ScenarioEffectCommand::TrackOff(const Entry& entry) const {
  // No model counts as off, which keeps an emitter's effects hidden.
  if (model_ == nullptr) return true;
  model_->WatchTrack(entry.trackIndex);
  return model_->GetTrackValue(entry.trackIndex) == 0;
}

bool ScenarioEffectCommand::Update(float dt) {
  for (Entry& entry : entries_) {
    const oMatrix44 frame = BoneFrame(entry);
    // The velocity needs a previous frame, so on the first pass it stays zero. The angular part is
    // computed but not used.
    if (!firstUpdate_) {
      oVector4 angular;
      oVector4 velocity;
      EstimateBoneMotion(entry.previous, frame, dt, &velocity, &angular);
      entry.velocity = velocity;
    }
    UpdateEntry(entry, frame, firstUpdate_);
    entry.previous = frame;
  }
  firstUpdate_ = false;
  return false;
}

// --- dbgParticleEmitter ----------------------------------------------------------------

dbgParticleEmitter::~dbgParticleEmitter() {
  // Leaves the frame hub before the effects are released, so no pass can reach a released
  // instance. Stop itself does not release them.
  Stop();
  for (Entry& entry : entries_) {
    if (entry.instance != nullptr) entry.instance->Release();
    entry.instance = nullptr;
  }
}

void dbgParticleEmitter::OnStarted(Entry& entry) {
  // An entry that already has its effect keeps it, so starting again does not create a second one.
  if (effects_ == nullptr || entry.instance != nullptr) return;
  entry.instance = effects_->CreateOwnedEffectInstance(entry.effect.Text(), oMatrix44::Identity(), kOwnerTag);
  if (entry.instance != nullptr) entry.instance->SetVelocity(oVector4::Zero());
}

void dbgParticleEmitter::UpdateEntry(Entry& entry, const oMatrix44& frame, bool first) {
  if (entry.instance == nullptr) return;
  entry.instance->SetTransform(frame);
  // A bone that jumps leaves the effect's velocity as it was.
  if (!first && !entry.keepStill && Length3f(entry.velocity) <= kSpeedLimit)
    entry.instance->SetVelocity(entry.velocity);
  // Visibility changes only when the track's state does. As stopped begins false, a track that
  // starts at 0 hides the effect on the first pass.
  entry.trackOff = TrackOff(entry);
  if (!entry.trackOff && entry.stopped) {
    entry.instance->SetVisible(true);
    entry.stopped = false;
  } else if (entry.trackOff && !entry.stopped) {
    entry.instance->SetVisible(false);
    entry.stopped = true;
  }
}

// --- dbgParticleTrigger ----------------------------------------------------------------

void dbgParticleTrigger::UpdateEntry(Entry& entry, const oMatrix44& frame, bool) {
  if (entry.trackIndex == ScenarioModelPose::kNoTrack) return;
  const bool off = TrackOff(entry);
  // Only the change to 0 fires: track values 1, 0, 0, 1, 0 fire on the second and fifth frames.
  // The state is stored below even without an effect service.
  if (off && !entry.trackOff && effects_ != nullptr) {
    effects_->CreateActiveEffect(entry.effect.Text(), frame, entry.velocity);
    ++fired_;
  }
  entry.trackOff = off;
}
