// LiveObjects: the object system a module test builds its ships and
// modules in: a context, the system with the test's global registry and a
// factory, and Live, which makes an object from a prototype of the given
// components (each with its data text) and runs passes until it is live.
// StartObjects after the registry holds what the objects look up;
// StopObjects lets the objects go and runs the passes that kill them
// before the system goes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/net_object_context.h"

namespace module_test {

class LiveObjects {
 protected:
  void StartObjects() {
    context_ = std::make_unique<oNetObjectContext>();
    context_->GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(*context_);
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_);
  }
  void StopObjects() {
    objects_.clear();
    if (system_ != nullptr) {
      for (int i = 0; i < 4; ++i) system_->RunPass(0.016f);
    }
    prototypes_.clear();
    factory_.reset();
    system_.reset();
    context_.reset();
  }
  GameObjectHandle Live(const char* name, std::vector<std::pair<const char*, std::string>> components,
                        const GameObjectHandle& parent = GameObjectHandle()) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
    for (const auto& [cls, data] : components) {
      EXPECT_TRUE(prototypes_.back()->AddComponent(cls, data.c_str(), static_cast<uint32_t>(data.size() + 1)));
    }
    GameObjectHandle object = factory_->CreateFromPrototype(*prototypes_.back(), true, parent);
    GameObject::FromHandle(object)->GoLive();
    for (int i = 0; i < 20 && !object.IsLive(); ++i) system_->RunPass(0.016f);
    objects_.push_back(object);
    return object;
  }

  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  std::vector<std::unique_ptr<ObjectPrototype>> prototypes_;
  std::vector<GameObjectHandle> objects_;
};

}  // namespace module_test
