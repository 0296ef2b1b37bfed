/*
 * Lets game data drive the sound engine through small activities: setting a parameter or state,
 * applying a bus effect, picking a switch from a value, and playing a munition's end sound.
 * Constructors look up services; Start reads the definition words and acts, or gives up if a
 * service it needs is absent. The bus effect and the threshold switch go on after Start: they
 * subscribe to the frame list, work in Update, and unsubscribe in Stop before undoing their
 * effect.
 */
#include "game/audio/audio_activities.h"

#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/replication/object_log.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "game/interfaces/audio_service.h"
#include "game/interfaces/game_audio.h"
#include "game/interfaces/weapon_objects.h"
#include "src/core/containers/named_value_table.h"

namespace {

// The number is the value that AudioGameflowState reads from word 1, so renumbering changes what
// existing data means.
constexpr NamedValueTable::Entry kGameflowEntries[] = {
    {"Menu", 0, "\"Menu\""},   {"Game", 1, "\"Game\""}, {"GameTransition", 2, "\"GameTransition\""},
    {"Pause", 3, "\"Pause\""}, {"Dead", 4, "\"Dead\""},
};
constexpr NamedValueTable kGameflowStates(kGameflowEntries, 5, 5);

// The values must stay 0 to 5 without gaps, because AllegianceName checks a range only. The
// station ambience also appends these names to its event names.
constexpr NamedValueTable::Entry kAllegianceEntries[] = {
    {"Rivirerovi", 0, "\"Rivirerovi\""}, {"Reveduze", 1, "\"Reveduze\""},       {"Anarchy", 2, "\"Anarchy\""},
    {"Vazodo", 3, "\"Vazodo\""},         {"Independent", 4, "\"Independent\""}, {"Undefined", 5, "\"Undefined\""},
};
constexpr NamedValueTable kAllegiances(kAllegianceEntries, 6, 6);

// The text a definition word names; null for 0 or a slot that does not lie
// inside the activity's data.
const char* DefinitionText(const Activity& activity, uint32_t n) { return activity.DataText(activity.Param(n)); }

template <class I>
I* OwnerService(const IActivityOwner* owner) {
  return owner != nullptr ? owner->LookupInterface<I>() : nullptr;
}

// A missing service and one that is not ready give the same report entry.
bool AudioReady(IAudioService* audio, ReadinessReporter& reporter) {
  if (audio != nullptr && audio->IsReady()) return true;
  return ReportText::AppendNamed(reporter, IAudioService::kInterfaceName, nullptr);
}

}  // namespace

// True tells the caller to give up. An activity passes one flag for all its services, so once a
// missing one is logged, another stays unlogged even on a later Start.
bool AudioActivityStartsWithout(const void* service, bool& reported, const char* type, const char* name) {
  if (service != nullptr) return false;
  if (!reported) {
    reported = true;
    ObjectLogFormat(1, "%s: started without %s; it does nothing", type, name);
  }
  return true;
}

const NamedValueTable& GameflowStateTable() { return kGameflowStates; }

const NamedValueTable& AllegianceTable() { return kAllegiances; }

int32_t AllegianceNameToValue(const oStringA& name) { return kAllegiances.ValueOf(name.Text()); }

oStringA AllegianceName(int32_t value) {
  // The table's values run 0 to Count() - 1.
  const bool named = value >= 0 && value < static_cast<int32_t>(kAllegiances.Count());
  // Values such as -1 or 6 give an empty string.
  return named ? oStringA(kAllegiances.NameOf(value)) : oStringA();
}

// --- AudioSetGlobalRTPC -------------------------------------------------------------

AudioSetGlobalRTPC::AudioSetGlobalRTPC(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words), audio_(OwnerService<IAudioService>(owner)) {}

bool AudioSetGlobalRTPC::IsReadyToStart(ReadinessReporter& reporter) { return AudioReady(audio_, reporter); }

void AudioSetGlobalRTPC::Start() {
  if (AudioActivityStartsWithout(audio_, reported_, kClassName, IAudioService::kInterfaceName)) return;
  const char* name = DefinitionText(*this, 0);
  if (name != nullptr) audio_->SetGlobalRtpc(name, ParamFloat(1));
}

// --- AudioGameflowState -------------------------------------------------------------

AudioGameflowState::AudioGameflowState(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words), audio_(OwnerService<IAudioService>(owner)) {}

bool AudioGameflowState::IsReadyToStart(ReadinessReporter& reporter) { return AudioReady(audio_, reporter); }

void AudioGameflowState::Start() {
  if (AudioActivityStartsWithout(audio_, reported_, kClassName, IAudioService::kInterfaceName)) return;
  const char* group = DefinitionText(*this, 0);
  if (group == nullptr) return;
  // The group is text from the data, while the state comes from the table: a word 1 of 3 sends
  // "Pause".
  audio_->SetState(oStringA(group), oStringA(kGameflowStates.NameOf(static_cast<int32_t>(Param(1)))));
}

// --- AudioSetBusEffect --------------------------------------------------------------

const UpdatePassInvoker& AudioSetBusEffect::PassKey() {
  static const UpdatePass<AudioSetBusEffect, &AudioSetBusEffect::slot_, float, &AudioSetBusEffect::Update> key;
  return key;
}

AudioSetBusEffect::AudioSetBusEffect(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      items_(OwnerService<IItemDatabase>(owner)),
      audio_(OwnerService<IAudioService>(owner)) {}

AudioSetBusEffect::~AudioSetBusEffect() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey()); }

