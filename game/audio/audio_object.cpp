/*
 * Ties one sound engine object to a reference count, a table of playing ids and a set of fed
 * values. PostEvent stores a counted callback record under the id the kit returns, and Update
 * drops finished records, then moves the object and feeds its RTPCs while something still plays.
 * Position changes go through SendPosition, which hands the kit the stored position and
 * orientation. Kit calls that take the engine id sit behind Registered(), because an id of -1
 * would address every object. Teardown goes through Release and Destroy, where an owner, if still
 * set, takes over the deletion.
 */
#include "game/audio/audio_object.h"

#include <algorithm>
#include <cmath>

#include "game/audio/audio_state_provider.h"
#include "game/interfaces/kinematic_rig.h"
#include "platform/sound/ssnd_engine.h"

namespace {

ssnd::Vector3 ToKit(const oVector4& v) { return ssnd::Vector3{v.x(), v.y(), v.z()}; }

// Forces w to 1, so a stored position is a point whatever the caller left in the fourth lane.
oVector4 Point(const oVector4& v) { return oVector4(v.x(), v.y(), v.z(), 1.0f); }

}  // namespace

AudioObject::AudioObject(IAudioService* owner, AudioEventCallbackRegistry* registry, const char* name, uint32_t flags)
    : owner_(owner), registry_(registry), flags_(flags) {
  RegisterWithEngine(name);
}

AudioObject::AudioObject(IAudioService* owner, AudioEventCallbackRegistry* registry, const char* name, uint32_t flags,
                         const GameObjectHandle& attached, const oStringA& attachPoint)
    : owner_(owner),
      registry_(registry),
      flags_(flags),
      hasAttachment_(true),
      attached_(attached),
      attachPoint_(attachPoint) {
  RegisterWithEngine(name);
}

AudioObject::~AudioObject() {
  // An object the kit refused has nothing to unregister, and passing its -1 on would not mean this
  // object.
  if (Registered()) ssnd::engine::UnregisterGameObj(engineId_);
  engineId_ = kNoEngineId;
  if (hook_ != nullptr) hook_->Release();
  hook_ = nullptr;
  // The map owns one reference per entry, so each record is released once before the table is
  // cleared.
  for (auto& [id, record] : playing_) record->Release();
  playing_.clear();
}

// Both constructors end here, after the members are set. The id is the object's address, so it is
// unique while the object lives and the object must not move. An empty name is registered as no
// name.
void AudioObject::RegisterWithEngine(const char* name) {
  if (name != nullptr) name_ = oStringA(name);
  const uint64_t id = reinterpret_cast<uintptr_t>(this);
  if (ssnd::engine::RegisterGameObj(id, name != nullptr && name[0] != '\0' ? name : nullptr) != ssnd::kSuccess) {
    engineId_ = kNoEngineId;
    return;
  }
  engineId_ = id;
  // These zeros match the starting values of distance_ and doppler_, which later updates compare
  // against to decide whether a new value is worth sending.
  ssnd::engine::SetRTPCValue("distance_to_listener", 0.0f, engineId_, 0, ssnd::kCurveLinear);
  ssnd::engine::SetRTPCValue("doppler_effect", 0.0f, engineId_, 0, ssnd::kCurveLinear);
  doppler_ = 0.0f;
  ssnd::engine::SetObjectObstructionAndOcclusion(engineId_, ssnd::kListenerObject, 0.0f, 0.0f);
}

// The count starts at zero, so the creator must take a reference with AddRef before anyone
// releases; a release at zero would go to -1 and destroy nothing.
void AudioObject::Release() {
  if (--references_ == 0) Destroy();
}

void AudioObject::Destroy() {
  // The stop comes before the owner is told, so the sounds are already ending when the service
  // receives the object. Without an owner (after Orphan) the kit's callbacks are cancelled first
  // and the object deletes itself.
  if (flags_ & kStopOnRelease) MarkStopped();
  if (owner_ != nullptr) {
    owner_->DestroyAudioObject(this);
  } else {
    ReleasePlayingIds();
    delete this;
  }
}

uint32_t AudioObject::PostEvent(const char* event, uint32_t flags, AudioEventCallback callback, void* cookie,
                                uint32_t externalCount, const ssnd::ExternalSource* externals) {
  if (event == nullptr || registry_ == nullptr) return 0;
  AudioEventCallbackRecord* record = registry_->CreateRecord(callback, cookie);
  uint32_t id = 0;
  if (Registered()) {
    // The end-of-event flag is added to whatever the caller asks for, because the id table relies
    // on the record learning that its event is over.
    id = ssnd::engine::PostEvent(event, engineId_, flags | ssnd::kEndOfEvent,
                                 AudioEventCallbackRegistry::OnEngineCallback, record, externalCount, externals);
  }
  if (id != 0) {
    // The table takes its own reference, apart from the creation reference dropped at the end. If
    // the kit hands out an id that is still listed, emplace keeps the old entry, so the old record
    // is released and replaced by hand.
    record->AddRef();
    auto [it, inserted] = playing_.emplace(id, record);
    if (!inserted) {
      it->second->Release();
      it->second = record;
    }
  } else {
    // The kit will never call back with this record: its event is over.
    record->SetEnded();
  }
  record->Release();
  return id;
}

