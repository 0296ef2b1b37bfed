// The scenario director: what a developer scenario's commands share, and the
// keyboard driving of the "Scenario" state machine.
//
// IScenarioDirector holds the scenario's objects and its playing animation
// sources by name (names compared without regard to case) together with the
// count of playing animations and the scenario-killed flag. A stored source
// reads null once it has stopped.
//
// ScenarioDirector runs the machine once a frame from seven controls (see
// ScenarioDirectorPresses): load the selected scenario, kill it, select the
// next one, start and stop a video capture, run the scenarios one after
// another (from the second entry to the last, each once the machine is back
// in the idle state) and flip its debug-render flag. A capture runs the main
// loop at a fixed 60 frames a second and writes BMP frames named after the
// scenario's state. States are compared by text: the idle name comes from
// the definition, the machine's names from its own definition.
//
// ScenarioDirectorComponent (component key 0x594D95E1) is the director on a
// game object, and the location its objects are in (the location system's
// slot 0). Its definition's words: 2 the idle state's name, 3 and 4 the
// table of scenario state names and its count, 5 and 6 a table of item
// names whose data it keeps loaded. Attached, it binds the owner's
// "Scenario" machine, the seven controls, the application and the video
// capture; live, it drives them once a frame; leaving live, it kills every
// scenario object. A definition whose texts or tables cannot be read
// (null slots, texts that run out of the arena or past 256 characters,
// tables past the arena or of more than 4096 names) reads as no idle state
// or no scenarios (logged once).
//
// Game thread; the maps have no lock of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/activities/bound_interface.h"
#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "game/devtools/tracked_anim_source.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/location_info.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/input/input_control_ref.h"
#include "src/core/text/string.h"

class IApplication;
class IVideoCapture;

class IScenarioDirector {
 public:
  static constexpr const char* kInterfaceName = "IScenarioDirector";

  // Stores the handle under the name; an existing entry's handle is replaced.
  virtual void SetObject(const oStringA& name, const GameObjectHandle& handle) = 0;
  // Kills the named object and forgets it; nothing when the name is absent.
  virtual void KillObject(const oStringA& name) = 0;
  // The stored handle, or an empty one.
  virtual GameObjectHandle FindObject(const oStringA& name) const = 0;
  virtual void AddPlayingAnimation() = 0;
  virtual void RemovePlayingAnimation() = 0;
  virtual bool IsScenarioKilled() const = 0;
  virtual int32_t GetPlayingAnimationCount() const = 0;
  // Stores the source under the name (an existing entry tracks the new
  // one; null leaves the entry empty).
  virtual void SetAnimation(const oStringA& name, omAnimSource* source) = 0;
  virtual void RemoveAnimation(const oStringA& name) = 0;
  // The stored source while it plays; null otherwise.
  virtual omAnimSource* FindAnimation(const oStringA& name) const = 0;

 protected:
  ~IScenarioDirector() = default;
};

// The controls pressed this frame, in the order the director fetches them.
struct ScenarioDirectorPresses {
  bool load = false;
  bool kill = false;
  bool selectNext = false;
  bool startCapture = false;
  bool stopCapture = false;
  bool toggleBatch = false;
  bool toggleDebugRender = false;
};

class ScenarioDirector : public IScenarioDirector {
 public:
  static constexpr const char* kControlNames[7] = {
      "LoadScenario",      "KillScenario",          "SaveScenarioChanges",      "StartScreenCapture",
      "StopScreenCapture", "ToggleBatchProcessing", "DebugRenderScenarioToggle"};
  static constexpr float kCaptureFrameRate = 60.0f;
  static constexpr uint32_t kCaptureMode = 3;

  ScenarioDirector() = default;
  virtual ~ScenarioDirector() = default;

  // The idle state and the scenario states, by name.
  void SetScenarios(const char* idle, std::vector<oStringA> scenarios);
  // Any of these may be absent: the machine then stays where it is and no
  // capture is made.
  void Bind(const BoundInterface& machine, IApplication* application, IVideoCapture* capture);

