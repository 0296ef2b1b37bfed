// The "station" scene: the player enters a station. The scene scripts the
// conditions; the real atmospheric mix and ambience components answer them:
// the four layer RTPCs and the cockpit's pressure, the "player_location"
// state, and a location ambience on the station's emitters that sounds only
// in its mode's place.
//
//   <Emitters source="..xml" set=".."/>         the station's emitter set
//   <Ambience mode="0|1" emitter=".." event=".."/>   0 inside, 1 outside
//   <Set at="seconds" condition=".." holds="0|1"/>
//
// Each frame's "scene" row: "location <player_location> ambience <0|1>
// pressurised <0|1> layers <four values>", as the components stood after
// the frame before.
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/activity_owner.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_prototype.h"
#include "engine/objects/readiness_reporter.h"
#include "game/audio/ambience.h"
#include "game/audio/atmospheric_mix.h"
#include "game/audio/audio_emitter_manager.h"
#include "game/audio/audio_emitter_set.h"
#include "game/audio/audio_station_info.h"
#include "game/interfaces/supercruise_services.h"
#include "tools/audiodata/audio_data_compiler.h"
#include "tools/audioscene/audio_scene.h"
#include "tools/audioscene/scene_objects.h"
#include "tools/audioscene/scene_values.h"
#include "tools/standin_galaxy/arena_image.h"

namespace {

// No flight transition is running.
class SteadyFlight final : public IFlightTransitionAudio {
 public:
  void EmergencyStop() override {}
  void SetTransition(int32_t) override {}
  // A constant answer, so whatever queries this service through the registry finds the transition
  // flag clear on each frame of the scene.
  bool IsTransitionFlagSet() const override { return false; }
};

class IndependentStation final : public IAudioStationInfo {
 public:
  int32_t GetFaction() const override { return 4; }
};

// The ambience activity's owner: the station object's emitters, the
// ambience component, the station's faction and the activity's data.
class AmbienceOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  // The result is an untyped address, so each member is cast to the exact interface asked for
  // first; a plain pointer to the object could be wrong when the interface is not its first base.
  // Until Start fills `ambience` and `emitters`, their lookups give null, the same as an unknown
  // id.
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IAudioAmbience>()) return static_cast<IAudioAmbience*>(ambience);
    if (id == InterfaceIdFor<IAudioEmitterManager>()) return static_cast<IAudioEmitterManager*>(emitters);
    if (id == InterfaceIdFor<IAudioStationInfo>()) return static_cast<IAudioStationInfo*>(&station);
    return nullptr;
  }
  ActivityDataSpan DataSpan() const override { return span; }
  using IActivityOwner::LookupInterface;

  // Both pointers are borrowed: the component belongs to the scene's `ambience_`, the emitters to
  // the live station object.
  AudioAmbienceComponent* ambience = nullptr;
  AudioEmitterManager* emitters = nullptr;
  // Mutable because the const lookup hands out a non-const pointer to it.
  mutable IndependentStation station;
  ActivityDataSpan span;
};

class StationScene final : public AudioScene {
 public:
  bool Start(AudioSceneKit& kit, const XmlElementRef& scene, std::string* error) override;
  void Frame(AudioSceneKit& kit, float seconds, float dt) override;
  void Stop(AudioSceneKit& kit) override;

 private:
  struct Change {
    float at;
    std::string condition;
    bool holds;
  };

  // Declared ahead of `prototypes_`, so it is constructed before and destroyed after the
  // prototypes that name its class.
  ComponentType<ProbeServices> objectType_{ProbeServices::kClassName, 1};
  // The station's prototype is given this member's address, so it has to stay in place while the
  // station object lives.
  ProbeFakes station_;
  std::vector<std::unique_ptr<ObjectPrototype>> prototypes_;
  SteadyFlight flight_;
  // Holds plain interface pointers, among them one to `flight_`. The components bound to it are
  // declared later and so are destroyed first.
  ServiceRegistry services_;
  std::unique_ptr<AtmosphericMixComponent> mix_;
  std::unique_ptr<AudioAmbienceComponent> ambience_;
  AmbienceOwner owner_;
  // Backs both the owner's span and the data pointer given to `activity_`, so it must outlive the
  // activity; the declaration order sees to that.
  ArenaImage ambienceImage_;
  std::unique_ptr<AudioAmbienceStation> activity_;
  // Changes still to come, in document order; Frame removes each one as it applies it.
  std::vector<Change> changes_;
};

