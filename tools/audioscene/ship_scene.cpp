// The "ship" scene: the player's ship and another ship, 100 m ahead, fly
// through a timeline over the game's real ship sound (SceneShip): each has
// its ship sound component, its reporter, drive charges for supercruise and
// for hyperspace, the supercruise sound, its contacts' sound, a thruster, a
// countermeasure mount and the impact sounds of its weapon's hits; the
// player's ship has a weapon mount, a heat sink launcher and a scanner. The
// timeline moves their scripted neighbours (speed, rotation, docking,
// drive, frame shift charge, flight state, interdiction, shields, hull,
// contacts, thrust, firing, countermeasures, the player's target).
//
//   <Emitters source="..xml" ship=".." hardpoint=".."/>   emitter sets of a
//                             source next to the scene file: the ships'
//                             and the weapon mount's
//   <At seconds=".." ship="player|other" do=".." value=".."/>
//
// The actions ("do"): "speed" (m/s), "pitch" (rad/s), "thrust" (the
// thruster's parameter), "dock" (the docking state), "drive" (the drive
// state), "charge" (a supercruise charge of `value` seconds), "supercruise"
// (1 enters it, 0 leaves; the player's flight state, shared by both; the
// drives' charges end), "interdict" (1 begins an interdiction, 0 ends it
// with the ship pulled out), "jump" (a hyperspace charge of `value`
// seconds, after a second of spooling at no charge; 0 cancels it), "shot"
// (the ship's weapon hits the other ship: 0 on its hull, 1 on its
// shields), "beam" (1 the ship's beam begins striking the other's hull, 0
// it stops), "chaff" and "ecm" (the countermeasure's value, on while above
// 0), "target" (1: the player targets the transmitter, 2: the nav beacon,
// 0: the other ship again), "fire" (1 or 0, the ship's weapons), "reload" (1 while their
// magazines reload), "vent" (1 while the heat sink vents), "scan" (1 the
// scanner begins, 0 it ends), "scan_progress" (its progress, 0..1),
// "scan_complete", "shield" (the shields' damage, 0..1), "hull" (its
// strength, 0..1), "contact" (a contact of `value` m/s begins or goes on),
// "contact_end".
//
// Each action is a "scene" row ("<ship> <do> <value>"), and each frame
// one row of the two ships: "ships flight <state> player charge <f>
// other charge <f>"; each callout a ship's sound tells its voice is a row
// "<ship> callout <n> <value>", each last second of a charge's countdown
// "countdown last <state>". The other ship is the player's target. A
// transmitter 50 m ahead of the player plays its transmission throughout,
// and a nav beacon 80 m ahead at the star "Ax b" spells the star's name.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/activities/activity.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_prototype.h"
#include "engine/objects/readiness_reporter.h"
#include "game/audio/audio_emitter_manager.h"
#include "game/audio/audio_emitter_set.h"
#include "game/audio/collision_audio.h"
#include "game/audio/drive_charge_audio.h"
#include "game/audio/hardpoint_audio_component.h"
#include "game/audio/hardpoint_weapon_audio.h"
#include "game/audio/ship_audio_component.h"
#include "game/audio/ship_reporter.h"
#include "game/audio/supercruise_ship_audio.h"
#include "game/audio/thruster_audio.h"
#include "game/audio/transmitter_audio.h"
#include "game/interfaces/surface_names.h"
#include "tools/audiodata/audio_data_compiler.h"
#include "tools/audioscene/audio_scene.h"
#include "tools/audioscene/scene_items.h"
#include "tools/audioscene/scene_ship.h"
#include "tools/audioscene/scene_system.h"
#include "tools/audioscene/scene_values.h"
#include "tools/audioscene/ship_objects.h"

namespace {

struct ShipAction {
  float at;
  bool player;
  std::string what;
  float value;
};

const char* const kShipActions[] = {"speed",         "pitch",         "thrust", "dock",   "drive",   "charge",
                                    "supercruise",   "interdict",     "fire",   "reload", "vent",    "scan",
                                    "scan_progress", "scan_complete", "shield", "hull",   "contact", "contact_end",
                                    "jump",          "shot",          "beam",   "chaff",  "ecm",     "target"};

class ShipScene final : public AudioScene {
 public:
  bool Start(AudioSceneKit& kit, const XmlElementRef& scene, std::string* error) override;
  void Frame(AudioSceneKit& kit, float seconds, float dt) override;
  void AfterFrame(AudioSceneKit& kit) override { NoteCallouts(kit); }
  void Stop(AudioSceneKit& kit) override;