// Sends position and front together, so a change to either one repeats the other from the stored
// members.
void AudioObject::SendPosition() {
  if (!Registered()) return;
  ssnd::Transform transform;
  transform.position = ToKit(position_);
  transform.front = ToKit(orientation_);
  ssnd::engine::SetPosition(engineId_, transform);
}

void AudioObject::SetPosition(const oMatrix44& transform) {
  position_ = Point(transform.Row(3));
  orientation_ = transform.Row(2);
  SendPosition();
  if (hook_ != nullptr) hook_->SetPosition(position_);
}

// Leaves orientation_ as it was; only SetPosition with a matrix changes the front.
void AudioObject::SetPositionVectors(const oVector4& position) {
  position_ = Point(position);
  SendPosition();
  if (hook_ != nullptr) hook_->SetPosition(position_);
}

void AudioObject::SetRtpc(const char* name, float value) {
  if (Registered()) ssnd::engine::SetRTPCValue(name, value, engineId_, 0, ssnd::kCurveLinear);
}

void AudioObject::SetSwitch(const char* group, const char* state) {
  if (Registered()) ssnd::engine::SetSwitch(group, state, engineId_);
}

void AudioObject::StopAll() { MarkStopped(); }

// The flag is set even for an unregistered object. The next PrunePlayingIds sees it and empties
// the id table without waiting for end-of-event callbacks.
void AudioObject::MarkStopped() {
  stopped_ = true;
  if (Registered()) ssnd::engine::StopAll(engineId_);
}

bool AudioObject::SetAttenuationScale(float factor) {
  return Registered() && ssnd::engine::SetAttenuationScalingFactor(engineId_, factor) == ssnd::kSuccess;
}

void AudioObject::ForgetPlayingId(uint32_t playingId) {
  auto it = playing_.find(playingId);
  if (it == playing_.end()) return;
  AudioEventCallbackRecord* record = it->second;
  // The entry leaves the map before the release, so the table never holds a pointer whose
  // reference is gone. Unknown ids are ignored.
  playing_.erase(it);
  record->Release();
}

bool AudioObject::IsPlaying() const {
  if (flags_ & kAlwaysActive) return true;
  for (const auto& [id, record] : playing_) {
    if (record->IsPlaying()) return true;
  }
  return false;
}

void AudioObject::AddDataRef(const ItemDataRef& ref) {
  if (ref.IsSet()) dataRefs_.push_back(ref);
}

bool AudioObject::IsReady() const {
  for (const ItemDataRef& ref : dataRefs_) {
    if (!ref.IsLoaded()) return false;
  }
  return true;
}

// Cancels callbacks but does not stop the sounds. The hook pointer is cleared here, so the
// destructor that may follow does not release it twice.
void AudioObject::ReleasePlayingIds() {
  if (hook_ != nullptr) hook_->Release();
  hook_ = nullptr;
  for (auto& [id, record] : playing_) {
    ssnd::engine::CancelEventCallback(id);
    // No end-of-event callback comes for a cancelled id.
    record->SetEnded();
    record->Release();
  }
  playing_.clear();
}

void AudioObject::SetStateHook(IAudioStateHook* hook) {
  // The new hook is referenced before the old one is released, so setting the same hook again
  // cannot drop its last reference. Null just clears the hook.
  if (hook != nullptr) {
    hook->AddRef();
    hook->SetEngineId(engineId_);
  }
  if (hook_ != nullptr) hook_->Release();
  hook_ = hook;
}

void AudioObject::PrunePlayingIds() {
  if (stopped_) {
    for (auto& [id, record] : playing_) record->Release();
    playing_.clear();
    stopped_ = false;
    return;
  }
  for (auto it = playing_.begin(); it != playing_.end();) {
    AudioEventCallbackRecord* record = it->second;
    // A record that has ended but still reports a callback stays listed until a later pass.
    if (!record->IsPlaying() && !record->HasCallback()) {
      it = playing_.erase(it);
      record->Release();
    } else {
      ++it;
    }
  }
}

