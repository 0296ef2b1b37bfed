/*
 * Gives each thruster module its own audio emitter on the ship and plays a sound there while a
 * module value lies within a range. AudioThrusterControl maps module handles to emitters and
 * places them in the ship's frame. AudioThrusterReporter waits until its owner is registered in
 * that map, then creates an event and an RTPC on the emitter. Each frame it reads a float from the
 * parameter table, feeds the RTPC and starts or stops the event.
 */
#include "game/audio/thruster_audio.h"

#include <cmath>
#include <string>

#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/readiness_reporter.h"
#include "galaxy/systems/location_interface.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/ship_control.h"
#include "src/core/memory/resource_arena.h"

// --- AudioThrusterControl ---------------------------------------------------------

uint32_t AudioThrusterControl::HandleTraits::Hash(const GameObjectHandle& handle) {
  // Hashes the address of the handle's record, folding the upper half into the lower: 0x180000040
  // becomes 0x80000041 before HashUInt32. The widening to 64 bits keeps the shift by 32 defined
  // where pointers have 32 bits.
  const auto address = reinterpret_cast<uintptr_t>(handle.Record());
  return HashUInt32(static_cast<uint32_t>(address) ^ static_cast<uint32_t>(uint64_t{address} >> 32));
}

AudioThrusterControl::AudioThrusterControl(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

AudioThrusterControl::~AudioThrusterControl() { thrusters_.ClearReleasingKeys(); }

void AudioThrusterControl::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IAudioThrusterControl>(registry, this, clearing);
}

const AudioThrusterControlDesc* AudioThrusterControl::Desc() const {
  // The data must also lie inside the resource arena. Callers have to handle null;
  // RegisterThruster falls back to an empty name and radius 0.
  const ResourceArena* arena = ResourceArena::Get();
  if (Data() == nullptr || DataBytes() < sizeof(AudioThrusterControlDesc) || arena == nullptr ||
      !arena->Contains(Data(), sizeof(AudioThrusterControlDesc))) {
    return nullptr;
  }
  return static_cast<const AudioThrusterControlDesc*>(Data());
}

// A name of the description: null for none or a slot outside the arena;
// the text must end inside it.
const char* AudioThrusterControl::Text(Ptr32<const char> slot) const { return SlotText(slot); }

bool AudioThrusterControl::CheckReady(ReadinessReporter& reporter) {
  // Each lookup is repeated only while its pointer is null, so a later check can pick up an
  // interface that was absent before. The item database and ship control are optional and do not
  // hold up readiness.
  if (items_ == nullptr) items_ = LookupInterface<IItemDatabase>();
  if (control_ == nullptr) control_ = LookupInterface<IShipControl>();
  if (location_ == nullptr) location_ = LookupInterface<ILocation>();
  if (emitters_ == nullptr) emitters_ = LookupInterface<IAudioEmitterManager>();
  if (location_ == nullptr || !location_->IsValid()) {
    return ReportText::AppendNamed(reporter, ILocation::kInterfaceName, nullptr);
  }
  if (emitters_ == nullptr) return ReportText::AppendNamed(reporter, IAudioEmitterManager::kInterfaceName, nullptr);
  if (!emitters_->IsReady(reporter)) return false;
  ready_ = true;
  return true;
}

bool AudioThrusterControl::ReadinessPhase2(ReadinessReporter& reporter) { return CheckReady(reporter); }

bool AudioThrusterControl::ReadinessPhase4(ReadinessReporter&) {
  thrusters_.ClearReleasingKeys();
  return true;
}

bool AudioThrusterControl::IsReady(ReadinessReporter& reporter) { return ready_ || CheckReady(reporter); }

void AudioThrusterControl::RegisterThruster(const GameObjectHandle& module, const oStringA& baseName) {
  // Relies on CheckReady having found the emitter manager. A module registered twice keeps its
  // first emitter.
  if (!module.IsSet() || thrusters_.Find(module) != nullptr || emitters_ == nullptr) return;
  const AudioThrusterControlDesc* desc = Desc();
  AudioEmitterDesc emitter;
  const char* name = desc != nullptr ? Text(desc->emitterName) : nullptr;
  // The running number tells the thrusters of one ship apart: with registered_ at 2, the name ends
  // in "_2" and the next one in "_3".
  const std::string full = std::string(name != nullptr ? name : "") + "_" + std::to_string(registered_);
  emitter.emitterName = oStringA(full.c_str());
  emitter.baseName = baseName;
  emitter.self = control_ != nullptr && control_->IsFlownByLocalPlayer();
  for (bool& option : emitter.options) option = true;
  emitter.radius = desc != nullptr && std::isfinite(desc->radius) ? desc->radius : 0.0f;
  emitter.oriented = true;
  if (const char* bank = desc != nullptr ? Text(desc->soundbank) : nullptr; bank != nullptr && *bank != '\0') {
    if (items_ != nullptr) emitter.AddSoundbank(items_->FindItemByName(oStringA(bank)));
  }
  CountedPtr<AudioEmitter> made = emitters_->AddEmitter(emitter, oMatrix44::Identity());
  // The number advances only when the map took the entry, so a failed insertion does not use one
  // up.
  if (auto* node = thrusters_.FindOrInsert(module)) {
    node->value = made;
    ++registered_;
  }
}

