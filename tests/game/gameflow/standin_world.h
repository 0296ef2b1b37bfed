// A small world for tests of loaded objects: the file system, the resource
// system with the object, machine and activity-factory types, a 10-slot
// core node, the replication context with its object system and factory,
// the game-flow activities, the global symbol table, and a root provider
// that the objects find in the global registry. Overlays are compiled from object sources into a
// temporary folder and mounted in the node.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/activities/state_machine_host.h"
#include "engine/activities/state_machine_resource_type.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/generic_params_component.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/prototype_resource_type.h"
#include "engine/objects/root_object_provider.h"
#include "engine/objects/root_service_finder.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/object_log.h"
#include "game/gameflow/game_flow_activities.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/resource/activity_factory_type.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"
#include "tests/support/temp_folder.h"
#include "tools/objects/object_pack_compiler.h"

namespace standin_test {

// The stand-in base overlay's source text (STANDIN_BASE_SOURCE).
inline std::string StandInSource() {
  std::ifstream file(STANDIN_BASE_SOURCE);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

inline void* LookUpFactory(uint32_t key) { return FindActivityFactory(key); }

class StandInWorld : public testing::Test, public IRootObjectProvider, public IInterfaceOverrides {
 protected:
  static constexpr float kStep = 1.0f / 60.0f;

  void SetUp() override {
    // The objects' parameter tables name their values by symbol.
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(temp_.Made());
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(64));
    prototypes_ = std::make_unique<PrototypeResourceType>();
    machines_ = std::make_unique<StateMachineResourceType>();
    factories_ = std::make_unique<ActivityFactoryType>();
    ActivityFactoryType::SetLookup(&LookUpFactory);
    node_ = ResourceSystem::NewOverlayNode(10);
    ASSERT_NE(node_, nullptr);
    context_ = std::make_unique<oNetObjectContext>();
    context_->GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(*context_);
    // As in the client: past their ancestors the objects search the
    // application's services, then the root's.
    system_->SetGlobalFinder(&finder_);
    source_ = std::make_unique<ResourcePrototypeSource>(*prototypes_, node_);
    definitions_ = std::make_unique<ResourceDefinitionSource>(*machines_, node_);
    factory_ = std::make_unique<ObjectFactory>(*system_, source_.get());
    global_.Register(InterfaceIdFor<IRootObjectProvider>(), static_cast<IRootObjectProvider*>(this));
    global_.Register(InterfaceIdFor<IPrototypeSpawner>(), static_cast<IPrototypeSpawner*>(factory_.get()));
    global_.Register(InterfaceIdFor<IStateMachineDefinitionSource>(),
                     static_cast<IStateMachineDefinitionSource*>(definitions_.get()));
    SetObjectLogObserver(&StandInWorld::Observe, this);
  }
  void TearDown() override {
    SetObjectLogObserver(nullptr, nullptr);
    root_.Reset();
    factory_.reset();
    system_.reset();
    context_.reset();
    for (uint32_t slot = 1; slot < 10; ++slot) {
      if (overlays_[slot] != nullptr) UnmountOverlay(node_, slot, &overlays_[slot]);
    }
    if (ResourceManager* manager = ResourceManager::Get()) manager->ProcessQueue();
    if (node_ != nullptr) node_->Release();
    ActivityFactoryType::SetLookup(nullptr);
    factories_.reset();
    machines_.reset();
    prototypes_.reset();
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
    oSymbolTable::ReleaseGlobal();
  }

  // Compiles source into "<name>.ovl" in the temporary folder and mounts
  // it in slot; answers the overlay's load state.
  int32_t Mount(const std::string& source, const std::string& name, uint32_t slot = 1) {
    PackWriterOutput out;
    std::string error;
    EXPECT_TRUE(CompileObjectPack(source, out, &error)) << error;
    EXPECT_TRUE(out.WriteFiles(temp_.Path() + "/" + name));
    return MountFile(name, slot);
  }
  int32_t MountFile(const std::string& name, uint32_t slot = 1) {
    oStringA base;
    NormalisePath(base, oStringA((temp_.Path() + "/" + name).c_str()));
    overlays_[slot] = MountOverlay(node_, slot, base.Text());
    ResourceManager::Get()->ProcessQueue();
    return overlays_[slot] != nullptr ? overlays_[slot]->GetLoadState() : -1;
  }
  std::string Note(uint32_t slot = 1) const {
    return overlays_[slot] != nullptr && overlays_[slot]->LoadInfo() != nullptr
               ? overlays_[slot]->LoadInfo()->Note().Text()
               : std::string();
  }

  // One frame as the client runs it: the context, the objects' pass, the
  // frame-update hub.
  void Frame() {
    float dt = kStep;
    context_->Update(dt);
    system_->RunPass(dt);
    gFrameUpdateHub.Run(&dt);
    ++frame_;
  }
  template <class Done>
  bool FramesUntil(Done done, int limit = 2000) {
    for (int i = 0; i < limit && !done(); ++i) Frame();
    return done();
  }

  // IRootObjectProvider and IInterfaceOverrides.
  GameObjectHandle GetRootObject() const override { return root_; }
  oNetObjectContext* GetNetContext() const override { return context_.get(); }
  ResourceOverlayNode* GetCoreResourceNode() const override { return node_; }
  void* FindOverride(InterfaceId id) const override {
    return id == InterfaceIdFor<IRootObjectProvider>()
               ? static_cast<IRootObjectProvider*>(const_cast<StandInWorld*>(this))
               : nullptr;
  }

  struct Line {
    int frame;
    std::string text;
  };
  static void Observe(uint32_t, const oStringA& line, void* user) {
    auto* self = static_cast<StandInWorld*>(user);
    self->lines_.push_back({self->frame_, line.Text()});
  }
  size_t CountLines(const std::string& part) const {
    size_t n = 0;
    for (const Line& line : lines_) n += line.text.find(part) != std::string::npos ? 1 : 0;
    return n;
  }

  test_support::TempFolder temp_{"standin_world_"};
  std::unique_ptr<PrototypeResourceType> prototypes_;
  std::unique_ptr<StateMachineResourceType> machines_;
  std::unique_ptr<ActivityFactoryType> factories_;
  ResourceOverlayNode* node_ = nullptr;
  ResourceOverlay* overlays_[10] = {};
  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  RootServiceFinder finder_{&global_};
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ResourcePrototypeSource> source_;
  std::unique_ptr<ResourceDefinitionSource> definitions_;
  std::unique_ptr<ObjectFactory> factory_;
  ComponentType<StateMachineHost> hostType_{"StateMachineHost", 4};
  ComponentType<GenericParamsComponent> paramsType_{"GenericParamsComponent", 4};
  GameFlowActivityTypes activityTypes_;
  GameObjectHandle root_;
  int frame_ = 0;
  std::vector<Line> lines_;
};

}  // namespace standin_test
