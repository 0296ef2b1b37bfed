// The "cockpit" scene: the player's cockpit through a timeline over the
// game's real cockpit sound (SceneCockpit): the cockpit sound component,
// its reporter and the docking assist's sound on the cockpit, a child of
// the player's ship, whose lock-on sound follows two weapons of the
// selected fire group.
// The timeline moves the pilot's controls (flight assist, landing gear,
// cargo scoop), the ship's target, the weapons' lock-on reports and the
// radar.
//
//   <Emitters source="..xml" cockpit=".."/>   the cockpit's emitter set, of
//                                             a source next to the scene file
//   <At seconds=".." do=".." value=".." weapon="0|1"/>
//
// The actions ("do"): "assist" (the flight assist mode), "gear" and "scoop"
// (1 down, 0 up), "lock" (the weapon's progress, 0..1, unlocked), "locked"
// (the weapon has locked on), "lost" (the target is gone for every weapon),
// "computer" (1 while the docking computer flies), "clearance" (the
// docking mode, 2 cleared to land on pad 7), "pad" (the offset from the pad
// centre, m), "dock" (the docking state), "target" (the ship's targeting
// selects the weapons' target, a radar contact of standing `value`),
// "untarget" (it selects nothing), "identify" (the target's identification
// begins and is complete after `value` seconds), "canister" (the ship's
// targeting selects a canister, which the hatch is after as a pickup of
// kind `value`: 1 a canister, 2 a mined fragment), "pulse" (the radar's
// pulse cycle, seconds; 0 stops it), "radar" (its range between the first
// and last step, 0..1), "contact" (a new radar contact: 0 a ship, 1 a
// hostile ship, 2 a hostile weapon).
// Each action is a "scene" row ("<do> <weapon> <value>").
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_prototype.h"
#include "engine/objects/readiness_reporter.h"
#include "game/audio/audio_emitter_manager.h"
#include "game/audio/audio_emitter_set.h"
#include "game/audio/cockpit_audio_component.h"
#include "game/audio/cockpit_reporter.h"
#include "game/audio/lock_on_audio.h"
#include "game/interfaces/fire_groups.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/weapon_audio_state.h"
#include "tools/audiodata/audio_data_compiler.h"
#include "tools/audioscene/audio_scene.h"
#include "tools/audioscene/scene_cockpit.h"
#include "tools/audioscene/scene_values.h"
#include "tools/audioscene/ship_objects.h"

namespace {

struct CockpitAction {
  float at;
  std::string what;
  float value;
  uint32_t weapon;
};

const char* const kCockpitActions[] = {"assist", "gear",   "scoop",    "lock",     "locked",   "lost",
                                       "computer", "clearance", "pad", "dock", "target", "untarget",
                                       "identify", "canister", "pulse", "radar", "contact"};

class CockpitScene final : public AudioScene {
 public:
  bool Start(AudioSceneKit& kit, const XmlElementRef& scene, std::string* error) override;
  void Frame(AudioSceneKit& kit, float seconds, float dt) override;
  void Stop(AudioSceneKit& kit) override;

 private:
  bool ReadSet(AudioSceneKit& kit, const XmlElementRef& element, std::string* error);
  void Apply(AudioSceneKit& kit, const CockpitAction& action);

