/*
 * Builds a player's ship with a cockpit as its child from real audio components and scripted
 * fakes, then runs the cockpit reporter and the docking assist on that cockpit. Make has to come
 * first: it creates the objects and hands over to StartReporter, which in turn ends in
 * StartDockingAssist, and the first failure stops the chain with its reason in error. After that
 * the scene is steered in two ways: lock reports go straight to the ship's lock-on component,
 * while target, scan and canister calls change the shared fakes. Stop ends the two activities and
 * cuts off further lock reports.
 */
#include "tools/audioscene/scene_cockpit.h"

#include <utility>

#include "engine/objects/game_object.h"
#include "engine/objects/object_prototype.h"
#include "engine/objects/readiness_reporter.h"
#include "game/audio/audio_emitter_manager.h"
#include "game/audio/cockpit_activities.h"
#include "game/audio/cockpit_audio_component.h"
#include "game/audio/cockpit_reporter.h"
#include "game/audio/lock_on_audio.h"
#include "tools/audioscene/audio_scene.h"

// The weapon is in the locking state at all times; how far a lock has come, and whether it holds,
// is told through ReportLock alone.
int32_t SceneWeapon::GetState() const { return LockOnAudioComponent::kLockingState; }

SceneCockpit::SceneCockpit() = default;

// Stops the activities while the owners and descriptions they were given still exist. After an
// earlier Stop this does nothing.
SceneCockpit::~SceneCockpit() { Stop(); }

bool SceneCockpit::Make(AudioSceneKit& kit, const AudioEmitterSetData& set, SceneFlight* flight, std::string* error) {
  // The player's ship: the fire groups, its emitters and the lock-on
  // sound; the cockpit, its child: the pilot's controls, the cockpit's
  // emitters and its sound.
  fakes.ship.control.self = true;
  fakes.cockpit.control.self = true;
  // The flight is borrowed and given to the cockpit's fakes, not the ship's.
  fakes.cockpit.flight = flight;
  for (SceneShipFakes* f : {&fakes.ship, &fakes.cockpit}) {
    f->audio = &kit.Audio();
    f->conditions = &kit.ConditionManager();
  }
  BlockBuilder block;
  const uint32_t desc = block.Reserve(sizeof(CockpitAudioDesc));
  // Just the first float of the descriptor is written here; the rest stays as Reserve left it.
  block.PutF32(desc, 2.0f);
  if (!cockpitDesc_.Place(block)) {
    *error = "no room in the resource arena";
    return false;
  }
  // The prototypes get the address of a pointer and the size of a pointer, so the fakes themselves
  // stay in this object and must outlive the ship and cockpit.
  SceneShipFakes* shipFakes = &fakes.ship;
  SceneShipFakes* cockpitFakes = &fakes.cockpit;
  CockpitFakes* allFakes = &fakes;
  AudioEmitterManagerData managerData{};
  prototypes_.push_back(std::make_unique<ObjectPrototype>("SceneCockpitShip"));
  // The reference stays good when the vector grows: the unique_ptrs may move, but the prototypes
  // they own do not.
  ObjectPrototype& shipPrototype = *prototypes_.back();
  prototypes_.push_back(std::make_unique<ObjectPrototype>("SceneCockpit"));
  ObjectPrototype& cockpitPrototype = *prototypes_.back();
  if (!shipPrototype.AddComponent(SceneShipServices::kClassName, &shipFakes, sizeof(shipFakes)) ||
      !shipPrototype.AddComponent(CockpitServices::kClassName, &allFakes, sizeof(allFakes)) ||
      !shipPrototype.AddComponentByKey(AudioEmitterManager::kClassKey, &managerData, sizeof(managerData)) ||
      !shipPrototype.AddComponent(LockOnAudioComponent::kClassName) ||
      !shipPrototype.AddComponent(CargoHold::kClassName) || !shipPrototype.AddComponent(RefineryManager::kClassName) ||
      !cockpitPrototype.AddComponent(SceneShipServices::kClassName, &cockpitFakes, sizeof(cockpitFakes)) ||
      !cockpitPrototype.AddComponentByKey(AudioEmitterManager::kClassKey, &managerData, sizeof(managerData)) ||
      !cockpitPrototype.AddComponent(CockpitAudioComponent::kClassName, cockpitDesc_.Data(),
                                     sizeof(CockpitAudioDesc))) {
    *error = "the cockpit's prototype could not be made";
    return false;
  }
  const auto useSet = UseEmitterSet(set);
  ship = kit.Create(shipPrototype, useSet);
  // The cast from the interface to the component holds because the ship's prototype above was
  // given LockOnAudioComponent. A ship that did not go live gives null.
  lockOn_ = ship.IsLive() ? static_cast<LockOnAudioComponent*>(ship.GetInterfacePlain<ILockOnAudio>()) : nullptr;
  // The cockpit is made only when the ship and its lock-on sound are there, so the one test below
  // covers all three.
  cockpit = lockOn_ != nullptr ? kit.Create(cockpitPrototype, useSet, ship) : GameObjectHandle();
  if (!cockpit.IsLive()) {
    *error = "the player's ship or its cockpit did not go live";
    return false;
  }
  kit.SetPlayerShip(ship);

  // The two weapons and their target.
  for (int32_t slot = 0; slot < 2; ++slot) {
    // A prototype for each weapon, as the slot number is part of the component's data; weapons_
    // uses the same number as its index.
    prototypes_.push_back(std::make_unique<ObjectPrototype>("SceneWeapon"));
    if (!prototypes_.back()->AddComponent(SceneWeapon::kClassName, &slot, sizeof(slot))) {
      *error = "a weapon's prototype could not be made";
      return false;
    }
    weapons_[slot] = kit.Create(*prototypes_.back());
  }
  prototypes_.push_back(std::make_unique<ObjectPrototype>("SceneTarget"));
  // The target has no components: its handle is all that is needed, as the key of a radar contact
  // and the target of a lock report.
  target_ = kit.Create(*prototypes_.back());
  if (!weapons_[0].IsSet() || !weapons_[1].IsSet() || !target_.IsSet()) {
    *error = "the weapons or their target did not go live";
    return false;
  }
  // The hold's hatch (no refinery is fitted) and a canister.
  const IShipControl* control = &fakes.cockpit.control;
  prototypes_.push_back(std::make_unique<ObjectPrototype>("SceneCargoHatch"));
  // If the component cannot be added the handle stays empty, so the test further down reports this
  // and a hatch that did not go live in the same way.
  const bool hatchMade = prototypes_.back()->AddComponent(SceneHatch::kClassName, &control, sizeof(control));
  hatch_ = hatchMade ? kit.Create(*prototypes_.back()) : GameObjectHandle();
  prototypes_.push_back(std::make_unique<ObjectPrototype>("SceneCanister"));
  const bool canisterMade = prototypes_.back()->AddComponent(SceneCanister::kClassName);
  canister_ = canisterMade ? kit.Create(*prototypes_.back()) : GameObjectHandle();
  ICargoContainer* hold = ship.GetInterfacePlain<ICargoContainer>();
  if (!hatch_.IsLive() || !canister_.IsLive() || hold == nullptr) {
    *error = "the cargo hold, its hatch or the canister did not go live";
    return false;
  }
  // The hold can be given its hatch only now, as the ship was created well before the hatch.
  hold->SetEjectModule(hatch_);
  return StartReporter(error);
}

