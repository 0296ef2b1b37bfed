/*
 * Turns requests made through handles into calls on an AudioObject. Handles change entry states or
 * mark values dirty in an emitter's three tables, and Update later sends those changes, once the
 * soundbanks are loaded and an object exists. ApplyDesc should run before entries are created,
 * because event names are built from the description at creation and not rebuilt. Activate and
 * Deactivate create and drop the object, while the entries outlive it. The group code repeats each
 * operation over the member handles stored for one group entry.
 */
#include "game/audio/audio_emitter.h"

#include <algorithm>
#include <cmath>

#include "engine/objects/component_base.h"
#include "game/audio/audio_object.h"
#include "game/interfaces/audio_service.h"
#include "platform/sound/ssnd_types.h"

// --- Descriptions and entries --------------------------------------------------

AudioEmitterDesc& AudioEmitterDesc::operator=(const AudioEmitterDesc& other) {
  // Without this check a self-assignment would clear the soundbank map below and then copy from
  // the emptied map.
  if (&other == this) return *this;
  emitterName = other.emitterName;
  baseName = other.baseName;
  objectName = other.objectName;
  namedObject = other.namedObject;
  self = other.self;
  std::copy(std::begin(other.options), std::end(other.options), std::begin(options));
  radius = other.radius;
  oriented = other.oriented;
  soundbanks.ClearReleasingKeys();
  for (const auto* node = other.soundbanks.First(); node != nullptr; node = other.soundbanks.Next(node)) {
    soundbanks.Insert(node->key, node->value);
  }
  attenuationScale = other.attenuationScale;
  return *this;
}

void AudioEmitterDesc::AddSoundbank(const ItemHandle& item) {
  // FindOrInsert keeps one node per item, so adding the same item twice has no further effect. The
  // node's data reference is filled only when an emitter applies the description.
  if (!item.IsEmpty()) soundbanks.FindOrInsert(item);
}

// Runs for events posted without a begin/end pair, since FlushEvents registers it only for those.
// It returns the entry to Idle so that StartEvent accepts it again.
void AudioEmitterEvent::OnEndOfEvent(uint32_t types, void** cookie) {
  if ((types & ssnd::kEndOfEvent) == 0 || cookie == nullptr || *cookie == nullptr) return;
  auto* entry = static_cast<AudioEmitterEvent*>(*cookie);
  // Deactivation has queued this entry to be posted again; going Idle here would lose that
  // restart.
  if (entry->state == kRestartPending) return;
  // A retriggered entry keeps its new request.
  if (entry->IsRetriggerable() && entry->state == kStartRequested) return;
  entry->state = kIdle;
}

void AudioEmitterRtpc::SetValue(float v) {
  // Weighted mean of new and current value: with smoothing 0.25, value 10 and v 20 the result is
  // 20 * 0.25 + 10 * 0.75 = 12.5. Smoothing 1 takes the new value whole. Clamping follows, so the
  // stored result respects the limits.
  if (flags & kSmoothed) v = v * smoothing + value * (1.0f - smoothing);
  if (flags & kClamp) v = std::max(minimum, std::min(maximum, v));
  // The comparison is with the last accepted value, so small changes that are each under the
  // threshold are dropped until one call differs from it by enough.
  if (std::fabs(v - value) >= threshold) {
    value = v;
    dirty = true;
  }
}

void AudioEmitterRtpc::MoveTowards(float target, float dt) {
  if (flags & kRateLimited) {
    const float d = target - value;
    const float size = std::fabs(d);
    // Guards the division by size below, which would be 0 / 0 once the target is reached.
    if (size > 0.0f) {
      const float limit = std::sqrt(size) * rate * dt;
      // With value 0, target 16, rate 2 and dt 0.5 the limit is 4 * 2 * 0.5 = 4, so the value
      // moves to 4. The smaller of size and limit is used, so a large limit lands on the target
      // and never passes it.
      target = value + d * std::min(size, limit) / size;
    } else {
      target = value;
    }
  }
  SetValue(target);
}

