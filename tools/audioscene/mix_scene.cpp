// The "mix" scene: the mix of a probe and of the player's ship over a
// timeline, all through the real components. The probe (a child of a root
// that carries the mix focus directory) has the emitter manager with an
// emitter set, an AudioMixerHelper whose scheme item the scene's item
// database loads from an audio data source, and a MixFocus; the player's
// ship has a MixFocus too (inert there) and the mix RTPC component, which
// reads the player's ship from the kit's conditions. Weapon impacts start
// the pulses through IMixFocus, found through the object's handle as the
// impact code finds it; the player's current target gives the target
// focus. The probe's sounds play as events of its emitters, so the WAV
// carries what the focus does to them.
//
//   <Emitters source="..xml" set=".."/>         the probe's emitter set
//   <Scheme source="..xml"/>                     the probe's mix scheme item
//   <Probe position="x y z" focus=".." pulseA="value seconds"
//          pulseB="value seconds"/>              the probe's MixFocus data
//                                                (each left out: none)
//   <Play emitter=".." event=".." pair="0|1"/>   an event of a probe emitter
//   <MixRtpc first=".." second=".." window="s" glide=".."
//            cockpit="min max" hull=".." hit=".." component=".."
//            beacon=".." forcefield=".." tower=".." drive=".."/>
//                                                the ship's mix RTPC
//                                                description (a range left
//                                                out: "0 1")
// The timeline, each step taken in the frame nearest its time:
//   <Pulse at="s" kind="A|B" object="probe|ship"/>  IMixFocus::StartPulseA/B
//   <Hit at="s"/>                                a shot hits the player's ship
//   <Reading at="s" cockpit=".." hull=".." component=".." drive=".."
//            beacon=".." forcefield=".." tower=".."/>
//                                                the ship's readings from then
//                                                on (one left out keeps its
//                                                value; "none" for a distance:
//                                                nothing near)
//   <Target from="s" to="s"/>                    the probe is the player's
//                                                current target, from..to
//
// "scene" rows each frame, after the kit's frame: "probe source <the
// named source MixFocus> <target>=<last value> .. engine <the engine
// object's Mix_Focus in the kit, '-' without one> pulses <n>", "ship
// pulses <n> listed <0|1>", "mix <first> <second> component <glided
// term>", "directory <entries>", and each timeline step as it is taken.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_prototype.h"
#include "game/audio/audio_emitter_manager.h"
#include "game/audio/audio_emitter_set.h"
#include "game/audio/audio_mix_rtpc.h"
#include "game/audio/audio_mixer_helper.h"
#include "game/audio/audio_module.h"
#include "game/audio/audio_object.h"
#include "game/audio/mix_focus.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/mix_focus.h"
#include "game/interfaces/ship_control.h"
#include "platform/sound/ssnd_engine.h"
#include "tools/audiodata/audio_data_compiler.h"
#include "tools/audioscene/audio_scene.h"
#include "tools/audioscene/scene_items.h"
#include "tools/audioscene/scene_objects.h"
#include "tools/audioscene/scene_values.h"
#include "tools/standin_galaxy/arena_image.h"

namespace {

constexpr const char* kSchemeItem = "SceneMixScheme";
constexpr const char* kTermNames[] = {"cockpit", "hull", "hit", "component", "beacon", "forcefield", "tower", "drive"};
static_assert(std::size(kTermNames) == static_cast<size_t>(AudioMixRtpcTerm::kCount));

// The probe's neighbours: its place, a bare rig and the scheme's items.
struct MixProbeFakes {
  ScenePlace place;
  BareRig rig;
  IItemDatabase* items = nullptr;
};

class MixProbeServices final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "AudioSceneMixProbe";
  MixProbeServices(GameObject* owner, const void* data)
      : ComponentBase(owner, data), fakes_(*static_cast<MixProbeFakes* const*>(data)) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, &fakes_->place, clearing);
    RegisterInterface<IKinematicRig>(registry, &fakes_->rig, clearing);
    RegisterInterface<IItemDatabase>(registry, fakes_->items, clearing);
  }

 private:
  MixProbeFakes* fakes_;
};

// The player's ship's control: flown by the local player.
class PlayerShipControl final : public IShipControl {
 public:
  bool IsFlownByLocalPlayer() const override { return true; }
};

