/*
 * Builds a ship with its sound components, starts the audio activities on it and its parts, and
 * lets a scene steer them. Make creates the ship object first, because thrusters register with it
 * and some activities look things up on it. StartActivity keeps each started activity together
 * with the owner and description it was built from, until Stop. Setters such as SetReloading and
 * SetVenting only change scripted state in the fakes, while FrameEnd updates the mounts and
 * repeats the beam's impact each frame.
 */
#include "tools/audioscene/scene_ship.h"

#include <functional>
#include <type_traits>
#include <utility>

#include "engine/objects/game_object.h"
#include "engine/objects/object_prototype.h"
#include "engine/objects/readiness_reporter.h"
#include "game/audio/audio_emitter_manager.h"
#include "game/audio/collision_audio.h"
#include "game/audio/drive_charge_audio.h"
#include "game/audio/hardpoint_audio_component.h"
#include "game/audio/hardpoint_weapon_audio.h"
#include "game/audio/scanner_audio.h"
#include "game/audio/ship_audio_component.h"
#include "game/audio/ship_reporter.h"
#include "game/audio/supercruise_ship_audio.h"
#include "game/audio/thruster_audio.h"
#include "game/interfaces/countermeasure_audio.h"
#include "game/interfaces/surface_names.h"
#include "game/weapons/impacts/impact_audio.h"
#include "tools/audioscene/audio_scene.h"

namespace {

// Names both the owner's parameter slot and the word in the thruster's description; the two must
// agree, or the reporter would look for a value that the scene doesn't write.
constexpr const char* kThrustParam = "thrust";

}  // namespace

SceneShip::SceneShip() = default;

// Members are destroyed only after this has run, so the activities are stopped while their owners
// and descriptions still exist.
SceneShip::~SceneShip() { Stop(); }

// Places the description, builds an owner and the activity over it, and starts the activity once
// it reports ready. On failure it returns null with the reason in `error`, and the activity, being
// the last local made, is destroyed before the owner and description it points to. On success all
// three move into the member lists.
template <class A>
A* SceneShip::StartActivity(std::unique_ptr<SceneDescription> description, const GameObjectHandle& owner,
                            const GameObjectHandle& lookup, std::string* error) {
  if (!description->Place()) {
    *error = "no room in the resource arena";
    return nullptr;
  }
  auto activityOwner = std::make_unique<SceneActivityOwner>();
  activityOwner->object = owner;
  activityOwner->lookup = lookup;
  activityOwner->span = description->Span();
  // Just the thruster reporters get a float slot. The entries follow the order of creation, so
  // thrust[2] drives the third thruster.
  if constexpr (std::is_same_v<A, AudioThrusterReporter>) {
    thrust.push_back(activityOwner->params.GetOrInsertFloat(kThrustParam));
  }
  auto activity = std::make_unique<A>(activityOwner.get(), description->Words(), description->WordCount());
  ReadinessReporter ready(true);
  if (!activity->IsReadyToStart(ready)) {
    *error = std::string(A::kClassName) + " is not ready: " + ready.Text().Text();
    return nullptr;
  }
  activity->Start();
  // Taken before the unique_ptr is moved away; the pointer stays good until Stop clears
  // activities_.
  A* started = activity.get();
  descriptions_.push_back(std::move(description));
  owners_.push_back(std::move(activityOwner));
  activities_.push_back(std::move(activity));
  return started;
}