// --- Handles -------------------------------------------------------------------

AudioEmitterHandle::AudioEmitterHandle(int32_t id, AudioEmitter* emitter) : id_(id), emitter_(emitter) {}

// The id does not record its kind, and each table counts from 0. An event handle used for an RTPC
// call would therefore address whichever RTPC has the same number.
int32_t AudioEmitterHandle::StartEvent() const { return IsValid() ? emitter_->StartEvent(id_) : -1; }
int32_t AudioEmitterHandle::StopEvent() const { return IsValid() ? emitter_->StopEvent(id_) : -1; }
bool AudioEmitterHandle::IsEventActive() const { return IsValid() && emitter_->IsEventActive(id_); }
int32_t AudioEmitterHandle::SetRtpc(float value) const { return IsValid() ? emitter_->SetRtpc(value, id_) : -1; }
int32_t AudioEmitterHandle::SetRtpcOverTime(float value, float dt) const {
  return IsValid() ? emitter_->SetRtpcOverTime(value, id_, dt) : -1;
}
int32_t AudioEmitterHandle::SetSwitch(const oStringA& state) const {
  return IsValid() ? emitter_->SetSwitch(id_, state) : -1;
}

void AudioEmitterHandle::DestroyEvent() {
  if (!IsValid()) return;
  // The entry goes first: emptying the handle afterwards releases its reference, which may be the
  // last one and delete the emitter.
  emitter_->DestroyEvent(id_);
  *this = AudioEmitterHandle();
}

void AudioEmitterHandle::DestroyRtpc() {
  if (!IsValid()) return;
  emitter_->DestroyRtpc(id_);
  *this = AudioEmitterHandle();
}

void AudioEmitterHandle::DestroySwitch() {
  if (!IsValid()) return;
  emitter_->DestroySwitch(id_);
  *this = AudioEmitterHandle();
}

// --- AudioEmitter --------------------------------------------------------------

AudioEmitter::AudioEmitter(const ComponentBase* owner)
    : AudioEmitter(owner != nullptr ? owner->LookupInterface<IItemDatabase>() : nullptr,
                   owner != nullptr ? owner->LookupInterface<IAudioService>() : nullptr) {}

AudioEmitter::AudioEmitter(IItemDatabase* items, IAudioService* audio) : items_(items), audio_(audio) {}

AudioEmitter::~AudioEmitter() {
  // The object may outlive the emitter while the service lets its sounds
  // end: no end-of-event notification may reach the freed entries.
  for (auto* node = events_.First(); node != nullptr; node = events_.Next(node)) ForgetPlayingId(node->value);
  // Comes after the loop because ForgetPlayingId does nothing once object_ is null.
  ReleaseObject();
}

// Name, flags and attenuation scale reach an AudioObject only when Activate creates one, so an
// object that already exists keeps its old settings.
void AudioEmitter::ApplyDesc(const AudioEmitterDesc& desc) {
  desc_ = desc;
  creationFlags_ = kObjectFlags;
  static constexpr uint32_t kOptionFlags[4] = {0x8, 0x10, 0x20, 0x40};
  for (int i = 0; i < 4; ++i) {
    // Options 0 and 2 set give 0x2 | 0x8 | 0x20 = 0x2A.
    if (desc_.options[i]) creationFlags_ |= kOptionFlags[i];
  }
  if (desc_.namedObject) {
    objectName_ = desc_.objectName;
  } else {
    objectName_ = desc_.baseName + "_" + desc_.emitterName;
    if (desc_.self) objectName_ += "_self";
  }
  for (auto* node = desc_.soundbanks.First(); node != nullptr; node = desc_.soundbanks.Next(node)) {
    // Fills the references that Update polls; holding them in desc_ keeps them until Shutdown, a
    // new description or destruction.
    node->value = node->key.GetDataRef();
  }
}

