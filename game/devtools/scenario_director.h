// The scenario director: what a developer scenario's commands share, and the
// keyboard driving of the "Scenario" state machine.
//
// IScenarioDirector holds the scenario's objects by name (names compared
// without regard to case) together with the count of playing animations and
// the scenario-killed flag.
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
// Game thread; the maps have no lock of their own.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/activities/bound_interface.h"
#include "engine/replication/game_object_handle.h"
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

  uint32_t CurrentIndex() const { return current_; }
  bool Capturing() const { return capture_; }
  bool Batching() const { return batch_; }
  uint32_t NextBatchIndex() const { return nextBatch_; }
  bool DebugRender() const { return debugRender_; }
  size_t ObjectCount() const { return objects_.size(); }

 private:
  struct NamedObject {
    oStringA name;
    GameObjectHandle handle;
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
  bool debugRender_ = true;
  uint32_t current_ = 0;
  bool capture_ = false;
  int32_t playingAnimations_ = 0;
  bool killed_ = false;
  bool batch_ = false;
  uint32_t nextBatch_ = 0;
};