class MixShipServices final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "AudioSceneMixShip";
  MixShipServices(GameObject* owner, const void* data)
      : ComponentBase(owner, data), control_(*static_cast<PlayerShipControl* const*>(data)) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipControl>(registry, control_, clearing);
  }

 private:
  PlayerShipControl* control_;
};

class MixScene final : public AudioScene {
 public:
  bool Start(AudioSceneKit& kit, const XmlElementRef& scene, std::string* error) override;
  void Frame(AudioSceneKit& kit, float seconds, float dt) override;
  void AfterFrame(AudioSceneKit& kit) override;
  void Stop(AudioSceneKit& kit) override;

 private:
  struct Step {
    uint32_t frame;
    enum Kind { kPulseA, kPulseB, kHit, kReading } kind;
    bool onShip = false;
    // A reading: the values it sets, NaN for those it leaves.
    float values[7];
  };
  struct Window {
    uint32_t from, to;
  };
  struct Play {
    std::string emitter, event;
    bool pair;
  };

  bool ReadElements(AudioSceneKit& kit, const XmlElementRef& scene, std::string* error);
  bool ReadTimeline(const XmlElementRef& child, const std::string& kind, std::string* error);
  bool MakeObjects(AudioSceneKit& kit, std::string* error);
  void Take(AudioSceneKit& kit, const Step& step);
  std::string ProbeRow() const;

  ComponentType<MixProbeServices> probeType_{MixProbeServices::kClassName, 1};
  ComponentType<MixShipServices> shipType_{MixShipServices::kClassName, 1};
  SceneItems items_{kSchemeItem};
  MixProbeFakes probe_;
  PlayerShipControl shipControl_;
  AudioEmitterSetData set_;
  // The descriptions' records and texts, in the arena.
  ArenaImage focusImage_, helperImage_, mixImage_;
  BlockBuilder focusBlock_, mixBlock_;
  uint32_t focusAt_ = 0, pulseAAt_ = 0, pulseBAt_ = 0;
  bool hasFocus_ = false, hasPulseA_ = false, hasPulseB_ = false;
  std::vector<Play> plays_;
  std::vector<Step> steps_;
  std::vector<Window> targets_;
  float step_ = 1.0f / 60.0f;

  std::vector<std::unique_ptr<ObjectPrototype>> prototypes_;
  GameObjectHandle root_, probeObject_, ship_;
  MixFocusDirectory* directory_ = nullptr;
  AudioMixerHelper* helper_ = nullptr;
  AudioEmitterManager* manager_ = nullptr;
  MixFocus* shipFocus_ = nullptr;
  AudioMixRtpcComponent* mixRtpc_ = nullptr;
  std::vector<AudioEmitterHandle> events_;
  AudioSceneShipReadings readings_;
  int64_t hitFrame_ = -1;
  uint32_t frame_ = 0;
};

// Two numbers "a b" of the attribute; `fallback` when it is left out.
bool ReadPair(const XmlElementRef& element, const char* name, const float fallback[2], float out[2]) {
  const std::string text = element.GetAttributeString(name, oStringA()).Text();
  out[0] = fallback[0];
  out[1] = fallback[1];
  if (text.empty()) return true;
  std::istringstream words(text);
  std::string extra;
  if (!(words >> out[0] >> out[1]) || (words >> extra)) return false;
  return std::isfinite(out[0]) && std::isfinite(out[1]);
}

