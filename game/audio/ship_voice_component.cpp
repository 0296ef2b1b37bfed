/*
 * Turns ship callouts into played sound events, one line at a time. Readiness finds the resource
 * item, creates the audio object and has the loaded resource checked; activation then builds the
 * catalogue and the triggers and subscribes the per-frame update. Each frame the triggers run
 * first and may queue requests, then playback moves the best waiting request into a single pending
 * event, counts its delay down and posts it. Queued requests point at lines inside the catalogue,
 * so the queue must be emptied before the catalogue is cleared. A separate activity sends alerts
 * to the ship audio, once or on a timer.
 */
#include "game/audio/ship_voice_component.h"

#include <algorithm>

#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/object_log.h"
#include "game/audio/audio_condition.h"
#include "game/audio/audio_module.h"
#include "game/audio/audio_object.h"
#include "game/audio/audio_settings_component.h"
#include "game/interfaces/audio_service.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/fuel_manager.h"
#include "game/interfaces/mining.h"
#include "game/interfaces/ship_heat.h"
#include "game/interfaces/ship_module.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/platform/time.h"
#include "src/core/resource/resource_type_info.h"

// --- Requests -------------------------------------------------------------------------------------

oStringA VoiceRequest::EventName() const {
  if (line == nullptr) return oStringA();
  // A simple request ignores its value. The random pick happens on this call, so calling twice for
  // one request can give two different events.
  if (!threshold) return line->list != nullptr ? ShipVoiceCatalogue::PickEvent(*line->list) : oStringA();
  if (line->table == nullptr) return oStringA();
  const ShipVoiceBand* band = ShipVoiceCatalogue::FindBand(*line->table, value);
  // A value that falls in no band gives an empty name, which Play treats as nothing to say.
  return band != nullptr ? ShipVoiceCatalogue::PickEvent(band->list) : oStringA();
}

// The id names the sound list or the whole table, not the band. Two requests from one table
// therefore share an id even when their values, say 0.5 and 0.25, fall in different bands. Zero
// means the line has no sound.
uint32_t VoiceRequest::Id() const {
  if (line == nullptr) return 0;
  if (threshold) return line->table != nullptr ? line->table->id : 0;
  return line->list != nullptr ? line->list->id : 0;
}

// --- The component --------------------------------------------------------------------------------

const UpdatePassInvoker& ShipVoiceComponent::PassKey() {
  // Subscribing and unsubscribing must pass the same key, so one static instance serves every
  // voice.
  static const UpdatePass<ShipVoiceComponent, &ShipVoiceComponent::slot_, float, &ShipVoiceComponent::Update> key;
  return key;
}

ShipVoiceComponent::ShipVoiceComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  // One flag per notice, made before anything can call Notify, which indexes this vector. The
  // flags are shared pointers because the triggers built at activation are handed them too.
  for (uint32_t i = 0; i < kShipVoiceNotices; ++i) flags_.push_back(std::make_shared<uint8_t>(0));
  if (owner != nullptr) {
    owner->Resolve(audio_.ref);
    owner->Resolve(conditions_.ref);
    owner->Resolve(settings_.ref);
    owner->Resolve(items_.ref);
    owner->Resolve(module_.ref);
    owner->ResolveInParents(health_.ref);
    owner->ResolveInParents(fuel_.ref);
    owner->ResolveInParents(heat_.ref);
    owner->ResolveInParents(shipAudio_.ref);
    owner->ResolveInParents(cargo_.ref);
    owner->ResolveInParents(params_.ref);
  }
}

ShipVoiceComponent::~ShipVoiceComponent() {
  // Leaves the frame list and the two listeners even if the owner never deactivated the voice.
  // Running it a second time detaches nothing, because it nulls the registered pointers.
  OnDeactivated();
  if (object_ != nullptr) object_->Release();
}