void AudioThrusterControl::SetThrusterTransform(const GameObjectHandle& module, const oMatrix44& m) {
  const auto* node = thrusters_.Find(module);
  if (node == nullptr || node->value.Get() == nullptr || location_ == nullptr) return;
  oMatrix44 w;
  // The dot products act as the inverse rotation, which holds only while the ship's axes are
  // perpendicular and of unit length. If the ship's first axis points along world z, a thruster 3
  // units away along world z gets local x 3.
  location_->GetTransform(&w);
  // m in the ship's frame: each row against the ship's axes.
  const auto local = [&w](oVector4 v) {
    return oVector4(Dot3(v, w.rows[0]).x(), Dot3(v, w.rows[1]).x(), Dot3(v, w.rows[2]).x(), 0.0f);
  };
  oMatrix44 result = oMatrix44::Identity();
  for (int i = 0; i < 3; ++i) result.rows[i] = local(m.rows[i]);
  const oVector4 offset = local(m.translation - w.translation);
  // The rows keep a fourth component of 0 as directions; the position needs 1.
  result.translation = oVector4(offset.x(), offset.y(), offset.z(), 1.0f);
  node->value->SetLocalTransform(result);
}

bool AudioThrusterControl::IsThrusterRegistered(const GameObjectHandle& module) const {
  return thrusters_.Find(module) != nullptr;
}

AudioEmitter* AudioThrusterControl::GetThrusterEmitter(const GameObjectHandle& module) const {
  const auto* node = thrusters_.Find(module);
  return node != nullptr ? node->value.Get() : nullptr;
}

// --- AudioThrusterReporter ----------------------------------------------------------

const UpdatePassInvoker& AudioThrusterReporter::PassKey() {
  static const UpdatePass<AudioThrusterReporter, &AudioThrusterReporter::slot_, float, &AudioThrusterReporter::Update>
      key;
  return key;
}

AudioThrusterReporter::AudioThrusterReporter(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      control_(owner != nullptr ? owner->LookupInterface<IShipControl>() : nullptr),
      thrusters_(owner != nullptr ? owner->LookupInterface<IAudioThrusterControl>() : nullptr),
      params_(owner != nullptr ? owner->LookupInterface<GenericParamTable>() : nullptr) {}

AudioThrusterReporter::~AudioThrusterReporter() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey()); }

GameObjectHandle AudioThrusterReporter::OwnerHandle() const {
  GameObject* object = Owner() != nullptr ? Owner()->GetGameObject() : nullptr;
  return object != nullptr ? object->Handle() : GameObjectHandle();
}

bool AudioThrusterReporter::IsReadyToStart(ReadinessReporter& reporter) {
  if (thrusters_ == nullptr) return ReportText::AppendNamed(reporter, IAudioThrusterControl::kInterfaceName, nullptr);
  if (!thrusters_->IsReady(reporter)) return false;
  // Waiting for the registration ensures that Start finds an entry for this module in the map.
  if (!thrusters_->IsThrusterRegistered(OwnerHandle())) return reporter.AddReasonText(kWaitReason);
  return true;
}

void AudioThrusterReporter::Start() {
  const bool self = control_ != nullptr && control_->IsFlownByLocalPlayer();
  // On a ship not flown by the local player, a zero parameter 8 leaves the reporter idle, with no
  // event and no frame update.
  if (!self && Param(8) == 0) return;
  if (params_ != nullptr) {
    // Keeps a pointer into the table, so Update sees later writes without another lookup. Without
    // a name it stays null and Update does nothing.
    if (const char* name = DataText(Param(3))) value_ = params_->GetOrInsertFloat(name);
  }
  CountedPtr<AudioEmitter> emitter(thrusters_ != nullptr ? thrusters_->GetThrusterEmitter(OwnerHandle()) : nullptr);
  uint32_t flags = AudioEmitterEvent::kBeginEndPair;
  if (Param(6) != 0) flags |= AudioEmitterEvent::kSelfOtherSuffix;
  if (Param(7) == 0) flags |= AudioEmitterEvent::kNoBaseName;
  event_ = AudioEmitter::CreateEvent(emitter.Get(), oStringA(DataText(Param(0))), flags);
  AudioRtpcDesc rtpc;
  rtpc.name = DataText(Param(1));
  rtpc.flags = AudioEmitterRtpc::kRateLimited;
  // The rate limit works over time, which is why Update passes dt along with the value.
  rtpc.rate = ParamFloat(2);
  rtpc_ = AudioEmitter::CreateRtpc(emitter.Get(), rtpc);
  SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey());
}

bool AudioThrusterReporter::Update(float dt) {
  if (value_ == nullptr) return false;
  const float v = *value_;
  // NaN would fail both range comparisons and stop the sound, so a value that is not finite leaves
  // the event and RTPC as they were.
  if (!std::isfinite(v)) return false;
  rtpc_.SetRtpcOverTime(v, dt);
  // Both ends belong to the range. With limits 0.1 and 1.0, a value of 0.1 starts the event, 0.5
  // leaves it running and 1.2 stops it; playing_ keeps this to the crossings.
  const bool within = v >= ParamFloat(4) && v <= ParamFloat(5);
  if (within && !playing_) {
    event_.StartEvent();
    playing_ = true;
  } else if (!within && playing_) {
    event_.StopEvent();
    playing_ = false;
  }
  return false;
}

void AudioThrusterReporter::Stop() {
  // The frame update ends first, so that Update cannot use the event or RTPC after they are
  // destroyed.
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
  event_.StopEvent();
  event_.DestroyEvent();
  rtpc_.DestroyRtpc();
  value_ = nullptr;
  playing_ = false;
}