// Builds in a fixed order: ship object, ship activities, thrusters, weapon mounts,
// countermeasures, then the optional utilities. It returns false at the first failure with the
// reason in `error`; what was started by then stays in the lists and is ended by Stop or the
// destructor.
bool SceneShip::Make(AudioSceneKit& kit, const SceneShipSets& sets, SceneFlight* flight, bool player,
                     const oVector4& position, uint32_t thrusters, uint32_t mountCount, bool utilities,
                     std::string* error) {
  // The fakes are filled before the object is created, so its components find the flight, audio
  // service and position in place from the start. MakeMount and MakeCountermeasures copy this
  // position later.
  fakes.control.self = player;
  fakes.flight = flight;
  fakes.audio = &kit.Audio();
  fakes.conditions = &kit.ConditionManager();
  fakes.place.position = position;

  // The thruster control's description: the emitters' name and radius.
  BlockBuilder block;
  // Offsets in the block are bytes: the name's pointer sits at the start of the structure and the
  // radius at byte 8.
  const uint32_t desc = block.Reserve(sizeof(AudioThrusterControlDesc));
  block.PointAtText(desc, "Thruster");
  block.PutF32(desc + 8, 50.0f);
  if (!thrusterDesc_.Place(block)) {
    *error = "no room in the resource arena";
    return false;
  }

  // The ship: its neighbours, emitters, ship sound and thruster emitters.
  SceneShipFakes* shipFakes = &fakes;
  AudioEmitterManagerData managerData{};
  ShipAudioDesc shipDesc{2.0f, 1.0f};
  prototypes_.push_back(std::make_unique<ObjectPrototype>(player ? "ScenePlayerShip" : "SceneOtherShip"));
  ObjectPrototype& prototype = *prototypes_.back();
  // The component's data is the pointer itself, sizeof(shipFakes) bytes, and not a copy of the
  // fakes. This SceneShip must therefore stay at its address while the object lives.
  if (!prototype.AddComponent(SceneShipServices::kClassName, &shipFakes, sizeof(shipFakes)) ||
      !prototype.AddComponentByKey(AudioEmitterManager::kClassKey, &managerData, sizeof(managerData)) ||
      !prototype.AddComponent(ShipAudioComponent::kClassName, &shipDesc, sizeof(shipDesc)) ||
      !prototype.AddComponent(AudioThrusterControl::kClassName, thrusterDesc_.Data(),
                              sizeof(AudioThrusterControlDesc))) {
    *error = "the ship's prototype could not be made";
    return false;
  }
  // The player's ship is its own cockpit.
  const std::function<void(GameObject*)> useSet = UseEmitterSet(sets.ship);
  // The callback runs before the object goes live. The cockpit handle has to be set there, since
  // the object has no handle any earlier and its components may ask for the cockpit as they start.
  object = kit.Create(prototype, [&](GameObject* made) {
    if (player) fakes.spaceShip.cockpit = made->Handle();
    useSet(made);
  });
  // The downcast relies on the prototype above, whose IShipAudio is the ShipAudioComponent added
  // there.
  audio = object.IsLive() ? static_cast<ShipAudioComponent*>(object.GetInterfacePlain<IShipAudio>()) : nullptr;
  if (audio == nullptr) {
    *error = std::string("the ") + (player ? "player's" : "other") + " ship did not go live";
    return false;
  }
  // The listener is a member of this object, so Stop takes it off again before the ship's sound
  // can outlast it.
  audio->SetListener(&callouts);
  // Shoot and FrameEnd pass this record as the thing hit when this ship is the target.
  struck.ship = object;
  struck.local = player;

  // The reporter: drive events on "Drive", the motion names, the docking
  // events on the cabin with the suffix.
  auto reporter = std::make_unique<SceneDescription>(AudioShipReporter::kClassKey, 19);
  // Words are counted from 0: Record(4, 5) hangs a record of five words on word 4, and PutText(r,
  // 1, ...) fills the second word of that record.
  uint32_t r = reporter->Record(4, 5);
  reporter->PutText(r, 0, "drive");
  reporter->PutText(r, 1, "Drive");
  reporter->PutNumber(r, 2, 1);
  r = reporter->Record(5, 6);
  reporter->PutText(r, 0, "speed");
  reporter->PutText(r, 1, "thrust");
  reporter->PutText(r, 3, "accel");
  reporter->PutFloat(r, 4, 4.0f);
  reporter->PutNumber(r, 5, 1);
  r = reporter->Record(11, 5);
  reporter->PutText(r, 0, "dock_window");
  reporter->PutText(r, 1, "launch");
  reporter->PutText(r, 2, "Cabin");
  reporter->PutNumber(r, 3, 1);
  reporter->PutNumber(r, 4, 1);
  reporter->Number(18, 3);
  // The second handle is the object for lookups. The ship's own activities leave it empty; the
  // thruster, scanner and countermeasure activities pass the ship there, because they run on a
  // separate object.
  if (StartActivity<AudioShipReporter>(std::move(reporter), object, GameObjectHandle(), error) == nullptr) {
    return false;
  }

  // The supercruise charge: the loop, a tick, begin and finish events and a
  // countdown of five numbered events on the engine, with the completion.
  auto chargeDesc = std::make_unique<SceneDescription>(AudioSupercruiseControl::kClassKey, 22);
  // Each pair is a word index and its text. The gaps at words 3, 6, 16, 17 and 18 are filled by
  // the numbers below; words 9, 11, 15 and 21 are left unset.
  const std::pair<uint32_t, const char*> texts[] = {
      {0, "fsd_charge"}, {1, "fsd_loop"}, {2, "Engine"},     {4, "fsd_tick"},       {5, "Engine"},
      {7, "fsd_go"},     {8, "Engine"},   {10, "fsd_timer"}, {12, "fsd_countdown"}, {13, "fsd_begin"},
      {14, "Engine"},    {19, "Engine"},  {20, "fsd_ready"}};
  for (const auto& [word, text] : texts) chargeDesc->Text(word, text);
  chargeDesc->Number(3, 1);
  chargeDesc->Number(6, 1);
  chargeDesc->Number(16, 1);
  chargeDesc->Float(17, 0.5f);
  chargeDesc->Number(18, 5);
  // Kept apart from the list because EndCharge may stop this one activity ahead of the others.
  charge = StartActivity<AudioSupercruiseControl>(std::move(chargeDesc), object, GameObjectHandle(), error);
  if (charge == nullptr) return false;

  // The hyperspace charge: the loop, the begin and end events on every
  // ship, the tick on the player's only, a countdown of three numbered
  // events that starts half a second before its first, and the completion.
  auto jumpDesc = std::make_unique<SceneDescription>(AudioHyperdriveControl::kClassKey, 25);
  const std::pair<uint32_t, const char*> jumpTexts[] = {{0, "jump_charge"},
                                                        {1, "jump_loop"},
                                                        {2, "Engine"},
                                                        {4, "jump_tick"},
                                                        {5, "Engine"},
                                                        {7, "jump_end"},
                                                        {8, "Engine"},
                                                        {10, "jump_begin"},
                                                        {11, "Engine"},
                                                        {13, "jump_go"},
                                                        {14, "Engine"},
                                                        {16, "jump_timer"},
                                                        {18, "jump_countdown_start"},
                                                        {19, "jump_countdown"},
                                                        {22, "Engine"},
                                                        {23, "jump_ready"}};
  for (const auto& [word, text] : jumpTexts) jumpDesc->Text(word, text);
  // Words 3, 9 and 12 follow the loop, end and begin entries and let them sound on every ship.
  // Word 6, after the tick, is left unset, which keeps the tick to the player's ship.
  jumpDesc->Number(3, 1);
  jumpDesc->Number(9, 1);
  jumpDesc->Number(12, 1);
  jumpDesc->Float(20, 0.5f);
  jumpDesc->Number(21, 3);
  jump = StartActivity<AudioHyperdriveControl>(std::move(jumpDesc), object, GameObjectHandle(), error);
  if (jump == nullptr) return false;

  // The supercruise sound: the player's names, feedback and interdiction;
  // the other ship's loop and entries on its engine.
  auto cruise = std::make_unique<SceneDescription>(AudioSupercruiseShipControl::kClassKey, 8);
  r = cruise->Record(0, 4);
  cruise->PutText(r, 0, "speed");
  cruise->PutText(r, 3, "accel");
  cruise->Text(1, "feedback_self");
  cruise->Text(2, "feedback_rate_self");
  r = cruise->Record(6, 16);
  // The position in the array is the word in the record, so a name inserted in the middle would
  // shift all that follow. The record size and the loop's bound must both match the 16 names.
  const char* interdiction[] = {
      "interdiction_sibling",     "interdiction",      "interdiction_pull",   "interdiction_alarm",
      "interdiction_balance",     "interdiction_lost", "interdiction_evaded", "interdiction_result",
      "interdiction_result_zero", "sibling_pull",      "sibling_alarm",       "sibling_balance",
      "interdiction_yaw",         "interdiction_roll", "interdiction_pitch",  "interdiction_input"};
  for (uint32_t i = 0; i < 16; ++i) cruise->PutText(r, i, interdiction[i]);
  r = cruise->Record(7, 10);
  const char* others[] = {"cruise",
                          "Engine",
                          "light_time_other",
                          "closing_time_other",
                          "closing_rate_other",
                          "closing_ratio_other",
                          "facing_other",
                          "cruise_pitch_other",
                          "cruise_roll_other",
                          "cruise_yaw_other"};
  // Positions count here as well: entry 0 is the loop and entry 1 the emitter it plays on,
  // followed by the eight parameter names.
  for (uint32_t i = 0; i < 10; ++i) cruise->PutText(r, i, others[i]);
  if (StartActivity<AudioSupercruiseShipControl>(std::move(cruise), object, GameObjectHandle(), error) == nullptr) {
    return false;
  }

  // The contacts' sound: the impact speed and the scraping speed.
  auto collision = std::make_unique<SceneDescription>(AudioCollisionControl::kClassKey, 2);
  collision->Text(0, "impact_speed");
  collision->Text(1, "scrape_speed");
  if (StartActivity<AudioCollisionControl>(std::move(collision), object, GameObjectHandle(), error) == nullptr) {
    return false;
  }
  // Thrusters and mounts come after the ship is live, since MakeThruster asks the ship for its
  // thruster control. A count of 0 makes none and is no error.
  for (uint32_t i = 0; i < thrusters; ++i) {
    if (!MakeThruster(kit, i, error)) return false;
  }
  for (uint32_t i = 0; i < mountCount; ++i) {
    if (!MakeMount(kit, sets, player, Mount::kWeapon, error)) return false;
  }
  if (!MakeCountermeasures(kit, sets, player, error)) return false;
  // Without utilities this is already success. With them the heatsink is made first, and the
  // scanner only if that worked.
  return !utilities || (MakeMount(kit, sets, player, Mount::kHeatsink, error) &&
                        MakeMount(kit, sets, player, Mount::kScanner, error));
}