void AudioEmitter::SetWorldPosition(const oVector4& position, float dt, bool track) {
  // Needs the old translation, so it runs before the store. A move of 3 units in 0.5 seconds gives
  // 6 units per second. Without tracking, or with dt 0, the previous velocity stays.
  if (track && dt > 0.0f) velocity_ = (position - world_.translation) * (1.0f / dt);
  world_.translation = position;
}

void AudioEmitter::SetWorldTransform(const oMatrix44& transform, float dt, bool track) {
  // Must precede the assignment of world_, which would overwrite the old position and make the
  // tracked move zero.
  SetWorldPosition(transform.translation, dt, track);
  world_ = transform;
}

bool AudioEmitter::UpdateRange(const oVector4& listener) {
  const oVector4 offset = world_.translation - listener;
  const float distance2 = Dot3f(offset, offset);
  // Compares squares to avoid a square root. With radius 10, a listener at distance 10 gives 100 <
  // 100, which is false, so the boundary counts as in range.
  const bool outOfRange = desc_.radius * desc_.radius < distance2;
  if (outOfRange && state_ != kInactive) {
    Deactivate();
    return true;
  }
  // WaitingForBanks does not match here, so an emitter still loading is not activated again on
  // each call.
  if (!outOfRange && state_ == kInactive) {
    Activate();
    return true;
  }
  return false;
}

void AudioEmitter::Activate() {
  // Drops any object still held, so a repeated call does not leak a reference.
  ReleaseObject();
  if (audio_ != nullptr) object_ = audio_->CreateAudioObject(objectName_, creationFlags_);
  if (object_ != nullptr) {
    object_->SetSwitch("owner", desc_.self ? "self" : "other");
    object_->SetAttenuationScale(desc_.attenuationScale);
  }
  // Set even when no object was created; Update then stays in this state, because it needs an
  // object to become Active. That keeps object_ non-null whenever the state is Active.
  state_ = kWaitingForBanks;
}

void AudioEmitter::Deactivate() {
  for (auto* node = events_.First(); node != nullptr; node = events_.Next(node)) {
    AudioEmitterEvent& entry = node->value;
    // IsActive covers StartRequested to StopRequested, so Idle and Stopped entries stay silent
    // after reactivation.
    if (entry.IsActive()) entry.state = AudioEmitterEvent::kRestartPending;
    ForgetPlayingId(entry);
  }
  for (auto* node = rtpcs_.First(); node != nullptr; node = rtpcs_.Next(node)) node->value.dirty = true;
  for (auto* node = switches_.First(); node != nullptr; node = switches_.Next(node)) node->value.dirty = true;
  // Last use of the object: the playing ids had to be forgotten through it first.
  ReleaseObject();
  state_ = kInactive;
}

// Keeps no suspended flag of its own. A later UpdateRange with the listener in range activates the
// emitter again, so the caller has to hold back range updates while suspended.
void AudioEmitter::SetSuspended(bool suspend) {
  if (suspend) {
    if (state_ != kInactive) Deactivate();
  } else if (state_ == kInactive) {
    Activate();
  }
}

void AudioEmitter::Update(float dt) {
  (void)dt;
  if (state_ == kWaitingForBanks) {
    if (!banksReady_) {
      for (auto* node = desc_.soundbanks.First(); node != nullptr; node = desc_.soundbanks.Next(node)) {
        // One bank still loading ends the whole update, so requests made meanwhile stay in their
        // entries.
        if (!node->value.IsLoaded()) return;
      }
      // Latched: later activations skip the bank check, and the groups' AllLoaded reads this flag.
      banksReady_ = true;
    }
    // Falls through to the sending code, so the first flush happens in the same update that found
    // the banks ready.
    if (object_ != nullptr) state_ = kActive;
  }
  if (state_ != kActive) return;
  object_->SetVelocity(velocity_);
  // Placed before the events are flushed, so a sound starting in this update starts at the current
  // position.
  object_->SetPosition(world_);
  FlushEvents();
  for (auto* node = rtpcs_.First(); node != nullptr; node = rtpcs_.Next(node)) {
    AudioEmitterRtpc& entry = node->value;
    if (!entry.dirty) continue;
    object_->SetRtpc(entry.name.Text(), entry.value);
    entry.dirty = false;
  }
  for (auto* node = switches_.First(); node != nullptr; node = switches_.Next(node)) {
    AudioEmitterSwitch& entry = node->value;
    if (!entry.dirty) continue;
    object_->SetSwitch(entry.group.Text(), entry.state.Text());
    entry.dirty = false;
  }
}