bool MixScene::ReadTimeline(const XmlElementRef& child, const std::string& kind, std::string* error) {
  // A time past the longest scene is never reached.
  auto frameOf = [this](float seconds) {
    return seconds > 600.0f ? UINT32_MAX : static_cast<uint32_t>(std::lround(seconds / step_));
  };
  if (kind == "Target") {
    float from = 0.0f, to = 0.0f;
    if (!scene_values::ReadFloat(child, "from", 0.0f, &from) || !scene_values::ReadFloat(child, "to", 0.0f, &to) ||
        from < 0.0f || !(to > from)) {
      *error = "<Target> needs from and to in seconds, from before to";
      return false;
    }
    targets_.push_back({frameOf(from), frameOf(to)});
    return true;
  }
  float at = 0.0f;
  if (!scene_values::ReadFloat(child, "at", -1.0f, &at) || at < 0.0f) {
    *error = "<" + kind + "> needs its time in seconds";
    return false;
  }
  Step step{frameOf(at), Step::kHit, false, {}};
  for (float& value : step.values) value = std::nanf("");
  if (kind == "Pulse") {
    const std::string pulse = child.GetAttributeString("kind", oStringA()).Text();
    const std::string object = child.GetAttributeString("object", oStringA()).Text();
    if ((pulse != "A" && pulse != "B") || (object != "probe" && object != "ship")) {
      *error = "<Pulse> needs a kind A or B and an object probe or ship";
      return false;
    }
    step.kind = pulse == "A" ? Step::kPulseA : Step::kPulseB;
    step.onShip = object == "ship";
  } else if (kind == "Reading") {
    // In the order of the readings' fields: the four levels, the three
    // distances.
    const char* names[] = {"cockpit", "hull", "component", "drive", "beacon", "forcefield", "tower"};
    step.kind = Step::kReading;
    for (size_t i = 0; i < std::size(names); ++i) {
      const std::string text = child.GetAttributeString(names[i], oStringA()).Text();
      if (i >= 4 && text == "none") {
        step.values[i] = AudioSceneShipReadings::kNothingNear;
      } else if (!scene_values::ReadFloat(child, names[i], std::nanf(""), &step.values[i])) {
        *error = std::string("<Reading> ") + names[i] + " must be a number" + (i >= 4 ? " or none" : "");
        return false;
      }
    }
  }
  steps_.push_back(step);
  return true;
}