// Makes a module with no components of its own, has the ship's thruster control register it, and
// starts a reporter on the module that looks things up on the ship.
bool SceneShip::MakeThruster(AudioSceneKit& kit, uint32_t index, std::string* error) {
  // The module: an object of its own whose emitter the ship makes.
  prototypes_.push_back(std::make_unique<ObjectPrototype>("SceneThruster"));
  const GameObjectHandle module = kit.Create(*prototypes_.back());
  auto* thrusters = object.GetInterfacePlain<IAudioThrusterControl>();
  if (!module.IsSet() || thrusters == nullptr) {
    *error = "the thruster module did not go live";
    return false;
  }
  parts_.push_back(module);
  // "Thruster" is the emitter name given in the thruster control's description in Make.
  // Registration precedes StartActivity, so the emitter is asked for before the reporter's
  // readiness is checked.
  thrusters->RegisterThruster(module, oStringA("Thruster"));
  // The engine's loop pair while the thrust is within 0.1 to 1, followed
  // by its RTPC at 5 a second.
  auto thruster = std::make_unique<SceneDescription>(AudioThrusterReporter::kClassKey, 9);
  thruster->Text(0, "engine");
  thruster->Text(1, "thruster_level");
  thruster->Float(2, 5.0f);
  thruster->Text(3, kThrustParam);
  thruster->Float(4, 0.1f);
  thruster->Float(5, 1.0f);
  thruster->Number(8, 1);
  (void)index;
  return StartActivity<AudioThrusterReporter>(std::move(thruster), module, object, error) != nullptr;
}