bool SceneCockpit::StartReporter(std::string* error) {
  // Flight assist, the landing gear and the radar on the cockpit emitter,
  // the cargo scoop (lowered, scooping, blocked) on the target data, the
  // target's standing, kind, loss and scan, the lock-on tones on their own.
  description_ = std::make_unique<SceneDescription>(AudioCockpitReporter::kClassKey, 15);
  // Each text's place in its record decides its use, so the arrays below must keep their order.
  // The variable r is reused, and a record's texts have to be put in before the next Record call
  // replaces it.
  SceneDescription& d = *description_;
  uint32_t r = d.Record(2, 9);
  const char* scoop[] = {"scoop_scooping", "scoop_closed", "scoop_blocked", "scoop_collected", "scoop_amount",
                         "scoop_speed",    "scoop_lowered"};
  // Seven texts go into a record made with 9, and sixteen into the next one made with 17; the last
  // entries are left unset.
  for (uint32_t i = 0; i < 7; ++i) d.PutText(r, i, scoop[i]);
  r = d.Record(4, 17);
  const char* target[] = {"target_allied",  "target_friendly",     "target_neutral",      "target_unfriendly",
                          "target_hostile", "target_station",      "target_object",       "target_entry",
                          "target_part",    "target_lost",         "target_report",       "target_report_count",
                          "target_scan",    "target_identified_1", "target_identified_2", "target_identified_3"};
  for (uint32_t i = 0; i < 16; ++i) d.PutText(r, i, target[i]);
  // The radar's pulse, range steps and new contacts (counters A, B, D, C:
  // every contact, ships, hostile weapons, hostile ships).
  r = d.Record(7, 12);
  const char* radar[] = {"Cockpit",        "radar_pulse",    "radar_range",  "radar_up",
                         "radar_down",     "contact_new",    "contact_ship", "contact_weapon",
                         "contact_hostile", "radar_fraction", "radar_step",   "radar_looking"};
  for (uint32_t i = 0; i < 12; ++i) d.PutText(r, i, radar[i]);
  r = d.Record(8, 3);
  d.PutText(r, 0, "Cockpit");
  d.PutText(r, 1, "assist_off");
  d.PutText(r, 2, "assist_on");
  r = d.Record(9, 3);
  d.PutText(r, 0, "Cockpit");
  d.PutText(r, 1, "gear_lowered");
  d.PutText(r, 2, "gear_raised");
  r = d.Record(11, 5);
  d.PutText(r, 0, "LockOn");
  d.PutText(r, 1, "lock_pulse");
  d.PutText(r, 2, "lock_sequence");
  d.PutText(r, 3, "lock_switch");
  d.PutText(r, 4, "lock_progress");
  // Placing follows the last text, since the span and words handed to the reporter below come from
  // the placed description.
  if (!d.Place()) {
    *error = "no room in the resource arena";
    return false;
  }
  // The owner is filled before the reporter is built on it, and it is kept as a member because the
  // reporter is given its address.
  owner_.object = cockpit;
  owner_.span = d.Span();
  reporter_ = std::make_unique<AudioCockpitReporter>(&owner_, d.Words(), d.WordCount());
  ReadinessReporter ready(true);
  // Readiness is asked before Start, and the reporter's own text goes into the error to tell what
  // it is waiting for.
  if (!reporter_->IsReadyToStart(ready)) {
    *error = std::string("the cockpit reporter is not ready: ") + ready.Text().Text();
    return false;
  }
  reporter_->Start();
  return StartDockingAssist(error);
}

