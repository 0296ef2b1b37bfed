// The "stellar" scene: the real stellar ambience hears a star system
// generated from the stand-in galaxy ("Sol" as the client's galaxy has it,
// from its authored records) while the listener crosses one planet's ring
// and turns towards and away from the galactic core. In the ambient mode
// the ambience makes one sound object per star, planet and station and
// starts the ring and core ambiences as the listener passes into the ring
// and faces the core; in the body mode stars, planets and moons get their
// body audio. The scene runs the flight state's hub of the mode each frame,
// after the audio update (so the listener is this frame's).
//
//   <System name="Sol" ring="Saturn" from="20000" to="-20000"/>
//       the system (by any name the stand-in galaxy knows), the planet
//       whose ring the listener crosses, half way across the ring, from
//       `from` metres above its plane to `to` over the scene's seconds;
//       the ring's frame there is the scene's frame
//   <Ambience mode="0" coreScale="1" ringMargin="1000"/>
//       the ambience's data (mode 0 ambient environment, 1 body audio)
//   <Core direction="0 0 1" distance="26000"/>
//       the galactic core as the scene's system scene answers it: its
//       direction in the scene's frame and its distance in light years; the
//       core focus is how much the view faces it (0 .. 1)
//   <View at="s" yaw="degrees"/>
//       the listener's heading about the ring's axis (0 faces +z), in
//       straight steps between the keys (the first before, the last after)
//
// "scene" rows: "stellar '<system>' <n> objects: <s> stars, <p> planets,
// <t> stations; <r> rings; crossing '<ring>' of '<planet>' radii <inner>
// <outer> thickness <t>", "stellar object <kit id> <name>" for each body's
// sound object in the system's table order and "stellar global <kit id>"
// (the audio service's global object) once, then each frame "stellar
// height <m> yaw <degrees> focus <core focus> ring <0|1> core <0|1>" (as
// the ambience stands after the frame's update).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_prototype.h"
#include "galaxy/generatordata/star_class_tables.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/star_system.h"
#include "galaxy/systemscene/system_scene_interface.h"
#include "game/audio/audio_object.h"
#include "game/audio/flight_transition_state.h"
#include "game/audio/stellar_ambience.h"
#include "tools/audioscene/audio_scene.h"
#include "tools/audioscene/scene_objects.h"
#include "tools/audioscene/scene_values.h"
#include "tools/galaxydump/system_dump.h"
#include "tools/standin_galaxy/standin_world.h"
#include "tools/systemrender/render_doubles.h"
#include "tools/systemrender/tool_world.h"

namespace {

constexpr float kDegrees = 0.017453292f;

// The in-flight scene as the ambience asks it: the system's location, the
// core from the scene file.
class SceneSystem final : public ISystemScene {
 public:
  void GetDistanceToSystem(oVector4* out, const SystemRequestRef&, uint32_t) const override { *out = oVector4::Zero(); }
  float GetCoreFocus(const oMatrix44& view) const override {
    const float c = Dot3f(view.Row(2), core);
    return std::clamp(c, 0.0f, 1.0f);
  }
  double GetGalacticCoreDistance(oVector3d* direction) const override {
    if (direction != nullptr) *direction = {core.x(), core.y(), core.z()};
    return coreDistance;
  }
  const BodyFrameLocation* GetSystemAddress() const override { return &location; }

  BodyFrameLocation location;
  oVector4 core = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  double coreDistance = 0.0;
};

// What the ambience finds on its own object: the galaxy over the one
// system, the system scene and the two flight-state hubs the scene runs.
struct StellarServices {
  IKilnstar* kilnstar = nullptr;
  ISystemScene* scene = nullptr;
  AudioUpdateHubA* ambientHub = nullptr;
  AudioUpdateHubB* bodyHub = nullptr;
};

class StellarServicesComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "AudioSceneStellar";
  StellarServicesComponent(GameObject* owner, const void* data)
      : ComponentBase(owner, data), services_(*static_cast<StellarServices* const*>(data)) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IKilnstar>(registry, services_->kilnstar, clearing);
    RegisterInterface<ISystemScene>(registry, services_->scene, clearing);
    RegisterInterface<AudioUpdateHubA>(registry, services_->ambientHub, clearing);
    RegisterInterface<AudioUpdateHubB>(registry, services_->bodyHub, clearing);
  }

 private:
  StellarServices* services_;
};

class StellarScene final : public AudioScene {
 public:
  // The system goes first, then the class tables its galaxy built (built
  // again by the next scene that needs them), before the heap they came
  // from does.
  ~StellarScene() override {
    kilnstar_.reset();
    system_.reset();
    ClearStarClassTables();
  }
  bool Start(AudioSceneKit& kit, const XmlElementRef& scene, std::string* error) override;
  void Frame(AudioSceneKit& kit, float seconds, float dt) override;
  void AfterFrame(AudioSceneKit& kit) override;
  void Stop(AudioSceneKit& kit) override;

 private:
  struct Key {
    float at, yaw;
  };
  float YawAt(float seconds) const;