bool MixScene::ReadElements(AudioSceneKit& kit, const XmlElementRef& scene, std::string* error) {
  scene_values::ReadFloat(scene, "step", 1.0f / 60.0f, &step_);
  bool haveProbe = false, haveMix = false, haveEmitters = false, haveScheme = false;
  for (uint32_t i = 0; i < scene.CountChildren(nullptr); ++i) {
    const XmlElementRef child = scene.GetChild(i);
    const std::string kind = child.GetName().Text();
    if ((kind == "Emitters" && haveEmitters) || (kind == "Scheme" && haveScheme) || (kind == "Probe" && haveProbe) ||
        (kind == "MixRtpc" && haveMix)) {
      *error = "a mix scene has one <" + kind + ">";
      return false;
    }
    if (kind == "Emitters") {
      const std::string source = child.GetAttributeString("source", oStringA()).Text();
      const std::string name = child.GetAttributeString("set", oStringA()).Text();
      std::vector<AudioDataResource> resources;
      if (!scene_values::CompileSource(kit.Options().dataFolder, source, &resources, error) ||
          !scene_values::ReadEmitterSet(resources, name, source, &set_, error)) {
        return false;
      }
      haveEmitters = true;
    } else if (kind == "Scheme") {
      if (!items_.Load(kit.Options().dataFolder, child.GetAttributeString("source", oStringA()).Text(),
                       {{"Project:AudioMixScheme:mix", AudioMixSchemeType()}}, error)) {
        return false;
      }
      haveScheme = true;
    } else if (kind == "Probe") {
      float pulseA[2], pulseB[2];
      const float none[2] = {std::nanf(""), std::nanf("")};
      float focus = 0.0f;
      if (!scene_values::ReadPoint(child, "position", &probe_.place.position) ||
          !scene_values::ReadFloat(child, "focus", std::nanf(""), &focus) || !ReadPair(child, "pulseA", none, pulseA) ||
          !ReadPair(child, "pulseB", none, pulseB)) {
        *error = "<Probe> needs a position of three numbers; focus a number, pulseA and pulseB two each";
        return false;
      }
      // The target focus and the two pulses' settings, where MixFocus
      // reads them.
      hasFocus_ = !std::isnan(focus);
      hasPulseA_ = !std::isnan(pulseA[0]);
      hasPulseB_ = !std::isnan(pulseB[0]);
      focusAt_ = focusBlock_.Reserve(4);
      focusBlock_.PutF32(focusAt_, hasFocus_ ? focus : 0.0f);
      pulseAAt_ = focusBlock_.Reserve(8);
      focusBlock_.PutF32(pulseAAt_, pulseA[0]);
      focusBlock_.PutF32(pulseAAt_ + 4, pulseA[1]);
      pulseBAt_ = focusBlock_.Reserve(8);
      focusBlock_.PutF32(pulseBAt_, pulseB[0]);
      focusBlock_.PutF32(pulseBAt_ + 4, pulseB[1]);
      haveProbe = true;
    } else if (kind == "Play") {
      plays_.push_back({child.GetAttributeString("emitter", oStringA()).Text(),
                        child.GetAttributeString("event", oStringA()).Text(),
                        child.GetAttributeString("pair", oStringA()) == oStringA("1")});
    } else if (kind == "MixRtpc") {
      // The 88-byte description: the events (none here), the two names,
      // the window, the glide rate and the eight ranges.
      const uint32_t at = mixBlock_.Reserve(sizeof(AudioMixRtpcDesc));
      const std::string first = child.GetAttributeString("first", oStringA()).Text();
      const std::string second = child.GetAttributeString("second", oStringA()).Text();
      float window = 0.0f, glide = 0.0f;
      if (first.empty() || second.empty() || !scene_values::ReadFloat(child, "window", 0.0f, &window) ||
          !scene_values::ReadFloat(child, "glide", 0.0f, &glide)) {
        *error = "<MixRtpc> needs its first and second names; window and glide numbers";
        return false;
      }
      mixBlock_.PointAtText(at + offsetof(AudioMixRtpcDesc, rtpcs), first.c_str());
      mixBlock_.PointAtText(at + offsetof(AudioMixRtpcDesc, rtpcs) + 4, second.c_str());
      mixBlock_.PutF32(at + offsetof(AudioMixRtpcDesc, hitWindow), window);
      mixBlock_.PutF32(at + offsetof(AudioMixRtpcDesc, glideRate), glide);
      const float unit[2] = {0.0f, 1.0f};
      for (size_t t = 0; t < std::size(kTermNames); ++t) {
        float range[2];
        if (!ReadPair(child, kTermNames[t], unit, range)) {
          *error = std::string("<MixRtpc> ") + kTermNames[t] + " needs a minimum and a maximum";
          return false;
        }
        const uint32_t slot = at + static_cast<uint32_t>(offsetof(AudioMixRtpcDesc, ranges) + t * 8);
        mixBlock_.PutF32(slot, range[0]);
        mixBlock_.PutF32(slot + 4, range[1]);
      }
      haveMix = true;
    } else if (kind == "Pulse" || kind == "Hit" || kind == "Reading" || kind == "Target") {
      if (!ReadTimeline(child, kind, error)) return false;
    } else if (kind != "Watch") {
      *error = "unknown element <" + kind + ">";
      return false;
    }
  }
  if (!haveEmitters || !haveScheme || !haveProbe || !haveMix) {
    *error = "a mix scene needs <Emitters>, <Scheme>, <Probe> and <MixRtpc>";
    return false;
  }
  return true;
}