void AudioEmitter::FlushEvents() {
  for (auto* node = events_.First(); node != nullptr; node = events_.Next(node)) {
    AudioEmitterEvent& entry = node->value;
    switch (entry.state) {
      case AudioEmitterEvent::kStartRequested:
      case AudioEmitterEvent::kRestartPending:
        if (entry.IsPair()) {
          // A pair registers no callback and stays Playing until it is stopped.
          entry.playingId = object_->PostEvent(entry.startName.Text());
        } else {
          // The entry's own address is the cookie, so its node must not move or be freed before
          // ForgetPlayingId has run for it.
          entry.playingId =
              object_->PostEvent(entry.startName.Text(), ssnd::kEndOfEvent, &AudioEmitterEvent::OnEndOfEvent, &entry);
        }
        // Playing id 0 means nothing started; going Idle lets a later StartEvent try again.
        entry.state = entry.playingId != 0 ? AudioEmitterEvent::kPlaying : AudioEmitterEvent::kIdle;
        break;
      case AudioEmitterEvent::kStopRequested:
        object_->PostEvent(entry.stopName.Text());
        entry.state = AudioEmitterEvent::kStopped;
        break;
      case AudioEmitterEvent::kStopped:
        // A pair gets no end notification, so it turns Idle one update after its stop was posted.
        // Other entries wait in Stopped for the callback.
        if (entry.IsPair()) entry.state = AudioEmitterEvent::kIdle;
        break;
      default:
        break;
    }
  }
}

void AudioEmitter::Shutdown() {
  for (auto* node = events_.First(); node != nullptr; node = events_.Next(node)) {
    AudioEmitterEvent& entry = node->value;
    // Runs before the id is forgotten and only for Playing pairs; a start not yet posted has
    // nothing to stop.
    if (object_ != nullptr && entry.IsPair() && entry.state == AudioEmitterEvent::kPlaying) {
      object_->PostEvent(entry.stopName.Text());
    }
    ForgetPlayingId(entry);
  }
  desc_.soundbanks.ClearReleasingKeys();
}

void AudioEmitter::ForgetPlayingId(AudioEmitterEvent& entry) {
  // With no object the id is left as it is, so callers must come here before ReleaseObject.
  if (object_ == nullptr || entry.playingId == 0) return;
  object_->ForgetPlayingId(entry.playingId);
  entry.playingId = 0;
}

void AudioEmitter::ReleaseObject() {
  if (object_ == nullptr) return;
  AudioObject* object = object_;
  // Cleared before the release, so code reached from it already sees an emitter without an object.
  object_ = nullptr;
  object->Release();
}

