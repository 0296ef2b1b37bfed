// Replicating machines in one process: each a transport bound to loopback
// (optionally behind the datagram shim), a replication context with its own
// id blocks, and a factory of test objects that carry one variable of each
// value type and a few remote methods. Peers are pumped together until a
// condition holds; the pump's deadline is only a hang guard.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/machine.h"
#include "engine/net/transport.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/net_object_record.h"
#include "engine/replication/object_letters.h"
#include "engine/replication/object_log.h"
#include "engine/replication/remote_method.h"
#include "engine/replication/session.h"
#include "tests/engine/net/datagram_shim.h"
#include "tests/engine/net/net_test_support.h"

namespace repl_test {

constexpr uint32_t kLoopback = 0x7F000001u;

// Collects the object log's lines while it lives.
class LogLines {
 public:
  // Registers this object's own address with the log, so the object has to stay where it is until
  // the destructor clears the observer.
  LogLines() { SetObjectLogObserver(&LogLines::Observe, this); }
  ~LogLines() { SetObjectLogObserver(nullptr, nullptr); }
  bool Has(const std::string& text) const {
    for (const std::string& line : lines_) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // Counts lines, not occurrences: a line that holds the text twice adds one. ObjectEvents::Count
  // differs in that it wants the whole line to match.
  int Count(const std::string& text) const {
    int n = 0;
    for (const std::string& line : lines_) n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
  }
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  // The log hands back the pointer given at registration, which is how a static function reaches
  // this object's list.
  static void Observe(uint32_t, const oStringA& line, void* user) {
    static_cast<LogLines*>(user)->lines_.push_back(line.Text());
  }
  std::vector<std::string> lines_;
};

class TestObject;

// What a peer's objects report.
struct ObjectEvents {
  std::vector<std::string> lines;
  void Add(const std::string& line) { lines.push_back(line); }
  int Count(const std::string& line) const {
    int n = 0;
    for (const std::string& l : lines) n += l == line ? 1 : 0;
    return n;
  }
};

class TestObject final : public oNetObject {
 public:
  // The variables are registered by address and the handlers capture this, so a test object must
  // never move. TestFactory keeps each one behind a unique_ptr, so when its vector grows only the
  // pointers move.
  TestObject(Factory* factory, const GameObjectHandle& record, ObjectEvents* events)
      : oNetObject(factory, record), events_(events) {
    // The role values every copy carries: an owner and read-only copies.
    Record()->SetRoleValues(4, 2);
    AddVariable(&number);
    AddVariable(&ratio);
    AddVariable(&precise);
    AddVariable(&list);
    AddVariable(&text);
    AddRemoteHandler(new TypedRemoteMethod<>(this, 0, kRouteAuthority, [this] { Log("ping"); }));
    AddRemoteHandler(new TypedRemoteMethod<uint32_t, oStringA>(
        this, 0, kRouteAuthority, [this](const uint32_t& value, const oStringA& name) {
          Log("set " + std::to_string(value) + " " + name.Text());
        }));
    AddRemoteHandler(
        new TypedRemoteMethod<uint32_t>(this, 3, 2, [this](const uint32_t& value) { Log("all " + std::to_string(value)); }));
  }

  // Going live takes two steps: this one runs the base class's part and reports the record ready,
  // while GoLiveNow logs "live" and reports it live. A test that waits for the "live" line is
  // therefore waiting for the second step.
  void GoLive() override {
    oNetObject::GoLive();
    Record()->ReportReady();
  }
  void GoLiveNow() override {
    Log("live");
    Record()->ReportLive();
  }
  // The line is logged before the record is reset, because Log builds it from the id in the
  // handle.
  void Kill(int32_t reason) override {
    Log("kill " + std::to_string(reason));
    Record()->ResetForReuse();
  }
  // Hands over the members that Change queued since the last call and empties the queue, so that a
  // later gather marks only newer changes. A member changed twice in between is marked twice.
  void GatherChanges() override {
    for (void* member : changed_) MarkChanged(member);
    changed_.clear();
  }
  // The answer is whatever the test put in `fate`. Only the value 2 also fills the session list,
  // with every session the record is in; for other values the list is left as it came.
  int32_t ChooseFate(int32_t reason, SessionList& sessions) override {
    Log("fate " + std::to_string(reason));
    if (fate == 2) {
      for (Session* session : Record()->Sessions()) sessions.push_back(SessionHandle(session));
    }
    return fate;
  }
  void OnBecameAuthority(uint32_t) override { Log("authority"); }
  void OnReplicatedStateApplied() override { ++applied; }