bool MixScene::MakeObjects(AudioSceneKit& kit, std::string* error) {
  BlockBuilder helperBlock;
  helperBlock.AppendText(kSchemeItem);
  if (!focusImage_.Place(focusBlock_) || !helperImage_.Place(helperBlock) || !mixImage_.Place(mixBlock_)) {
    *error = "no room in the resource arena";
    return false;
  }
  auto add = [](ObjectPrototype& prototype, uint32_t key, const void* data, uint32_t bytes) {
    return prototype.AddComponentByKey(key, data, bytes);
  };
  // The root: the mix focus directory its children register with.
  prototypes_.push_back(std::make_unique<ObjectPrototype>("MixSceneRoot"));
  if (!add(*prototypes_.back(), MixFocusDirectory::kClassKey, nullptr, 0)) {
    *error = "the root's prototype could not be made";
    return false;
  }
  root_ = kit.Create(*prototypes_.back());
  directory_ = FindSceneComponent<MixFocusDirectory>(root_);
  if (directory_ == nullptr) {
    *error = "the root did not go live";
    return false;
  }

  // The probe: its neighbours, the emitter manager, the focus, the mixer.
  probe_.items = &items_;
  MixProbeFakes* fakes = &probe_;
  AudioEmitterManagerData managerData{};
  MixFocusData focusData{};
  auto at = [this](uint32_t offset) { return focusImage_.At(offset); };
  if (hasFocus_) focusData.targetFocus = Ptr32<const float>(reinterpret_cast<const float*>(at(focusAt_)));
  if (hasPulseA_) {
    focusData.pulseA =
        Ptr32<const MixFocusPulseSettings>(reinterpret_cast<const MixFocusPulseSettings*>(at(pulseAAt_)));
  }
  if (hasPulseB_) {
    focusData.pulseB =
        Ptr32<const MixFocusPulseSettings>(reinterpret_cast<const MixFocusPulseSettings*>(at(pulseBAt_)));
  }
  AudioMixerHelperData helperData{Ptr32<const char>(reinterpret_cast<const char*>(helperImage_.Data()))};
  prototypes_.push_back(std::make_unique<ObjectPrototype>("MixSceneProbe"));
  ObjectPrototype& probe = *prototypes_.back();
  // The focus before the mixer: the value it sets in a frame is the one
  // the scheme sends in that frame.
  if (!probe.AddComponent(MixProbeServices::kClassName, &fakes, sizeof(fakes)) ||
      !add(probe, AudioEmitterManager::kClassKey, &managerData, sizeof(managerData)) ||
      !add(probe, MixFocus::kClassKey, &focusData, sizeof(focusData)) ||
      !add(probe, AudioMixerHelper::kClassKey, &helperData, sizeof(helperData))) {
    *error = "the probe's prototype could not be made";
    return false;
  }
  probeObject_ = kit.Create(probe, UseEmitterSet(set_), root_);
  manager_ = FindSceneComponent<AudioEmitterManager>(probeObject_);
  helper_ = FindSceneComponent<AudioMixerHelper>(probeObject_);
  if (manager_ == nullptr || helper_ == nullptr) {
    *error = "the probe did not go live";
    return false;
  }

  // The player's ship: flown by the player, its focus inert; its mix RTPC.
  PlayerShipControl* control = &shipControl_;
  prototypes_.push_back(std::make_unique<ObjectPrototype>("MixSceneShip"));
  ObjectPrototype& ship = *prototypes_.back();
  if (!ship.AddComponent(MixShipServices::kClassName, &control, sizeof(control)) ||
      !add(ship, MixFocus::kClassKey, &focusData, sizeof(focusData)) ||
      !add(ship, AudioMixRtpcComponent::kClassKey, mixImage_.Data(), sizeof(AudioMixRtpcDesc))) {
    *error = "the ship's prototype could not be made";
    return false;
  }
  ship_ = kit.Create(ship, nullptr, root_);
  shipFocus_ = FindSceneComponent<MixFocus>(ship_);
  mixRtpc_ = FindSceneComponent<AudioMixRtpcComponent>(ship_);
  if (shipFocus_ == nullptr || mixRtpc_ == nullptr) {
    *error = "the player's ship did not go live";
    return false;
  }
  kit.SetPlayerShip(ship_);
  return true;
}

bool MixScene::Start(AudioSceneKit& kit, const XmlElementRef& scene, std::string* error) {
  if (!ReadElements(kit, scene, error) || !MakeObjects(kit, error)) return false;
  // Each sound as an event of its emitter, played while the emitter is
  // active.
  for (const Play& play : plays_) {
    const CountedPtr<AudioEmitter> emitter = manager_->FindEmitter(play.emitter.c_str());
    if (!emitter) {
      *error = "the emitter set has no emitter '" + play.emitter + "'";
      return false;
    }
    const uint32_t flags =
        AudioEmitterEvent::kNoBaseName | (play.pair ? uint32_t{AudioEmitterEvent::kBeginEndPair} : 0u);
    events_.push_back(AudioEmitter::CreateEvent(emitter.Get(), oStringA(play.event.c_str()), flags));
    events_.back().StartEvent();
  }
  return true;
}

