// The server admin's clock ping against the transport's answered reliable
// letter, side by side in one program: two machines in one process on
// 127.0.0.1, pumped in a loop. ClockPing: the owner's Ping to the server
// admin's authority and its Pong back, until the clock sample reaches the
// owner's notices. AnsweredLetter: a reliable 16-byte letter and its answer,
// as the transport benchmark measures it. Run both interleaved on the same
// cores and compare medians, for instance:
//   taskset -c 2,3 build-bench/clock_ping_benchmark --benchmark_repetitions=9
//     --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "engine/net/letter.h"
#include "engine/net/letter_reader.h"
#include "engine/net/machine.h"
#include "engine/net/transport.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/net_object_record.h"
#include "engine/replication/session.h"
#include "game/gameflow/server_admin.h"
#include "src/core/memory/resource_arena.h"

namespace {

using namespace oNet2;

// Sets up two machines in one process, creates a server admin on one, waits for its copy to go
// live on the other, and then times round trips between them. Each benchmark builds its own
// AdminPair and advances both sides by calling Pump until a counter reaches its target. For the
// ping that counter sits in Samples, for the letter in a CountingClass on either side. Report
// turns the collected microseconds into counters.
class QuietLog final : public ITransportLog {
 public:
  void Line(uint32_t, const oStringA&) override {}
};

NetworkConfig Config() {
  NetworkConfig config;
  config.stunEnabled = 0;
  config.turnEnabled = 0;
  return config;
}

// One machine: transport, context, objects.
struct Machine_ {
  // The log sink and the loopback bind address are set before the transport starts. The context
  // gets its transport and id blocks before the object system is built on it, and the factory
  // comes last because it refers to that system.
  Machine_() : transport(Config()) {
    transport.SetLogSink(&log);
    transport.SetBindAddress(0x7F000001u);
    transport.Start();
    context.AttachTransport(transport);
    context.GetIdProvider().SetBlockSource(&blocks);
    system = std::make_unique<GameObjectSystem>(context);
    system->SetGlobalFinder(&global);
    factory = std::make_unique<ObjectFactory>(*system);
  }
  // Handles are let go while the context still exists, then the factory goes before the system it
  // was built on, and the transport is detached last.
  ~Machine_() {
    admin.Reset();
    session.Release();
    factory.reset();
    system.reset();
    context.DetachTransport();
  }
  // The step passed on is a fixed 1 ms however much wall time has gone by, so the machines' own
  // time runs apart from the steady clock that takes the measurements.
  void Pump() {
    transport.Update(0.001f);
    context.Update(0.001f);
    system->RunPass(0.001f);
  }
  // Members are destroyed in reverse order, so the log outlives the transport that writes to it,
  // and the id blocks outlive the context that draws on them. Keep this order.
  QuietLog log;
  Transport transport;
  LocalIdBlockSource blocks{LocalIdBlockSource::kFirstBase};
  oNetObjectContext context;
  ServiceRegistry global;
  std::unique_ptr<GameObjectSystem> system;
  std::unique_ptr<ObjectFactory> factory;
  SessionHandle session;
  GameObjectHandle admin;
};

struct Samples final : IServerAdminNotices {
  void ClockSample(const MachineHandle&, const oTime&, const oTime&, const oTime&, const oTime&) override { ++count; }
  uint64_t count = 0;
};

struct AdminPair final : IPrototypeSource {
  // The arena starts before either machine exists. The server creates the admin straight from the
  // prototype, while the client gets this object as its prototype source and builds its copy
  // through the factory.
  AdminPair() {
    ResourceArena::Start(16);
    const char byte = 0;
    prototype.SetRoleValues(kRoleOwner, kRoleNoCopy);
    prototype.AddComponent("ServerAdmin", &byte, 1);
    server = std::make_unique<Machine_>();
    client = std::make_unique<Machine_>();
    client->factory->SetSource(this);
    client->context.SetFactoryResolver(client->factory.get());
    client->global.Register(InterfaceIdFor<IServerAdminNotices>(), static_cast<IServerAdminNotices*>(&samples));
    const MachineHandle toClient =
        server->transport.FindOrCreateMachine(client->transport.GetLocalMachine()->m_address);
    const MachineHandle toServer =
        client->transport.FindOrCreateMachine(server->transport.GetLocalMachine()->m_address);
    server->session = server->context.FindOrCreateSession(0x5100000000000001ull, oStringA("Server (unspecified)"));
    client->session = client->context.FindOrCreateSession(0x5100000000000001ull, oStringA("Server (unspecified)"));
    server->session.JoinLocalMachine();
    client->session.JoinLocalMachine();
    client->session.AddMachine(toServer);
    server->admin = server->factory->CreateFromPrototype(prototype, false, GameObjectHandle());
    // The client is named on the object before it joins the session and goes live.
    server->admin.SetThirdMachine(toClient);
    server->session.AddObject(server->admin);
    GameObject::FromHandle(server->admin)->GoLive();
    // Gives up after 200000 pumps instead of hanging. The owner then stays null, which ClockPing
    // reports as an error.
    for (int i = 0; i < 200000 && (owner = Owner()) == nullptr; ++i) Pump();
  }
  // The machines are reset by hand because members are otherwise destroyed after this body, when
  // the arena has already been stopped.
  ~AdminPair() {
    client.reset();
    server.reset();
    ResourceArena::Stop();
  }
  const ObjectPrototype* FindPrototype(const oStringA& name) override {
    return name == prototype.Name() ? &prototype : nullptr;
  }
  // Looks up the client's copy by the id of the server's object. It returns null until that copy
  // exists and is live, which is what the constructor's wait loop polls for.
  ServerAdmin* Owner() {
    GameObjectHandle copy = client->context.FindRecord(server->admin.GetId());
    GameObject* object = GameObject::FromHandle(copy);
    if (object == nullptr || !copy.IsLive()) return nullptr;
    return static_cast<ServerAdmin*>(object->QueryInterface(InterfaceIdFor<ServerAdmin>()));
  }
  void Pump() {
    server->Pump();
    client->Pump();
  }
  ComponentType<ServerAdmin> adminType{"ServerAdmin", 4};
  ObjectPrototype prototype{oStringA("ServerAdmin")};
  Samples samples;
  std::unique_ptr<Machine_> server;
  std::unique_ptr<Machine_> client;
  ServerAdmin* owner = nullptr;
};

// Sorts the caller's vector in place and picks by index without interpolating. With 200 samples
// the median is index 100 and the 99th percentile index 198; with 50 samples the latter is index
// 49, the slowest run.
void Report(benchmark::State& state, std::vector<double>& samples) {
  std::sort(samples.begin(), samples.end());
  if (samples.empty()) return;
  state.counters["median_us"] = samples[samples.size() / 2];
  state.counters["p99_us"] = samples[samples.size() * 99 / 100];
}

void ClockPing(benchmark::State& state) {
  AdminPair pair;
  if (pair.owner == nullptr) {
    state.SkipWithError("the server admin's copy did not go live");
    return;
  }
  std::vector<double> samples;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    // The target is read before the ping starts, so the sample it causes is sure to count towards
    // it.
    const uint64_t target = pair.samples.count + 1;
    pair.owner->StartPing();
    while (pair.samples.count < target) pair.Pump();
    samples.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started).count());
  }
  Report(state, samples);
}
BENCHMARK(ClockPing)->UseRealTime();

