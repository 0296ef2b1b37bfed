// The "wake" scene: a capital ship at the listener's side arrives through
// its hyperspace wake and later departs through it, over the game's real
// wake sound (WakeAudioComponent) on the ship's emitter set. A scripted wake
// gives the sound its cues as the capital ship's wake does, frame by frame:
//   arrival    the approach once on the lead-in's first frame, then the
//              moment once as the ship emerges and the transit every frame
//              after it, the progress (0 in the lead-in, then 0 to 1 over
//              the transit) every frame, and the settling once;
//   departure  the lead-in every frame of its seconds, then the exit and the
//              remaining progress (1 to 0) every frame of its seconds, and
//              the finish once.
// The cues that pass the portal (approach, moment, lead-in, exit) pass the
// portal's place.
//
//   <Emitters source="..xml" set=".."/>   the ship's emitter set, a source
//                                         of the data folder
//   <Ship position="x y z"/>              the capital ship's place
//   <Portal position="x y z"/>            the wake's portal
//   <WakeAudio emitter=".." cues=".."/>   the sound's emitter and its nine
//                                         cue names in the interface's order
//                                         (events; RTPCs for the progress)
//   <Arrival at="s" leadIn="s" transit="s"/>
//   <Departure at="s" leadIn="s" exit="s"/>   after the arrival has settled
//
// Each frame's "scene" row: "wake <phase> progress <p> emitter <x y z>
// <state>", the phase being idle, approach, transit, settled, lead_in, exit
// or finished, the progress the last one passed, the emitter's place and
// state (0 inactive).
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_prototype.h"
#include "game/audio/audio_emitter.h"
#include "game/audio/audio_emitter_manager.h"
#include "game/audio/audio_emitter_set.h"
#include "game/audio/wake_audio.h"
#include "tools/audiodata/audio_data_compiler.h"
#include "tools/audioscene/audio_scene.h"
#include "tools/audioscene/scene_objects.h"
#include "tools/audioscene/scene_values.h"
#include "tools/standin_galaxy/arena_image.h"

namespace {

constexpr size_t kCues = 9;

class WakeScene final : public AudioScene {
 public:
  bool Start(AudioSceneKit& kit, const XmlElementRef& scene, std::string* error) override;
  void Frame(AudioSceneKit& kit, float seconds, float dt) override;
  void Stop(AudioSceneKit& kit) override;

 private:
  // A wake's start and its two spans (lead-in and transit, or lead-in and
  // exit); absent when the scene has none.
  struct Span {
    bool given = false;
    float at = 0.0f, leadIn = 0.0f, run = 0.0f;
    float End() const { return at + leadIn + run; }
  };
  bool ReadEmitters(AudioSceneKit& kit, const XmlElementRef& element, AudioEmitterSetData* set, std::string* error);
  static bool ReadSpan(const XmlElementRef& element, const char* run, Span* out, std::string* error);
  bool MakeDescription(const XmlElementRef& element, std::string* error);
  // Passes this frame's cues; the phase it is in.
  const char* Arrive(float seconds);
  const char* Depart(float seconds);