bool StationScene::Start(AudioSceneKit& kit, const XmlElementRef& scene, std::string* error) {
  // The station's emitters.
  const XmlElementRef emittersElement = scene.FindChild("Emitters");
  // This name is resolved against the kit's data folder, not the scene file's own folder.
  const std::string source = emittersElement.GetAttributeString("source", oStringA()).Text();
  const std::string setName = emittersElement.GetAttributeString("set", oStringA()).Text();
  std::vector<AudioDataResource> resources;
  AudioEmitterSetData set;
  if (!scene_values::CompileSource(kit.Options().dataFolder, source, &resources, error) ||
      !scene_values::ReadEmitterSet(resources, setName, source, &set, error)) {
    return false;
  }

  // The scripted conditions and the ambience's entries.
  std::string ambienceEmitter, ambienceEvent;
  // Stays -1 when the scene has no <Ambience>, and then no activity is built.
  int32_t mode = -1;
  for (uint32_t i = 0; i < scene.CountChildren(nullptr); ++i) {
    const XmlElementRef child = scene.GetChild(i);
    const std::string kind = child.GetName().Text();
    if (kind == "Set") {
      // Only the text "1" means the condition holds; a missing attribute or "true" reads as not
      // holding. Without `at` the time is 0.
      Change change{0.0f, child.GetAttributeString("condition", oStringA()).Text(),
                    child.GetAttributeString("holds", oStringA()) == oStringA("1")};
      if (change.condition.empty() || !scene_values::ReadFloat(child, "at", 0.0f, &change.at)) {
        *error = "<Set> needs a condition and a time";
        return false;
      }
      changes_.push_back(change);
    } else if (kind == "Ambience") {
      // A missing mode counts as 0, inside. Only one activity is built, so with several <Ambience>
      // elements the last one wins.
      mode = static_cast<int32_t>(child.GetAttributeUInt("mode", 0));
      ambienceEmitter = child.GetAttributeString("emitter", oStringA()).Text();
      ambienceEvent = child.GetAttributeString("event", oStringA()).Text();
      if (ambienceEmitter.empty() || ambienceEvent.empty() || mode > 1) {
        *error = "<Ambience> needs a mode 0 or 1, an emitter and an event";
        return false;
      }
    } else if (kind != "Emitters" && kind != "Watch") {
      *error = "unknown element <" + kind + ">";
      return false;
    }
  }

  // The station object: its place at the listener, its emitters.
  ProbeFakes* fakes = &station_;
  AudioEmitterManagerData managerData{};
  prototypes_.push_back(std::make_unique<ObjectPrototype>("SceneStation"));
  // The probe component's data is a pointer to `station_`, hence the size of a pointer and not of
  // the struct.
  if (!prototypes_.back()->AddComponent(ProbeServices::kClassName, &fakes, sizeof(fakes)) ||
      !prototypes_.back()->AddComponentByKey(AudioEmitterManager::kClassKey, &managerData, sizeof(managerData))) {
    *error = "the station's prototype could not be made";
    return false;
  }
  // The emitter set goes in here, at creation; the manager's own data block stays zeroed.
  const GameObjectHandle handle = kit.Create(*prototypes_.back(), UseEmitterSet(set));
  GameObject* object = GameObject::FromHandle(handle);
  if (object == nullptr) {
    *error = "the station did not go live";
    return false;
  }
  owner_.emitters = FindSceneComponent<AudioEmitterManager>(object);

  // The two components on the kit's services.
  services_.Register(InterfaceIdFor<IAudioService>(), static_cast<IAudioService*>(&kit.Audio()));
  services_.Register(InterfaceIdFor<IAudioConditionManager>(),
                     kit.Services().FindNewest(InterfaceIdFor<IAudioConditionManager>()));
  // All three services are registered before either component is bound to this registry.
  services_.Register(InterfaceIdFor<IFlightTransitionAudio>(), static_cast<IFlightTransitionAudio*>(&flight_));
  mix_ = std::make_unique<AtmosphericMixComponent>(nullptr, nullptr);
  mix_->BindServices(services_);
  ReadinessReporter reporter(true);
  if (!mix_->ReadinessPhase2(reporter)) {
    *error = std::string("the atmospheric mix is not ready: ") + reporter.Text().Text();
    return false;
  }
  mix_->OnActivated();
  ambience_ = std::make_unique<AudioAmbienceComponent>(nullptr, nullptr);
  ambience_->BindServices(services_);
  ambience_->OnActivated();
  // Set before the activity is built, because the activity can reach the component only through
  // the owner's lookup.
  owner_.ambience = ambience_.get();

  if (mode >= 0) {
    // AudioAmbienceStation: key, mode, no faction suffix, one {event,
    // emitter} entry.
    BlockBuilder block;
    // Five 32-bit words: key at 0, mode at 4, the unset suffix at 8, the entry count at 12 and the
    // pointer to the table at 16.
    const uint32_t words = block.Reserve(20);
    block.PutU32(words, AudioAmbienceStation::kClassKey);
    block.PutU32(words + 4, static_cast<uint32_t>(mode));
    block.PutU32(words + 12, 1);
    // One entry of two four-byte pointers, the event's text first and the emitter's at +4;
    // swapping them would swap the names.
    const uint32_t table = block.Reserve(8);
    block.PointAt(words + 16, table);
    block.PointAtText(table, ambienceEvent.c_str());
    block.PointAtText(table + 4, ambienceEmitter.c_str());
    // The block's pointers are only usable once it is placed, so the span and the activity take
    // their addresses from the image afterwards.
    if (!ambienceImage_.Place(block)) {
      *error = "no room in the resource arena";
      return false;
    }
    owner_.span = {ambienceImage_.Data(), ambienceImage_.Size()};
    activity_ =
        std::make_unique<AudioAmbienceStation>(&owner_, reinterpret_cast<const uint32_t*>(ambienceImage_.Data()), 5);
    ReadinessReporter ready(true);
    if (!activity_->IsReadyToStart(ready)) {
      *error = std::string("the ambience is not ready: ") + ready.Text().Text();
      return false;
    }
    activity_->Start();
  }
  return true;
}