AudioEmitterHandle AudioEmitter::CreateEvent(AudioEmitter* emitter, const oStringA& name, uint32_t flags) {
  if (emitter == nullptr) return AudioEmitterHandle();
  const uint32_t id = emitter->nextEvent_;
  auto* node = emitter->events_.FindOrInsert(id);
  if (node == nullptr) return AudioEmitterHandle();
  // Advanced only after the insertion succeeded, so a failed one uses up no id. Ids begin at 0,
  // which is a valid handle id.
  ++emitter->nextEvent_;
  AudioEmitterEvent& entry = node->value;
  entry.eventName = name;
  entry.flags = flags;
  // <event>[_b|_e][[_]s|o][_<base>]
  auto build = [&](const char* pairSuffix) {
    oStringA text = name;
    if (flags & AudioEmitterEvent::kBeginEndPair) text += pairSuffix;
    if (flags & AudioEmitterEvent::kSelfOtherSuffix) {
      // The pair suffix already brings its underscore. For "hum" with base "ship" on a self
      // emitter, flags 0x6 give "hum_bs_ship" and "hum_es_ship", flags 0x2 give "hum_s_ship", and
      // flags 0 give "hum_ship".
      if ((flags & AudioEmitterEvent::kBeginEndPair) == 0) text += "_";
      text += emitter->desc_.self ? "s" : "o";
    }
    if ((flags & AudioEmitterEvent::kNoBaseName) == 0 && !emitter->desc_.baseName.IsEmpty()) {
      text += "_";
      text += emitter->desc_.baseName;
    }
    return text;
  };
  entry.startName = build("_b");
  entry.stopName = build("_e");
  return AudioEmitterHandle(static_cast<int32_t>(id), emitter);
}

AudioEmitterHandle AudioEmitter::CreateRtpc(AudioEmitter* emitter, const AudioRtpcDesc& desc) {
  if (emitter == nullptr) return AudioEmitterHandle();
  const uint32_t id = emitter->nextRtpc_;
  auto* node = emitter->rtpcs_.FindOrInsert(id);
  if (node == nullptr) return AudioEmitterHandle();
  ++emitter->nextRtpc_;
  // The entry starts at value 0 and not dirty, so a first SetValue closer to 0 than the threshold
  // is not taken.
  AudioEmitterRtpc& entry = node->value;
  entry.flags = desc.flags;
  entry.name = desc.name;
  entry.minimum = desc.minimum;
  entry.maximum = desc.maximum;
  entry.rate = desc.rate;
  entry.smoothing = desc.smoothing;
  entry.threshold = desc.threshold;
  return AudioEmitterHandle(static_cast<int32_t>(id), emitter);
}

AudioEmitterHandle AudioEmitter::CreateSwitch(AudioEmitter* emitter, const oStringA& group) {
  if (emitter == nullptr) return AudioEmitterHandle();
  const uint32_t id = emitter->nextSwitch_;
  auto* node = emitter->switches_.FindOrInsert(id);
  if (node == nullptr) return AudioEmitterHandle();
  ++emitter->nextSwitch_;
  node->value.group = group;
  return AudioEmitterHandle(static_cast<int32_t>(id), emitter);
}

int32_t AudioEmitter::StartEvent(uint32_t id) {
  auto* node = events_.Find(id);
  if (node == nullptr) return 0;
  AudioEmitterEvent& entry = node->value;
  if (entry.IsActive() && !entry.IsRetriggerable()) return 0;
  // Cuts off the previous sound's end notification, which could otherwise arrive after the new
  // start and turn it Idle.
  ForgetPlayingId(entry);
  entry.state = AudioEmitterEvent::kStartRequested;
  return 1;
}

int32_t AudioEmitter::StopEvent(uint32_t id) {
  auto* node = events_.Find(id);
  if (node == nullptr) return 0;
  // Only the state changes. A start and a stop between two updates leave just the stop to be
  // posted.
  if (node->value.IsActive()) node->value.state = AudioEmitterEvent::kStopRequested;
  return 1;
}

bool AudioEmitter::IsEventActive(uint32_t id) const {
  const auto* node = events_.Find(id);
  return node != nullptr && node->value.IsActive();
}

void AudioEmitter::DestroyEvent(uint32_t id) {
  auto* node = events_.Find(id);
  if (node == nullptr) return;
  AudioEmitterEvent& entry = node->value;
  ForgetPlayingId(entry);
  // Posted at once, because the entry is erased before another FlushEvents could send it.
  if (object_ != nullptr && entry.IsPair() && entry.IsActive()) object_->PostEvent(entry.stopName.Text());
  events_.Erase(id);
}

