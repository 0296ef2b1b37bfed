// libFuzzer target for the server admin object's 52 remote methods: the
// input picks the copy (this machine the authority, or the peer the
// authority and this machine the owner), the call kind, the toAny bit and
// the method, and gives the argument bits. Every argument reader checks
// counts against the bits the call holds; what a handler passes on reaches
// a listener and a register that only look at what they are given.
//
// Built with -DENGINE_FUZZ=ON and clang (see fuzz/CMakeLists.txt):
//   ./server_admin_call_fuzzer -max_total_time=60 -max_len=1024
#include <memory>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "fuzz/replication_fuzz_world.h"
#include "game/gameflow/server_admin.h"
#include "game/interfaces/client_resource_receiver.h"
#include "game/interfaces/location_notices.h"
#include "src/core/memory/resource_arena.h"

namespace {

// Adds up what it is given, so nothing is optimised away.
struct Listener final : IServerAdminListener, IServerAdminNotices, IClientResourceReceiver, ILocationNoticeReceiver {
  void ClaimIslands(ServerAdmin&, const oNet2::MachineHandle&, const std::vector<uint32_t>& entries,
                    const std::vector<IslandClaimInfo>& infos, const std::vector<IslandClaimObject>& objects) override {
    total += entries.size() + infos.size() + objects.size();
  }
  // A health report asked for on the authority is answered there with this
  // machine's own report, whose length has nothing to do with the call.
  void HealthReport(ServerAdmin&, const oStringA& text) override { total += text.IsEmpty() ? 0 : 1; }
  void ServerMessage(ServerAdmin&, const oStringA& xml) override { total += xml.Length(); }
  void ResourceData(uint32_t, const std::vector<AllocationSlotRecord>& slots) override { total += slots.size(); }
  void FrameList(uint64_t, const std::vector<NamedFrame>& frames) override { total += frames.size(); }
  void SetServerClock(uint64_t) override { total += 1; }
  void ReleaseIsland(ServerAdmin&, uint32_t) override { total += 1; }
  void MissionListResult(uint32_t, const RawArgumentBits& rest) override { total += rest.bits; }
  void ClientResourceInfo(const oStringA& name, const oStringA& digest, uint64_t) override {
    total += name.Length() + digest.Length();
  }
  void ClientResourceChunk(const oStringA&, uint64_t, const oStringA& bytes) override { total += bytes.Length(); }
  void LocationNotice(uint64_t, uint64_t, const oStringA& text, const oBitField&, uint32_t, uint32_t) override {
    total += text.Length();
  }
  void LocationNoticeNext(uint64_t, uint64_t, const oStringA& text, const oBitField&, uint32_t, uint32_t) override {
    total += text.Length() + 1;
  }
  size_t total = 0;
};

// The objects layer over the world's context: one admin of this machine,
// one of the peer's that this machine owns.
struct AdminWorld {
  explicit AdminWorld(replication_fuzz::World& world) : system(world.Context()), factory(system) {
    system.SetGlobalFinder(&global);
    global.Register(InterfaceIdFor<IServerAdminListener>(), static_cast<IServerAdminListener*>(&listener));
    global.Register(InterfaceIdFor<IServerAdminNotices>(), static_cast<IServerAdminNotices*>(&listener));
    global.Register(InterfaceIdFor<IClientResourceReceiver>(), static_cast<IClientResourceReceiver*>(&listener));
    global.Register(InterfaceIdFor<ILocationNoticeReceiver>(), static_cast<ILocationNoticeReceiver*>(&listener));
    const char byte = 0;
    prototype.AddComponent("ServerAdmin", &byte, 1);
    local = factory.CreateFromPrototype(prototype, false, GameObjectHandle());
    if (GameObject* object = GameObject::FromHandle(local)) {
      world.island.AddObject(local);
      object->GoLive();
    }
    GameObjectHandle record = world.Context().FindOrCreateRecord(0x0000000300000010ull, false);
    record.Record()->ReportAuthority(world.peer, world.Context().LocalMachine());
    world.island.AddObject(record);
    remote = factory.CreateObjectWithId(prototype, record.GetId(), GameObjectHandle());
    if (GameObject* object = GameObject::FromHandle(remote)) {
      record.Record()->SetFinaliseVariablesState();
      object->GoLive();
    }
    system.RunPass(0.016f);
  }

  ComponentType<ServerAdmin> adminType{"ServerAdmin", 4};
  ServiceRegistry global;
  Listener listener;
  GameObjectSystem system;
  ObjectFactory factory;
  ObjectPrototype prototype{"ServerAdmin"};
  GameObjectHandle local;
  GameObjectHandle remote;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  ResourceArena::Start(16);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 4096) return 0;
  replication_fuzz::World& world = replication_fuzz::World::Get();
  world.Reset();
  auto admins = std::make_unique<AdminWorld>(world);
  const GameObjectHandle& target = (data[0] & 1) != 0 ? admins->remote : admins->local;
  const uint32_t kind = 18 + (data[1] & 3);
  const bool toAny = (data[1] & 4) != 0;
  const uint32_t method = data[2] % ServerAdmin::kMethodCount;
  const uint32_t indexBits = 6;  // 52 methods
  world.ReadMethodCall(kind, toAny, target.GetId(), indexBits, method, data + 3, size - 3);
  // A text or list never holds more than the call carried.
  if (admins->listener.total > size * 8) __builtin_trap();
  admins.reset();
  return 0;
}