void MixScene::Take(AudioSceneKit& kit, const Step& step) {
  switch (step.kind) {
    case Step::kPulseA:
    case Step::kPulseB: {
      // As the impact code does it: the focus through the object's handle.
      const GameObjectHandle& object = step.onShip ? ship_ : probeObject_;
      IMixFocus* focus = object.GetInterface<IMixFocus>();
      const bool a = step.kind == Step::kPulseA;
      kit.Note(std::string("pulse ") + (a ? "A" : "B") + (step.onShip ? " ship" : " probe") +
               (focus == nullptr ? " (no focus)" : ""));
      if (focus == nullptr) return;
      if (a) {
        focus->StartPulseA();
      } else {
        focus->StartPulseB();
      }
      return;
    }
    case Step::kHit:
      hitFrame_ = frame_;
      kit.Note("hit");
      return;
    case Step::kReading: {
      float* fields[] = {&readings_.cockpitFeedback, &readings_.hullDamage, &readings_.componentValue, &readings_.drive,
                         &readings_.navBeacon,       &readings_.forceField, &readings_.commsTower};
      std::string note = "reading";
      for (size_t i = 0; i < std::size(fields); ++i) {
        if (std::isnan(step.values[i])) continue;
        *fields[i] = step.values[i];
      }
      for (const float* field : fields) {
        note +=
            " " + (*field >= AudioSceneShipReadings::kNothingNear ? std::string("none") : scene_values::Number(*field));
      }
      kit.Note(note);
      return;
    }
  }
}

std::string MixScene::ProbeRow() const {
  std::string row = "probe source";
  const MixScheme& scheme = helper_->Scheme();
  float source = 0.0f;
  for (const MixParameter& parameter : scheme.Parameters()) {
    if (parameter.source != nullptr && parameter.sourceName == oStringA("MixFocus")) source = parameter.source->Value();
  }
  row += " " + scene_values::Number(source);
  for (const MixParameter& parameter : scheme.Parameters()) {
    if (parameter.target == nullptr) continue;
    row += " " + std::string(parameter.targetName.Text()) + "=" + scene_values::Number(parameter.target->lastValue);
  }
  const CountedPtr<AudioEmitter> engine = manager_->FindEmitter("Engine");
  const AudioObject* object = engine ? engine->Object() : nullptr;
  float value = 0.0f;
  if (object != nullptr && object->EngineId() != AudioObject::kNoEngineId &&
      ssnd::engine::GetRTPCValue(ssnd::HashName("Mix_Focus"), object->EngineId(), &value) == ssnd::kSuccess) {
    row += " engine " + scene_values::Number(value);
  } else {
    row += " engine -";
  }
  const MixFocus* focus = FindSceneComponent<MixFocus>(probeObject_);
  row += " pulses " + std::to_string(focus != nullptr ? focus->Pulses().size() : 0);
  return row;
}

void MixScene::Frame(AudioSceneKit& kit, float, float) {
  bool targeted = false;
  for (const Window& w : targets_) targeted = targeted || (frame_ >= w.from && frame_ < w.to);
  const bool wasTargeted = kit.ConditionManager().GetCurrentTarget() == probeObject_;
  if (targeted != wasTargeted) kit.Note(targeted ? "target probe" : "target none");
  kit.SetCurrentTarget(targeted ? probeObject_ : GameObjectHandle());
  for (const Step& step : steps_) {
    if (step.frame == frame_) Take(kit, step);
  }
  readings_.sinceHit = hitFrame_ >= 0 ? static_cast<float>(frame_ - hitFrame_) * step_ : -1.0f;
  kit.SetShipReadings(readings_);
}

void MixScene::AfterFrame(AudioSceneKit& kit) {
  kit.Note(ProbeRow());
  kit.Note("ship pulses " + std::to_string(shipFocus_->Pulses().size()) + " listed " +
           (shipFocus_->InUpdateList() ? "1" : "0"));
  kit.Note("mix " + scene_values::Number(mixRtpc_->FirstValue()) + " " + scene_values::Number(mixRtpc_->SecondValue()) +
           " component " + scene_values::Number(mixRtpc_->ShipComponentTerm()));
  kit.Note("directory " + std::to_string(directory_->Count()));
  ++frame_;
}

void MixScene::Stop(AudioSceneKit& kit) {
  // The objects go with the kit's world.
  for (AudioEmitterHandle& event : events_) event.DestroyEvent();
  events_.clear();
  kit.SetCurrentTarget(GameObjectHandle());
  kit.SetPlayerShip(GameObjectHandle());
  directory_ = nullptr;
  helper_ = nullptr;
  manager_ = nullptr;
  shipFocus_ = nullptr;
  mixRtpc_ = nullptr;
}

}  // namespace

std::unique_ptr<AudioScene> MakeMixScene() { return std::make_unique<MixScene>(); }
