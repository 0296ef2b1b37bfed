// The "voice" scene: the real ship voice speaks the words of an audio data
// source through the stand-in kit while a script sends it the ship audio's
// callouts (notifications 1-29, 30 suppress and 31 resume with the reason
// as value): its built-in triggers pick the callouts, its queue orders them
// by priority, lets stale ones expire and drops what comes while it is
// suppressed unless forced. The voice's clock steps with the scene.
//
//   <Voice source="..xml" name=".."/>            the ShipVoice resource (of
//                                                the source; the first when
//                                                no name is given)
//   <Callout at="s" callout="1-31" value="n"/>   a ship audio callout
//
// "scene" rows: each callout as it is sent, "voice says <event>" for each
// line posted on the voice's object, and "voice pending <event|-> queue <n>
// suppressed <0|1>" whenever that changed since the frame before.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/readiness_reporter.h"
#include "game/audio/audio_module.h"
#include "game/audio/audio_settings_component.h"
#include "game/audio/ship_voice_component.h"
#include "game/interfaces/audio_service.h"
#include "game/interfaces/fuel_manager.h"
#include "game/interfaces/mining.h"
#include "game/interfaces/ship_heat.h"
#include "game/interfaces/ship_module.h"
#include "src/core/platform/time.h"
#include "tools/audioscene/audio_scene.h"
#include "tools/audioscene/scene_items.h"
#include "tools/audioscene/scene_values.h"

namespace {

constexpr const char* kVoiceItem = "SceneVoice";

// The voice's clock: the scene's time in counter ticks (one scene runs at a
// time).
int64_t gVoiceTicks = 0;
int64_t VoiceClock() { return gVoiceTicks; }

// The ship's services the voice binds: an intact, cool ship with half a
// tank, its module's data ready, every callout group switched on.
class ReadyModule final : public IModule {
 public:
  ItemHandle GetItem() const override { return ItemHandle(); }
  bool IsItemDataReady() const override { return true; }
};

class IntactHull final : public IHealth {
 public:
  float GetHealthFraction() const override { return 1.0f; }
  HealthPair GetDamageFraction() const override { return {0.0f, 0.0f}; }
};

class CoolShip final : public ShipHeatState {
 public:
  float GetHeat() const override { return 0.2f; }
  float GetHeatLevel() const override { return 0.2f; }
  float GetHeatCapacity() const override { return 1.0f; }
};

class HalfTank final : public IFuelManager {
 public:
  float FuelAmount() const override { return 0.5f; }
  void SetActiveTank(const GameObjectHandle&) override {}
  void RemoveTank(const GameObjectHandle&, float, float, float) override {}
  float ActiveTankCapacity() const override { return 1.0f; }
  float FixedFuelAmount() const override { return 0.0f; }
  GameObjectHandle GetFuelTank() const override { return GameObjectHandle(); }
  float GetMainTankFraction() const override { return 0.5f; }
};

// The ship audio the voice registers with: the scene's callouts go to the
// listener it was given.
class SceneShipAudio final : public IShipAudio {
 public:
  void OnCargoSpawned(const GameObjectHandle&) override {}
  void SetListener(IShipAudioListener* l) override { listener = l; }
  void ClearListener(uint32_t) override { listener = nullptr; }
  IShipAudioListener* listener = nullptr;
};

class AllCallouts final : public IAudioSettings {
 public:
  bool IsReady() const override { return true; }
  void GetCustom(AudioSettingsValues& values) override {
    values = AudioSettingsValues();
    for (uint32_t& w : values.calloutsEnabled) w = 1;
  }
  void SetCustom(const AudioSettingsValues&) override {}
  void ApplyCustom() override {}
  void Reload() override {}
  void ReloadAndApply() override {}
  void Save() override {}
  void AttachVoiceListener(IShipVoiceSettingsListener*) override {}
  IShipVoiceSettingsListener* DetachVoiceListener(IShipVoiceSettingsListener* l) override { return l; }
};

class VoiceScene final : public AudioScene {
 public:
  bool Start(AudioSceneKit& kit, const XmlElementRef& scene, std::string* error) override;
  void Frame(AudioSceneKit& kit, float seconds, float dt) override;
  void Stop(AudioSceneKit& kit) override;

 private:
  struct Step {
    float at;
    uint32_t callout;
    int32_t value;
  };

