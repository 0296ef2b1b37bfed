// SceneObjectHolder: a component that takes the body objects out of a
// star-system scene, keeps them alive and advancing while it holds them,
// and hands them back (a change of scene keeps the bodies' drawables). It
// offers the scene's two advance hubs under the same interface ids, so the
// objects it drives keep their per-frame calls, and runs them from the
// scene's frame hubs: the advance hub where the scene's shift update runs
// (the scene's order value), the view hub with the main-view update.
//
// The hand-over operations take the handle of the game object that carries
// the scene and do nothing when that object is not live or has no
// IStarSystemScene. Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "galaxy/systems/star_system.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/containers/hash_map.h"

class BodyRenderObject;
class IKilnstar;
class IStarSystemScene;

// Moving body objects between a scene and another holder (a shared
// interface; the default operations do nothing).
class ISceneObjectHandover {
 public:
  static constexpr const char* kInterfaceName = "ISceneObjectHandover";
  virtual bool IsValidHandover() const { return false; }
  virtual void ReserveInScene(const GameObjectHandle& sceneObject) { (void)sceneObject; }
  virtual void TakeBodyObjects(const GameObjectHandle& sceneObject) { (void)sceneObject; }
  virtual void ReturnBodyObjects(const GameObjectHandle& sceneObject) { (void)sceneObject; }

 protected:
  ~ISceneObjectHandover() = default;
};

class SceneObjectHolder final : public ComponentBase, public ISceneObjectHandover {
 public:
  static constexpr const char* kClassName = "SceneObjectHolder";
  static constexpr uint32_t kClassKey = 0x9CC3C40Au;

  SceneObjectHolder(GameObject* owner, const void* data);
  ~SceneObjectHolder() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnActivated() override;
  void OnSecondaryOn() override;
  void OnDeactivated() override;
  void OnSecondaryOff() override;

  void ReserveInScene(const GameObjectHandle& sceneObject) override;
  void TakeBodyObjects(const GameObjectHandle& sceneObject) override;
  void ReturnBodyObjects(const GameObjectHandle& sceneObject) override;

  bool OnAdvance(float frameTime);
  bool OnView(float frameTime);
  bool OnRender(const void* renderContext);

  uint32_t HeldCount() const { return held_.Count(); }
  BodyRenderObject* Held(uint64_t address) const;
  SubscriberHub& AdvanceHub() { return advanceHub_; }
  SubscriberHub& ViewHub() { return viewHub_; }
  StarSystem* System() const { return system_.Get(); }

 private:
  SubscriberHub advanceHub_;
  SubscriberHub viewHub_;
  UpdateSlot viewSlot_;
  UpdateSlot renderSlot_;
  UpdateSlot advanceSlot_;
  IKilnstar* kilnstar_ = nullptr;
  StarSystemRef system_;
  oHashMapU64<BodyRenderObject*> held_;

 public:
  static const UpdatePass<SceneObjectHolder, &SceneObjectHolder::advanceSlot_, float, &SceneObjectHolder::OnAdvance>
      kAdvancePass;
  static const UpdatePass<SceneObjectHolder, &SceneObjectHolder::viewSlot_, float, &SceneObjectHolder::OnView>
      kViewPass;
  static const UpdatePass<SceneObjectHolder, &SceneObjectHolder::renderSlot_, const void*, &SceneObjectHolder::OnRender>
      kRenderPass;
};