void ShipVoiceComponent::BindServices(const ServiceFinder& finder) {
  auto bind = [&finder](ServiceRef& ref) {
    if (ref.IsResolved()) return;
    void* found = finder.FindNewest(ref.id);
    if (found == nullptr) return;
    // The id is needed for the lookup, so it is overwritten only after a hit. A miss leaves the
    // reference unresolved and a later call can try again.
    ref.pointer = found;
    ref.id = ServiceRef::kResolved;
  };
  bind(audio_.ref);
  bind(conditions_.ref);
  bind(settings_.ref);
  bind(items_.ref);
  bind(module_.ref);
  bind(health_.ref);
  bind(fuel_.ref);
  bind(heat_.ref);
  bind(shipAudio_.ref);
  bind(cargo_.ref);
  bind(params_.ref);
}

void ShipVoiceComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IShipVoice>(registry, this, clearing);
  RegisterInterface<IShipAudioListener>(registry, this, clearing);
  RegisterInterface<IShipVoiceReporter>(registry, this, clearing);
}

const ShipVoiceDescription* ShipVoiceComponent::Description() const {
  // The size is tested before the cast, so callers get null for a missing or short description and
  // must allow for it.
  if (Data() == nullptr || DataBytes() < sizeof(ShipVoiceDescription)) return nullptr;
  return static_cast<const ShipVoiceDescription*>(Data());
}

bool ShipVoiceComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  const IModule* module = module_.Get();
  if (module == nullptr || !module->IsItemDataReady()) {
    return ReportText::AppendNamed(reporter, IModule::kInterfaceName, nullptr);
  }
  // The triggers take their conditions when they are made.
  const IAudioConditionManager* conditions = conditions_.Get();
  if (conditions == nullptr || !conditions->IsReady()) {
    return ReportText::AppendNamed(reporter, IAudioConditionManager::kInterfaceName, nullptr);
  }
  const ShipVoiceDescription* description = Description();
  // This phase can run several times while data loads. The flag keeps the item lookup and the
  // audio object creation to one pass until ReadinessPhase4 clears it.
  if (!requested_) {
    const char* voice = description != nullptr ? SlotText(description->voice) : nullptr;
    if (IItemDatabase* items = items_.Get(); items != nullptr && voice != nullptr) {
      item_ = items->FindItem(voice);
      dataRef_ = item_.GetDataRef();
    }
    if (object_ != nullptr) object_->Release();
    object_ = nullptr;
    if (IAudioService* audio = audio_.Get()) {
      const char* name = description != nullptr ? SlotText(description->objectName) : nullptr;
      object_ = audio->CreateAudioObject(name != nullptr ? name : "ShipVoice", AudioObject::kStopOnRelease);
    }
    requested_ = true;
  }
  // An empty item skips the wait, so a voice without a resource still becomes ready, with nothing
  // to say. Once a root is accepted it is not delivered again.
  if (!item_.IsEmpty() && root_ == nullptr) {
    if (!dataRef_.IsLoaded()) return reporter.AppendFormat("%s", kLoadingText);
    // The listener hands what the item delivers to OnResourceLoaded, which sets root_ if the check
    // passes. A refused resource leaves root_ null and does not hold up readiness.
    dataRef_.DeliverResources(&listener_);
  }
  return true;
}

bool ShipVoiceComponent::ReadinessPhase4(ReadinessReporter&) {
  requested_ = false;
  if (object_ != nullptr) object_->Release();
  object_ = nullptr;
  return true;
}

bool ShipVoiceComponent::Listener::VisitResource(const char*, const char*, void* data, const ResourceTypeInfo* type) {
  voice_->OnResourceLoaded(type, data);
  return true;
}