void StationScene::Frame(AudioSceneKit& kit, float seconds, float) {
  // Changes due in the same frame run in document order, not by time. With `at` 2 listed before
  // `at` 1 and a first frame at 2.5, the one for 2 is applied first, and the one for 1 has the
  // last word if both name the same condition.
  for (auto c = changes_.begin(); c != changes_.end();) {
    if (c->at <= seconds) {
      kit.SetCondition(c->condition, c->holds);
      kit.Note(c->condition + (c->holds ? " holds" : " does not hold"));
      // Erasing returns the next element, so the iterator is advanced only in the other branch.
      c = changes_.erase(c);
    } else {
      ++c;
    }
  }
  // A scene without <Ambience> has no activity and reports 0 here.
  std::string row = std::string("location ") + AudioAmbienceComponent::LocationName(ambience_->PlayerLocation()) +
                    " ambience " + (activity_ != nullptr && activity_->Sounding() ? "1" : "0") + " pressurised " +
                    (mix_->Pressurised() ? "1" : "0") + " layers";
  for (uint32_t i = 0; i < 4; ++i) row += " " + scene_values::Number(mix_->Layer(i));
  kit.Note(row);
}

// Takes things down in reverse of Start: the activity goes first, since its owner still hands out
// a raw pointer to the ambience component. The null tests cover a scene without an ambience or one
// whose Start ended early, and make a second call harmless.
void StationScene::Stop(AudioSceneKit&) {
  if (activity_ != nullptr) activity_->Stop();
  activity_.reset();
  if (ambience_ != nullptr) ambience_->OnDeactivated();
  ambience_.reset();
  if (mix_ != nullptr) mix_->OnDeactivated();
  mix_.reset();
}

}  // namespace

std::unique_ptr<AudioScene> MakeStationScene() { return std::make_unique<StationScene>(); }