// Weapon, heatsink and scanner share the same components and differ in their sound description.
// The scanner and the heatsink return from their own branches; what remains at the end is the
// weapon.
bool SceneShip::MakeMount(AudioSceneKit& kit, const SceneShipSets& sets, bool player, Mount kind, std::string* error) {
  const bool heatsink = kind == Mount::kHeatsink;
  // A mount: its own emitters ("Gun"), the ship's pilot, the weapon's
  // magazine or the launcher, the mount's sound.
  mountFakes_.push_back(std::make_unique<SceneShipFakes>());
  // Each mount's fakes are allocated singly, so this address holds when mountFakes_ grows; the
  // mount's component is given the bare pointer.
  SceneShipFakes* mountFakes = mountFakes_.back().get();
  mountFakes->control.self = player;
  mountFakes->audio = &kit.Audio();
  mountFakes->conditions = &kit.ConditionManager();
  mountFakes->place.position = fakes.place.position;
  AudioEmitterManagerData managerData{};
  prototypes_.push_back(std::make_unique<ObjectPrototype>(kind == Mount::kScanner ? "SceneScannerMount"
                                                          : heatsink              ? "SceneHeatsinkMount"
                                                                                  : "SceneWeaponMount"));
  ObjectPrototype& prototype = *prototypes_.back();
  if (!prototype.AddComponent(SceneShipServices::kClassName, &mountFakes, sizeof(mountFakes)) ||
      !prototype.AddComponentByKey(AudioEmitterManager::kClassKey, &managerData, sizeof(managerData)) ||
      !prototype.AddComponent(HardpointAudioComponent::kClassName)) {
    *error = "the mount's prototype could not be made";
    return false;
  }
  const GameObjectHandle mount = kit.Create(prototype, UseEmitterSet(sets.mount));
  auto* mountAudio =
      mount.IsLive() ? static_cast<HardpointAudioComponent*>(mount.GetInterfacePlain<IHardpointAudio>()) : nullptr;
  if (mountAudio == nullptr) {
    *error = "the mount did not go live";
    return false;
  }
  parts_.push_back(mount);
  // Holds mounts of all three kinds for FrameEnd to update, whereas `mounts` receives the weapons
  // only.
  allMounts_.push_back(mountAudio);
  if (kind == Mount::kScanner) {
    // The scan loop, its rising and falling loops and cues on the cockpit's
    // (here the ship's) cabin; bands at 25 % and 75 % (the second on the way
    // up only).
    scanner = mountAudio;
    // Runs on the mount but looks things up on the ship, where the "Cabin" emitter is.
    auto scan = std::make_unique<SceneDescription>(AudioHardpointScanner::kClassKey, 12);
    const std::pair<uint32_t, const char*> texts[] = {{0, "Cabin"},        {1, "scan_loop"},     {2, "scan_rising"},
                                                      {3, "scan_falling"}, {4, "scan_reversal"}, {5, "scan_complete"},
                                                      {6, "scan_lost"},    {7, "scan_angle"},    {9, "scan_progress"}};
    for (const auto& [word, text] : texts) scan->Text(word, text);
    scan->Float(8, 30.0f);
    // Two bands of three words each: the share of progress, the cue, and a flag for the way up
    // only. The low band's flag, word 2, is left unset; word 11 of the description gives the
    // number of bands.
    const uint32_t bands = scan->Record(10, 6);
    scan->PutFloat(bands, 0, 0.25f);
    scan->PutText(bands, 1, "scan_band_low");
    scan->PutFloat(bands, 3, 0.75f);
    scan->PutText(bands, 4, "scan_band_high");
    scan->PutNumber(bands, 5, 1);
    scan->Number(11, 2);
    return StartActivity<AudioHardpointScanner>(std::move(scan), mount, object, error) != nullptr;
  }
  auto sound = std::make_unique<SceneDescription>(
      heatsink ? AudioHardpointHeatsink::kClassKey : AudioHardpointWeapon::kClassKey, 3);
  const uint32_t desc = sound->Record(1, 9);
  // A record inside a record: word 1 of the inner description leads to a single word with the
  // emitter's name. Weapon and heatsink have this part in common.
  const uint32_t emitter = sound->PutRecord(desc, 1, 1);
  sound->PutText(emitter, 0, "Gun");
  if (heatsink) {
    // The venting loop and its progress.
    const uint32_t venting = sound->Record(2, 3);
    sound->PutText(venting, 0, "heatsink_vent");
    sound->PutText(venting, 1, "heatsink_vent_progress");
    // SetVenting needs to know which of the mounts' fakes belongs to the heatsink; mountFakes_
    // keeps the ownership.
    heatsinkFakes_ = mountFakes;
    return StartActivity<AudioHardpointHeatsink>(std::move(sound), mount, GameObjectHandle(), error) != nullptr;
  }
  // The fire loop pair, the reload loop and its progress (heard on every
  // ship).
  const uint32_t fire = sound->PutRecord(desc, 0, 6);
  sound->PutText(fire, 0, "gun_fire");
  sound->PutNumber(fire, 2, 1);
  const uint32_t reload = sound->PutRecord(desc, 2, 4);
  sound->PutText(reload, 0, "gun_reload");
  sound->PutText(reload, 1, "gun_reload_progress");
  sound->PutNumber(reload, 2, 1);
  mounts.push_back(mountAudio);
  // The first weapon mount stands for the ship's weapon in Shoot and Beam, and later ones don't
  // replace it. With no weapon mounts the handle stays unset.
  if (!weaponMount_.IsSet()) weaponMount_ = mount;
  return StartActivity<AudioHardpointWeapon>(std::move(sound), mount, GameObjectHandle(), error) != nullptr;
}