class CountingClass final : public LetterClass {
 public:
  CountingClass(Transport& transport, uint32_t id) : LetterClass(transport, id, Reliable) {}
  oStringA Name() const override { return "Bench"; }
  oStringA Describe(LetterReader&) override { return "Bench"; }
  // Reads back what MakeLetter wrote: a 32-bit length, then that many bytes. The error check ends
  // the loop early if the length claims more than the letter holds. A parse-only call consumes the
  // same data but leaves the count alone, so it cannot end a wait.
  void Handle(LetterReader& reader, bool parseOnly) override {
    const uint32_t bytes = reader.SetPendingWidth(32).ReadUInt32();
    for (uint32_t i = 0; i < bytes && !reader.HasError(); ++i) reader.SetPendingWidth(8).ReadUInt32();
    if (!parseOnly) ++received;
  }
  uint64_t received = 0;
};

// Lays out the class id, a 32-bit byte count and a payload left at zero. If the id took 8 bits, 16
// bytes would make 8 + 32 + 128 = 168 bits, which fill 6 words, and one spare word is added.
LetterRef MakeLetter(Transport& transport, uint32_t id, uint32_t bytes) {
  const uint32_t w = transport.LetterIdWidth();
  const uint32_t bits = w + 32 + bytes * 8;
  std::vector<uint32_t> words((bits + 31) / 32 + 1, 0);
  BitWriter::WriteBits(words.data(), 0, id, w);
  BitWriter::WriteBits(words.data(), w, bytes, 32);
  return LetterRef(Letter::Create(id, Reliable, words.data(), bits));
}

// The transport benchmark's answered reliable letter, with the same pump
// as the clock ping's (transport and context of both machines).
// A letter class id neither transport uses (the replication contexts hold
// most of them).
uint32_t FreeLetterId(const Transport& a, const Transport& b) {
  // The id must be free on both sides because the same one is registered with both transports. If
  // none is found, the larger class count is returned, which lies past both tables: counts of 40
  // and 50 give 50.
  for (uint32_t id = 1; id < a.LetterClassCount() && id < b.LetterClassCount(); ++id) {
    if (a.GetLetterClass(id) == nullptr && b.GetLetterClass(id) == nullptr) return id;
  }
  return std::max(a.LetterClassCount(), b.LetterClassCount());
}

void AnsweredLetter(benchmark::State& state) {
  AdminPair pair;
  const uint32_t id = FreeLetterId(pair.server->transport, pair.client->transport);
  // Declared after the pair, so both classes are destroyed before the transports they were
  // constructed with.
  CountingClass atServer(pair.server->transport, id);
  CountingClass atClient(pair.client->transport, id);
  const MachineHandle toServer =
      pair.client->transport.FindOrCreateMachine(pair.server->transport.GetLocalMachine()->m_address);
  const MachineHandle toClient =
      pair.server->transport.FindOrCreateMachine(pair.client->transport.GetLocalMachine()->m_address);
  // Both letters are built once and sent again in each iteration, which keeps their construction
  // out of the timing.
  LetterRef letter = MakeLetter(pair.client->transport, id, 16);
  LetterRef answer = MakeLetter(pair.server->transport, id, 16);
  std::vector<double> samples;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    const uint64_t there = atServer.received + 1;
    const uint64_t back = atClient.received + 1;
    pair.client->transport.SendLetter(toServer, letter, 1.0f, 1.0f, 0);
    while (atServer.received < there) pair.Pump();
    // The answer is sent from this loop once the server's count has risen, not from inside the
    // handler, so the wait between pumps is part of the measured trip.
    pair.server->transport.SendLetter(toClient, answer, 1.0f, 1.0f, 0);
    while (atClient.received < back) pair.Pump();
    samples.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started).count());
  }
  Report(state, samples);
}
BENCHMARK(AnsweredLetter)->UseRealTime();

}  // namespace