void ShipVoiceComponent::OnResourceLoaded(const ResourceTypeInfo* type, const void* data) {
  if (type == nullptr || data == nullptr || type != AudioShipVoiceType()) return;
  const ResourceArena* arena = ResourceArena::Get();
  const uint32_t offset = arena != nullptr ? arena->OffsetOf(data) : 0;
  // Offset zero stands for no arena or no usable address. Past this line the arena pointer is
  // known to be set, which the fallback below relies on.
  if (offset == 0) return;
  // The item's block when its file records the size; else its slots are
  // held to the arena.
  uint32_t size[2] = {0, 0};
  uint32_t blockOffset = offset;
  uint32_t blockBytes = 0;
  if (const_cast<ResourceTypeInfo*>(type)->GetItemSize(size, const_cast<void*>(data)) && size[1] != 0) {
    blockBytes = size[1];
  } else {
    blockOffset = ResourceArena::kReservedBytes;
    // The capacity is clamped to 32 bits before the reserved bytes are taken off, so the block
    // runs from the end of the reserved bytes to the end of the arena.
    blockBytes = static_cast<uint32_t>(std::min<size_t>(arena->CapacityBytes(), UINT32_MAX) - blockOffset);
  }
  std::string reason;
  if (!ShipVoiceCheck::Check(offset, blockOffset, blockBytes, &reason)) {
    const ShipVoiceDescription* description = Description();
    const char* name = description != nullptr ? SlotText(description->voice) : nullptr;
    ObjectLogFormat(1, "%s '%s': %s", ShipVoiceCheck::kTypeName, name != nullptr ? name : "", reason.c_str());
    return;
  }
  root_ = static_cast<const ShipVoiceRoot*>(data);
}

void ShipVoiceComponent::OnActivated() {
  AudioSettingsValues values;
  if (IAudioSettings* settings = settings_.Get()) {
    settings->GetCustom(values);
    // The switches are filled in before the triggers are built, since enables_ is passed to the
    // builder below.
    SetCalloutEnables(values.calloutsEnabled);
  }
  catalogue_.Build(root_);
  ShipVoiceServices services;
  services.conditions = conditions_.Get();
  services.health = health_.Get();
  services.heat = heat_.Get();
  services.fuel = fuel_.Get();
  services.cargo = cargo_.Get();
  services.params = params_.Get();
  // root_ is null when there was no item or its resource was refused; the triggers are then built
  // without a binding record.
  const ShipVoiceBindingRecord* bindings = root_ != nullptr && root_->bindings != 0
                                               ? Ptr32<const ShipVoiceBindingRecord>::FromOffset(root_->bindings).Get()
                                               : nullptr;
  BuildShipVoiceTriggers(catalogue_, bindings, services, flags_, enables_, &simpleTriggers_, &thresholdTriggers_);
  if (IShipAudio* shipAudio = shipAudio_.Get()) {
    shipAudio->SetListener(this);
    // The pointer that was actually joined is kept, so deactivation leaves that same object
    // whatever the reference gives by then.
    registeredShipAudio_ = shipAudio;
  }
  if (IAudioSettings* settings = settings_.Get()) {
    settings->AttachVoiceListener(this);
    registeredSettings_ = settings;
  }
  SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey());
}

void ShipVoiceComponent::OnDeactivated() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
  if (registeredSettings_ != nullptr) registeredSettings_->DetachVoiceListener(this);
  registeredSettings_ = nullptr;
  // The ship audio would otherwise keep calling a voice that went.
  if (registeredShipAudio_ != nullptr) registeredShipAudio_->ClearListener(0);
  registeredShipAudio_ = nullptr;
  // Requests hold raw pointers to catalogue lines, so the queue goes first and the catalogue last.
  queue_.clear();
  simpleTriggers_.clear();
  thresholdTriggers_.clear();
  catalogue_.Clear();
}

const ShipVoiceSoundList* ShipVoiceComponent::FindSoundList(const oStringA& name) const {
  return catalogue_.FindSoundList(name.Text());
}

const ShipVoiceThresholdTable* ShipVoiceComponent::FindThresholdTable(const oStringA& name) const {
  return catalogue_.FindThresholdTable(name.Text());
}

bool ShipVoiceComponent::Accepts(const CalloutTrigger* trigger, bool force) const {
  // Either suppression reason alone silences unforced callouts.
  if (!force && (suppressed1_ || suppressed2_)) return false;
  // Force does not pass a switched-off group.
  return trigger == nullptr || trigger->IsEnabled();
}

