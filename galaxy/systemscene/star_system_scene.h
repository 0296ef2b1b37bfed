// StarSystemScene: the component that owns the in-flight scene of one star
// system, on the game object of the current space location. It binds the
// StarSystem that IKilnstar hands out for the location's system address
// (a "simulation unit" in its readiness texts), keeps the frame-of-
// reference origin as a BodyFrameLocation, makes one render object per body
// through the per-kind factories, offers six phase hubs (advance, view
// advance and the four shift hubs) and performs frame-of-reference shifts on
// request; as the location's IBodyFrameObject it answers that origin and
// its body. It also runs the scene's star light colour, the speed effects
// around the viewed ship (the "MotionLinesField" dust-mote field and the
// speed-particle node), the observer position the StarSystem hears and,
// once a frame, the cell update of the system's rings and clusters.
//
// Component data (StarSystemSceneData, words): 2 the order of the speed
// update, 3 the order of the shift update, 6 the star blend distance
// (metres), 7-9 the slow and 10-12 the fast particle colour, 13 the
// particle factor, 14 the particle cap, then the colour table (count and
// {key, four floats} entries). A block shorter than its fixed part or its
// table is refused with a log line and the defaults are used.
//
// Game thread: the hooks, phases and the four frame updates (which may run
// as jobs of their frame hubs, one at a time). Objects' state words change
// by atomic OR only.
#pragma once

#include <cstdint>
#include <unordered_set>

#include "engine/objects/component_base.h"
#include "engine/startup_resources/rendering_service.h"
#include "galaxy/bodyrender/loose_octree.h"
#include "galaxy/bodyrender/render_services.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "galaxy/systems/body_frame_object.h"
#include "galaxy/systems/star_system.h"
#include "galaxy/systemscene/system_scene_interface.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/containers/array.h"
#include "src/core/containers/hash_map.h"

class IKilnstar;
class IMainGameFlow;
class IPlayerService;
class ILocationContainer;

struct SceneColourEntry {
  uint32_t key;
  float colour[4];
};
static_assert(sizeof(SceneColourEntry) == 20);

struct StarSystemSceneData {
  uint32_t unused0 = 0;
  uint32_t unused1 = 0;
  int32_t speedUpdateOrder = 0;
  int32_t shiftUpdateOrder = 0;
  uint32_t unused4 = 0;
  uint32_t unused5 = 0;
  float starBlendDistance = 1.0e12f;
  float slowColour[3] = {1.0f, 1.0f, 1.0f};
  float fastColour[3] = {1.0f, 1.0f, 1.0f};
  float particleFactor = 1.0f;
  float particleCap = 1.0f;
  uint32_t colourCount = 0;
  // colourCount SceneColourEntry records follow.
};
static_assert(sizeof(StarSystemSceneData) == 64, "the scene's fixed data is 16 words");

class StarSystemScene final : public ComponentBase, public IStarSystemScene {
 public:
  static constexpr const char* kClassName = "StarSystemScene";
  static constexpr uint32_t kClassKey = 0x383FD79Au;
  // The flag word's cached readiness phases, and the companion bit.
  static constexpr uint32_t kPhaseBits[4] = {0x10, 0x20, 0x40, 0x80};
  static constexpr uint32_t kCompanionBit = 0x04;
  static constexpr double kLightYearMetres = 9221136340147200.0;

  StarSystemScene(GameObject* owner, const void* data);
  ~StarSystemScene() override;

  // Component hooks.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnSecondaryOn() override;
  void OnDeactivated() override;
  void OnSecondaryOff() override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  bool ReadinessPhase3(ReadinessReporter& reporter) override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;

  // The readiness cache of the flag word: the phase's bit when set, else
  // the phase asked and its bit set on success.
  bool CachedPhase(int phase, ReadinessReporter& reporter);
  // Sets the companion bit and runs the next uncached phase.
  bool RunNextPhase(ReadinessReporter& reporter);
  uint32_t FlagWord() const { return flags_; }

