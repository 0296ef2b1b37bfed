// The "mix" scene: the mix focus of a probe pulses into its mix scheme's
// RTPCs. The scheme is the stand-in "StandInMixFocusScheme" as the audio
// data writer compiles it; the pulses are the mix focus's decaying pulses,
// the strongest of them the named source "MixFocus" each frame, as the mix
// focus sets it on a target that is not the player's current one. The
// probe's engine loop plays at its place so the WAV carries the mix.
//
//   <Scheme source="StandInMixFocusScheme.xml"/>   in the audio data folder
//   <Loop event="engine_b" position="x y z"/>       an audio object playing
//   <Pulse at="seconds" value=".." duration="seconds"/>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "game/audio/audio_object.h"
#include "game/audio/audio_service.h"
#include "game/audio/mix_focus.h"
#include "game/audio/mix_scheme.h"
#include "tools/audiodata/audio_data_compiler.h"
#include "tools/audioscene/audio_scene.h"
#include "tools/audioscene/scene_values.h"
#include "tools/standin_galaxy/arena_image.h"

namespace {

class MixScene final : public AudioScene {
 public:
  bool Start(AudioSceneKit& kit, const XmlElementRef& scene, std::string* error) override;
  void Frame(AudioSceneKit& kit, float seconds, float dt) override;
  void Stop(AudioSceneKit& kit) override;

 private:
  struct Scheduled {
    float at;
    FocusPulse pulse;
  };

  ArenaImage image_;
  MixScheme scheme_;
  std::vector<Scheduled> scheduled_;
  std::vector<FocusPulse> pulses_;
  AudioObject* loop_ = nullptr;
};

bool MixScene::Start(AudioSceneKit& kit, const XmlElementRef& scene, std::string* error) {
  const XmlElementRef schemeElement = scene.FindChild("Scheme");
  const std::string source = schemeElement.GetAttributeString("source", oStringA()).Text();
  if (source.empty() || source.find("..") != std::string::npos || source.find('/') != std::string::npos) {
    *error = "<Scheme> needs the source file's name in the audio data folder";
    return false;
  }
  std::vector<AudioDataResource> resources;
  std::string text, why;
  if (!scene_values::ReadFile(kit.Options().dataFolder + "/" + source, &text) ||
      !CompileAudioData(text, &resources, &why) || resources.size() != 1 ||
      resources[0].type != "Project:AudioMixScheme:mix") {
    *error = "cannot make the scheme of " + source + (why.empty() ? "" : ": " + why);
    return false;
  }
  if (!image_.Place(resources[0].block)) {
    *error = "no room in the resource arena";
    return false;
  }
  MixScheme::Services services;
  services.audio = &kit.Audio();
  oStringA reason;
  if (!scheme_.Build(reinterpret_cast<const AudioMixSchemeRecord*>(image_.Data()), services, &reason)) {
    *error = std::string("AudioMixScheme '") + resources[0].name + "': " + reason.Text();
    return false;
  }
  for (uint32_t i = 0; i < scene.CountChildren(nullptr); ++i) {
    const XmlElementRef child = scene.GetChild(i);
    const std::string kind = child.GetName().Text();
    if (kind == "Pulse") {
      Scheduled s{0.0f, FocusPulse{}};
      if (!scene_values::ReadFloat(child, "at", 0.0f, &s.at) ||
          !scene_values::ReadFloat(child, "value", 0.0f, &s.pulse.start) ||
          !scene_values::ReadFloat(child, "duration", 0.0f, &s.pulse.duration)) {
        *error = "<Pulse> numbers must be numbers";
        return false;
      }
      scheduled_.push_back(s);
    } else if (kind == "Loop") {
      oVector4 position;
      if (!scene_values::ReadPoint(child, "position", &position)) {
        *error = "<Loop> needs a position of three numbers";
        return false;
      }
      loop_ = kit.Audio().CreateAudioObject("MixSceneProbe", 0);
      if (loop_ == nullptr) {
        *error = "the audio service made no object";
        return false;
      }
      loop_->SetPositionVectors(position);
      loop_->PostEvent(child.GetAttributeString("event", oStringA()).Text());
    } else if (kind != "Scheme" && kind != "Watch") {
      *error = "unknown element <" + kind + ">";
      return false;
    }
  }
  return true;
}

void MixScene::Frame(AudioSceneKit& kit, float seconds, float dt) {
  for (auto s = scheduled_.begin(); s != scheduled_.end();) {
    if (s->at <= seconds) {
      pulses_.push_back(s->pulse);
      kit.Note("pulse " + scene_values::Number(s->pulse.start) + " for " + scene_values::Number(s->pulse.duration));
      s = scheduled_.erase(s);
    } else {
      ++s;
    }
  }
  const float peak = AdvanceFocusPulses(pulses_, dt);
  scheme_.SetNamedSourceValue(oStringA("MixFocus"), peak);
  scheme_.Update(dt);
  kit.Note("MixFocus " + scene_values::Number(peak));
}

void MixScene::Stop(AudioSceneKit& kit) {
  scheme_.Clear();
  if (loop_ != nullptr) {
    loop_->StopAll();
    kit.Audio().DestroyAudioObject(loop_);
  }
  loop_ = nullptr;
}

}  // namespace

std::unique_ptr<AudioScene> MakeMixScene() { return std::make_unique<MixScene>(); }
