// The "flyby" scene: a probe with the stand-in emitter set flies past the
// listener (at the origin) along a straight path. Its emitter manager
// switches its emitters on within their radii (one a frame, as for any
// object not the player's), moves them and their audio objects (the speed
// gives the doppler); its mix focus sets "MixFocus" on the stand-in mix
// focus scheme while the probe is the player's current target; two
// location-sphere reverb zones on its way hand the emitters' sends from one
// bus to the other.
//
//   <Emitters source="..xml" set=".."/>        an emitter set of the data folder
//   <Scheme source="..xml"/>                    the mix scheme of the probe
//   <Path from="x y z" to="x y z"/>             over the scene's seconds
//   <Play emitter=".." event=".." pair="0|1"/>  an event of the emitter (a pair:
//                                               "<event>_b" and "_e")
//   <Target from="seconds" to="seconds" focus=".."/>   the current target
//   <Zone bus=".." position="x y z" radius=".." priority=".."/>
//
// Each frame's "scene" rows: the probe's place, its active emitters, the
// focus value and the engine's doppler ("-" while it has no object), and
// each reverberant object's zone with its send and the other (fading) one
// ("reverb <zone>:<send>/<other> ...").
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_prototype.h"
#include "galaxy/systems/location_interface.h"
#include "game/audio/audio_emitter_manager.h"
#include "game/audio/audio_emitter_set.h"
#include "game/audio/audio_mixer_interface.h"
#include "game/audio/audio_object.h"
#include "game/audio/audio_reverb_manager.h"
#include "game/audio/audio_reverb_zone.h"
#include "game/audio/mix_focus.h"
#include "game/audio/mix_scheme.h"
#include "game/interfaces/kinematic_rig.h"
#include "tools/audiodata/audio_data_compiler.h"
#include "tools/audioscene/audio_scene.h"
#include "tools/audioscene/scene_objects.h"
#include "tools/audioscene/scene_values.h"
#include "tools/standin_galaxy/arena_image.h"

namespace {

class FlybyScene final : public AudioScene {
 public:
  bool Start(AudioSceneKit& kit, const XmlElementRef& scene, std::string* error) override;
  void Frame(AudioSceneKit& kit, float seconds, float dt) override;
  void Stop(AudioSceneKit& kit) override;

 private:
  struct Play {
    std::string emitter, event;
    bool pair;
  };
  struct Window {
    float from, to;
  };
  bool ReadSource(AudioSceneKit& kit, const XmlElementRef& element, const char* type, AudioDataResource* out,
                  std::string* error);

