// libFuzzer target for the server messages the server admin register
// dispatches by their root element's name: "Migrate" (queued and started
// by the island migration) and "talk" (a peer's introduction), and any
// other name, which nobody handles. The input is the message text.
//
// Built with -DENGINE_FUZZ=ON and clang (see fuzz/CMakeLists.txt):
//   ./server_message_fuzzer -max_total_time=60 -max_len=1024
#include <memory>
#include <string>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/webservices/web_api_interfaces.h"
#include "fuzz/replication_fuzz_world.h"
#include "game/gameflow/island_migration_component.h"
#include "game/gameflow/server_admin_register.h"
#include "game/gameflow/talk_channels.h"
#include "src/core/memory/resource_arena.h"

namespace {

struct Login final : oWeb::IWebApiLogin {
  bool IsActive() const override { return true; }
  bool IsLoggedIn() const override { return true; }
  bool IsRefused() const override { return false; }
  oStringA GetMachineId() const override { return oStringA("m"); }
  oStringA GetMachineToken() const override { return oStringA("t"); }
  oStringA GetAuthToken() const override { return oStringA("a"); }
  oWeb::WebApiConnection* GetConnection() override { return nullptr; }
  void AddCompletedChange(uint32_t) override {}
  void ForcedLogout() override {}
};

// A root with the register, the migration and the talk channels.
struct FlowWorld {
  explicit FlowWorld(replication_fuzz::World& world) : system(world.Context()), factory(system) {
    system.SetGlobalFinder(&global);
    global.Register(InterfaceIdFor<oWeb::IWebApiLogin>(), static_cast<oWeb::IWebApiLogin*>(&login));
    const char byte = 0;
    root.AddComponent("ServerAdminRegister", &byte, 1);
    handle = factory.CreateFromPrototype(root, true, GameObjectHandle());
    GameObject* object = GameObject::FromHandle(handle);
    if (object == nullptr) return;
    reg = static_cast<ServerAdminRegister*>(object->QueryInterface(InterfaceIdFor<ServerAdminRegister>()));
    global.Register(InterfaceIdFor<ServerAdminRegister>(), reg);
    parts.AddComponent("IslandMigrationComponent", &byte, 1);
    parts.AddComponent("TalkChannelsComponent", &byte, 1);
    GameObject* flow = GameObject::FromHandle(factory.CreateFromPrototype(parts, true, handle));
    object->GoLive();
    if (flow != nullptr) {
      flow->GoLive();
      migration =
          static_cast<IslandMigrationComponent*>(flow->QueryInterface(InterfaceIdFor<IslandMigrationComponent>()));
    }
    system.RunPass(0.016f);
    if (reg != nullptr) reg->SetPrimaryServerLink(reg->GetOrCreateLink(world.peer));
  }

  ComponentType<ServerAdminRegister> registerType{"ServerAdminRegister", 1};
  ComponentType<IslandMigrationComponent> migrationType{"IslandMigrationComponent", 1};
  ComponentType<TalkChannelsComponent> talkType{"TalkChannelsComponent", 1};
  ServiceRegistry global;
  Login login;
  GameObjectSystem system;
  ObjectFactory factory;
  ObjectPrototype root{"Root"};
  ObjectPrototype parts{"Flow"};
  GameObjectHandle handle;
  ServerAdminRegister* reg = nullptr;
  IslandMigrationComponent* migration = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  ResourceArena::Start(16);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  replication_fuzz::World& world = replication_fuzz::World::Get();
  world.Reset();
  auto flow = std::make_unique<FlowWorld>(world);
  if (flow->reg == nullptr) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  flow->reg->DispatchServerMessage(nullptr, oStringA::FromCharsMax(text.c_str(), static_cast<uint32_t>(size)));
  // A queued migration starts: the login to its target goes out.
  if (flow->migration != nullptr && flow->migration->HasPendingRequests()) {
    for (int i = 0; i < 3; ++i) flow->migration->Update(0.5f);
  }
  flow.reset();
  return 0;
}
