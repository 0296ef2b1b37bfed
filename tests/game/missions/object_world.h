// The object world of the mission component tests: a game object system
// over a resource arena, whose global registry the test fills with its
// neighbours, and objects made from a one-component prototype.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object_context.h"
#include "src/core/memory/resource_arena.h"
#include "tests/game/missions/mission_fixture.h"

namespace mission_test {

class ObjectWorld : public MissionWorld {
 protected:
  ObjectWorld() {
    EXPECT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    context_.GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(context_);
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_, nullptr);
  }
  ~ObjectWorld() override {
    Dismantle();
    ResourceArena::Stop();
  }
  // Gives the objects back; a test whose component types or neighbours are
  // its own members calls it from its destructor, while they still exist.
  void Dismantle() {
    if (system_ == nullptr) return;
    object_ = GameObjectHandle();
    for (int i = 0; i < 6; ++i) system_->RunPass(0.016f);
    factory_.reset();
    system_.reset();
    gFrameUpdateHub.ReleaseLists();
  }
  template <class I>
  void ProvideGlobally(I* implementation) {
    global_.Register(InterfaceIdFor<I>(), implementation);
  }
  // The object with the one component, started; run until it is live
  // unless told not to. Answers the component's interface I.
  template <class I>
  I* Spawn(uint32_t classKey, const void* data, uint32_t bytes, bool goLive = true) {
    EXPECT_TRUE(prototype_.AddComponentByKey(classKey, data, bytes));
    object_ = factory_->CreateFromPrototype(prototype_, true, GameObjectHandle());
    I* component = object_.GetInterfacePlain<I>();
    EXPECT_NE(component, nullptr);
    GameObject::FromHandle(object_)->GoLive();
    if (goLive) RunUntilLive();
    return component;
  }
  void RunUntilLive() {
    // Hang guard only: the object goes live within a few passes.
    for (int i = 0; i < 100 && !object_.IsShutdownRT(); ++i) system_->RunPass(0.016f);
    EXPECT_TRUE(object_.IsShutdownRT());
  }

  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  oNetObjectContext context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  ObjectPrototype prototype_{"MissionThing"};
  GameObjectHandle object_;
};

}  // namespace mission_test