void ShipVoiceComponent::PlayCallout(const CalloutTrigger* trigger, const ShipVoiceSimpleCallout* callout, bool force) {
  if (callout == nullptr || !Accepts(trigger, force)) return;
  const int64_t stamp = clock_ != nullptr ? clock_() : GetPerformanceCounter();
  // Each line becomes its own request, all with one stamp so they age together. They pass through
  // Enqueue in order, so a later line can cancel or replace an earlier line of the same callout.
  for (const VoiceLine& line : callout->lines) Enqueue({&line, stamp, 0.0f, false});
}

void ShipVoiceComponent::PlayThresholdCallout(const CalloutTrigger* trigger, const VoiceLine* line, float value,
                                              bool force) {
  if (line == nullptr || !Accepts(trigger, force)) return;
  const int64_t stamp = clock_ != nullptr ? clock_() : GetPerformanceCounter();
  Enqueue({line, stamp, value, true});
}

void ShipVoiceComponent::RemoveAt(size_t index) {
  // Constant-time removal that does not keep order: removing index 0 from A, B, C leaves C, B.
  // Loops that remove must look at the same index again. The index must be within the queue.
  queue_[index] = queue_.back();
  queue_.pop_back();
}

void ShipVoiceComponent::Enqueue(VoiceRequest request) {
  const uint32_t id = request.Id();
  auto holds = [](const std::vector<uint32_t>& ids, uint32_t value) {
    return std::find(ids.begin(), ids.end(), value) != ids.end();
  };
  for (size_t i = 0; i < queue_.size();) {
    const VoiceRequest& e = queue_[i];
    // Works in both directions: the waiting line may name the new sound as its interrupter, or the
    // new line may cancel the waiting sound. The line already moved to pendingEvent_ is no longer
    // in the queue and is not affected.
    if (holds(e.line->interruptedBy, id) || holds(request.line->cancels, e.Id())) {
      RemoveAt(i);
    } else {
      ++i;
    }
  }
  // A newer request for the same sound replaces the older one.
  for (size_t i = 0; i < queue_.size(); ++i) {
    if (queue_[i].Id() == id) {
      RemoveAt(i);
      // One removal is enough, because this step keeps at most one waiting request per id.
      break;
    }
  }
  queue_.push_back(request);
}

void ShipVoiceComponent::Notify(ShipVoiceNotice notice) {
  const auto index = static_cast<uint32_t>(notice);
  if (index < kShipVoiceNotices) *flags_[index] = 1;
}

void ShipVoiceComponent::SuppressVoice(int32_t reason) {
  // The two reasons are independent: resuming one leaves the other in force. Other values do
  // nothing.
  if (reason == 1) suppressed1_ = true;
  if (reason == 2) suppressed2_ = true;
}

void ShipVoiceComponent::ResumeVoice(int32_t reason) {
  if (reason == 1) suppressed1_ = false;
  if (reason == 2) suppressed2_ = false;
}

void ShipVoiceComponent::SetCalloutEnables(const uint32_t* words) {
  // The caller must supply 42 words, as all are copied. Null keeps the current switches.
  if (words != nullptr) std::copy(words, words + 42, enables_);
}

void ShipVoiceComponent::Callout(uint32_t callout, int32_t value) {
  if (callout >= 1 && callout <= kShipVoiceNotices) {
    // Callouts count from 1 and notices from 0, so callout 5 sets flag 4.
    Notify(static_cast<ShipVoiceNotice>(callout - 1));
  } else if (callout == 30) {
    SuppressVoice(value);
  } else if (callout == 31) {
    ResumeVoice(value);
  }
}

bool ShipVoiceComponent::Update(float dt) {
  const CalloutContext context{dt, this, conditions_.Get()};
  // Triggers run before playback, so a callout raised in this frame can already be chosen in it.
  for (const auto& trigger : simpleTriggers_) trigger->Check(context);
  for (const auto& trigger : thresholdTriggers_) trigger->Check(context);
  Play(dt);
  // Never leaves its list by itself: deactivation takes it out.
  return false;
}