int32_t AudioEmitter::SetRtpc(float value, uint32_t id) {
  auto* node = rtpcs_.Find(id);
  if (node == nullptr) return 0;
  node->value.SetValue(value);
  return 1;
}

int32_t AudioEmitter::SetRtpcOverTime(float value, uint32_t id, float dt) {
  auto* node = rtpcs_.Find(id);
  if (node == nullptr) return 0;
  // Makes a single step, so the caller repeats the call each frame until the target is reached.
  node->value.MoveTowards(value, dt);
  return 1;
}

void AudioEmitter::DestroyRtpc(uint32_t id) { rtpcs_.Erase(id); }

int32_t AudioEmitter::SetSwitch(uint32_t id, const oStringA& state) {
  auto* node = switches_.Find(id);
  if (node == nullptr) return 0;
  // Repeating the current state does not mark the entry dirty, so it is not sent again.
  if (!(node->value.state == state)) {
    node->value.state = state;
    node->value.dirty = true;
  }
  return 1;
}

void AudioEmitter::DestroySwitch(uint32_t id) { switches_.Erase(id); }

const AudioEmitterEvent* AudioEmitter::FindEvent(uint32_t id) const {
  const auto* node = events_.Find(id);
  // Points into the table node and is valid only until the entry is destroyed.
  return node != nullptr ? &node->value : nullptr;
}

const AudioEmitterRtpc* AudioEmitter::FindRtpc(uint32_t id) const {
  const auto* node = rtpcs_.Find(id);
  return node != nullptr ? &node->value : nullptr;
}

const AudioEmitterSwitch* AudioEmitter::FindSwitch(uint32_t id) const {
  const auto* node = switches_.Find(id);
  return node != nullptr ? &node->value : nullptr;
}

// --- Groups --------------------------------------------------------------------

bool AudioEmitterGroup::AllLoaded() const {
  for (const auto& member : members_) {
    // Empty references are skipped, so a group without emitters counts as loaded. The flag is set
    // in a member's Update, so one that was never updated while waiting counts as not loaded.
    if (member && !member->BanksReady()) return false;
  }
  return true;
}

bool AudioEmitterGroup::AllActivated() const {
  for (const auto& member : members_) {
    // WaitingForBanks passes as activated.
    if (member && member->GetState() == AudioEmitter::kInactive) return false;
  }
  return true;
}

namespace {

template <typename Create>
AudioEmitterGroupHandle CreateGroupEntry(AudioEmitterGroup* group, oHashMap<uint32_t, AudioEmitterGroup::Entry>& table,
                                         uint32_t& next, Create create) {
  auto* node = table.FindOrInsert(next);
  if (node == nullptr) return AudioEmitterGroupHandle();
  // An empty member yields an inert handle, which keeps handles in step with member order. Members
  // added later are not part of entries made before.
  for (const auto& member : group->Members()) node->value.push_back(create(member.Get()));
  return AudioEmitterGroupHandle(static_cast<int32_t>(next++), group);
}

}  // namespace

AudioEmitterGroupHandle AudioEmitterGroup::CreateEvent(AudioEmitterGroup* group, const oStringA& name, uint32_t flags) {
  if (group == nullptr) return AudioEmitterGroupHandle();
  return CreateGroupEntry(group, group->tables_[kEvents], group->next_[kEvents],
                          [&](AudioEmitter* emitter) { return AudioEmitter::CreateEvent(emitter, name, flags); });
}

AudioEmitterGroupHandle AudioEmitterGroup::CreateRtpc(AudioEmitterGroup* group, const AudioRtpcDesc& desc) {
  if (group == nullptr) return AudioEmitterGroupHandle();
  return CreateGroupEntry(group, group->tables_[kRtpcs], group->next_[kRtpcs],
                          [&](AudioEmitter* emitter) { return AudioEmitter::CreateRtpc(emitter, desc); });
}