  SceneItems items_{kVoiceItem};
  ReadyModule module_;
  IntactHull hull_;
  CoolShip heat_;
  HalfTank fuel_;
  SceneShipAudio shipAudio_;
  AllCallouts settings_;
  ServiceRegistry services_;
  ArenaImage names_;
  ShipVoiceDescription description_{};
  std::unique_ptr<ShipVoiceComponent> voice_;
  std::vector<Step> steps_;
  std::string lastState_;
  std::string lastPending_ = "-";
};

bool VoiceScene::Start(AudioSceneKit& kit, const XmlElementRef& scene, std::string* error) {
  const auto fail = [error](const std::string& why) {
    *error = why;
    return false;
  };
  const XmlElementRef voice = scene.FindChild("Voice");
  if (!voice.IsValid()) return fail("<Voice> names the audio data source of the ship voice");
  if (!items_.Load(kit.Options().dataFolder, voice.GetAttributeString("source", oStringA()).Text(),
                   {{"Project:ShipVoice:shipv", AudioShipVoiceType()}}, error)) {
    return false;
  }
  for (uint32_t i = 0; i < scene.CountChildren(nullptr); ++i) {
    const XmlElementRef child = scene.GetChild(i);
    const std::string kind = child.GetName().Text();
    if (kind == "Callout") {
      Step step{0.0f, child.GetAttributeUInt("callout", 0), static_cast<int32_t>(child.GetAttributeUInt("value", 0))};
      if (!scene_values::ReadFloat(child, "at", 0.0f, &step.at) || step.callout < 1 || step.callout > 31) {
        return fail("<Callout> needs its time and a callout 1-31");
      }
      steps_.push_back(step);
    } else if (kind != "Voice" && kind != "Watch") {
      return fail("unknown element <" + kind + ">");
    }
  }

  // The voice, off any object, on the kit's audio and conditions and the
  // scene's ship.
  BlockBuilder names;
  const uint32_t words = names.Reserve(8);
  names.PointAtText(words, kVoiceItem);
  names.PointAtText(words + 4, "ShipVoice");
  if (!names_.Place(names)) return fail("no room in the resource arena");
  // The placed slots hold their texts' arena offsets.
  description_.voice = *reinterpret_cast<const Ptr32<const char>*>(names_.At(words));
  description_.objectName = *reinterpret_cast<const Ptr32<const char>*>(names_.At(words + 4));
  services_.Register(InterfaceIdFor<IAudioService>(), static_cast<IAudioService*>(&kit.Audio()));
  services_.Register(InterfaceIdFor<IAudioConditionManager>(), &kit.ConditionManager());
  services_.Register(InterfaceIdFor<IAudioSettings>(), static_cast<IAudioSettings*>(&settings_));
  services_.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(&items_));
  services_.Register(InterfaceIdFor<IModule>(), static_cast<IModule*>(&module_));
  services_.Register(InterfaceIdFor<IHealth>(), static_cast<IHealth*>(&hull_));
  services_.Register(InterfaceIdFor<ShipHeatState>(), static_cast<ShipHeatState*>(&heat_));
  services_.Register(InterfaceIdFor<IFuelManager>(), static_cast<IFuelManager*>(&fuel_));
  services_.Register(InterfaceIdFor<IShipAudio>(), static_cast<IShipAudio*>(&shipAudio_));
  voice_ = std::make_unique<ShipVoiceComponent>(nullptr, &description_);
  voice_->SetDataBytes(sizeof(description_));
  voice_->BindServices(services_);
  gVoiceTicks = 0;
  voice_->SetClock(&VoiceClock);
  bool ready = false;
  std::string why;
  for (int pass = 0; pass < 4 && !ready; ++pass) {
    ReadinessReporter reporter(true);
    ready = voice_->ReadinessPhase2(reporter);
    why = reporter.Text().Text();
  }
  if (!ready) return fail("the ship voice is not ready: " + why);
  voice_->OnActivated();
  if (voice_->Catalogue().SimpleCalloutCount() + voice_->Catalogue().ThresholdCalloutCount() == 0) {
    return fail("the ship voice has no callouts");
  }
  if (shipAudio_.listener == nullptr) return fail("the ship voice did not register with the ship audio");
  return true;
}

void VoiceScene::Frame(AudioSceneKit& kit, float seconds, float) {
  gVoiceTicks = static_cast<int64_t>(std::llround(static_cast<long double>(seconds) / TicksToSeconds(1)));
  // What the frame before left: a pending line is only ever emptied by
  // posting it.
  const std::string pending = voice_->PendingEvent().IsEmpty() ? "-" : voice_->PendingEvent().Text();
  if (lastPending_ != "-" && pending == "-") kit.Note("voice says " + lastPending_);
  lastPending_ = pending;
  std::string state = "voice pending " + pending + " queue " + std::to_string(voice_->Queue().size()) + " suppressed " +
                      (voice_->IsSuppressed(1) || voice_->IsSuppressed(2) ? "1" : "0");
  if (state != lastState_) {
    kit.Note(state);
    lastState_ = std::move(state);
  }
  for (auto s = steps_.begin(); s != steps_.end();) {
    if (s->at > seconds) {
      ++s;
      continue;
    }
    if (shipAudio_.listener != nullptr) shipAudio_.listener->Callout(s->callout, s->value);
    kit.Note("callout " + std::to_string(s->callout) + " " + std::to_string(s->value));
    s = steps_.erase(s);
  }
}

void VoiceScene::Stop(AudioSceneKit&) {
  if (voice_ != nullptr) voice_->OnDeactivated();
  voice_.reset();
}

}  // namespace

std::unique_ptr<AudioScene> MakeVoiceScene() { return std::make_unique<VoiceScene>(); }
