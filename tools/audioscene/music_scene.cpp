// The "music" scene: the real music engine on an object of its own plays
// the score of an audio data source through the stand-in kit, while the
// real music activities steer it from a script: a menu that asks for a
// fixed level, then the ladder of hostile levels over scripted factions,
// hostile counts and conditions. The engine's clock steps with the scene.
//
//   <Score source="..xml"/>                    the tracks and pools (every
//                                              Track and TrackPool of the
//                                              source, one item)
//   <Menu from="s" to="s" kind="0" level="1"/> MusicReportMenu of the kind
//                                              and MusicPoolGroupRequest of
//                                              the level, from..to
//   <Ladder from="s" default="3" pairs="1:20 3:21" a=".." b=".." c=".."
//           d=".." e=".."/>                    MusicPoolGroupRequestHostileLevel
//                                              from then on; a-e its
//                                              condition texts
//   <Hostiles at="s" count="n"/>               the hostile count
//   <Set at="s" condition=".." holds="0|1"/>   a scripted condition
//
// "scene" rows: each script step as it is taken, "menu <kind> on|off",
// "ladder on", and "music pool <current> track <t> section <s> pending
// <pending> track <t> section <s> transition <0|1>" ("-" for none) whenever
// that changed since the frame before (as the engine stood after the frame
// before).
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/activities/activity_owner.h"
#include "engine/objects/component_base.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_prototype.h"
#include "engine/objects/readiness_reporter.h"
#include "game/audio/audio_condition.h"
#include "game/audio/audio_module.h"
#include "game/audio/music_activities.h"
#include "game/audio/music_engine.h"
#include "game/interfaces/audio_service.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/resource_service.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/platform/time.h"
#include "tools/audioscene/audio_scene.h"
#include "tools/audioscene/scene_items.h"
#include "tools/audioscene/scene_values.h"
#include "tools/standin_galaxy/arena_image.h"

namespace {

// Both ends of the lookup use this one name: items_ is built with it and the engine's data points
// at its text. Were the two to differ, the engine would ask for an item the scene does not hold.
constexpr const char* kScoreItem = "SceneScore";

// The services the engine binds, as its object's own: the resources (only
// waited for), the kit's audio service and conditions, the score's items.
struct MusicServices {
  class Resources final : public IResourceService {
   public:
    // Ready from the start, so nothing that waits for the resource service holds up the engine's
    // object.
    bool IsReady() const override { return true; }
  } resources;
  // These three are borrowed and stay null until MusicScene::Start fills them, which it does
  // before the prototype is made.
  IAudioService* audio = nullptr;
  IAudioConditionManager* conditions = nullptr;
  IItemDatabase* items = nullptr;
};

class MusicServicesComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "AudioSceneMusic";
  // The component data is a pointer to the services, not the services themselves, hence the double
  // pointer: Start passes the address of a MusicServices* and that pointer's size. The struct
  // stays in the scene and has to outlive the object.
  MusicServicesComponent(GameObject* owner, const void* data)
      : ComponentBase(owner, data), services_(*static_cast<MusicServices* const*>(data)) {}
  // The same four calls run for either value of clearing, so an interface added here is registered
  // and withdrawn by one line.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IResourceService>(registry, &services_->resources, clearing);
    RegisterInterface<IAudioService>(registry, services_->audio, clearing);
    RegisterInterface<IAudioConditionManager>(registry, services_->conditions, clearing);
    RegisterInterface<IItemDatabase>(registry, services_->items, clearing);
  }

 private:
  MusicServices* services_;
};

