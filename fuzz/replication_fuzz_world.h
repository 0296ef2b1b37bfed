// The world the replication fuzz targets read into: a transport bound to
// loopback (it sends nothing anyone answers), a replication context with a
// peer machine, an island both are in, objects of this machine and of the
// peer (with subsidiaries) carrying every value type and every remote method
// family, rebuilt before each input.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/net/letter_reader.h"
#include "engine/net/machine.h"
#include "engine/net/transport.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/net_object_record.h"
#include "src/core/memory/early_setup.h"
#include "src/core/serialisation/bit_stream.h"
#include "tools/replpeer/repl_test_object.h"

namespace replication_fuzz {

class QuietLog final : public oNet2::ITransportLog {
 public:
  void Line(uint32_t, const oStringA&) override {}
};

constexpr uint64_t kIsland = 0x0000000900000001ull;

class World {
 public:
  static World& Get() {
    static World* world = new World();
    return *world;
  }

  // A fresh context with its session and objects.
  void Reset() {
    // Letters queued for the peer (which never answers) go their way now
    // and then.
    if (++resets_ % 64 == 0) transport_.Update(0.001f);
    factory_.reset();
    objects.clear();
    island = SessionHandle();
    if (context_ != nullptr) context_->DetachTransport();
    context_ = std::make_unique<oNetObjectContext>();
    context_->AttachTransport(transport_);
    context_->GetIdProvider().SetBlockSource(&blocks_);
    factory_ = std::make_unique<replpeer::ReplTestFactory>(context_.get(), &report_);
    island = context_->FindOrCreateSession(kIsland, "Island");
    island.JoinLocalMachine();
    island->JoinMachine(peer);
    island->MemberFor(peer).SetJoined();
    context_->SetMachineValue(peer, 0x0000000300000000ull);
    // Two objects of this machine, one with a subsidiary.
    for (int i = 0; i < 2; ++i) {
      GameObjectHandle record = context_->FindOrCreateRecord(context_->GetIdProvider().AllocateId(), false);
      auto* object = static_cast<replpeer::ReplTest*>(factory_->Create(record));
      record.Record()->InitLocalAuthority();
      if (i == 1) {
        GameObjectHandle sub = context_->FindOrCreateRecord(context_->GetIdProvider().AllocateId(), false);
        sub.SetParent(record);
        auto* child = static_cast<replpeer::ReplTest*>(factory_->Create(sub));
        child->FinaliseVariables();
        sub.SetGoLiveFlag(true);
        child->GoLive();
        objects.push_back(sub);
      }
      object->FinaliseVariables();
      island.AddObject(record);
      record.SetGoLiveFlag(true);
      object->GoLive();
      record.Record()->SetHolds(peer, true);
      objects.push_back(record);
    }
    // Two objects of the peer, live here.
    for (uint64_t id : {0x0000000300000000ull, 0x0000000300000001ull}) {
      GameObjectHandle record = context_->FindOrCreateRecord(id, false);
      record.Record()->ReportAuthority(peer, peer);
      island.AddObject(record);
      auto* object = static_cast<replpeer::ReplTest*>(factory_->Create(record));
      object->FinaliseVariables();
      record.Record()->SetFinaliseVariablesState();
      record.SetGoLiveFlag(true);
      object->GoLive();
      objects.push_back(record);
    }
    // And one still waiting for its state.
    GameObjectHandle waiting = context_->FindOrCreateRecord(0x0000000300000002ull, false);
    waiting.Record()->ReportAuthority(peer, peer);
    factory_->Create(waiting)->FinaliseVariables();
    objects.push_back(waiting);
  }

  // Reads letters from the bits as the transport would: an id in the
  // letter-id width, then the letter, until the end or an error.
  void ReadLetters(const uint8_t* data, size_t size, bool repeatFirst) {
    std::vector<uint32_t> words(size / 4 + 2, 0);
    std::memcpy(words.data(), data, size);
    oNet2::LetterReader reader(transport_, words.data(), static_cast<uint32_t>(size * 8), nullptr, peer.Get(), oTime());
    bool first = true;
    while (!reader.HasError()) {
      const uint32_t width = transport_.LetterIdWidth();
      if (reader.Position() + width >= reader.Size()) break;
      const uint32_t id = reader.SetPendingWidth(width).ReadUInt32();
      oNet2::LetterClass* kind = transport_.GetLetterClass(id);
      if (kind == nullptr || id < 8) break;
      const uint32_t before = reader.Position();
      kind->HandleFramed(reader, first && repeatFirst);
      if (reader.Position() > reader.Size() || reader.Position() < before) __builtin_trap();
      first = false;
    }
  }

  // Reads one remote method call letter made from the input: the call
  // kind, the toAny bit, the target object's id, the method in indexBits
  // and the argument bytes as the call's argument bits.
  void ReadMethodCall(uint32_t kind, bool toAny, uint64_t targetId, uint32_t indexBits, uint32_t method,
                      const uint8_t* arguments, size_t argumentCount) {
    const uint32_t argumentBits = static_cast<uint32_t>(argumentCount * 8);
    std::vector<uint32_t> words((argumentCount + 35) / 4 + 8, 0);
    oBitStream out(words.data(), static_cast<uint32_t>(words.size() * 32));
    out.SetPendingWidth(oNet2::LetterIdWidthFor(30)).WriteUInt32(kind);
    out.SetPendingWidth(16).WriteUInt32(0);
    out.SetPendingWidth(64).WriteUInt64(targetId);
    out.SetPendingWidth(16).WriteUInt32(0);
    out.WriteBool(toAny);
    out.SetPendingWidth(32).ApplyFlag(oBitStream::kCompact);
    out.WriteUInt32(indexBits + argumentBits);
    out.SetPendingWidth(indexBits).WriteUInt32(method);
    for (size_t i = 0; i < argumentCount; ++i) out.SetPendingWidth(8).WriteUInt32(arguments[i]);
    std::vector<uint8_t> bytes((out.Position() + 7) / 8);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    ReadLetters(bytes.data(), bytes.size(), false);
  }

  oNetObjectContext& Context() { return *context_; }
  replpeer::ReplTestFactory& Factory() { return *factory_; }
  oNet2::Transport& Transport() { return transport_; }

  oNet2::MachineHandle peer;
  SessionHandle island;
  std::vector<GameObjectHandle> objects;

 private:
  World() : transport_(Config()) {
    transport_.SetLogSink(&log_);
    transport_.SetBindAddress(0x7F000001u);
    transport_.Start();
    peer = transport_.FindOrCreateMachine(oNet2::MakeAddress(127, 0, 0, 1, 9));
    Reset();
  }
  static NetworkConfig Config() {
    NetworkConfig config;
    config.stunEnabled = 0;
    config.turnEnabled = 0;
    return config;
  }

  QuietLog log_;
  uint32_t resets_ = 0;
  oNet2::Transport transport_;
  LocalIdBlockSource blocks_;
  replpeer::MethodReport report_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<replpeer::ReplTestFactory> factory_;
};

}  // namespace replication_fuzz