  // Changes members and asks for replication.
  template <class T>
  void Change(T& member, const T& value) {
    member = value;
    changed_.push_back(&member);
    MarkDirty();
  }
  // Lines start with the object's id: for id 7, a call of the second handler with 5 and "abc"
  // gives "7 set 5 abc". Tests that use ObjectEvents::Count have to include that prefix.
  void Log(const std::string& line) { events_->Add(std::to_string(Handle().GetId()) + " " + line); }

  uint32_t number = 0;
  float ratio = 0.0f;
  double precise = 0.0;
  oArray<uint32_t> list;
  oStringA text;
  int32_t fate = 1;
  int applied = 0;

 private:
  ObjectEvents* events_;
  std::vector<void*> changed_;
};

class TestFactory final : public oNetObject::Factory {
 public:
  TestFactory(oNetObjectContext* context, ObjectEvents* events) : Factory(context, "ReplTest"), events_(events) {}
  // Destroys the objects while the factory is still whole, as each was built with a pointer to it.
  ~TestFactory() override { objects.clear(); }
  // The factory keeps ownership; the returned pointer is good until `objects` is cleared, which
  // Peer's destructor also does.
  oNetObject* Create(const GameObjectHandle& record) override {
    objects.push_back(std::make_unique<TestObject>(this, record, events_));
    return objects.back().get();
  }
  std::vector<std::unique_ptr<TestObject>> objects;

 private:
  ObjectEvents* events_;
};

// With STUN and TURN off, a peer needs no server outside the process.
inline NetworkConfig LoopbackConfig() {
  NetworkConfig config;
  config.stunEnabled = 0;
  config.turnEnabled = 0;
  return config;
}

struct Peer {
  // The shim settings are copied into the peer because the wrapper is given a pointer to them, so
  // the caller's copy need not outlive this call. All of this is set up before Start opens the
  // transport.
  explicit Peer(uint64_t blockBase, const oNet2::test::ShimSettings* shim = nullptr)
      : transport(LoopbackConfig()), blocks(blockBase) {
    transport.SetLogSink(&log);
    transport.SetBindAddress(kLoopback);
    if (shim != nullptr) {
      settings = *shim;
      transport.WrapUdpComms(&oNet2::test::DatagramShim::Wrap, &settings);
    }
  }
  // The objects go first, while their records and context still exist, and then the context lets
  // go of the transport. Only after that are the members themselves destroyed.
  ~Peer() {
    factory.objects.clear();
    context.DetachTransport();
  }
  // If the transport does not start, nothing is attached. With localBlocks false the id provider
  // is not given this peer's block source, so a test has to arrange for ids before it calls Spawn.
  bool Start(bool localBlocks = true) {
    if (!transport.Start()) return false;
    context.AttachTransport(transport);
    if (localBlocks) context.GetIdProvider().SetBlockSource(&blocks);
    return true;
  }
  oNet2::Address Address() { return transport.GetLocalMachine()->m_address; }
  // The result belongs to this peer's transport: a.MachineOf(b) is how a sees b, and is the handle
  // to use when a sends to b or when checking who sent something to a.
  oNet2::MachineHandle MachineOf(Peer& other) { return transport.FindOrCreateMachine(other.Address()); }
  void Pump(float dt) {
    transport.Update(dt);
    context.Update(dt);
  }
  // A live object made here, in the session.
  TestObject* Spawn(const SessionHandle& session, int32_t roleThird = 4, int32_t roleOther = 2) {
    GameObjectHandle record = context.FindOrCreateRecord(context.GetIdProvider().AllocateId(), false);
    auto* object = static_cast<TestObject*>(factory.Create(record));
    record.Record()->SetRoleValues(roleThird, roleOther);
    record.Record()->InitLocalAuthority();
    object->FinaliseVariables();
    if (session.IsSet()) session.AddObject(record);
    record.SetGoLiveFlag(true);
    object->GoLive();
    return object;
  }
  TestObject* Find(ObjectId id) { return static_cast<TestObject*>(context.FindRecord(id).GetObject()); }