// Built like a mount but with the countermeasure component, and not added to allMounts_: FrameEnd
// doesn't update it, and its values arrive through SetCountermeasure.
bool SceneShip::MakeCountermeasures(AudioSceneKit& kit, const SceneShipSets& sets, bool player, std::string* error) {
  // The mount: its own emitters ("Gun"), the ship's pilot and the
  // countermeasures' channels.
  mountFakes_.push_back(std::make_unique<SceneShipFakes>());
  SceneShipFakes* mountFakes = mountFakes_.back().get();
  mountFakes->control.self = player;
  mountFakes->audio = &kit.Audio();
  mountFakes->conditions = &kit.ConditionManager();
  mountFakes->place.position = fakes.place.position;
  AudioEmitterManagerData managerData{};
  prototypes_.push_back(std::make_unique<ObjectPrototype>("SceneCountermeasureMount"));
  ObjectPrototype& prototype = *prototypes_.back();
  if (!prototype.AddComponent(SceneShipServices::kClassName, &mountFakes, sizeof(mountFakes)) ||
      !prototype.AddComponentByKey(AudioEmitterManager::kClassKey, &managerData, sizeof(managerData)) ||
      !prototype.AddComponent(CountermeasureAudioComponent::kClassName)) {
    *error = "the countermeasure mount's prototype could not be made";
    return false;
  }
  const GameObjectHandle mount = kit.Create(prototype, UseEmitterSet(sets.mount));
  countermeasures = mount.IsLive() ? mount.GetInterfacePlain<ICountermeasureAudio>() : nullptr;
  if (countermeasures == nullptr) {
    *error = "the countermeasure mount did not go live";
    return false;
  }
  parts_.push_back(mount);
  // The chaff's loop and its value, the ECM's loop and its charge, on every
  // ship.
  auto sound = std::make_unique<SceneDescription>(AudioHardpointCountermeasure::kClassKey, 2);
  const std::pair<const char*, const char*> channels[] = {{"chaff", "chaff_value"}, {"ecm", "ecm_charge"}};
  // The index is both the word of the description and the channel number of SetCountermeasure: 0
  // the chaff, 1 the ECM.
  for (uint32_t n = 0; n < 2; ++n) {
    const uint32_t r = sound->Record(n, 4);
    sound->PutText(r, 0, "Gun");
    sound->PutText(r, 1, channels[n].first);
    sound->PutNumber(r, 2, 1);
    sound->PutText(r, 3, channels[n].second);
  }
  return StartActivity<AudioHardpointCountermeasure>(std::move(sound), mount, object, error) != nullptr;
}