// The activities' owner: the music engine, the kit's conditions, the menu
// reports (as the scripted "AtAnyMenu") and each activity's data.
class MusicOwner final : public IActivityOwner, public IAudioConditionData {
 public:
  // There is no object behind this owner; what the activities need from it they get through
  // LookupInterface and DataSpan.
  GameObject* GetGameObject() const override { return nullptr; }
  // The result is a bare void*, so each pointer is first cast to the exact interface asked for.
  // This class has two bases at different addresses, and returning plain "this" for
  // IAudioConditionData could hand out the wrong one. An id that is not listed gives null.
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IMusicEngine>()) return static_cast<IMusicEngine*>(music);
    if (id == InterfaceIdFor<IAudioConditionManager>()) return conditions;
    if (id == InterfaceIdFor<IAudioConditionData>()) {
      // The lookup is const but the caller gets an interface with setters, so the const has to be
      // cast away here.
      return static_cast<IAudioConditionData*>(const_cast<MusicOwner*>(this));
    }
    return nullptr;
  }
  // The span covers the ArenaImage beside this owner in Running; Make sets it once the data is
  // placed.
  ActivityDataSpan DataSpan() const override { return span; }
  using IActivityOwner::LookupInterface;

  // The kind goes into the note alone, as the condition is the same for every kind. Kind 2
  // switched on sets "AtAnyMenu" to true and notes "menu 2 on".
  void SetAtMenu(int32_t kind, bool on) override {
    kit->SetCondition("AtAnyMenu", on);
    kit->Note("menu " + std::to_string(kind) + (on ? " on" : " off"));
  }
  // From here down the reports are required by the interface but dropped. Conditions other than
  // the menu's come from the script's <Set> steps, which go straight to the kit.
  void SetAtGalaxyMap(bool) override {}
  void SetAtSystemMap(bool) override {}
  void SetShipKind(const GameObjectHandle&, int32_t) override {}
  void SetShipShieldDown(const GameObjectHandle&) override {}
  void SetShipShieldUp(const GameObjectHandle&) override {}
  void SetShipCockpitBreached(const GameObjectHandle&, bool) override {}
  void SetShipLifeSupport(const GameObjectHandle&, bool) override {}
  void SetShipRelativeSpeed(const GameObjectHandle&, const oVector4&) override {}
  void SetShipAcceleration(const GameObjectHandle&, const oVector4&) override {}
  void SetCurrentTarget(const GameObjectHandle&) override {}
  void RecordPlayerShotShip(const GameObjectHandle&) override {}
  void RecordShipShotPlayer(const GameObjectHandle&) override {}
  void RecordPlayerKilledShip(const GameObjectHandle&) override {}
  void SetNearbyStation(const GameObjectHandle&) override {}
  void SetCurrentStationFaction(int32_t) override {}
  void SetAtmosphereRtpcValue(const oVector4&) override {}
  void AddForceField(const GameObjectHandle&, const oStringA&) override {}
  void AddCommsTower(const GameObjectHandle&, const oStringA&) override {}
  void AddNavBeacon(const GameObjectHandle&) override {}
  void SetTransitionState(int32_t) override {}
  void SetSoundInSpace(bool) override {}
  void SetInterdictionHappening(bool) override {}
  void ResetTimeSinceInterdiction() override {}
  void SetCurrentSystemFaction(int32_t) override {}
  void SetCurrentSystem(uint64_t) override {}
  void AddVisitedSystem(uint64_t) override {}
  void SetCurrentHeadlookTarget(int32_t) override {}
  void SetPowerDistributorMalfunctioning(bool) override {}
  void SetOutpostNearby(bool) override {}
  void SetExplorationDiscoveryPing(bool) override {}
  void SetDistanceToRing(const oVector4&) override {}
  void SetCanopyCrackStepsThreshold(float) override {}
  void SetPlayerSilentRunning(bool) override {}
  void SetPlayerBeingScanned(bool) override {}
  void AddCapitalShipObjectives(uint32_t) override {}
  uint32_t CapitalShipObjectiveDone() override { return 0; }
  void RemoveCapitalShipObjectives(uint32_t) override {}
  void SetFuelScoopActive(bool) override {}
  void RemoveShip(const GameObjectHandle&) override {}
  void RemoveNavBeacon(const GameObjectHandle&) override {}
  void RemoveForceField(const GameObjectHandle&) override {}
  void RemoveCommsTower(const GameObjectHandle&) override {}

  // Borrowed pointers, null until Make fills them. SetAtMenu uses kit without a test, so Make has
  // to run before an activity can report.
  AudioSceneKit* kit = nullptr;
  MusicEngine* music = nullptr;
  IAudioConditionManager* conditions = nullptr;
  ActivityDataSpan span;
};

class MusicScene final : public AudioScene {
 public:
  bool Start(AudioSceneKit& kit, const XmlElementRef& scene, std::string* error) override;
  // Needs a Start that returned true: State reads the engine without a null test, and the menu and
  // ladder steps use their activities the same way.
  void Frame(AudioSceneKit& kit, float seconds, float dt) override;
  void Stop(AudioSceneKit& kit) override;