  ComponentType<SceneShipServices> shipType_{SceneShipServices::kClassName, 2};
  SceneFlight flight_;
  SceneCockpit cockpit_;
  AudioEmitterSetData set_;
  std::vector<CockpitAction> actions_;
  size_t next_ = 0;
};

bool CockpitScene::ReadSet(AudioSceneKit& kit, const XmlElementRef& element, std::string* error) {
  const std::string source = element.GetAttributeString("source", oStringA()).Text();
  const std::string name = element.GetAttributeString("cockpit", oStringA()).Text();
  if (source.empty() || source.find('/') != std::string::npos || source.find("..") != std::string::npos) {
    *error = "<Emitters> needs the name of a source next to the scene file";
    return false;
  }
  std::vector<AudioDataResource> resources;
  return scene_values::CompileSource(std::filesystem::path(kit.Options().scenePath).parent_path().string(), source,
                                     &resources, error) &&
         scene_values::ReadEmitterSet(resources, name, source, &set_, error);
}

bool CockpitScene::Start(AudioSceneKit& kit, const XmlElementRef& scene, std::string* error) {
  if (!ReadSet(kit, scene.FindChild("Emitters"), error)) return false;
  for (uint32_t i = 0; i < scene.CountChildren(nullptr); ++i) {
    const XmlElementRef child = scene.GetChild(i);
    const std::string kind = child.GetName().Text();
    if (kind == "At") {
      CockpitAction action{0.0f, child.GetAttributeString("do", oStringA()).Text(), 0.0f,
                           child.GetAttributeUInt("weapon", 0)};
      const bool known = std::any_of(std::begin(kCockpitActions), std::end(kCockpitActions),
                                     [&action](const char* name) { return action.what == name; });
      if (!known || action.weapon > 1 || !scene_values::ReadFloat(child, "seconds", 0.0f, &action.at) ||
          !scene_values::ReadFloat(child, "value", 0.0f, &action.value)) {
        *error = "<At> needs seconds, an action, a number and a weapon 0 or 1";
        return false;
      }
      actions_.push_back(action);
    } else if (kind != "Emitters" && kind != "Watch") {
      *error = "unknown element <" + kind + ">";
      return false;
    }
  }
  std::stable_sort(actions_.begin(), actions_.end(),
                   [](const CockpitAction& a, const CockpitAction& b) { return a.at < b.at; });

  if (!cockpit_.Make(kit, set_, &flight_, error)) return false;
  kit.SetPlayerShip(cockpit_.ship);
  return true;
}

void CockpitScene::Apply(AudioSceneKit& kit, const CockpitAction& action) {
  IShipControl& control = cockpit_.fakes.cockpit.control;
  const float v = action.value;
  if (action.what == "assist") {
    control.flightAssistMode = static_cast<uint8_t>(v);
  } else if (action.what == "gear") {
    control.landingGearDown = v != 0.0f;
  } else if (action.what == "scoop") {
    control.cargoScoopLowered = v != 0.0f;
  } else if (action.what == "lock" || action.what == "locked") {
    cockpit_.ReportLock(action.weapon, v, action.what == "locked");
  } else if (action.what == "lost") {
    cockpit_.LoseTarget();
  } else if (action.what == "computer") {
    kit.SetCondition("PlayerUsingDockingComputer", v != 0.0f);
  } else if (action.what == "clearance") {
    cockpit_.fakes.cockpit.docking.mode = static_cast<int32_t>(v);
    cockpit_.fakes.cockpit.docking.pad = 7;
  } else if (action.what == "pad") {
    cockpit_.fakes.cockpit.docking.padOffset = v;
  } else if (action.what == "dock") {
    cockpit_.fakes.cockpit.docking.state = static_cast<int32_t>(v);
  } else if (action.what == "target") {
    cockpit_.SelectTarget(v);
  } else if (action.what == "untarget") {
    cockpit_.ClearTarget();
  } else if (action.what == "identify") {
    cockpit_.Identify(v);
  } else if (action.what == "canister") {
    cockpit_.TargetCanister(static_cast<int32_t>(v));
  } else if (action.what == "pulse") {
    cockpit_.fakes.sensors.pulseCycle = std::max(v, 0.0f);
  } else if (action.what == "radar") {
    cockpit_.fakes.sensors.rangeFraction = v;
  } else if (action.what == "contact") {
    cockpit_.fakes.sensors.Add(static_cast<int32_t>(v));
  }
  char text[64];
  std::snprintf(text, sizeof(text), "%s %u %g", action.what.c_str(), action.weapon, static_cast<double>(v));
  kit.Note(text);
}

void CockpitScene::Frame(AudioSceneKit& kit, float seconds, float dt) {
  while (next_ < actions_.size() && actions_[next_].at <= seconds) Apply(kit, actions_[next_++]);
  cockpit_.fakes.targeting.Advance(dt);
  cockpit_.fakes.sensors.Advance(dt);
  flight_.Run(dt);
}

void CockpitScene::Stop(AudioSceneKit& kit) {
  cockpit_.Stop();
  kit.SetPlayerShip(GameObjectHandle());
}

}  // namespace

std::unique_ptr<AudioScene> MakeCockpitScene() { return std::make_unique<CockpitScene>(); }