// The value is also the switch: 0.4 sends 0.4 and on, 0 sends 0 and off. Other channel numbers are
// ignored, and so is a call before Make or after Stop.
void SceneShip::SetCountermeasure(uint32_t channel, float value) {
  if (countermeasures == nullptr) return;
  if (channel == 0) countermeasures->UpdateChannel0(value, value > 0.0f);
  if (channel == 1) countermeasures->UpdateChannel1(value, value > 0.0f);
}

// Sets the flag on the fakes of every mount, whatever its kind; the reload sound is described for
// weapons only. The flag holds until the next call.
void SceneShip::SetReloading(bool reloading) {
  for (auto& mount : mountFakes_) mount->weapon.reloading = reloading;
}

// Does nothing on a ship made without utilities, which has no heatsink.
void SceneShip::SetVenting(bool venting) {
  if (heatsinkFakes_ != nullptr) heatsinkFakes_->heatsink.deploying = venting;
}

// To be called once a frame. The beam's impact is played anew each time at the target's present
// position, so the sound follows a target that moves.
void SceneShip::FrameEnd(float dt) {
  for (HardpointAudioComponent* mount : allMounts_) mount->Update(dt);
  if (beam_ != nullptr && beamTarget_ != nullptr) {
    beam_->PlayImpactSounds(beamTarget_->fakes.place.position, SurfaceIds::Make(0, 0), &beamTarget_->struck,
                            UnitWeights());
  }
}