 private:
  // A step of the script at its time.
  struct Step {
    // Scene time in seconds. The step is due in the first frame whose time is not below it.
    float at;
    enum Kind { kMenuOn, kMenuOff, kLadderOn, kHostiles, kSet } kind;
    std::string condition;
    // The count for kHostiles, 1 or 0 for kSet, and 0 without meaning for the other kinds.
    uint32_t value = 0;
  };
  // One activity with its owner and placed data.
  template <class A>
  struct Running {
    // The order of these members matters: the activity is given pointers to the owner and into the
    // data, and members are destroyed from last to first, so the activity goes before what it
    // points to.
    MusicOwner owner;
    ArenaImage data;
    std::unique_ptr<A> activity;
    bool started = false;
    // A second call does nothing while the activity runs, and without an activity started stays
    // false, so Stop will not touch a null pointer.
    void Start() {
      if (activity != nullptr && !started) activity->Start();
      started = activity != nullptr;
    }
    // Does nothing unless Start ran, so a menu end whose start was not taken, or a scene that
    // failed early, can still call it.
    void Stop() {
      if (started) activity->Stop();
      started = false;
    }
  };

  template <class A>
  bool Make(AudioSceneKit& kit, Running<A>& running, const BlockBuilder& block, std::string* error);
  std::string State() const;
  // Static so that it can be passed as a plain function pointer; the scene comes back as the
  // context argument. It returns 0 until the first Frame sets the counter.
  static int64_t Clock(void* scene) { return static_cast<MusicScene*>(scene)->counter_; }

  // Declared ahead of prototype_, so the component type is destroyed after the prototype that uses
  // its class name.
  ComponentType<MusicServicesComponent> servicesType_{MusicServicesComponent::kClassName, 1};
  SceneItems items_{kScoreItem};
  // The component on the engine's object holds this member's address, so the scene must stay where
  // it is while that object lives.
  MusicServices services_;
  std::unique_ptr<ObjectPrototype> prototype_;
  // Holds the names that MusicEngineData points at. It is a member because the engine's data
  // refers to this memory, not to a copy on Start's stack.
  ArenaImage engineNames_;
  // Borrowed from the created object and set inside the Create callback; null means no engine was
  // found.
  MusicEngine* engine_ = nullptr;
  int64_t counter_ = 0;
  // Kept in script order, not sorted by time; Frame removes each step as it takes it.
  std::vector<Step> steps_;
  BlockBuilder menuData_, requestData_, ladderData_;
  Running<MusicReportMenu> menu_;
  Running<MusicPoolGroupRequest> request_;
  Running<MusicPoolGroupRequestHostileLevel> ladder_;
  // Empty at first, which no state text equals, so the first frame writes a "music pool" row.
  std::string lastState_;
};

template <class A>
bool MusicScene::Make(AudioSceneKit& kit, Running<A>& running, const BlockBuilder& block, std::string* error) {
  // Placing comes first because the span and the word pointer below are taken from the placed
  // bytes, not from the builder.
  if (!running.data.Place(block)) {
    *error = "no room in the resource arena";
    return false;
  }
  running.owner.kit = &kit;
  running.owner.music = engine_;
  running.owner.conditions = &kit.ConditionManager();
  running.owner.span = {running.data.Data(), running.data.Size()};
  // The activity counts its data in 32-bit words: the 12 bytes of a menu block make 3, the class
  // key and two parameters. It is constructed here but not started; the script's step does that.
  running.activity = std::make_unique<A>(&running.owner, reinterpret_cast<const uint32_t*>(running.data.Data()),
                                         static_cast<uint32_t>(running.data.Size() / 4));
  return true;
}