void AudioSetBusEffect::Start() {
  if (AudioActivityStartsWithout(items_, reported_, kClassName, IItemDatabase::kInterfaceName) ||
      AudioActivityStartsWithout(audio_, reported_, kClassName, IAudioService::kInterfaceName)) {
    return;
  }
  // The item's data may still be loading, so Start only takes a reference and leaves the effect to
  // Update. If the item comes back empty, no subscription is made.
  item_ = items_->FindItemByKey(Param(3));
  if (item_.IsEmpty()) return;
  data_ = item_.GetDataRef();
  SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey());
}

// Returns false while the data is loading and true once the effect is set. audio_ needs no test,
// because Start does not subscribe without it.
bool AudioSetBusEffect::Update(float) {
  if (!data_.IsLoaded()) return false;
  audio_->SetBusEffect(oStringA(DefinitionText(*this, 0)), Param(2), oStringA(DefinitionText(*this, 1)));
  applied_ = true;
  return true;
}

void AudioSetBusEffect::Stop() {
  // Unsubscribing first keeps a late load from applying the effect after Stop. The item and its
  // data are held until the effect has been cleared.
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
  if (applied_ && audio_ != nullptr) audio_->ClearBusEffect(oStringA(DefinitionText(*this, 0)), Param(2));
  item_.Reset();
  data_.Reset();
}

// --- AudioSwitchThreshold -----------------------------------------------------------

const UpdatePassInvoker& AudioSwitchThreshold::PassKey() {
  static const UpdatePass<AudioSwitchThreshold, &AudioSwitchThreshold::slot_, float, &AudioSwitchThreshold::Update> key;
  return key;
}

AudioSwitchThreshold::AudioSwitchThreshold(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words), emitters_(OwnerService<IAudioEmitterManager>(owner)) {}

AudioSwitchThreshold::~AudioSwitchThreshold() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey()); }

bool AudioSwitchThreshold::IsReadyToStart(ReadinessReporter& reporter) {
  if (emitters_ == nullptr) return ReportText::AppendNamed(reporter, IAudioEmitterManager::kInterfaceName, nullptr);
  return emitters_->IsReady(reporter);
}

void AudioSwitchThreshold::Start() {
  auto* table = OwnerService<GenericParamTable>(Owner());
  if (AudioActivityStartsWithout(emitters_, reported_, kClassName, IAudioEmitterManager::kInterfaceName) ||
      AudioActivityStartsWithout(table, reported_, kClassName, GenericParamTable::kInterfaceName)) {
    return;
  }
  // value_ points into the table, so Update sees what is written there later. An entry not yet
  // present is inserted, so its writer may come after this activity.
  if (const char* name = DefinitionText(*this, 0)) value_ = table->GetOrInsertFloat(name);
  const CountedPtr<AudioEmitterGroup> all = emitters_->FindGroup("All");
  const char* group = DefinitionText(*this, 1);
  switch_ = AudioEmitterGroup::CreateSwitch(all.Get(), oStringA(group != nullptr ? group : ""));
  steps_ = DataTable<AudioSwitchThresholdStep>(Param(3), Param(4));
  // A null table makes the count 0, so Update never indexes steps_ and stays with the text of word
  // 2.
  count_ = steps_ != nullptr ? Param(4) : 0;
  SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey());
}

bool AudioSwitchThreshold::Update(float) {
  if (value_ == nullptr) return false;
  const float v = *value_;
  uint32_t text = Param(2);
  uint32_t i = 0;
  // Thresholds must rise, as the walk ends at the first one above the value. With thresholds 10
  // and 20, a value of 5 keeps the text of word 2, 10 takes the first step's text and 25 the
  // second's. NaN is below no threshold, so it runs to the last step.
  while (i < count_ && !(v < steps_[i].threshold)) {
    text = steps_[i].text;
    ++i;
  }
  // Compares the range rather than the text, so the switch is set again only when the value enters
  // another range.
  if (static_cast<int32_t>(i) == step_) return false;
  const char* chosen = DataText(text);
  switch_.SetSwitch(oStringA(chosen != nullptr ? chosen : ""));
  step_ = static_cast<int32_t>(i);
  return false;
}

void AudioSwitchThreshold::Stop() {
  // Unsubscribing comes first, or Update could set a switch that has been destroyed.
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
  switch_.DestroySwitch();
}

// --- AudioSubmunitionExplode --------------------------------------------------------

AudioSubmunitionExplode::AudioSubmunitionExplode(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words), munition_(OwnerService<IMunition>(owner)) {
  // IGameAudio is sought through ResolveInParents, unlike the munition, which comes from the
  // owner's own lookup. Start tests the result for null.
  if (GameObject* object = owner != nullptr ? owner->GetGameObject() : nullptr) {
    ServiceRef player(InterfaceIdFor<IGameAudio>());
    object->ResolveInParents(player);
    player_ = player.Get<IGameAudio>();
    owner_ = object->Handle();
  }
}

void AudioSubmunitionExplode::Start() {
  const auto mode = static_cast<int32_t>(Param(0));
  if (mode != 0 && mode != 1) return;  // plays nothing, so needs nothing
  if (AudioActivityStartsWithout(player_, reported_, kClassName, IGameAudio::kInterfaceName)) return;
  // Only the named explosion needs the munition (its item names it).
  if (mode == 1 && AudioActivityStartsWithout(munition_, reported_, kClassName, IMunition::kInterfaceName)) return;
  // Mode 0 can get here without a munition and then passes an empty item; mode 1 cannot, as the
  // check above has returned.
  PlayMunitionEndSound(player_, owner_, munition_ != nullptr ? munition_->GetItem() : ItemHandle(), mode);
}
