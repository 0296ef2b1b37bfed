// ObjectWorld: a headless world of loaded game objects for tools and tests
// that play the stand-in objects: the file system, the resource system with
// the object, machine and activity-factory types, a 10-slot core node that
// packs are mounted in, the replication context with its object system and
// factory, the game-flow activities, the global symbol table, and a root
// provider that the objects find in the global registry (past their
// ancestors the objects search the global registry, as in the client).
//
// Start brings the systems up, Stop takes them down in reverse order (also
// the destructor's work); Frame runs one frame as the client does: the
// context, the objects' pass and the frame-update hub. The object log's
// lines are kept with the frame they came in.
//
// Header only: the tools and the test fixtures over it link the libraries
// of the types it names. Threads: one world at a time, on the thread that
// made it (it starts the engine's global systems).
#pragma once

#include <memory>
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
#include "engine/replication/change_state_spares.h"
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

namespace object_world {

inline void* LookUpActivityFactory(uint32_t key) { return FindActivityFactory(key); }

class ObjectWorld : public IRootObjectProvider, public IInterfaceOverrides {
 public:
  static constexpr float kStep = 1.0f / 60.0f;
  static constexpr uint32_t kSlots = 10;

  ObjectWorld() = default;
  virtual ~ObjectWorld() { Stop(); }
  ObjectWorld(const ObjectWorld&) = delete;
  ObjectWorld& operator=(const ObjectWorld&) = delete;

  // False with the reason when a system does not start (what did start is
  // taken down by Stop).
  bool Start(std::string* error) {
    started_ = true;
    // The objects' parameter tables name their values by symbol.
    symbols_ = oSymbolTable::Acquire() != nullptr;
    files_ = symbols_ && oFileSystem::StartUp(true);
    resources_ = files_ && ResourceSystem::Init(64);
    if (!resources_) {
      if (error != nullptr) *error = "the symbol table, the file system or the resource system did not start";
      return false;
    }
    prototypes_ = std::make_unique<PrototypeResourceType>();
    machines_ = std::make_unique<StateMachineResourceType>();
    factories_ = std::make_unique<ActivityFactoryType>();
    ActivityFactoryType::SetLookup(&LookUpActivityFactory);
    node_ = ResourceSystem::NewOverlayNode(kSlots);
    if (node_ == nullptr) {
      if (error != nullptr) *error = "the core resource node could not be made";
      return false;
    }
    context_ = std::make_unique<oNetObjectContext>();
    context_->GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(*context_);
    system_->SetGlobalFinder(&finder_);
    source_ = std::make_unique<ResourcePrototypeSource>(*prototypes_, node_);
    definitions_ = std::make_unique<ResourceDefinitionSource>(*machines_, node_);
    factory_ = std::make_unique<ObjectFactory>(*system_, source_.get());
    global_.Register(InterfaceIdFor<IRootObjectProvider>(), static_cast<IRootObjectProvider*>(this));
    global_.Register(InterfaceIdFor<IPrototypeSpawner>(), static_cast<IPrototypeSpawner*>(factory_.get()));
    global_.Register(InterfaceIdFor<IStateMachineDefinitionSource>(),
                     static_cast<IStateMachineDefinitionSource*>(definitions_.get()));
    SetObjectLogObserver(&ObjectWorld::Observe, this);
    return true;
  }

  void Stop() {
    if (!started_) return;
    started_ = false;
    SetObjectLogObserver(nullptr, nullptr);
    root_.Reset();
    factory_.reset();
    system_.reset();
    context_.reset();
    // The objects' spare replication states go with the world, before the
    // program's memory system.
    ReleaseSpareChangeStates();
    for (uint32_t slot = 1; slot < kSlots; ++slot) {
      if (overlays_[slot] != nullptr) UnmountOverlay(node_, static_cast<int32_t>(slot), &overlays_[slot]);
    }
    if (ResourceManager* manager = ResourceManager::Get()) manager->ProcessQueue();
    if (node_ != nullptr) node_->Release();
    node_ = nullptr;
    if (factories_ != nullptr) ActivityFactoryType::SetLookup(nullptr);
    factories_.reset();
    machines_.reset();
    prototypes_.reset();
    if (resources_) ResourceSystem::Shutdown();
    if (files_) oFileSystem::ShutDown();
    if (symbols_) oSymbolTable::ReleaseGlobal();
    resources_ = files_ = symbols_ = false;
  }

  // Mounts the pack at base (its path without ".ovl") in slot and serves
  // the resource queue once, or while the pack is loading; answers the
  // overlay's load state (2 loaded, -1 none made).
  int32_t MountPack(const std::string& base, uint32_t slot = 1, bool untilLoaded = true) {
    if (node_ == nullptr || slot == 0 || slot >= kSlots) return -1;
    oStringA path;
    NormalisePath(path, oStringA(base.c_str()));
    overlays_[slot] = MountOverlay(node_, static_cast<int32_t>(slot), path.Text());
    ResourceManager::Get()->ProcessQueue();
    for (int turn = 0; untilLoaded && turn < 1000 && overlays_[slot] != nullptr && overlays_[slot]->GetLoadState() == 1;
         ++turn) {
      ResourceManager::Get()->ProcessQueue();
    }
    return overlays_[slot] != nullptr ? overlays_[slot]->GetLoadState() : -1;
  }
  // The load note of the pack in slot (empty without one).
  std::string Note(uint32_t slot = 1) const {
    return slot < kSlots && overlays_[slot] != nullptr && overlays_[slot]->LoadInfo() != nullptr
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
               ? static_cast<IRootObjectProvider*>(const_cast<ObjectWorld*>(this))
               : nullptr;
  }

  struct Line {
    int frame;
    std::string text;
  };
  const std::vector<Line>& Lines() const { return lines_; }
  size_t CountLines(const std::string& part) const {
    size_t n = 0;
    for (const Line& line : lines_) n += line.text.find(part) != std::string::npos ? 1 : 0;
    return n;
  }

 protected:
  static void Observe(uint32_t, const oStringA& line, void* user) {
    auto* self = static_cast<ObjectWorld*>(user);
    self->lines_.push_back({self->frame_, line.Text()});
  }

  bool started_ = false, symbols_ = false, files_ = false, resources_ = false;
  std::unique_ptr<PrototypeResourceType> prototypes_;
  std::unique_ptr<StateMachineResourceType> machines_;
  std::unique_ptr<ActivityFactoryType> factories_;
  ResourceOverlayNode* node_ = nullptr;
  ResourceOverlay* overlays_[kSlots] = {};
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

}  // namespace object_world