// Pruning runs first so that IsPlaying judges the current table. A silent object without
// kAlwaysActive stops here and keeps its last position until it plays again. The attachment is
// followed before the feeds because they read position_.
void AudioObject::Update(float dt, const AudioListenerState& listener) {
  PrunePlayingIds();
  if (!IsPlaying()) return;
  FollowAttachment();
  if (flags_ & kFeedDoppler) UpdateDoppler(dt, listener);
  if (flags_ & kFeedDistance) UpdateDistance(listener);
  if (flags_ & kFeedFocus) UpdateFocus(listener);
}

// Each early return leaves the last position in place, for instance when the rig is gone or the
// attach point is not found.
void AudioObject::FollowAttachment() {
  if (!hasAttachment_ || !attached_.IsLive()) return;
  auto* rig = attached_.GetLiveInterface<IKinematicRig>();
  if (rig == nullptr || !rig->ReportState()) return;
  const KinematicOutput* output = rig->FindOutput(attachPoint_.Text());
  if (output == nullptr || output->partWorld == nullptr) return;
  const oMatrix44& w = *output->partWorld;
  oMatrix44 world = oMatrix44::Identity();
  for (int row = 0; row < 4; ++row) {
    const oVector4 l = output->local.Row(row);
    // Multiplies the attach point's local matrix by the part's world matrix, row by row. Only row
    // 3 takes the part's translation: with an unrotated part at (10, 0, 0) and a local offset of
    // (1, 0, 0) the result is (11, 0, 0).
    oVector4 r = SplatX(l) * w.Row(0) + SplatY(l) * w.Row(1) + SplatZ(l) * w.Row(2);
    if (row == 3) r = r + w.Row(3);
    world.Row(row) = r;
  }
  SetPosition(world);
}

void AudioObject::UpdateDistance(const AudioListenerState& listener) {
  const float d = Length3f(position_ - listener.position);
  // Compares with the last value sent, not the last frame's, so slow drift adds up: after sending
  // 10.0, 10.06 is held back and 10.12 is sent.
  if (std::fabs(d - distance_) > 0.1f) {
    SetRtpc("distance_to_listener", d);
    distance_ = d;
  }
}

float AudioObject::DopplerSpeed(const oVector4& position, const oVector4& velocity,
                                const AudioListenerState& listener) {
  const oVector4 toListener = listener.position - position;
  // Positive while the gap closes. An object 100 units away closing at 50 gives 50; below 2 units
  // the divisor stays 2, so at 1 unit the same motion gives 25 and a zero distance never divides
  // by zero.
  const float r = Dot3f(velocity - listener.velocity, toListener) / std::max(Length3f(toListener), 2.0f);
  return std::clamp(r, -kDopplerLimit, kDopplerLimit);
}

float AudioObject::DopplerStep(float last, float target, float dt) {
  // A fall makes target - last negative, so min picks it whole. A rise from 0 towards 1000 with dt
  // 0.016 is held to 160.
  return last + std::min(target - last, kDopplerRisePerSecond * dt);
}

void AudioObject::UpdateDoppler(float dt, const AudioListenerState& listener) {
  const float next = DopplerStep(doppler_, DopplerSpeed(position_, velocity_, listener), dt);
  if (std::fabs(next - doppler_) > 0.1f) {
    SetRtpc("doppler_effect", next);
    doppler_ = next;
  }
}

float AudioObject::Focus(const oVector4& position, const AudioListenerState& listener) {
  const oVector4 offset = position - listener.position;
  const float d = Length3f(offset);
  if (d > kFocusRange) return 0.0f;
  float u[3] = {0.0f, 0.0f, 0.0f};
  if (d != 0.0f) {
    u[0] = offset.x() / d;
    u[1] = offset.y() / d;
    u[2] = offset.z() / d;
    if (std::isnan(u[0]) || std::isnan(u[1]) || std::isnan(u[2])) {
      u[0] = 0.0f;
      u[1] = 0.0f;
      u[2] = 1.0f;
    }
  }
  const oVector4 dir(u[0], u[1], u[2]);
  // Averages how far the direction leans to the side and up axes. With unit axes, straight ahead
  // gives focus 1, directly beside gives 0.5, and directly behind gives 0 because the backward
  // part is added in full. At zero distance the direction is all zeros and the focus is 1.
  float a = (std::fabs(Dot3f(listener.side, dir)) + std::fabs(Dot3f(listener.up, dir))) * 0.5f;
  const float f = Dot3f(listener.forward, dir);
  if (f <= 0.0f) a += std::fabs(f);
  return 1.0f - std::clamp(a, 0.0f, 1.0f);
}

// Sent on every update, with no threshold like the one for distance and doppler.
void AudioObject::UpdateFocus(const AudioListenerState& listener) { SetRtpc("focus", Focus(position_, listener)); }