// The order is fixed by what each part needs: the items must be loaded before the engine asks for
// them, the script read before the activities' data is filled, and the engine found before Make
// hands it to the owners. A failure returns false with the reason in error.
bool MusicScene::Start(AudioSceneKit& kit, const XmlElementRef& scene, std::string* error) {
  const auto fail = [error](const std::string& why) {
    *error = why;
    return false;
  };
  const XmlElementRef score = scene.FindChild("Score");
  if (!score.IsValid()) return fail("<Score> names the audio data source of the tracks and pools");
  // Two types are listed because tracks and track pools both come from the one source. Load gets
  // error itself, so its reason passes on unchanged.
  if (!items_.Load(kit.Options().dataFolder, score.GetAttributeString("source", oStringA()).Text(),
                   {{"Project:Track:trk", AudioTrackType()}, {"Project:TrackPool:trkpl", AudioTrackPoolType()}},
                   error)) {
    return false;
  }

  // The script.
  bool menu = false, ladder = false;
  uint32_t menuKind = 0, menuLevel = 0;
  for (uint32_t i = 0; i < scene.CountChildren(nullptr); ++i) {
    const XmlElementRef child = scene.GetChild(i);
    const std::string kind = child.GetName().Text();
    const auto attribute = [&child](const char* name) {
      return std::string(child.GetAttributeString(name, oStringA()).Text());
    };
    if (kind == "Menu") {
      float from = 0.0f, to = 0.0f;
      // A second <Menu> is refused, since there is a single menu_ and request_ to run. Writing the
      // test as !(to > from) turns down equal times and also a NaN, which "to <= from" would let
      // through.
      if (menu || !scene_values::ReadFloat(child, "from", 0.0f, &from) ||
          !scene_values::ReadFloat(child, "to", 0.0f, &to) || !(to > from)) {
        return fail("one <Menu> with from before to");
      }
      menu = true;
      // Kind and level are not carried by the steps; they wait here until the activities' data is
      // written at the end of Start.
      menuKind = child.GetAttributeUInt("kind", 0);
      menuLevel = child.GetAttributeUInt("level", 0);
      // One element gives two steps. If a single frame passes both times, the menu goes on and
      // then off in that frame, because this one is first in the list.
      steps_.push_back({from, Step::kMenuOn, "", 0});
      steps_.push_back({to, Step::kMenuOff, "", 0});
    } else if (kind == "Ladder") {
      float from = 0.0f;
      if (ladder || !scene_values::ReadFloat(child, "from", 0.0f, &from)) return fail("one <Ladder> with its time");
      ladder = true;
      steps_.push_back({from, Step::kLadderOn, "", 0});
      // The class key, then its parameters: 0 and 2-5 the texts, 6 the
      // default level, 7-8 the pairs.
      std::vector<std::pair<uint32_t, uint32_t>> pairs;
      std::istringstream words(attribute("pairs"));
      std::string word;
      while (words >> word) {
        unsigned threshold = 0, level = 0;
        char extra = 0;
        // The trailing %c is there to catch leftovers: "3:21" converts two values and passes,
        // "3:21x" converts three and "3:" one, and both are refused.
        if (std::sscanf(word.c_str(), "%u:%u%c", &threshold, &level, &extra) != 2) {
          return fail("<Ladder> pair '" + word + "' is not <count>:<level>");
        }
        pairs.emplace_back(threshold, level);
      }
      // Ten words: the class key in word 0 and parameters 0 to 8 after it, so parameter n lies at
      // header + 4 * (n + 1). That puts the default level (6) at byte 28, the pairs' table (7) at
      // 32 and their count (8) at 36.
      const uint32_t header = ladderData_.Reserve(10 * 4);
      ladderData_.PutU32(header, MusicPoolGroupRequestHostileLevel::kClassKey);
      const char* texts[5] = {"a", "b", "c", "d", "e"};
      // Parameter 1 is not among the texts, so "b" goes to parameter 2, at byte 12, and the rest
      // follow on. The two arrays must stay in step.
      const uint32_t slots[5] = {0, 2, 3, 4, 5};
      for (uint32_t t = 0; t < 5; ++t) {
        // A condition that is missing or empty gets no pointer at all, rather than a pointer to an
        // empty text.
        if (const std::string text = attribute(texts[t]); !text.empty()) {
          ladderData_.PointAtText(header + 4 * (slots[t] + 1), text.c_str());
        }
      }
      ladderData_.PutU32(header + 28, child.GetAttributeUInt("default", 0));
      ladderData_.PutU32(header + 36, static_cast<uint32_t>(pairs.size()));
      // Without pairs the count is 0 and the table's pointer is left unset.
      if (!pairs.empty()) {
        // The table holds 32-bit values, so it has to begin on a four-byte boundary whatever was
        // put into the block before it.
        ladderData_.Align(4);
        // Eight bytes a pair, the count first and then the level: "1:20 3:21" is stored as 1, 20,
        // 3, 21, with the second pair at table + 8.
        const uint32_t table = ladderData_.Reserve(static_cast<uint32_t>(pairs.size()) * 8);
        for (uint32_t p = 0; p < pairs.size(); ++p) {
          ladderData_.PutU32(table + 8 * p, pairs[p].first);
          ladderData_.PutU32(table + 8 * p + 4, pairs[p].second);
        }
        ladderData_.PointAt(header + 32, table);
      }
    } else if (kind == "Hostiles" || kind == "Set") {
      Step step{0.0f, kind == "Set" ? Step::kSet : Step::kHostiles, attribute("condition"), 0};
      // Both elements need a readable time, but an empty condition is an error for <Set> alone.
      if (!scene_values::ReadFloat(child, "at", 0.0f, &step.at) || (kind == "Set" && step.condition.empty())) {
        return fail("<" + kind + "> needs its time" + (kind == "Set" ? " and a condition" : ""));
      }
      // Just the exact text "1" makes a condition hold; "true" or a missing attribute counts as 0.
      // A <Hostiles> without a count sets the number to 0.
      step.value = kind == "Set" ? (attribute("holds") == "1" ? 1u : 0u) : child.GetAttributeUInt("count", 0);
      steps_.push_back(step);
    } else if (kind != "Score" && kind != "Watch") {
      // <Score> was read above and <Watch> is passed over here; any other name stops the scene, so
      // a misspelt step is reported and not silently lost.
      return fail("unknown element <" + kind + ">");
    }
  }

  // The engine's object: its data names the score's item for both tracks
  // and pools (the item delivers both) and seven option parameters.
  BlockBuilder names;
  const uint32_t item = names.Reserve(4);
  names.PointAtText(item, kScoreItem);
  const uint32_t options = names.Reserve(7 * 4);
  for (uint32_t i = 0; i < 7; ++i) {
    const std::string name = "Music_Option" + std::to_string(i + 1);
    names.PointAtText(options + 4 * i, name.c_str());
  }
  // The arena offsets below are those of the placed bytes, so every name has to be in the block
  // before this call.
  if (!engineNames_.Place(names)) return fail("no room in the resource arena");
  MusicEngineData data{};
  // The engine's data holds 32-bit arena offsets, not machine pointers. Each field leads to an
  // array of text pointers: one entry for the item, seven for the options.
  data.tracks = Ptr32<const Ptr32<const char>>::FromOffset(ResourceArena::Get()->OffsetOf(engineNames_.At(item)));
  data.trackCount = 1;
  data.optionNames =
      Ptr32<const Ptr32<const char>>::FromOffset(ResourceArena::Get()->OffsetOf(engineNames_.At(options)));
  services_.audio = &kit.Audio();
  services_.conditions = &kit.ConditionManager();
  services_.items = &items_;
  MusicServices* services = &services_;
  prototype_ = std::make_unique<ObjectPrototype>("SceneMusic");
  // The calls are chained with ||, so the first component that cannot be added ends the setup. The
  // services' size is that of a pointer, matching what MusicServicesComponent reads.
  if (!prototype_->AddComponent(MusicServicesComponent::kClassName, &services, sizeof(services)) ||
      !prototype_->AddComponentByKey(MusicEngine::kClassKey, &data, sizeof(data)) ||
      !prototype_->AddComponentByKey(MusicCompanionComponent::kClassKey, nullptr, 0)) {
    return fail("the music's prototype could not be made");
  }
  // The engine is picked out inside the callback, not after Create returns, because it needs its
  // clock and the kit needs the engine while the object is still being set up.
  const GameObjectHandle handle = kit.Create(*prototype_, [this, &kit](GameObject* object) {
    for (ComponentBase* component : object->Components()) {
      if (auto* engine = dynamic_cast<MusicEngine*>(component)) {
        engine_ = engine;
        // Its rules' conditions ask it from the moment the tracks are built.
        kit.SetMusicEngine(engine);
        engine->UseClock(&MusicScene::Clock, this);
      }
    }
  });
  // Three separate failures meet here: the object is gone, no MusicEngine was among its
  // components, or the engine is there but its music is not ready. Just the last can add a reason
  // of its own.
  if (GameObject::FromHandle(handle) == nullptr || engine_ == nullptr || !engine_->IsMusicReady()) {
    std::string why = "the music engine did not go live with its score";
    if (engine_ != nullptr) {
      ReadinessReporter reporter(true);
      if (!engine_->ReadinessPhase2(reporter)) why += std::string(": ") + reporter.Text().Text();
    }
    return fail(why);
  }

  // The activities' data: the class key, then MusicReportMenu's parameter
  // 1 the kind, MusicPoolGroupRequest's the level.
  for (BlockBuilder* block : {&menuData_, &requestData_}) {
    // Twelve bytes: the class key, parameter 0, which is not written here, and parameter 1 at byte
    // 8. Both blocks are filled even without a <Menu>, but are placed only when there is one.
    const uint32_t words = block->Reserve(12);
    block->PutU32(words, block == &menuData_ ? MusicReportMenu::kClassKey : MusicPoolGroupRequest::kClassKey);
    block->PutU32(words + 8, block == &menuData_ ? menuKind : menuLevel);
  }
  // The activities exist just when the script has their element, and the same element adds their
  // steps. That is why Frame can use them without a null test.
  if (menu && (!Make(kit, menu_, menuData_, error) || !Make(kit, request_, requestData_, error))) return false;
  if (ladder && !Make(kit, ladder_, ladderData_, error)) return false;
  return true;
}