  // Members are destroyed from the last to the first. The log and the shim settings stand before
  // the transport that points at them, and the context stands before the factory that was built on
  // it, so that each outlives its user.
  oNet2::test::CapturedLog log;
  oNet2::test::ShimSettings settings;
  oNet2::Transport transport;
  LocalIdBlockSource blocks;
  oNetObjectContext context;
  ObjectEvents events;
  TestFactory factory{&context, &events};
};

// Pumps the peers until done() holds; false when the hang guard runs out.
inline bool PumpUntil(const std::vector<Peer*>& peers, const std::function<bool()>& done, float dt = 0.02f,
                      int guardSeconds = 60) {
  // The guard counts real time, not the simulated time in dt. A round advances each peer by 0.02 s
  // but sleeps only 200 microseconds, so simulated time can run up to about a hundred times faster
  // than the clock. The condition is tested before the first pump, so one that already holds
  // returns true with no frame run.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(guardSeconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    for (Peer* peer : peers) peer->Pump(dt);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// Pumps a number of frames.
inline void PumpFrames(const std::vector<Peer*>& peers, int frames, float dt = 0.02f) {
  // No condition is watched, which suits checks that something does not happen: 20 frames give
  // each peer 0.4 s of simulated time in which it could.
  for (int i = 0; i < frames; ++i) {
    for (Peer* peer : peers) peer->Pump(dt);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

constexpr uint64_t kIsland = 0x0000000900000001ull;

}  // namespace repl_test

namespace repl_test {

// A letter body written bit by bit, as a peer would (ids as definitions
// that bind no short id).
struct LetterBits {
  LetterBits() : out(field, 0) {}
  // Values wider than 32 bits take the 64-bit write; for the rest only the low 32 bits of the
  // value are used. Returning the object lets a body be written as one chain.
  LetterBits& Bits(uint64_t value, uint32_t width) {
    if (width > 32) {
      out.SetPendingWidth(width).WriteUInt64(value);
    } else {
      out.SetPendingWidth(width).WriteUInt32(static_cast<uint32_t>(value));
    }
    return *this;
  }
  LetterBits& Bit(bool value) { return Bits(value ? 1 : 0, 1); }
  LetterBits& Compact(uint32_t value, uint32_t width) {
    out.SetPendingWidth(width).ApplyFlag(oBitStream::kCompact);
    out.WriteUInt32(value);
    return *this;
  }
  // Takes 96 bits: 16 zero bits, the 64-bit id, then 16 zero bits.
  LetterBits& Id(uint64_t id) { return Bits(0, 16).Bits(id, 64).Bits(0, 16); }
  LetterBits& String(const char* text) {
    out.SetPendingWidth(0);
    out.WriteString(oStringA(text));
    return *this;
  }
  uint32_t Size() const { return out.Position(); }
  // Has to be declared before `out`, which is constructed on top of it.
  oBitField field;
  PositionedBitStream out;
};

// Hands one letter body to a kind of `to` as if `from` had sent it; answers
// the reader's error text (empty when the letter read cleanly).
inline std::string Deliver(Peer& to, Peer& from, uint32_t kind, LetterBits& bits, bool repeat = false,
                           uint32_t* endPosition = nullptr) {
  // One extra zero word keeps the buffer from being empty when the body is. The reader is given
  // the length in bits, so the padding does not count as part of the letter.
  std::vector<uint32_t> words(bits.field.WordCount() + 1, 0);
  for (uint32_t i = 0; i < bits.field.WordCount(); ++i) words[i] = bits.field.Words()[i];
  // The sender is looked up in the receiving transport, as it would be for a letter that really
  // arrived. The handler then runs directly inside this call, so no pumping is needed. `kind` must
  // be one that the receiver has a letter class for.
  oNet2::MachineHandle sender = to.MachineOf(from);
  oNet2::LetterReader reader(to.transport, words.data(), bits.Size(), nullptr, sender.Get(), oTime());
  to.transport.GetLetterClass(kind)->Handle(reader, repeat);
  if (endPosition != nullptr) *endPosition = reader.Position();
  return reader.HasError() ? std::string(reader.ErrorText().Text()) : std::string();
}

}  // namespace repl_test