// Sets every multiplier to 1, so no sound is favoured or scaled down.
ImpactAudio::SoundWeights SceneShip::UnitWeights() {
  ImpactAudio::SoundWeights weights;
  for (float& m : weights.multipliers) m = 1.0f;
  return weights;
}

// Fires a single kinetic shot that hits at once at the target's position. Any surface other than 0
// counts as 1, so 7 gives SurfaceIds::Make(0, 1). The shot is kept until Stop instead of ending
// with this call, and `players` is handed over by address, so it should live as long.
void SceneShip::Shoot(IAudioService& audioService, const ScenePlayers& players, SceneShip& target, uint32_t surface) {
  auto shot = std::make_unique<ImpactAudio>(&audioService, object, weaponMount_);
  shot->SetReports(nullptr, &players);
  DamageParams damage;
  damage.amounts[static_cast<uint32_t>(DamageKind::Kinetic)] = 10.0f;
  shot->Start(ImpactAudio::kIndividual, damage);
  shot->PlayImpactSounds(target.fakes.place.position, SurfaceIds::Make(0, surface != 0 ? 1 : 0), &target.struck,
                         UnitWeights());
  shots_.push_back(std::move(shot));
}

// Switching on makes and starts the beam at first use and notes the target; a further call while
// it is on just redirects it. The impacts themselves are played by FrameEnd.
void SceneShip::Beam(IAudioService& audioService, const ScenePlayers& players, SceneShip* target, bool on) {
  if (!on) {
    if (beam_ != nullptr) beam_->Stop();
    beamTarget_ = nullptr;
    return;
  }
  if (beam_ == nullptr) {
    beam_ = std::make_unique<ImpactAudio>(&audioService, object, weaponMount_);
    beam_->SetReports(nullptr, &players);
    DamageParams damage;
    damage.amounts[static_cast<uint32_t>(DamageKind::Thermic)] = 5.0f;
    beam_->Start(ImpactAudio::kContinuous, damage);
  }
  // A bare pointer: the target ship must exist until the beam is switched off or this ship is
  // stopped. With null, FrameEnd plays no impact.
  beamTarget_ = target;
}

// Ends the supercruise charge early, at most once; the flag tells Stop to pass it over.
void SceneShip::EndCharge() {
  if (charge == nullptr || chargeEnded_) return;
  charge->Stop();
  chargeEnded_ = true;
}

// Ends the activities in reverse order of their start and forgets every pointer into them. A
// second call finds empty lists and null pointers, so the destructor may follow an explicit Stop.
// The objects themselves are not destroyed here.
void SceneShip::Stop() {
  for (auto it = activities_.rbegin(); it != activities_.rend(); ++it) {
    // After EndCharge both halves are false for the charge, which is skipped; for any other
    // activity the first half is true and it is stopped.
    if (it->get() != charge || !chargeEnded_) (*it)->Stop();
  }
  // The activities go before owners_ and descriptions_, because they were built on pointers into
  // both.
  activities_.clear();
  beam_.reset();
  beamTarget_ = nullptr;
  shots_.clear();
  owners_.clear();
  descriptions_.clear();
  mounts.clear();
  allMounts_.clear();
  scanner = nullptr;
  countermeasures = nullptr;
  thrust.clear();
  if (audio != nullptr) audio->ClearListener(0);
  audio = nullptr;
  charge = nullptr;
  jump = nullptr;
}