bool SceneCockpit::StartDockingAssist(std::string* error) {
  // The approach loop and the pad square's cues, the pad offset; the
  // docking computer's two loops, its state loop while cleared, the pad's
  // distance (up to 500 m) and number; all on "MainData".
  dockingDescription_ = std::make_unique<SceneDescription>(AudioDockingAssist::kClassKey, 16);
  SceneDescription& d = *dockingDescription_;
  // Texts are set by word number, not in sequence: words 8 and 13 are missing from this table
  // because they hold floats, set below it.
  const std::pair<uint32_t, const char*> texts[] = {
      {1, "dock_approach"},    {2, "dock_pad_inside"},   {3, "dock_pad_outside"},    {4, "dock_pad_offset"},
      {5, "dock_computer"},    {6, "dock_computer_hum"}, {7, "dock_pad_distance"},   {9, "dock_cleared"},
      {10, "dock_pad_number"}, {11, "dock_field_near"},  {12, "dock_field_distance"}};
  for (const auto& [word, text] : texts) d.Text(word, text);
  d.Float(8, 500.0f);
  d.Float(13, 10.0f);
  if (!d.Place()) {
    *error = "no room in the resource arena";
    return false;
  }
  dockingOwner_.object = cockpit;
  dockingOwner_.span = d.Span();
  docking_ = std::make_unique<AudioDockingAssist>(&dockingOwner_, d.Words(), d.WordCount());
  ReadinessReporter ready(true);
  if (!docking_->IsReadyToStart(ready)) {
    *error = std::string("the docking assist is not ready: ") + ready.Text().Text();
    return false;
  }
  // The cockpit reporter is already running by now. If a step above fails, it keeps running until
  // Stop or the destructor ends it.
  docking_->Start();
  return true;
}

void SceneCockpit::ReportLock(uint32_t weapon, float progress, bool locked) {
  // Before Make, after Stop, or for a weapon other than 0 and 1 the call is ignored.
  if (lockOn_ == nullptr || weapon > 1) return;
  LockOnReport report;
  report.locked = locked;
  report.progress = progress;
  // The report names the scene's target even if SelectTarget has not been called or another target
  // is chosen, so lock sounds can be played without a selection.
  report.target = target_;
  lockOn_->ReportLock(weapons_[weapon], report);
}

void SceneCockpit::LoseTarget() {
  // Each weapon reports no target and no progress.
  if (lockOn_ == nullptr) return;
  for (const GameObjectHandle& weapon : weapons_) lockOn_->ReportLock(weapon, LockOnReport());
}

void SceneCockpit::SelectTarget(float standing) {
  RadarContact contact;
  contact.relation = standing;
  // The old contact is removed first so that a repeated call leaves one contact with the new
  // standing. It is in place before the targeting fake points at it.
  fakes.sensors.contacts.Erase(target_);
  fakes.sensors.contacts.Insert(target_, contact);
  fakes.targeting.target = target_;
}

// The radar contact stays; only the selection is cleared.
void SceneCockpit::ClearTarget() { fakes.targeting.target = GameObjectHandle(); }

void SceneCockpit::Identify(float seconds) {
  fakes.targeting.progress = 0.0f;
  fakes.targeting.level = 0;
  // The rate is the share of the scan done in a second: 4 seconds give 0.25. Zero or a negative
  // time gives 0 instead of a division by zero.
  fakes.targeting.rate = seconds > 0.0f ? 1.0f / seconds : 0.0f;
}

void SceneCockpit::TargetCanister(int32_t kind) {
  // The kind is kept on the hatch, not on the canister. The cast holds because hatch_ was made
  // with SceneHatch; without a hatch the kind is left alone, but the canister is still targeted.
  if (auto* hatch = hatch_.GetInterfacePlain<ICargoHatch>()) static_cast<SceneHatch*>(hatch)->kind = kind;
  fakes.targeting.target = canister_;
}

// The docking assist was started last and is stopped first. With both pointers reset and lockOn_
// null, a second call finds nothing to do. The ship, cockpit and other objects are not removed
// here.
void SceneCockpit::Stop() {
  if (docking_ != nullptr) docking_->Stop();
  docking_.reset();
  if (reporter_ != nullptr) reporter_->Stop();
  reporter_.reset();
  lockOn_ = nullptr;
}