  ComponentType<ProbeServices> shipType_{ProbeServices::kClassName, 1};
  ProbeFakes ship_;
  std::unique_ptr<ObjectPrototype> prototype_;
  GameObjectHandle object_;
  ArenaImage setImage_, descImage_;
  WakeAudioComponent* sound_ = nullptr;
  oMatrix44 portal_ = oMatrix44::Identity();
  Span arrival_, departure_;
  bool approached_ = false, emerged_ = false, settled_ = false, finished_ = false;
  float progress_ = 0.0f;
};

bool WakeScene::ReadEmitters(AudioSceneKit& kit, const XmlElementRef& element, AudioEmitterSetData* set,
                             std::string* error) {
  const std::string source = element.GetAttributeString("source", oStringA()).Text();
  if (source.empty() || source.find('/') != std::string::npos || source.find("..") != std::string::npos) {
    *error = "<Emitters> needs the name of a source of the data folder";
    return false;
  }
  std::vector<AudioDataResource> resources;
  if (!scene_values::CompileSource(kit.Options().dataFolder, source, &resources, error)) return false;
  const std::string name = element.GetAttributeString("set", oStringA()).Text();
  for (const AudioDataResource& resource : resources) {
    if (resource.type != "Project:AudioEmitters:emit" || resource.name != name) continue;
    oStringA reason;
    if (!setImage_.Place(resource.block) ||
        !ReadAudioEmitterSet(reinterpret_cast<const AudioEmittersRecord*>(setImage_.Data()), set, &reason)) {
      *error = "AudioEmitters '" + name + "': " + reason.Text();
      return false;
    }
    return true;
  }
  *error = "no emitter set '" + name + "' in " + source;
  return false;
}

bool WakeScene::ReadSpan(const XmlElementRef& element, const char* run, Span* out, std::string* error) {
  if (!element.IsValid()) return true;
  out->given = true;
  if (!scene_values::ReadFloat(element, "at", 0.0f, &out->at) ||
      !scene_values::ReadFloat(element, "leadIn", 0.0f, &out->leadIn) ||
      !scene_values::ReadFloat(element, run, 0.0f, &out->run) || !std::isfinite(out->at) || out->at < 0.0f ||
      !std::isfinite(out->leadIn) || out->leadIn < 0.0f || !std::isfinite(out->run) || !(out->run > 0.0f)) {
    *error = "<" + std::string(element.GetName().Text()) + "> needs at and leadIn of 0 or more and " + run + " above 0";
    return false;
  }
  return true;
}

bool WakeScene::MakeDescription(const XmlElementRef& element, std::string* error) {
  const std::string emitter = element.GetAttributeString("emitter", oStringA()).Text();
  std::istringstream words(element.GetAttributeString("cues", oStringA()).Text());
  std::vector<std::string> cues;
  for (std::string word; words >> word;) cues.push_back(word);
  if (emitter.empty() || cues.size() != kCues) {
    *error = "<WakeAudio> needs an emitter and nine cue names";
    return false;
  }
  // The description's slots point at its texts, in the arena as a loaded
  // prototype's would.
  BlockBuilder block;
  const uint32_t slots = block.Reserve(sizeof(WakeAudioDesc));
  block.PointAtText(slots, emitter.c_str());
  for (size_t i = 0; i < kCues; ++i) block.PointAtText(slots + 4 * static_cast<uint32_t>(i + 1), cues[i].c_str());
  if (!descImage_.Place(block)) {
    *error = "no room in the resource arena";
    return false;
  }
  return true;
}

bool WakeScene::Start(AudioSceneKit& kit, const XmlElementRef& scene, std::string* error) {
  for (uint32_t i = 0; i < scene.CountChildren(nullptr); ++i) {
    const std::string kind = scene.GetChild(i).GetName().Text();
    if (kind != "Emitters" && kind != "Ship" && kind != "Portal" && kind != "WakeAudio" && kind != "Arrival" &&
        kind != "Departure" && kind != "Watch") {
      *error = "unknown element <" + kind + ">";
      return false;
    }
  }
  AudioEmitterSetData set;
  if (!ReadEmitters(kit, scene.FindChild("Emitters"), &set, error)) return false;
  oVector4 portal;
  if (!scene_values::ReadPoint(scene.FindChild("Ship"), "position", &ship_.place.position) ||
      !scene_values::ReadPoint(scene.FindChild("Portal"), "position", &portal)) {
    *error = "<Ship> and <Portal> need a position of three numbers";
    return false;
  }
  portal_.translation = portal;
  if (!MakeDescription(scene.FindChild("WakeAudio"), error) ||
      !ReadSpan(scene.FindChild("Arrival"), "transit", &arrival_, error) ||
      !ReadSpan(scene.FindChild("Departure"), "exit", &departure_, error)) {
    return false;
  }
  if (arrival_.given && departure_.given && departure_.at < arrival_.End()) {
    *error = "<Departure> must begin after the arrival has settled";
    return false;
  }

  ProbeFakes* fakes = &ship_;
  AudioEmitterManagerData managerData{};
  prototype_ = std::make_unique<ObjectPrototype>("SceneCapitalShip");
  if (!prototype_->AddComponent(ProbeServices::kClassName, &fakes, sizeof(fakes)) ||
      !prototype_->AddComponentByKey(AudioEmitterManager::kClassKey, &managerData, sizeof(managerData)) ||
      !prototype_->AddComponent(WakeAudioComponent::kClassName, descImage_.Data(), sizeof(WakeAudioDesc))) {
    *error = "the capital ship's prototype could not be made";
    return false;
  }
  object_ = kit.Create(*prototype_, UseEmitterSet(set));
  sound_ = FindSceneComponent<WakeAudioComponent>(object_);
  if (sound_ == nullptr) {
    *error = "the capital ship did not go live";
    return false;
  }
  if (sound_->Emitter() == nullptr) {
    *error = "the capital ship's set has no emitter '" +
             std::string(scene.FindChild("WakeAudio").GetAttributeString("emitter", oStringA()).Text()) + "'";
    return false;
  }
  return true;
}

const char* WakeScene::Arrive(float seconds) {
  if (!arrival_.given || seconds < arrival_.at) return nullptr;
  if (settled_) return "settled";
  const float into = seconds - arrival_.at;
  if (into < arrival_.leadIn) {
    if (!approached_) sound_->ArrivalApproach(portal_);
    approached_ = true;
    progress_ = 0.0f;
    sound_->ArrivalProgress(progress_);
    return "approach";
  }
  if (into < arrival_.leadIn + arrival_.run) {
    // The frame the ship emerges gives the moment; the transit follows.
    if (!emerged_) {
      sound_->ArrivalMoment(portal_);
    } else {
      sound_->ArrivalTransit();
    }
    emerged_ = true;
    progress_ = (into - arrival_.leadIn) / arrival_.run;
    sound_->ArrivalProgress(progress_);
    return "transit";
  }
  sound_->ArrivalSettled();
  settled_ = true;
  return "settled";
}

const char* WakeScene::Depart(float seconds) {
  if (!departure_.given || seconds < departure_.at) return nullptr;
  if (finished_) return "finished";
  const float into = seconds - departure_.at;
  if (into < departure_.leadIn) {
    sound_->DepartureLeadIn(portal_);
    return "lead_in";
  }
  if (into < departure_.leadIn + departure_.run) {
    sound_->DepartureExit(portal_);
    progress_ = 1.0f - (into - departure_.leadIn) / departure_.run;
    sound_->DepartureProgress(progress_);
    return "exit";
  }
  sound_->DepartureFinished();
  finished_ = true;
  return "finished";
}

void WakeScene::Frame(AudioSceneKit& kit, float seconds, float) {
  const char* phase = Depart(seconds);
  if (phase == nullptr) phase = Arrive(seconds);
  if (phase == nullptr) phase = "idle";
  const AudioEmitter* emitter = sound_->Emitter();
  const oVector4 at = emitter != nullptr ? emitter->WorldTransform().translation : oVector4::Zero();
  kit.Note(std::string("wake ") + phase + " progress " + scene_values::Number(progress_) + " emitter " +
           scene_values::Number(at.x()) + " " + scene_values::Number(at.y()) + " " + scene_values::Number(at.z()) +
           " " + std::to_string(emitter != nullptr ? static_cast<int>(emitter->GetState()) : 0));
}

void WakeScene::Stop(AudioSceneKit&) {
  // The object goes with the kit's world (its sound ends its loops then).
  sound_ = nullptr;
  object_ = GameObjectHandle();
}

}  // namespace

std::unique_ptr<AudioScene> MakeWakeScene() { return std::make_unique<WakeScene>(); }
