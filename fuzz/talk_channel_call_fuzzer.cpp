// libFuzzer target for the talk channel object's 8 remote methods: the
// input picks the copy (this machine the channel's authority, or the peer
// the authority and this machine a holder), the call kind, the toAny bit
// and the method, and gives the argument bits. Every argument reader checks
// sizes against the bits the call holds; what a handler passes on reaches a
// voice stream, a chat display and the comms component of a small world.
//
// Built with -DENGINE_FUZZ=ON and clang (see fuzz/CMakeLists.txt):
//   ./talk_channel_call_fuzzer -max_total_time=60 -max_len=1024
#include <memory>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "fuzz/replication_fuzz_world.h"
#include "game/gameflow/comms_component.h"
#include "game/gameflow/server_admin_register.h"
#include "game/gameflow/talk_channel.h"
#include "game/gameflow/talk_channels.h"
#include "game/interfaces/voice_services.h"
#include "src/core/memory/resource_arena.h"

namespace {

// Adds up what it is given, so nothing is optimised away.
struct Voice final : IVoiceChatService, IVoiceStream, IAudioOutputStreamManager {
  void OpenVoiceLink(const GameObjectHandle&) override {}
  void DeclineVoiceRequest(const GameObjectHandle&) override {}
  void CancelVoiceRequest(const GameObjectHandle&) override {}
  void ShowCommsText(const oStringA& text, uint32_t) override { total += text.Length(); }
  void LocalUserLeft() override {}
  void PeerLeft(const GameObjectHandle&) override { total += 1; }
  void AppendPacket(const std::shared_ptr<const oStringA>& packet) override {
    total += packet != nullptr ? packet->Length() : 0;
  }
  std::vector<std::shared_ptr<const oStringA>> QueuedPackets() const override { return {}; }
  bool IsActive() const override { return false; }
  void ControlA(bool) override { total += 1; }
  void ControlB() override { total += 1; }
  void SetUserValue(uint32_t, bool) override { total += 1; }
  VoiceStreamRef NewVoiceStream() override {
    return std::shared_ptr<IVoiceStream>(this, [](IVoiceStream*) {});
  }
  size_t total = 0;
};

// The objects layer over the world's context: a root with the talk
// channels and comms, one channel of this machine, one of the peer's.
struct ChannelWorld {
  explicit ChannelWorld(replication_fuzz::World& world) : system(world.Context()), factory(system) {
    system.SetGlobalFinder(&global);
    global.Register(InterfaceIdFor<IVoiceChatService>(), static_cast<IVoiceChatService*>(&voice));
    global.Register(InterfaceIdFor<IAudioOutputStreamManager>(), static_cast<IAudioOutputStreamManager*>(&voice));
    const char byte = 0;
    for (const char* type : {"ServerAdminRegister", "TalkChannelsComponent", "CommsComponent"}) {
      root.AddComponent(type, &byte, 1);
    }
    rootObject = factory.CreateFromPrototype(root, true, GameObjectHandle());
    if (GameObject* object = GameObject::FromHandle(rootObject)) {
      object->GoLive();
      system.RunPass(0.0f);
      for (InterfaceId id : {InterfaceIdFor<ServerAdminRegister>(), InterfaceIdFor<TalkChannelsComponent>(),
                             InterfaceIdFor<CommsComponent>()}) {
        global.Register(id, object->QueryInterface(id));
      }
    }
    prototype.SetRoleValues(kRoleOwner, kRoleReadOnly);
    prototype.AddComponent("TalkChannelComponent", &byte, 1);
    local = factory.CreateFromPrototype(prototype, false, GameObjectHandle());
    if (GameObject* object = GameObject::FromHandle(local)) {
      world.island.AddObject(local);
      object->GoLive();
    }
    GameObjectHandle record = world.Context().FindOrCreateRecord(0x0000000300000010ull, false);
    record.Record()->ReportAuthority(world.peer, world.peer);
    world.island.AddObject(record);
    remote = factory.CreateObjectWithId(prototype, record.GetId(), GameObjectHandle());
    if (GameObject* object = GameObject::FromHandle(remote)) {
      record.Record()->SetFinaliseVariablesState();
      object->GoLive();
    }
    system.RunPass(0.016f);
    if (GameObject* object = GameObject::FromHandle(remote)) {
      if (auto* channel =
              static_cast<TalkChannelComponent*>(object->QueryInterface(InterfaceIdFor<TalkChannelComponent>()))) {
        channel->SetMuted(false);
      }
    }
  }
  ~ChannelWorld() {
    local.Reset();
    remote.Reset();
    rootObject.Reset();
  }

  ComponentType<ServerAdminRegister> registerType{"ServerAdminRegister", 1};
  ComponentType<TalkChannelsComponent> talkType{"TalkChannelsComponent", 1};
  ComponentType<CommsComponent> commsType{"CommsComponent", 1};
  ComponentType<TalkChannelComponent> channelType{"TalkChannelComponent", 4};
  ServiceRegistry global;
  Voice voice;
  GameObjectSystem system;
  ObjectFactory factory;
  ObjectPrototype root{"Root"};
  ObjectPrototype prototype{"TalkChannel"};
  GameObjectHandle rootObject;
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
  auto channels = std::make_unique<ChannelWorld>(world);
  const GameObjectHandle& target = (data[0] & 1) != 0 ? channels->remote : channels->local;
  const uint32_t kind = 18 + (data[1] & 3);
  const bool toAny = (data[1] & 4) != 0;
  const uint32_t method = data[2] % TalkChannelComponent::kMethodCount;
  const uint32_t indexBits = 3;  // 8 methods
  world.ReadMethodCall(kind, toAny, target.GetId(), indexBits, method, data + 3, size - 3);
  // A text or packet never holds more than the call carried (plus the "&"
  // of a chat line and one count per control).
  if (channels->voice.total > size * 8 + 8) __builtin_trap();
  channels.reset();
  return 0;
}
