/*
 * Turns a ship's heat level into a rig control value, a signature reading, thermic damage and
 * cockpit warnings. Attaching reads the settings and binds the state machine variable, readiness
 * finds the rig control, and activation subscribes Update and joins the signature's providers.
 * Update and GetChannel0 each read the heat afresh from ShipHeatState, while the damage rules come
 * from the ship's item, which may only be there by activation.
 */
#include "game/ship/flight/ship_heat_effects_component.h"

#include <cstdio>
#include <cstring>

#include "engine/activities/state_machine_host.h"
#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/game_object_handle.h"
#include "engine/replication/object_log.h"
#include "game/interfaces/cockpit_messages.h"
#include "game/interfaces/damageable.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/ship_audio.h"
#include "game/interfaces/ship_heat.h"
#include "game/interfaces/space_ship.h"
#include "game/items/ship_item_record.h"
#include "src/core/memory/ptr32.h"

// Shared by all instances, so one bad name slot silences the report for the rest of the run.
std::atomic<bool> ShipHeatEffectsComponent::gBadNameReported{false};

const UpdatePass<ShipHeatEffectsComponent, &ShipHeatEffectsComponent::slot_, float, &ShipHeatEffectsComponent::Update>
    ShipHeatEffectsComponent::kPass;

ShipHeatEffectsComponent::ShipHeatEffectsComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  slot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubA>());
  if (owner != nullptr) owner->ResolveInParents(slot_.hub);
}

const char* ShipHeatEffectsComponent::SettingText(uint32_t offset) const {
  // The whole 4-byte slot must fit: a slot at offset 16 needs a block of at least 20 bytes. A
  // shorter block means no name, without a report.
  if (Data() == nullptr || DataBytes() < offset + 4) return nullptr;
  uint32_t slot;
  std::memcpy(&slot, static_cast<const uint8_t*>(Data()) + offset, 4);
  const char* text = Ptr32<const char>::FromOffset(slot).Get();
  if (text == nullptr) return nullptr;
  const auto* begin = static_cast<const char*>(Data());
  const char* end = begin + DataBytes();
  // The text must start inside the block and have its terminator there too; the search is bounded
  // by the block's end, so it cannot run past it. The returned pointer refers into the block and
  // lasts no longer than it.
  if (text >= begin && text < end && std::memchr(text, '\0', static_cast<size_t>(end - text)) != nullptr) {
    return *text != '\0' ? text : nullptr;
  }
  if (!gBadNameReported.exchange(true)) {
    ObjectLogFormat(1, "%s: a name slot points outside its settings block; the name is left out", kClassName);
  }
  return nullptr;
}

ItemHandle ShipHeatEffectsComponent::ReadBand() {
  const ISpaceShip* ship = LookupInterface<ISpaceShip>();
  const ItemHandle item = ship != nullptr ? ship->GetShipItem() : ItemHandle();
  // The rules are built once, on the first call that finds an item, so a later activation does not
  // replace them. The item itself is returned on each call.
  if (!item.IsEmpty() && !bandRead_) {
    const uint32_t* record = item.GetDefinitionRecord(ShipItemRecord::kDefinitionWord);
    const uint32_t words = record != nullptr ? item.GetDefinitionRecordWords(ShipItemRecord::kDefinitionWord) : 0;
    // The record's length is counted in 32-bit words, and the reader takes bytes: 6 words become
    // 24. A missing record is passed as null with length 0.
    rules_ = heat::ShipHeatRules(heat::HeatDamageBand::Read(record, words * 4u));
    bandRead_ = true;
  }
  return item;
}

void ShipHeatEffectsComponent::OnAttached() {
  settings_ = heat::ShipHeatEffectSettings::Read(Data(), DataBytes());
  const ItemHandle item = ReadBand();
  if (const char* name = SettingText(heat::ShipHeatEffectSettings::kMachineName)) {
    if (auto* host = LookupInterface<NamedInterfaces>()) {
      char value[16];
      std::snprintf(value, sizeof value, "%d", settings_.machineValue);
      const char* itemName = item.IsEmpty() ? "" : item.GetName().Text();
      host->BindVariable(machine_, name, itemName != nullptr ? itemName : "", value, nullptr);
    }
  }
}

bool ShipHeatEffectsComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  const char* name = SettingText(heat::ShipHeatEffectSettings::kParameterName);
  // Nothing to wait for when no control is named or it has already been found. Otherwise the rig
  // must be present and report ready before its control is looked up.
  if (name == nullptr || parameter_ != nullptr) return true;
  IKinematicRig* rig = LookupInterface<IKinematicRig>();
  if (rig == nullptr || !rig->ReportState()) {
    return ReportText::AppendNamed(reporter, IKinematicRig::kInterfaceName, nullptr);
  }
  parameter_ = rig->FindControl(name, 0);
  return true;
}

void ShipHeatEffectsComponent::OnActivated() {
  // A ship takes its item in its own readiness, after this was attached.
  ReadBand();
  // The order key comes from the settings read in OnAttached, so attaching has to precede
  // activation.
  SubscriberSlot::MoveToList(slot_, kPass, settings_.orderKey);
  // The flag records a subscription that succeeded, so a failed one is tried again at the next
  // activation.
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeLocal(slot_, kPass) != nullptr;
  if (signature_ == nullptr) {
    signature_ = LookupInterface<ISignature>();
    if (signature_ != nullptr) signature_->AddProvider(this);
  }
}

void ShipHeatEffectsComponent::OnDeactivated() {
  if (subscribed_) SubscriberSlot::UnsubscribeLocal(slot_, kPass);
  subscribed_ = false;
  // The provider is removed from the very object it was added to; clearing the pointer lets the
  // next activation look it up and add it again.
  if (signature_ != nullptr) signature_->RemoveProvider(this);
  signature_ = nullptr;
}

float ShipHeatEffectsComponent::HeatLevel() const {
  const ShipHeatState* state = LookupInterface<ShipHeatState>();
  return state != nullptr ? state->GetHeatLevel() : 0.0f;
}

float ShipHeatEffectsComponent::GetChannel0() const { return heat::ShipHeatRules::Signature(HeatLevel(), settings_); }

bool ShipHeatEffectsComponent::Update(float dt) {
  const float h = HeatLevel();
  if (parameter_ != nullptr) *parameter_ = heat::ShipHeatRules::ParameterValue(h);
  // The rig control above is written with or without authority; damage and warnings below are left
  // to the side that holds it.
  if (!GetOwnerHandle().HasLocalAuthority()) return false;
  ICockpitMessages* messages = LookupInterface<ICockpitMessages>();
  const heat::HeatStep step = rules_.Update(h, dt, messages != nullptr);
  if (step.damage > 0.0f) {
    if (auto* receiver = LookupInterface<IDamageable>()) {
      DamageInfo dose;
      dose.Amount(DamageKind::Thermic) = step.damage;
      dose.isDirect = true;
      HitRecord hit;
      receiver->ApplyDoseAt(oVector4::Zero(), oVector4::Zero(), oVector4::Zero(), dose, 0, hit);
    }
  }
  // messages is used here without a null test, so the rules must raise neither warning when their
  // third argument is false.
  if (step.fullHeatWarning) messages->ShowMessage(heat::kWarningChannel, oStringA(heat::kFullHeatWarning));
  if (step.damageWarning) {
    messages->ShowMessage(heat::kWarningChannel, oStringA(heat::kDamageWarning));
    if (auto* audio = LookupInterface<IShipAudio>()) audio->HeatDamageCue();
  }
  return false;
}