  // The four frame updates (their passes keep the scene subscribed).
  bool SpeedUpdate(float frameTime);
  bool MainViewUpdate(float frameTime);
  bool RenderSubmission(const void* renderContext);
  bool ShiftUpdate(float frameTime);
  // The observer's position for the StarSystem (shift update, phase 2).
  void ObserverUpdate();
  // The cells of the system's rings and clusters about the camera of
  // "MainView" (the frame-of-reference origin while there is none); run
  // after the observer update, before the advance hub, so the ring and
  // cluster objects see this frame's cells.
  void UpdateCells();
  // Writes the star light colour into the scene lighting block.
  void UpdateLightColour();

  // IStarSystemScene.
  bool IsTornDown() const override { return tornDown_; }
  uint64_t GetSystemAddress() const override;
  BodyRenderObject* RemoveBodyObject(uint64_t address, ComponentBase* newOwner) override;
  void ReserveBodyObject(uint64_t address) override;
  bool AddBodyObject(uint64_t address, BodyRenderObject* object) override;
  int32_t GetUpdateOrder() const override { return data_.shiftUpdateOrder; }
  BodyFrameLocation GetOrigin() const override { return origin_; }
  SystemBodyRef GetOriginBody() const override { return originBody_; }
  oStringA GetOriginBodyName() const override;
  void RequestFORShift(const BodyFrameLocation& location) override;
  double GetSystemOffset(const StarSystem* other, oVector3d* direction) const override;
  double GetGalacticCoreDirection(oVector3d* direction) const override;
  float GetGalacticPlaneFactor(const oMatrix44& transform) const override;
  void SetBodyObject(uint64_t address, BodyRenderObject* object) override;
  BodyRenderObject* FindBodyObject(uint64_t address) const override;
  BodyRenderObject* FindBodyObjectOf(const SystemBody* body) const override;
  void SetSimulationTime(float seconds) override;
  double GetSimulationTime() const override;
  void ForEachBody(IBodyVisitor& visitor) override;
  LooseOctree* GetOctree() override { return &octree_; }
  oVector4 GetColour(uint32_t key) const override;
  void GetSystemOrientation(oMatrix44d* out) const override;
  void AddStarLight(const StarLightRecord& record) override;

  // The distance in metres to the system of a request (ISystemScene).
  double DistanceToSystem(const SystemRequestRef& request, oVector3d* direction) const;
  ISystemScene& SystemSceneInterface() { return systemScene_; }

  // What tests and tools read.
  StarSystem* System() const { return system_.Get(); }
  bool BodiesCreated() const { return bodiesCreated_; }
  bool MainPartDone() const { return mainPartDone_; }
  bool ShiftPending() const { return shiftPending_; }
  uint32_t LiveObjectCount() const { return liveObjects_.Count(); }
  SubscriberHub& Hub(uint32_t index) { return hubs_[index]; }
  const DustMoteFieldRecord& MotionLines() const { return motionLines_; }
  bool MotionLinesCreated() const { return motionLinesCreated_; }
  const SpeedParticleRecord& SpeedParticles() const { return speedParticles_; }
  bool ViewedShip() const { return viewedShip_; }
  const oArray<StarLightRecord>& StarLights() const { return starLights_; }
  const StarSystemSceneData& SceneData() const { return data_; }
  uint32_t ShiftCount() const { return shifts_; }
  // Each live entry: address, object (null when reserved), reserved flag.
  template <class Visit>
  void ForEachEntry(Visit visit) const {
    for (const auto* node = liveObjects_.First(); node != nullptr; node = liveObjects_.Next(node)) {
      visit(node->key, node->value.object, node->value.reserved);
    }
  }

  static constexpr uint32_t kHubCount = 6;
  static constexpr const char* kHubNames[kHubCount] = {"KilnstarObjectAdvance", "ObjectViewAdvance",
                                                       "LocationFORShift",      "ObjectFORShiftNotification",
                                                       "ObjectFORShift",        "ObjectProcessFORShift"};

 private:
  struct Entry {
    BodyRenderObject* object = nullptr;
    bool reserved = false;
  };

  bool CreateBodyObjects();
  void CreateMotionLines();
  void ReleaseMotionLines();
  void PerformShift();
  // The local player's live ship, when there is one.
  bool FindPlayerShip(GameObjectHandle* ship) const;
  template <class I>
  I* Resolved(InterfaceRef<I>& ref);