  // One frame of driving.
  void Update(const ScenarioDirectorPresses& pressed);
  // Kills every stored object and forgets them all.
  void KillAllObjects();

  // IScenarioDirector.
  void SetObject(const oStringA& name, const GameObjectHandle& handle) override;
  void KillObject(const oStringA& name) override;
  GameObjectHandle FindObject(const oStringA& name) const override;
  void AddPlayingAnimation() override { ++playingAnimations_; }
  void RemovePlayingAnimation() override { --playingAnimations_; }
  bool IsScenarioKilled() const override { return killed_; }
  int32_t GetPlayingAnimationCount() const override { return playingAnimations_; }
  void SetAnimation(const oStringA& name, omAnimSource* source) override;
  void RemoveAnimation(const oStringA& name) override;
  omAnimSource* FindAnimation(const oStringA& name) const override;

  const oStringA& IdleState() const { return idle_; }
  const std::vector<oStringA>& Scenarios() const { return scenarios_; }
  uint32_t CurrentIndex() const { return current_; }
  bool Capturing() const { return capture_; }
  bool Batching() const { return batch_; }
  uint32_t NextBatchIndex() const { return nextBatch_; }
  bool DebugRender() const { return debugRender_; }
  size_t ObjectCount() const { return objects_.size(); }
  size_t AnimationCount() const { return animations_.size(); }

 private:
  struct NamedObject {
    oStringA name;
    GameObjectHandle handle;
  };

  struct NamedAnimation {
    oStringA name;
    TrackedAnimSource source;
  };

  bool InState(const char* name) const;
  void Load(uint32_t index);
  void StartCapture(const oStringA& name);
  void StopCapture();
  std::vector<NamedObject>::iterator Find(const oStringA& name);

  oStringA idle_;
  std::vector<oStringA> scenarios_;
  BoundInterface machine_;
  IApplication* application_ = nullptr;
  IVideoCapture* videoCapture_ = nullptr;
  std::vector<NamedObject> objects_;
  // Each entry on the heap: its source holds the address of the pointer.
  std::vector<std::unique_ptr<NamedAnimation>> animations_;
  bool debugRender_ = true;
  uint32_t current_ = 0;
  bool capture_ = false;
  int32_t playingAnimations_ = 0;
  bool killed_ = false;
  bool batch_ = false;
  uint32_t nextBatch_ = 0;
};

class ScenarioDirectorComponent final : public ComponentBase, public ScenarioDirector, public IActiveLocation {
 public:
  static constexpr const char* kClassName = "ScenarioDirectorComponent";
  static constexpr uint32_t kFactoryKey = 0x594D95E1u;
  static constexpr uint32_t kPoolBlock = 20;
  static constexpr const char* kMachineName = "Scenario";
  // Longest name and table the definition is read with.
  static constexpr size_t kNameBound = 256;
  static constexpr uint32_t kTableBound = 4096;

  ScenarioDirectorComponent(GameObject* owner, const void* data);
  ~ScenarioDirectorComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // Binds the machine, the controls and the services; keeps the items' data.
  void OnAttached() override;
  void OnActivated() override;
  // Kills every scenario object and leaves the frame update.
  void OnDeactivated() override;

  bool Update(float dt);
  // The location system's slot 0, as its objects' location.
  void GetActiveLocation(GameObjectHandle* out) const override;
  size_t PreloadedItemCount() const { return preloaded_.size(); }
  bool Subscribed() const { return subscribed_; }

 private:
  struct PreloadedItem {
    ItemHandle item;
    ItemDataRef data;
  };
  static const UpdatePassInvoker& PassKey();
  // The texts of a table of name slots in the definition; empty when the
  // table does not lie in it.
  std::vector<oStringA> TextTable(uint32_t tableWord, uint32_t countWord) const;
  const char* TextAt(uint32_t word) const;
  uint32_t Word(uint32_t index) const;

  InputControlRef controls_[7];
  std::vector<PreloadedItem> preloaded_;
  SubscriberSlot updateSlot_;
  bool subscribed_ = false;
};