  standin::StandInWorld galaxy_;
  GenerationWorld generation_;
  std::unique_ptr<StarSystem> system_;
  std::unique_ptr<systemrender::SingleSystemKilnstar> kilnstar_;
  SceneSystem systemScene_;
  AudioUpdateHubA ambientHub_;
  AudioUpdateHubB bodyHub_;
  ComponentType<StellarServicesComponent> servicesType_{StellarServicesComponent::kClassName, 1};
  StellarServices services_;
  std::unique_ptr<ObjectPrototype> prototype_;
  GameObjectHandle object_;
  AudioStellarAmbience* ambience_ = nullptr;
  uint32_t mode_ = 0;
  float from_ = 0.0f, to_ = 0.0f, seconds_ = 1.0f;
  float height_ = 0.0f, yaw_ = 0.0f, focus_ = 0.0f, dt_ = 0.0f;
  std::vector<Key> keys_;
};

bool StellarScene::Start(AudioSceneKit& kit, const XmlElementRef& scene, std::string* error) {
  const auto fail = [error](const std::string& why) {
    *error = why;
    return false;
  };
  scene_values::ReadFloat(scene, "seconds", 1.0f, &seconds_);
  const XmlElementRef systemElement = scene.FindChild("System");
  const std::string name = systemElement.GetAttributeString("name", oStringA()).Text();
  const std::string ringOf = systemElement.GetAttributeString("ring", oStringA()).Text();
  if (!systemElement.IsValid() || name.empty() || ringOf.empty() ||
      !scene_values::ReadFloat(systemElement, "from", 0.0f, &from_) ||
      !scene_values::ReadFloat(systemElement, "to", 0.0f, &to_)) {
    return fail("<System> names the system and the planet whose ring is crossed, from and to in metres");
  }
  StellarAmbienceData data{};
  const XmlElementRef ambience = scene.FindChild("Ambience");
  if (ambience.IsValid()) {
    mode_ = ambience.GetAttributeUInt("mode", 0);
    if (mode_ > AudioStellarAmbience::kBodyAudio ||
        !scene_values::ReadFloat(ambience, "coreScale", 1.0f, &data.coreFocusScale) ||
        !scene_values::ReadFloat(ambience, "ringMargin", 0.0f, &data.ringMargin)) {
      return fail("<Ambience> takes mode 0 or 1 and the numbers coreScale and ringMargin");
    }
  } else {
    data.coreFocusScale = 1.0f;
  }
  data.mode = mode_;
  for (uint32_t i = 0; i < scene.CountChildren(nullptr); ++i) {
    const XmlElementRef child = scene.GetChild(i);
    const std::string kind = child.GetName().Text();
    if (kind == "View") {
      Key key{0.0f, 0.0f};
      if (!scene_values::ReadFloat(child, "at", 0.0f, &key.at) ||
          !scene_values::ReadFloat(child, "yaw", 0.0f, &key.yaw) || (!keys_.empty() && !(key.at > keys_.back().at))) {
        return fail("<View> keys need their time (each after the one before) and a yaw in degrees");
      }
      keys_.push_back(key);
    } else if (kind == "Core") {
      oVector4 direction;
      float distance = 0.0f;
      if (!scene_values::ReadPoint(child, "direction", &direction) ||
          !scene_values::ReadFloat(child, "distance", 0.0f, &distance)) {
        return fail("<Core> takes a direction of three numbers and a distance");
      }
      direction = SetW(direction, 0.0f);
      const float length = std::sqrt(Dot3f(direction, direction));
      if (!(length > 0.0f)) return fail("<Core> takes a direction of three numbers and a distance");
      systemScene_.core = direction * (1.0f / length);
      systemScene_.coreDistance = distance;
    } else if (kind != "System" && kind != "Ambience" && kind != "Watch") {
      return fail("unknown element <" + kind + ">");
    }
  }

  // The system, generated as the client's galaxy has it.
  std::string why;
  if (!galaxy_.Build(kit.Options().galaxySource, {}, &why) ||
      !generation_.Start(galaxy_, kit.Options().generatorData, &why) || !generation_.InstallAuthoredSol(&why)) {
    return fail("the stand-in galaxy could not be built: " + why);
  }
  SystemAddress address;
  if (!galaxy_.FindSystem(name, &address)) return fail("no system '" + name + "' in the stand-in galaxy");
  system_ = generation_.ReadySystem(address, 2);
  if (system_ == nullptr) return fail("the system '" + name + "' did not become ready");
  const RingBody* ring = nullptr;
  uint32_t stars = 0, planets = 0, stations = 0, rings = 0;
  for (const StarSystem::TableEntry& entry : system_->BodyTable()) {
    const SystemBody* body = entry.body;
    stars += body->Kind() == kBodyStar ? 1 : 0;
    planets += body->Kind() == kBodyPlanet ? 1 : 0;
    stations += body->Kind() == kBodyStation ? 1 : 0;
    rings += body->Kind() == kBodyRing || body->Kind() == kBodyBelt ? 1 : 0;
    const char* parent = body->Parent() != nullptr ? body->Parent()->name.Text() : nullptr;
    if (ring == nullptr && body->Kind() == kBodyRing && parent != nullptr && ringOf == parent) {
      ring = static_cast<const RingBody*>(body);
    }
  }
  if (ring == nullptr) return fail("no ring of a planet named '" + ringOf + "' in '" + name + "'");
  // The scene's frame: the ring's, half way across it.
  BodyFrameLocation place;
  const double middle[3] = {0.5 * (ring->innerRadius + ring->outerRadius), 0.0, 0.0};
  const double rotation[3] = {0.0, 0.0, 0.0};
  const uint64_t ringAddress = ring->Address().Value();
  place.Init(static_cast<uint32_t>(ringAddress), static_cast<uint32_t>(ringAddress >> 32), middle, rotation);
  system_->SetReference(place.ToReference());
  systemScene_.location = place;
  kilnstar_ = std::make_unique<systemrender::SingleSystemKilnstar>(system_.get());

  services_ = {kilnstar_.get(), &systemScene_, &ambientHub_, &bodyHub_};
  StellarServices* services = &services_;
  prototype_ = std::make_unique<ObjectPrototype>("SceneStellar");
  if (!prototype_->AddComponent(StellarServicesComponent::kClassName, &services, sizeof(services)) ||
      !prototype_->AddComponentByKey(AudioStellarAmbience::kClassKey, &data, sizeof(data))) {
    return fail("the ambience's prototype could not be made");
  }
  object_ = kit.Create(*prototype_,
                       [this](GameObject* object) { ambience_ = FindSceneComponent<AudioStellarAmbience>(object); });
  if (GameObject::FromHandle(object_) == nullptr || ambience_ == nullptr) {
    return fail("the stellar ambience did not go live");
  }
  char line[320];
  std::snprintf(line, sizeof(line),
                "stellar '%s' %u objects: %u stars, %u planets, %u stations; %u rings; crossing '%s' of '%s' radii "
                "%.0f %.0f thickness %.0f",
                system_->Name().Text(), ambience_->BodyObjectCount(), stars, planets, stations, rings,
                ring->name.Text() != nullptr ? ring->name.Text() : "", ringOf.c_str(), ring->innerRadius,
                ring->outerRadius, ring->thickness);
  kit.Note(line);
  for (const StarSystem::TableEntry& entry : system_->BodyTable()) {
    if (const AudioObject* object = ambience_->BodyObject(entry.body->Address().Value())) {
      kit.Note("stellar object " + std::to_string(object->EngineId()) + " " + object->Name().Text());
    }
  }
  if (AudioObject* global = kit.Audio().GetGlobalAudioObject()) {
    kit.Note("stellar global " + std::to_string(global->EngineId()));
    global->Release();
  }
  return true;
}