void ShipVoiceComponent::Play(float dt) {
  // While a sound plays, no delay counts down and nothing is expired, but waiting requests keep
  // ageing by the clock.
  if (object_ != nullptr && object_->IsPlaying()) return;
  if (!pendingEvent_.IsEmpty()) {
    pendingDelay_ = std::max(0.0f, pendingDelay_ - dt);
    // The clamp above makes this exact comparison reliable. With a delay of 0.5 and frames of
    // 0.25, the event is posted on the second frame after it was chosen; a zero delay posts on the
    // next frame.
    if (pendingDelay_ == 0.0f) {
      if (object_ != nullptr) object_->PostEvent(pendingEvent_.Text());
      pendingEvent_ = oStringA();
    }
    return;
  }
  if (queue_.empty()) return;
  const int64_t now = clock_ != nullptr ? clock_() : GetPerformanceCounter();
  for (size_t i = 0; i < queue_.size();) {
    const VoiceRequest& r = queue_[i];
    const auto age = static_cast<float>(TicksToSeconds(now - r.stamp));
    // With an expiry of 2, a request 2.5 seconds old is dropped and one exactly 2 seconds old
    // stays. Persistent lines wait however long it takes.
    if (!r.line->persistent && age > r.line->expiry) {
      RemoveAt(i);
    } else {
      ++i;
    }
  }
  if (queue_.empty()) return;
  // Sorted on each choice, because removals and new requests disturb the order. Equal priorities
  // keep their present queue order.
  std::stable_sort(queue_.begin(), queue_.end(),
                   [](const VoiceRequest& a, const VoiceRequest& b) { return a.line->priority > b.line->priority; });
  // The event is picked now, not when the request was queued. If the name comes out empty, the
  // request is still used up and the next frame chooses another.
  pendingEvent_ = queue_.front().EventName();
  // The delay must be read before the removal below, which overwrites the front entry.
  pendingDelay_ = queue_.front().line->delay;
  RemoveAt(0);
}

// --- ShipVoiceReporter ----------------------------------------------------------------------------

const UpdatePassInvoker& ShipVoiceReporter::PassKey() {
  static const UpdatePass<ShipVoiceReporter, &ShipVoiceReporter::slot_, float, &ShipVoiceReporter::Update> key;
  return key;
}

ShipVoiceReporter::ShipVoiceReporter(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words), shipAudio_(owner != nullptr ? owner->LookupInterface<IShipAudio>() : nullptr) {}

ShipVoiceReporter::~ShipVoiceReporter() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey()); }

void ShipVoiceReporter::Alert() {
  // Without an owner or a ship audio the activity still runs and counts, but reports nothing.
  if (shipAudio_ == nullptr) return;
  switch (Param(0)) {
    case 0:
      shipAudio_->ReportCallout18();
      break;
    case 1:
      shipAudio_->ReportCallout19();
      break;
    case 2:
      shipAudio_->ReportCallout20();
      break;
    default:
      break;
  }
}

void ShipVoiceReporter::Start() {
  // A non-zero second parameter selects repeating: the first alert then comes after one full
  // interval, not at once. Zero gives a single immediate alert and no subscription.
  if (Param(1) != 0) {
    countdown_ = ParamFloat(2);
    SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey());
    return;
  }
  Alert();
}

void ShipVoiceReporter::Stop() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey()); }

bool ShipVoiceReporter::Update(float dt) {
  countdown_ -= dt;
  if (countdown_ <= 0.0f) {
    Alert();
    const float interval = ParamFloat(2);
    // The wait grows with the number of alerts already repeated. With an interval of 10 and a
    // growth of 0.5, alerts come at about 10, 20, 35 and 55 seconds. Time overrun by a long frame
    // is not carried over, so a frame gives at most one alert.
    countdown_ = interval + interval * ParamFloat(3) * static_cast<float>(repeats_);
    ++repeats_;
  }
  // Repeats until stopped: never leaves its list by itself.
  return false;
}