AudioEmitterGroupHandle AudioEmitterGroup::CreateSwitch(AudioEmitterGroup* group, const oStringA& groupName) {
  if (group == nullptr) return AudioEmitterGroupHandle();
  return CreateGroupEntry(group, group->tables_[kSwitches], group->next_[kSwitches],
                          [&](AudioEmitter* emitter) { return AudioEmitter::CreateSwitch(emitter, groupName); });
}

const AudioEmitterGroup::Entry* AudioEmitterGroup::Find(Kind kind, uint32_t id) const {
  // The kind selects the table; the same id can exist in all three.
  const auto* node = tables_[kind].Find(id);
  return node != nullptr ? &node->value : nullptr;
}

void AudioEmitterGroup::Erase(Kind kind, uint32_t id) { tables_[kind].Erase(id); }

AudioEmitterGroupHandle::AudioEmitterGroupHandle(int32_t id, AudioEmitterGroup* group) : id_(id), group_(group) {}

// The copied handles also hold references, so the emitters stay alive while the caller loops over
// them. An unknown id gives an empty list, making the group calls do nothing.
std::vector<AudioEmitterHandle> AudioEmitterGroupHandle::Members(int kind) const {
  if (!IsValid()) return {};
  const AudioEmitterGroup::Entry* entry = group_->Find(static_cast<AudioEmitterGroup::Kind>(kind), id_);
  return entry != nullptr ? *entry : std::vector<AudioEmitterHandle>();
}

void AudioEmitterGroupHandle::StartEvent() const {
  for (const AudioEmitterHandle& member : Members(AudioEmitterGroup::kEvents)) member.StartEvent();
}

void AudioEmitterGroupHandle::StopEvent() const {
  for (const AudioEmitterHandle& member : Members(AudioEmitterGroup::kEvents)) member.StopEvent();
}

bool AudioEmitterGroupHandle::IsEventActive() const {
  for (const AudioEmitterHandle& member : Members(AudioEmitterGroup::kEvents)) {
    if (member.IsEventActive()) return true;
  }
  return false;
}

bool AudioEmitterGroupHandle::IsLoaded() const { return IsValid() && group_ && group_->AllLoaded(); }

void AudioEmitterGroupHandle::SetRtpc(float value) const {
  for (const AudioEmitterHandle& member : Members(AudioEmitterGroup::kRtpcs)) member.SetRtpc(value);
}

void AudioEmitterGroupHandle::SetRtpcOverTime(float value, float dt) const {
  for (const AudioEmitterHandle& member : Members(AudioEmitterGroup::kRtpcs)) member.SetRtpcOverTime(value, dt);
}

void AudioEmitterGroupHandle::SetSwitch(const oStringA& state) const {
  for (const AudioEmitterHandle& member : Members(AudioEmitterGroup::kSwitches)) member.SetSwitch(state);
}

void AudioEmitterGroupHandle::DestroyEvent() {
  if (!IsValid()) return;
  std::vector<AudioEmitterHandle> members = Members(AudioEmitterGroup::kEvents);
  for (const AudioEmitterHandle& member : members) member.StopEvent();
  for (AudioEmitterHandle& member : members) member.DestroyEvent();
  // Erasing drops the table's own handles and their emitter references. It runs before this handle
  // is emptied, since that may release the group itself.
  group_->Erase(AudioEmitterGroup::kEvents, id_);
  *this = AudioEmitterGroupHandle();
}

void AudioEmitterGroupHandle::DestroyRtpc() {
  if (!IsValid()) return;
  for (AudioEmitterHandle& member : Members(AudioEmitterGroup::kRtpcs)) member.DestroyRtpc();
  group_->Erase(AudioEmitterGroup::kRtpcs, id_);
  *this = AudioEmitterGroupHandle();
}

void AudioEmitterGroupHandle::DestroySwitch() {
  if (!IsValid()) return;
  for (AudioEmitterHandle& member : Members(AudioEmitterGroup::kSwitches)) member.DestroySwitch();
  group_->Erase(AudioEmitterGroup::kSwitches, id_);
  *this = AudioEmitterGroupHandle();
}