  ComponentType<ProbeServices> probeType_{ProbeServices::kClassName, 1};
  ComponentType<PlaceServices> placeType_{PlaceServices::kClassName, 4};
  ProbeFakes probe_;
  std::vector<std::unique_ptr<ScenePlace>> zonePlaces_;
  std::vector<std::unique_ptr<ObjectPrototype>> prototypes_;
  std::vector<GameObjectHandle> objects_;
  ArenaImage schemeImage_, textImage_, focusImage_;
  AudioMixSchemeRecord* schemeRecord_ = nullptr;
  AudioEmitterManager* manager_ = nullptr;
  oVector4 from_, to_;
  float seconds_ = 1.0f;
  std::vector<Play> plays_;
  std::vector<AudioEmitterHandle> events_;
  std::vector<Window> targets_;
  bool started_ = false;
};

bool FlybyScene::ReadSource(AudioSceneKit& kit, const XmlElementRef& element, const char* type, AudioDataResource* out,
                            std::string* error) {
  const std::string source = element.GetAttributeString("source", oStringA()).Text();
  const std::string name = element.GetAttributeString("set", oStringA()).Text();
  std::vector<AudioDataResource> resources;
  if (!scene_values::CompileSource(kit.Options().dataFolder, source, &resources, error)) return false;
  for (AudioDataResource& resource : resources) {
    if (resource.type == type && (name.empty() || resource.name == name)) {
      *out = std::move(resource);
      return true;
    }
  }
  *error = "no " + std::string(type) + " '" + name + "' in " + source;
  return false;
}

bool FlybyScene::Start(AudioSceneKit& kit, const XmlElementRef& scene, std::string* error) {
  float seconds = 0.0f;
  scene_values::ReadFloat(scene, "seconds", 1.0f, &seconds);
  seconds_ = seconds;
  AudioDataResource emitters, scheme;
  if (!ReadSource(kit, scene.FindChild("Emitters"), "Project:AudioEmitters:emit", &emitters, error) ||
      !ReadSource(kit, scene.FindChild("Scheme"), "Project:AudioMixScheme:mix", &scheme, error)) {
    return false;
  }
  const XmlElementRef path = scene.FindChild("Path");
  if (!scene_values::ReadPoint(path, "from", &from_) || !scene_values::ReadPoint(path, "to", &to_)) {
    *error = "<Path> needs from and to of three numbers each";
    return false;
  }
  // The zones' bus names and the focus value live in the arena, where the
  // components read their descriptions.
  struct ZoneEntry {
    std::string bus;
    oVector4 position;
    float radius, priority;
  };
  std::vector<ZoneEntry> zones;
  float focus = 0.0f;
  for (uint32_t i = 0; i < scene.CountChildren(nullptr); ++i) {
    const XmlElementRef child = scene.GetChild(i);
    const std::string kind = child.GetName().Text();
    if (kind == "Play") {
      plays_.push_back({child.GetAttributeString("emitter", oStringA()).Text(),
                        child.GetAttributeString("event", oStringA()).Text(),
                        child.GetAttributeString("pair", oStringA()) == oStringA("1")});
    } else if (kind == "Target") {
      Window w{0.0f, 0.0f};
      if (!scene_values::ReadFloat(child, "from", 0.0f, &w.from) ||
          !scene_values::ReadFloat(child, "to", 0.0f, &w.to) ||
          !scene_values::ReadFloat(child, "focus", 0.0f, &focus)) {
        *error = "<Target> numbers must be numbers";
        return false;
      }
      targets_.push_back(w);
    } else if (kind == "Zone") {
      ZoneEntry z{child.GetAttributeString("bus", oStringA()).Text(), oVector4::Zero(), 0.0f, 1.0f};
      if (z.bus.empty() || !scene_values::ReadPoint(child, "position", &z.position) ||
          !scene_values::ReadFloat(child, "radius", 0.0f, &z.radius) || !(z.radius > 0.0f) ||
          !scene_values::ReadFloat(child, "priority", 1.0f, &z.priority)) {
        *error = "<Zone> needs a bus, a position and a radius above 0";
        return false;
      }
      zones.push_back(z);
    } else if (kind != "Emitters" && kind != "Scheme" && kind != "Path" && kind != "Watch") {
      *error = "unknown element <" + kind + ">";
      return false;
    }
  }
  BlockBuilder texts;
  std::vector<uint32_t> busAt;
  for (const ZoneEntry& z : zones) busAt.push_back(texts.AppendText(z.bus.c_str()));
  BlockBuilder focusBlock;
  focusBlock.PutF32(focusBlock.Reserve(4), focus);
  if (!schemeImage_.Place(scheme.block) || !textImage_.Place(texts) || !focusImage_.Place(focusBlock)) {
    *error = "no room in the resource arena";
    return false;
  }
  schemeRecord_ = reinterpret_cast<AudioMixSchemeRecord*>(schemeImage_.Data());

  // The probe: its neighbours, the emitter manager with the set, the focus.
  ArenaImage setImage;
  AudioEmitterSetData set;
  oStringA reason;
  if (!setImage.Place(emitters.block) ||
      !ReadAudioEmitterSet(reinterpret_cast<const AudioEmittersRecord*>(setImage.Data()), &set, &reason)) {
    *error = std::string("AudioEmitters '") + emitters.name + "': " + reason.Text();
    return false;
  }
  probe_.place.position = from_;
  probe_.place.velocity = (to_ - from_) * (1.0f / seconds_);
  probe_.place.velocity = oVector4(probe_.place.velocity.x(), probe_.place.velocity.y(), probe_.place.velocity.z(), 0);
  ProbeFakes* fakes = &probe_;
  AudioEmitterManagerData managerData{};
  MixFocusData focusData{};
  focusData.targetFocus = Ptr32<const float>(reinterpret_cast<const float*>(focusImage_.Data()));
  prototypes_.push_back(std::make_unique<ObjectPrototype>("FlybyProbe"));
  ObjectPrototype& probe = *prototypes_.back();
  if (!probe.AddComponent(ProbeServices::kClassName, &fakes, sizeof(fakes)) ||
      !probe.AddComponentByKey(AudioEmitterManager::kClassKey, &managerData, sizeof(managerData)) ||
      !probe.AddComponentByKey(MixFocus::kClassKey, &focusData, sizeof(focusData))) {
    *error = "the probe's prototype could not be made";
    return false;
  }
  const GameObjectHandle handle = kit.Create(probe, UseEmitterSet(set));
  GameObject* object = GameObject::FromHandle(handle);
  if (object == nullptr) {
    *error = "the probe did not go live";
    return false;
  }
  objects_.push_back(handle);
  manager_ = FindSceneComponent<AudioEmitterManager>(object);
  if (manager_ == nullptr) {
    *error = "the probe has no emitter manager";
    return false;
  }

  for (size_t z = 0; z < zones.size(); ++z) {
    zonePlaces_.push_back(std::make_unique<ScenePlace>());
    zonePlaces_.back()->position = zones[z].position;
    ScenePlace* place = zonePlaces_.back().get();
    AudioReverbZoneData zoneData{AudioReverbZoneComponent::kLocationSphere,
                                 Ptr32<const char>(reinterpret_cast<const char*>(textImage_.At(busAt[z]))),
                                 zones[z].radius,
                                 0.0f,
                                 zones[z].priority,
                                 Ptr32<const char>()};
    prototypes_.push_back(std::make_unique<ObjectPrototype>("FlybyZone"));
    if (!prototypes_.back()->AddComponent(PlaceServices::kClassName, &place, sizeof(place)) ||
        !prototypes_.back()->AddComponentByKey(AudioReverbZoneComponent::kClassKey, &zoneData, sizeof(zoneData))) {
      *error = "a zone's prototype could not be made";
      return false;
    }
    const GameObjectHandle zone = kit.Create(*prototypes_.back());
    if (!zone.IsSet()) {
      *error = "a zone did not go live";
      return false;
    }
    objects_.push_back(zone);
  }
  return true;
}

void FlybyScene::Frame(AudioSceneKit& kit, float seconds, float dt) {
  const float t = std::min(seconds / seconds_, 1.0f);
  probe_.place.position = from_ + (to_ - from_) * t;
  probe_.place.position = oVector4(probe_.place.position.x(), probe_.place.position.y(), probe_.place.position.z(), 1);
  bool targeted = false;
  for (const Window& w : targets_) targeted = targeted || (seconds >= w.from && seconds < w.to);
  kit.SetCurrentTarget(targeted ? objects_.front() : GameObjectHandle());
  if (!started_) {
    // The scheme over the probe's emitters, then the sounds.
    MixScheme::Services services;
    services.audio = &kit.Audio();
    services.emitters = manager_;
    oStringA reason;
    if (!probe_.mixer.scheme.Build(schemeRecord_, services, &reason)) {
      kit.Note(std::string("scheme not built: ") + reason.Text());
    }
    // Each sound as an event of its emitter: started now, played while the
    // emitter is active and again when it comes back.
    for (const Play& play : plays_) {
      const CountedPtr<AudioEmitter> emitter = manager_->FindEmitter(play.emitter.c_str());
      if (!emitter) {
        kit.Note("no emitter " + play.emitter);
        continue;
      }
      const uint32_t flags =
          AudioEmitterEvent::kNoBaseName | (play.pair ? uint32_t{AudioEmitterEvent::kBeginEndPair} : 0u);
      events_.push_back(AudioEmitter::CreateEvent(emitter.Get(), oStringA(play.event.c_str()), flags));
      events_.back().StartEvent();
    }
    started_ = true;
  }
  probe_.mixer.scheme.Update(dt);
  uint32_t active = 0;
  for (const char* name : {"Engine", "Hiss", "Beacon"}) {
    const CountedPtr<AudioEmitter> emitter = manager_->FindEmitter(name);
    if (emitter && emitter->GetState() != AudioEmitter::kInactive) ++active;
  }
  const CountedPtr<AudioEmitter> engine = manager_->FindEmitter("Engine");
  const AudioObject* engineObject = engine ? engine->Object() : nullptr;
  kit.Note("probe " + scene_values::Number(probe_.place.position.x()) + " active " + std::to_string(active) +
           " focus " + scene_values::Number(probe_.mixer.focus) + " doppler " +
           (engineObject != nullptr ? scene_values::Number(engineObject->LastDoppler()) : std::string("-")));
  std::string reverb = "reverb";
  for (const AudioReverbObject* object : kit.Reverb().ReverbObjects()) {
    const int32_t current = object->CurrentSend();
    reverb += " " + std::to_string(object->CurrentZoneId()) + ":" + scene_values::Number(object->Send(current).value) +
              "/" + scene_values::Number(object->Send(1 - current).value);
  }
  kit.Note(reverb);
}

void FlybyScene::Stop(AudioSceneKit&) {
  // The objects go with the kit's world.
  for (AudioEmitterHandle& event : events_) event.DestroyEvent();
  events_.clear();
  probe_.mixer.scheme.Clear();
  manager_ = nullptr;
}

}  // namespace

std::unique_ptr<AudioScene> MakeFlybyScene() { return std::make_unique<FlybyScene>(); }