  // ISystemScene, answered by the scene.
  class SystemSceneFace final : public ISystemScene {
   public:
    explicit SystemSceneFace(StarSystemScene* scene) : scene_(scene) {}
    void GetDistanceToSystem(oVector4* out, const SystemRequestRef& request, uint32_t flags) const override;
    float GetCoreFocus(const oMatrix44& viewTransform) const override {
      return scene_->GetGalacticPlaneFactor(viewTransform);
    }
    double GetGalacticCoreDistance(oVector3d* direction) const override {
      return scene_->GetGalacticCoreDirection(direction);
    }
    const BodyFrameLocation* GetSystemAddress() const override { return &scene_->origin_; }

   private:
    StarSystemScene* scene_;
  };

  // IBodyFrameObject of the location's object: where the scene is (its
  // frame-of-reference origin) and that origin's body, so what sits on the
  // location (the stations' maker, the location that follows it) measures
  // from the scene's place.
  class BodyFrameFace final : public IBodyFrameObject {
   public:
    explicit BodyFrameFace(StarSystemScene* scene) : scene_(scene) {}
    BodyFrameLocation GetFrameLocation() const override { return scene_->origin_; }
    SystemBodyRef GetBody() const override { return scene_->originBody_; }

   private:
    StarSystemScene* scene_;
  };

  // The listener the scene keeps in its StarSystem's list while bound;
  // it has nothing to do with what it hears.
  class SystemListener final : public IBodyListener {
   public:
    void BodyAdded(SystemBody*) override {}
    void BodyRemoved(SystemBody*) override {}
  };

  StarSystemSceneData data_;
  SystemSceneFace systemScene_{this};
  BodyFrameFace bodyFrame_{this};
  SystemListener systemListener_;
  bool listening_ = false;
  oArray<SceneColourEntry> colours_;
  SubscriberHub hubs_[kHubCount];
  UpdateSlot speedSlot_;
  UpdateSlot mainViewSlot_;
  UpdateSlot renderSlot_;
  UpdateSlot shiftSlot_;
  bool tornDown_ = false;
  uint32_t flags_ = 0;

  InterfaceRef<IRenderingService> rendering_;
  InterfaceRef<ILocationLighting> lighting_;
  InterfaceRef<ILocationContainer> locationContainer_;
  InterfaceRef<IViewService> views_;
  InterfaceRef<ISceneLightingBlock> lightingBlock_;
  IMainGameFlow* gameFlow_ = nullptr;
  IKilnstar* kilnstar_ = nullptr;
  IPlayerService* players_ = nullptr;

  StarSystemRef system_;
  BodyFrameLocation origin_;
  SystemBodyRef originBody_;
  BodyFrameLocation pendingShift_;
  bool shiftPending_ = false;
  uint32_t shifts_ = 0;
  LooseOctree octree_{LooseOctree::Shape::kBox};

  DustMoteFieldRecord motionLines_;
  bool motionLinesCreated_ = false;
  bool mainPartDone_ = false;
  bool phase2FirstPassDone_ = false;
  bool bodiesCreated_ = false;
  oHashMapU64<Entry> liveObjects_;
  oArray<StarLightRecord> starLights_;
  SpeedParticleRecord speedParticles_;
  bool speedParticlesRegistered_ = false;
  std::unordered_set<const void*> speedParticleContexts_;
  bool viewedShip_ = false;
  const SystemBody* cachedPlanet_ = nullptr;
  bool planetFlag_ = false;

 public:
  static const UpdatePass<StarSystemScene, &StarSystemScene::speedSlot_, float, &StarSystemScene::SpeedUpdate>
      kSpeedPass;
  static const UpdatePass<StarSystemScene, &StarSystemScene::mainViewSlot_, float, &StarSystemScene::MainViewUpdate>
      kMainViewPass;
  static const UpdatePass<StarSystemScene, &StarSystemScene::renderSlot_, const void*,
                          &StarSystemScene::RenderSubmission>
      kRenderPass;
  static const UpdatePass<StarSystemScene, &StarSystemScene::shiftSlot_, float, &StarSystemScene::ShiftUpdate>
      kShiftPass;
};
