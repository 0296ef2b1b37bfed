// The "voice" scene: the real ship voice speaks the words of an audio data
// source through the stand-in kit while a script sends it the ship audio's
// callouts (notifications 1-29, 30 suppress and 31 resume with the reason
// as value): its built-in triggers pick the callouts, its queue orders them
// by priority, lets stale ones expire and drops what comes while it is
// suppressed unless forced. The ship's main tank and hull are scripted
// too, so the fuel's bands and the hull's first damage and critical
// crossings speak through their triggers. The voice's clock steps with the
// scene.
//
//   <Voice source="..xml" name=".."/>            the ShipVoice resource (of
//                                                the source; the first when
//                                                no name is given)
//   <Callout at="s" callout="1-31" value="n"/>   a ship audio callout
//   <Fuel at="s" fill="0-1" tank="1|0"/>         the main tank's fill (kept
//                                                when left out) and whether
//                                                a tank is fitted (1 when
//                                                left out); half full and
//                                                fitted at the start
//   <Hull at="s" integrity="0-1" shot="0|1"/>    the hull's integrity, and
//                                                whether a shot hit it in
//                                                the last two seconds (0
//                                                when left out); whole at
//                                                the start
//
// "scene" rows: each callout as it is sent, "fuel <fill> tank <0|1>" and
// "hull <integrity> shot <0|1>" as they are set, "voice says <event>" for
// each line posted on the voice's object, and "voice pending <event|->
// queue <n> suppressed <0|1>" whenever that changed since the frame before.
// The run's summary line: "voice said <n> lines: <event> at <s> s, ..."
// with the time of each line's post.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/object_prototype.h"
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

// The ship's services the voice binds: a cool ship whose hull and main
// tank the script sets, its module's data ready, every callout group
// switched on.
class ReadyModule final : public IModule {
 public:
  ItemHandle GetItem() const override { return ItemHandle(); }
  bool IsItemDataReady() const override { return true; }
};

class SceneHull final : public IHealth {
 public:
  float GetHealthFraction() const override { return 1.0f - damage; }
  HealthPair GetDamageFraction() const override { return {0.0f, damage}; }
  float damage = 0.0f;
};

class CoolShip final : public ShipHeatState {
 public:
  float GetHeat() const override { return 0.2f; }
  float GetHeatLevel() const override { return 0.2f; }
  float GetHeatCapacity() const override { return 1.0f; }
};

// The main tank: a live object of the kit's world while one is fitted.
class SceneTank final : public IFuelManager {
 public:
  float FuelAmount() const override { return fill; }
  void SetActiveTank(const GameObjectHandle&) override {}
  void RemoveTank(const GameObjectHandle&, float, float, float) override {}
  float ActiveTankCapacity() const override { return 1.0f; }
  float FixedFuelAmount() const override { return 0.0f; }
  GameObjectHandle GetFuelTank() const override { return fitted ? tank : GameObjectHandle(); }
  float GetMainTankFraction() const override { return fill; }
  float fill = 0.5f;
  bool fitted = true;
  GameObjectHandle tank;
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
  std::string Summary() const override;

 private:
  struct Step {
    enum Kind { kCallout, kFuel, kHull };
    Kind kind;
    float at;
    uint32_t callout;
    int32_t value;
    float amount;  // the fill or the integrity; below 0 keeps the fill
    bool flag;     // a tank fitted, or a shot
  };
  struct Said {
    float at;
    std::string event;
  };

  SceneItems items_{kVoiceItem};
  ReadyModule module_;
  SceneHull hull_;
  CoolShip heat_;
  SceneTank fuel_;
  std::unique_ptr<ObjectPrototype> tankPrototype_;
  SceneShipAudio shipAudio_;
  AllCallouts settings_;
  ServiceRegistry services_;
  ArenaImage names_;
  ShipVoiceDescription description_{};
  std::unique_ptr<ShipVoiceComponent> voice_;
  std::vector<Step> steps_;
  std::string lastState_;
  std::string lastPending_ = "-";
  float lastSeconds_ = 0.0f;
  std::vector<Said> said_;
};

constexpr const char* kShotCondition = "PlayerShipHitByShot 2.0";

// A fraction attribute: in [0, 1]; `fallback` when left out.
bool ReadFraction(const XmlElementRef& element, const char* name, float fallback, float* out) {
  if (element.GetAttributeString(name, oStringA()).IsEmpty()) {
    *out = fallback;
    return true;
  }
  return scene_values::ReadFloat(element, name, fallback, out) && *out >= 0.0f && *out <= 1.0f;
}