std::string MusicScene::State() const {
  const TrackPoolManager& m = engine_->Manager();
  // An empty symbol prints as "-", which keeps the number of words in a row constant.
  const auto name = [](const oSymbol& s) { return s.IsEmpty() ? std::string("-") : std::string(s.Text()); };
  // A pool's name, then its playing track and that track's section.
  const auto pool = [&](const oSymbol& poolName) {
    // A pool that is named but not found keeps its name and shows "-" for track and section. With
    // no pools at all the row reads "music pool - track - section - pending - track - section -
    // transition 0".
    const MusicTrackPool* p = m.FindPool(poolName);
    const MusicTrack* track = p != nullptr ? p->CurrentTrack() : nullptr;
    return name(poolName) + " track " + (track != nullptr ? name(track->Name()) : "-") + " section " +
           (track != nullptr ? name(track->CurrentSection()) : "-");
  };
  return "music pool " + pool(m.CurrentPool()) + " pending " + pool(m.PendingPool()) + " transition " +
         (m.IsTransitionPending() ? "1" : "0");
}

// The clock is set first, then the due steps are taken, and the engine's state is read last.
void MusicScene::Frame(AudioSceneKit& kit, float seconds, float) {
  // Ticks are worked out from the whole scene time and not added up from frame lengths, so
  // rounding does not build up over a long scene.
  counter_ = static_cast<int64_t>(std::llround(static_cast<long double>(seconds) / TicksToSeconds(1)));
  for (auto s = steps_.begin(); s != steps_.end();) {
    // A step that is not due is passed over instead of ending the loop, since the list is
    // unsorted. Steps due in the same frame run in script order, even if their times say
    // otherwise.
    if (s->at > seconds) {
      ++s;
      continue;
    }
    switch (s->kind) {
      case Step::kMenuOn: {
        ReadinessReporter reporter(true);
        // The request's readiness decides for both activities, so the report and the request start
        // together or not at all. The step is used up either way.
        if (request_.activity->IsReadyToStart(reporter)) {
          menu_.Start();
          request_.Start();
        }
        break;
      }
      case Step::kMenuOff:
        menu_.Stop();
        request_.Stop();
        break;
      case Step::kLadderOn: {
        ReadinessReporter reporter(true);
        // "ladder on" is noted only when the activity really started, so a row without it shows
        // that it was not ready.
        if (ladder_.activity->IsReadyToStart(reporter)) {
          ladder_.Start();
          kit.Note("ladder on");
        }
        break;
      }
      case Step::kHostiles:
        kit.SetHostileCount(s->value);
        kit.Note("hostiles " + std::to_string(s->value));
        break;
      case Step::kSet:
        kit.SetCondition(s->condition, s->value != 0);
        kit.Note(s->condition + (s->value != 0 ? " holds" : " does not hold"));
        break;
    }
    // erase returns the step after the removed one, so the loop must not advance again here; doing
    // so would skip a step or run past the end.
    s = steps_.erase(s);
  }
  if (std::string state = State(); state != lastState_) {
    kit.Note(state);
    lastState_ = std::move(state);
  }
}

// All activities are stopped before the first is destroyed, the ladder first and the menu last.
// The kit then forgets the engine, so its conditions no longer ask it. This also works after a
// failed Start, when some activities were not made.
void MusicScene::Stop(AudioSceneKit& kit) {
  ladder_.Stop();
  request_.Stop();
  menu_.Stop();
  ladder_.activity.reset();
  request_.activity.reset();
  menu_.activity.reset();
  kit.SetMusicEngine(nullptr);
}

}  // namespace

// The scene class is private to its unnamed namespace, so other code gets it through this
// function, as a plain AudioScene.
std::unique_ptr<AudioScene> MakeMusicScene() { return std::make_unique<MusicScene>(); }