float StellarScene::YawAt(float seconds) const {
  if (keys_.empty()) return 0.0f;
  if (seconds <= keys_.front().at) return keys_.front().yaw;
  for (size_t i = 1; i < keys_.size(); ++i) {
    if (seconds <= keys_[i].at) {
      const float t = (seconds - keys_[i - 1].at) / (keys_[i].at - keys_[i - 1].at);
      return keys_[i - 1].yaw + (keys_[i].yaw - keys_[i - 1].yaw) * t;
    }
  }
  return keys_.back().yaw;
}

void StellarScene::Frame(AudioSceneKit& kit, float seconds, float dt) {
  dt_ = dt;
  height_ = from_ + (to_ - from_) * std::min(seconds / seconds_, 1.0f);
  yaw_ = YawAt(seconds);
  const float s = std::sin(yaw_ * kDegrees), c = std::cos(yaw_ * kDegrees);
  oMatrix44 view = oMatrix44::Identity();
  view.rows[0] = oVector4(c, 0.0f, -s, 0.0f);
  view.rows[1] = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
  view.rows[2] = oVector4(s, 0.0f, c, 0.0f);
  view.translation = oVector4(0.0f, height_, 0.0f, 1.0f);
  kit.SetView(view);
  focus_ = systemScene_.GetCoreFocus(view);
}

void StellarScene::AfterFrame(AudioSceneKit& kit) {
  if (ambience_ == nullptr) return;
  float dt = dt_;
  (mode_ == AudioStellarAmbience::kBodyAudio ? static_cast<SubscriberHub&>(bodyHub_) : ambientHub_).Run(&dt);
  char line[160];
  std::snprintf(line, sizeof(line), "stellar height %.1f yaw %.2f focus %.4f ring %d core %d",
                static_cast<double>(height_), static_cast<double>(yaw_), static_cast<double>(focus_),
                ambience_->InsideRing() ? 1 : 0, ambience_->CorePlaying() ? 1 : 0);
  kit.Note(line);
}

void StellarScene::Stop(AudioSceneKit&) { ambience_ = nullptr; }

}  // namespace

std::unique_ptr<AudioScene> MakeStellarScene() { return std::make_unique<StellarScene>(); }