// A 0/1 attribute; `fallback` when left out.
bool ReadSwitch(const XmlElementRef& element, const char* name, bool fallback, bool* out) {
  const std::string text = element.GetAttributeString(name, oStringA(fallback ? "1" : "0")).Text();
  if (text != "0" && text != "1") return false;
  *out = text == "1";
  return true;
}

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
      Step step{Step::kCallout,
                0.0f,
                child.GetAttributeUInt("callout", 0),
                static_cast<int32_t>(child.GetAttributeUInt("value", 0)),
                0.0f,
                false};
      if (!scene_values::ReadFloat(child, "at", 0.0f, &step.at) || step.callout < 1 || step.callout > 31) {
        return fail("<Callout> needs its time and a callout 1-31");
      }
      steps_.push_back(step);
    } else if (kind == "Fuel") {
      Step step{Step::kFuel, 0.0f, 0, 0, -1.0f, true};
      if (!scene_values::ReadFloat(child, "at", -1.0f, &step.at) || !(step.at >= 0.0f) ||
          !ReadFraction(child, "fill", -1.0f, &step.amount) || !ReadSwitch(child, "tank", true, &step.flag)) {
        return fail("<Fuel> needs its time, a fill in [0, 1] or none, and a tank of 0 or 1");
      }
      steps_.push_back(step);
    } else if (kind == "Hull") {
      Step step{Step::kHull, 0.0f, 0, 0, -1.0f, false};
      if (!scene_values::ReadFloat(child, "at", -1.0f, &step.at) || !(step.at >= 0.0f) ||
          !ReadFraction(child, "integrity", -1.0f, &step.amount) || step.amount < 0.0f ||
          !ReadSwitch(child, "shot", false, &step.flag)) {
        return fail("<Hull> needs its time, an integrity in [0, 1] and a shot of 0 or 1");
      }
      steps_.push_back(step);
    } else if (kind != "Voice" && kind != "Watch") {
      return fail("unknown element <" + kind + ">");
    }
  }

  // The main tank the fuel manager names while it is fitted.
  tankPrototype_ = std::make_unique<ObjectPrototype>("SceneFuelTank");
  fuel_.tank = kit.Create(*tankPrototype_);
  if (!fuel_.tank.IsSet()) return fail("the main tank did not go live");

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
  if (lastPending_ != "-" && pending == "-") {
    kit.Note("voice says " + lastPending_);
    said_.push_back({lastSeconds_, lastPending_});
  }
  lastPending_ = pending;
  lastSeconds_ = seconds;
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
    char note[64];
    switch (s->kind) {
      case Step::kCallout:
        if (shipAudio_.listener != nullptr) shipAudio_.listener->Callout(s->callout, s->value);
        std::snprintf(note, sizeof(note), "callout %u %d", s->callout, s->value);
        break;
      case Step::kFuel:
        if (s->amount >= 0.0f) fuel_.fill = s->amount;
        fuel_.fitted = s->flag;
        std::snprintf(note, sizeof(note), "fuel %.2f tank %d", static_cast<double>(fuel_.fill), s->flag ? 1 : 0);
        break;
      case Step::kHull:
        hull_.damage = 1.0f - s->amount;
        kit.SetCondition(kShotCondition, s->flag);
        std::snprintf(note, sizeof(note), "hull %.2f shot %d", static_cast<double>(s->amount), s->flag ? 1 : 0);
        break;
    }
    kit.Note(note);
    s = steps_.erase(s);
  }
}

void VoiceScene::Stop(AudioSceneKit&) {
  if (voice_ != nullptr) voice_->OnDeactivated();
  voice_.reset();
  fuel_.tank.Release();
}

std::string VoiceScene::Summary() const {
  std::string line = "voice said " + std::to_string(said_.size()) + " lines";
  for (size_t i = 0; i < said_.size(); ++i) {
    char at[32];
    std::snprintf(at, sizeof(at), " at %.2f s", static_cast<double>(said_[i].at));
    line += (i == 0 ? ": " : ", ") + said_[i].event + at;
  }
  return line;
}

}  // namespace

std::unique_ptr<AudioScene> MakeVoiceScene() { return std::make_unique<VoiceScene>(); }