 private:
  bool ReadSets(AudioSceneKit& kit, const XmlElementRef& element, std::string* error);
  void Apply(AudioSceneKit& kit, const ShipAction& action);
  void NoteCallouts(AudioSceneKit& kit);

  ComponentType<SceneShipServices> servicesType_{SceneShipServices::kClassName, 4};
  SceneFlight flight_;
  SceneShip player_, other_;
  // The transmitter 50 m ahead of the player and the nav beacon 80 m
  // ahead at the star "Ax b", with their sounds' items.
  bool MakeTransmitter(AudioSceneKit& kit, uint32_t classKey, float ahead, SceneSoundItems& items,
                       SceneShipFakes& fakes, std::unique_ptr<ObjectPrototype>& prototype, GameObjectHandle* made,
                       std::string* error);
  std::unique_ptr<SceneSoundItems> transmitterItems_;
  SceneShipFakes transmitterFakes_;
  std::unique_ptr<ObjectPrototype> transmitterPrototype_;
  GameObjectHandle transmitter_;
  std::unique_ptr<SceneSystem> system_;
  std::unique_ptr<SceneSoundItems> beaconItems_;
  SceneShipFakes beaconFakes_;
  std::unique_ptr<ObjectPrototype> beaconPrototype_;
  GameObjectHandle beacon_;
  ScenePlayers players_;
  size_t calloutsNoted_[2] = {0, 0};
  size_t countdownsNoted_ = 0;
  SceneShipSets sets_;
  std::vector<ShipAction> actions_;
  size_t next_ = 0;
};

bool ShipScene::ReadSets(AudioSceneKit& kit, const XmlElementRef& element, std::string* error) {
  const std::string source = element.GetAttributeString("source", oStringA()).Text();
  if (source.empty() || source.find('/') != std::string::npos || source.find("..") != std::string::npos) {
    *error = "<Emitters> needs the name of a source next to the scene file";
    return false;
  }
  std::vector<AudioDataResource> resources;
  if (!scene_values::CompileSource(std::filesystem::path(kit.Options().scenePath).parent_path().string(), source,
                                   &resources, error)) {
    return false;
  }
  const std::pair<const char*, AudioEmitterSetData*> sets[] = {{"ship", &sets_.ship}, {"hardpoint", &sets_.mount}};
  for (const auto& [attribute, out] : sets) {
    if (!scene_values::ReadEmitterSet(resources, element.GetAttributeString(attribute, oStringA()).Text(), source, out,
                                      error)) {
      return false;
    }
  }
  return true;
}

bool ShipScene::Start(AudioSceneKit& kit, const XmlElementRef& scene, std::string* error) {
  if (!ReadSets(kit, scene.FindChild("Emitters"), error)) return false;
  for (uint32_t i = 0; i < scene.CountChildren(nullptr); ++i) {
    const XmlElementRef child = scene.GetChild(i);
    const std::string kind = child.GetName().Text();
    if (kind == "At") {
      ShipAction action{0.0f, true, child.GetAttributeString("do", oStringA()).Text(), 0.0f};
      const std::string who = child.GetAttributeString("ship", oStringA()).Text();
      const bool known = std::any_of(std::begin(kShipActions), std::end(kShipActions),
                                     [&action](const char* name) { return action.what == name; });
      if (!known || (who != "player" && who != "other") ||
          !scene_values::ReadFloat(child, "seconds", 0.0f, &action.at) ||
          !scene_values::ReadFloat(child, "value", 0.0f, &action.value)) {
        *error = "<At> needs seconds, a ship (player or other), an action and a number";
        return false;
      }
      action.player = who == "player";
      actions_.push_back(action);
    } else if (kind != "Emitters" && kind != "Watch") {
      *error = "unknown element <" + kind + ">";
      return false;
    }
  }
  std::stable_sort(actions_.begin(), actions_.end(),
                   [](const ShipAction& a, const ShipAction& b) { return a.at < b.at; });
  // The player's ship with a thruster, a weapon mount, a heat sink launcher
  // and a scanner at the listener;
  // the other ship with a thruster 100 m ahead.
  if (!player_.Make(kit, sets_, &flight_, true, oVector4(0.0f, 0.0f, 0.0f, 1.0f), 1, 1, true, error)) return false;
  kit.SetPlayerShip(player_.object);
  players_.ship = player_.object;
  if (!other_.Make(kit, sets_, &flight_, false, oVector4(0.0f, 0.0f, 100.0f, 1.0f), 1, 0, false, error)) {
    return false;
  }
  kit.SetCurrentTarget(other_.object);

  // The transmitter and the nav beacon at its star.
  transmitterItems_ = std::make_unique<SceneSoundItems>("StandInTransmitterItem", "StandInBeacon");
  if (!MakeTransmitter(kit, AudioTransmitter::kClassKey, 50.0f, *transmitterItems_, transmitterFakes_,
                       transmitterPrototype_, &transmitter_, error)) {
    return false;
  }
  system_ = std::make_unique<SceneSystem>("Ax b");
  beaconItems_ = std::make_unique<SceneSoundItems>("StandInNavBeaconItem", "StandInNavBeacon");
  beaconFakes_.systems = system_.get();
  beaconFakes_.place.bodyAddress = system_->StarAddress();
  return MakeTransmitter(kit, AudioNavBeacon::kClassKey, 80.0f, *beaconItems_, beaconFakes_, beaconPrototype_, &beacon_,
                         error);
}

bool ShipScene::MakeTransmitter(AudioSceneKit& kit, uint32_t classKey, float ahead, SceneSoundItems& items,
                                SceneShipFakes& fakes, std::unique_ptr<ObjectPrototype>& prototype,
                                GameObjectHandle* made, std::string* error) {
  // Its place, the item of its sound and the kit's audio service and
  // conditions.
  fakes.place.position = oVector4(0.0f, 0.0f, ahead, 1.0f);
  fakes.items = &items;
  fakes.audio = &kit.Audio();
  fakes.conditions = &kit.ConditionManager();
  SceneShipFakes* offered = &fakes;
  const uint32_t data[3] = {0, 0, items.Key()};
  prototype = std::make_unique<ObjectPrototype>("SceneTransmitter");
  if (!items.IsMade() || !prototype->AddComponent(SceneShipServices::kClassName, &offered, sizeof(offered)) ||
      !prototype->AddComponentByKey(classKey, data, sizeof(data))) {
    *error = "the transmitter's prototype could not be made";
    return false;
  }
  *made = kit.Create(*prototype);
  if (!made->IsLive()) {
    *error = "the transmitter did not go live";
    return false;
  }
  return true;
}

void ShipScene::Apply(AudioSceneKit& kit, const ShipAction& action) {
  SceneShip& ship = action.player ? player_ : other_;
  SceneShipFakes& f = ship.fakes;
  const float v = action.value;
  const std::string& what = action.what;
  if (what == "speed") {
    f.drive.speed = v;
    f.physics.speed = v;
  } else if (what == "pitch") {
    f.drive.pitch = v;
  } else if (what == "thrust") {
    for (float* thrust : ship.thrust) *thrust = v;
  } else if (what == "dock") {
    f.docking.state = static_cast<int32_t>(v);
  } else if (what == "drive") {
    f.drive.driveState = static_cast<int32_t>(v);
  } else if (what == "charge") {
    f.frameShift.Charge(v);
  } else if (what == "supercruise") {
    // The drives leave their charge: the charge's sound ends with it.
    flight_.state = v != 0.0f ? 1 : 0;
    for (SceneShip* each : {&player_, &other_}) {
      each->fakes.frameShift.Finish();
      each->EndCharge();
    }
  } else if (what == "interdict") {
    f.supercruise.interdicted = v != 0.0f;
    f.supercruise.balance = 0.5f;
    if (v != 0.0f) {
      ship.audio->OnInterdictionBegin();
    } else {
      ship.audio->OnInterdicted();
    }
  } else if (what == "jump") {
    if (v > 0.0f) {
      f.frameShift.Charge(v, SceneFrameShift::kJump, 1.0f);
    } else {
      f.frameShift.Finish();
    }
  } else if (what == "shot") {
    ship.Shoot(kit.Audio(), players_, action.player ? other_ : player_, v != 0.0f ? 1 : 0);
  } else if (what == "beam") {
    ship.Beam(kit.Audio(), players_, action.player ? &other_ : &player_, v != 0.0f);
  } else if (what == "target") {
    kit.SetCurrentTarget(v == 1.0f ? transmitter_ : v == 2.0f ? beacon_ : other_.object);
  } else if (what == "chaff" || what == "ecm") {
    ship.SetCountermeasure(what == "chaff" ? 0 : 1, v);
  } else if (what == "fire") {
    for (HardpointAudioComponent* mount : ship.mounts) {
      if (v != 0.0f) {
        mount->Activate();
      } else {
        mount->Deactivate();
      }
    }
  } else if (what == "scan") {
    if (ship.scanner != nullptr) {
      if (v != 0.0f) {
        ship.scanner->Activate();
      } else {
        ship.scanner->Deactivate();
      }
    }
  } else if (what == "scan_progress") {
    if (ship.scanner != nullptr) ship.scanner->ReportProgress(v);
  } else if (what == "scan_complete") {
    if (ship.scanner != nullptr) ship.scanner->NotifyComplete();
  } else if (what == "vent") {
    ship.SetVenting(v != 0.0f);
  } else if (what == "reload") {
    ship.SetReloading(v != 0.0f);
  } else if (what == "shield") {
    f.defences.shieldDamage = v;
  } else if (what == "hull") {
    f.defences.health = v;
  } else if (what == "contact" || what == "contact_end") {
    ContactRecord record;
    record.otherBodyId = 7;
    record.normalSpeed = v;
    record.tangentialSpeed = v * 0.5f;
    record.materialThis = SurfaceIds::Make(0, 0);
    record.materialOther = SurfaceIds::Make(1, 0);
    record.worldPoint = f.place.position;
    const std::vector<IContactListener*> listeners = f.contacts.listeners;
    for (IContactListener* listener : listeners) {
      if (what == "contact_end") {
        listener->ContactEndOf(record);
      } else if (ship.touching) {
        listener->ContactPersist(GameObjectHandle(), record);
      } else {
        listener->ContactBegin(GameObjectHandle(), record);
      }
    }
    ship.touching = what == "contact";
  }
  char value[32];
  std::snprintf(value, sizeof(value), "%g", static_cast<double>(v));
  kit.Note(std::string(action.player ? "player " : "other ") + what + " " + value);
}

void ShipScene::Frame(AudioSceneKit& kit, float seconds, float dt) {
  while (next_ < actions_.size() && actions_[next_].at <= seconds) Apply(kit, actions_[next_++]);
  for (SceneShip* ship : {&player_, &other_}) ship->fakes.frameShift.Advance(dt);
  // The audio frame's hub of the flight state, then the mounts' frame end
  // (the kit's frame runs the audio service itself).
  flight_.Run(dt);
  player_.FrameEnd(dt);
  other_.FrameEnd(dt);
  kit.Note("ships flight " + std::to_string(flight_.state) + " player charge " +
           scene_values::Number(player_.charge->Charge().LastCharge()) + " other charge " +
           scene_values::Number(other_.charge->Charge().LastCharge()));
}

void ShipScene::NoteCallouts(AudioSceneKit& kit) {
  const std::pair<const char*, SceneShip*> ships[] = {{"player", &player_}, {"other", &other_}};
  for (size_t i = 0; i < 2; ++i) {
    const auto& told = ships[i].second->callouts.told;
    for (; calloutsNoted_[i] < told.size(); ++calloutsNoted_[i]) {
      const auto& [callout, value] = told[calloutsNoted_[i]];
      kit.Note(std::string(ships[i].first) + " callout " + std::to_string(callout) + " " + std::to_string(value));
    }
  }
  for (; countdownsNoted_ < flight_.countdownLast.size(); ++countdownsNoted_) {
    kit.Note("countdown last " + std::to_string(flight_.countdownLast[countdownsNoted_]));
  }
}

void ShipScene::Stop(AudioSceneKit& kit) {
  kit.SetCurrentTarget(GameObjectHandle());
  transmitter_ = GameObjectHandle();
  beacon_ = GameObjectHandle();
  player_.Stop();
  other_.Stop();
  kit.SetPlayerShip(GameObjectHandle());
}

}  // namespace

std::unique_ptr<AudioScene> MakeShipScene() { return std::make_unique<ShipScene>(); }
