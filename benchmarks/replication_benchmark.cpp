// Replication against plain serialisation, side by side in one run.
//
//  - State updates: 1,000 objects of sixteen 32-bit variables and a
//    16-character string, two variables changed per frame, the base
//    acknowledged each frame. "Rep" gathers the changes and writes each
//    object's "REP" body (short id, sequence, length and the delta payload);
//    "Plain" writes every variable raw each frame. The counter body_bits is
//    the bits per frame. The read side applies what was written.
//  - Object ids: 100 known objects named by short id against full ids.
//  - The context's Update with 100,000 records at rest and 1,000 advancing,
//    against one walk over a std::unordered_map of the same entries.
//  - A session join: a machine joins the island session of another that
//    holds 200 live objects, both pumped at 60 Hz frames over loopback,
//    until the joiner has every object live and its session has settled.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/net/letter_reader.h"
#include "engine/net/machine.h"
#include "engine/net/transport.h"
#include "engine/replication/net_object.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/net_object_record.h"
#include "engine/replication/replication_stream.h"
#include "engine/replication/short_id_manager.h"
#include "tests/engine/replication/repl_fixture.h"

namespace {

// Measures what delta replication costs in time and bits beside simpler baselines, and how long a
// full session join takes. StateWorld holds senders and receivers under the same ids in two
// separate contexts; the write benchmarks change and serialise the senders, while the read
// benchmarks prepare one frame beforehand and apply it to the receivers in each iteration.
// UpdateWorld gives the context update and the map walk the same records. SessionJoin200 instead
// pumps two complete peers in real time and keeps its own clock, so that setup stays out of the
// reported median.
constexpr int kObjects = 1000;
constexpr int kWords = 16;

class Sixteen final : public oNetObject {
 public:
  Sixteen(Factory* factory, const GameObjectHandle& record) : oNetObject(factory, record) {
    // Variables are registered by address, so the object must not move afterwards; the factory
    // creates it on the heap. Sender and receiver run this same constructor and so agree on the
    // variable order.
    for (uint32_t& word : words) AddVariable(&word);
    AddVariable(&text);
  }
  void GoLiveNow() override { Record()->ReportLive(); }
  void Kill(int32_t) override { Record()->ResetForReuse(); }
  // Names only the two words picked by the last Change, so Change has to run before
  // StartChangeState for the delta to cover them.
  void GatherChanges() override {
    MarkChanged(&words[first]);
    MarkChanged(&words[second]);
  }
  // Both picks can hit the same word, about once in 16 calls, and then only one variable changes.
  // A word of 5 becomes 6 and then 0x10007, so it still differs from its old value.
  void Change(std::mt19937& random) {
    first = random() % kWords;
    second = random() % kWords;
    words[first] += 1;
    words[second] ^= 0x10001u;
  }
  uint32_t words[kWords] = {};
  oStringA text{"sixteen letters!"};
  uint32_t first = 0;
  uint32_t second = 1;
};

class SixteenFactory final : public oNetObject::Factory {
 public:
  explicit SixteenFactory(oNetObjectContext* context) : Factory(context, "Sixteen") {}
  // Returns a bare new object; the callers here take ownership with a unique_ptr.
  oNetObject* Create(const GameObjectHandle& record) override { return new Sixteen(this, record); }
};

// Turns off STUN and TURN so that a benchmark does not depend on outside servers.
NetworkConfig QuietConfig() {
  NetworkConfig config;
  config.stunEnabled = 0;
  config.turnEnabled = 0;
  return config;
}

// 1,000 objects and their receiving copies.
struct StateWorld {
  StateWorld() : transport(QuietConfig()) {
    for (int i = 0; i < kObjects; ++i) {
      GameObjectHandle record = context.FindOrCreateRecord(0x0000000200000000ull + i, false);
      auto* object = static_cast<Sixteen*>(factory.Create(record));
      // The variables are finalised before BaseState is read below, as the first delta is written
      // against that state.
      object->FinaliseVariables();
      senders.emplace_back(object);
      acked.emplace_back(object->BaseState());
      // The copy gets the sender's id but lives in the other context, so the two records do not
      // collide.
      GameObjectHandle copyRecord = other.FindOrCreateRecord(0x0000000200000000ull + i, false);
      auto* copy = static_cast<Sixteen*>(otherFactory.Create(copyRecord));
      copy->FinaliseVariables();
      receivers.emplace_back(copy);
    }
    // Serves as the letters' source machine in the read benchmarks; this transport is never
    // started here.
    peer = transport.FindOrCreateMachine(oNet2::MakeAddress(127, 0, 0, 2, 4100));
  }
  // Drops the change state references first and then the objects, while the factories and contexts
  // they were made from still exist.
  ~StateWorld() {
    acked.clear();
    senders.clear();
    receivers.clear();
  }

  oNet2::Transport transport;
  oNetObjectContext context;
  SixteenFactory factory{&context};
  oNetObjectContext other;
  SixteenFactory otherFactory{&other};
  std::vector<std::unique_ptr<Sixteen>> senders;
  std::vector<std::unique_ptr<Sixteen>> receivers;
  std::vector<ReplRef<ChangeState>> acked;
  oNet2::MachineHandle peer;
  std::mt19937 random{7};
};

// The letter fields around a payload: 16-bit short id, 10-bit sequence and
// 20-bit length.
constexpr uint32_t kRepHeaderBits = 16 + 10 + 20;
// The plain form: the same short id, then every variable.
constexpr uint32_t kPlainHeaderBits = 16;

void RepWrite(benchmark::State& state) {
  StateWorld world;
  oBitField field;
  uint64_t bits = 0;
  uint64_t frames = 0;
  for (auto _ : state) {
    // Starts again at bit 0 of the same field each frame, so Position at the end is that frame's
    // size in bits.
    PositionedBitStream out(field, 0);
    for (int i = 0; i < kObjects; ++i) {
      Sixteen& object = *world.senders[i];
      object.Change(world.random);
      object.StartChangeState();
      // Writes zeros in place of the 46 header bits, so that body_bits includes them: 46,000 bits
      // a frame for 1,000 objects. The width exceeds 32, hence the 64-bit write.
      out.SetPendingWidth(kRepHeaderBits).WriteUInt64(0);
      object.WriteRep(out, world.acked[i].Get());
      // Moves the base forward after every write. With an older base, the next delta would also
      // have to carry the changes of earlier frames.
      world.acked[i] = ReplRef<ChangeState>(object.CurrentState());  // acknowledged at once
    }
    bits += out.Position();
    ++frames;
    benchmark::DoNotOptimize(field.Words());
  }
  state.counters["body_bits"] = static_cast<double>(bits) / static_cast<double>(frames);
}

void PlainWrite(benchmark::State& state) {
  StateWorld world;
  oBitField field;
  uint64_t bits = 0;
  uint64_t frames = 0;
  for (auto _ : state) {
    PositionedBitStream out(field, 0);
    for (int i = 0; i < kObjects; ++i) {
      Sixteen& object = *world.senders[i];
      // Raw writing does not need to know what changed, but making the change here keeps that cost
      // equal in both write benchmarks.
      object.Change(world.random);
      out.SetPendingWidth(kPlainHeaderBits).WriteUInt32(0);
      // With the short id this makes 16 + 16 * 32 = 528 bits per object before the string, whether
      // or not anything changed.
      for (uint32_t word : object.words) out.SetPendingWidth(32).WriteUInt32(word);
      // Clears the pending width before the string; PlainRead does the same at this point, and the
      // two must stay in step.
      out.SetPendingWidth(0);
      out.WriteString(object.text);
    }
    bits += out.Position();
    ++frames;
    benchmark::DoNotOptimize(field.Words());
  }
  state.counters["body_bits"] = static_cast<double>(bits) / static_cast<double>(frames);
}

// The read side: the payloads of one frame, read and applied.
void RepRead(benchmark::State& state) {
  StateWorld world;
  oBitField field;
  PositionedBitStream out(field, 0);
  std::vector<uint32_t> starts;
  for (int i = 0; i < kObjects; ++i) {
    Sixteen& object = *world.senders[i];
    object.Change(world.random);
    object.StartChangeState();
    // Records where each payload begins, since nothing in the stream itself separates them here.
    starts.push_back(out.Position());
    object.WriteRep(out, world.senders[i]->BaseState());
  }
  // One extra entry marks the end, so payload i is starts[i + 1] - starts[i] bits long, the last
  // one included.
  starts.push_back(out.Position());
  std::vector<uint32_t> words(field.WordCount() + 1, 0);
  for (uint32_t i = 0; i < field.WordCount(); ++i) words[i] = field.Words()[i];
  // The same payloads are applied in every iteration, so each round takes a new sequence number to
  // pass as a newer state.
  uint32_t sequence = 1;
  for (auto _ : state) {
    oNet2::LetterReader letter(world.transport, words.data(), out.Position(), nullptr, world.peer.Get(), oTime());
    ReplicationReader reader(world.other, letter, nullptr);
    for (int i = 0; i < kObjects; ++i) {
      // Jumps to the recorded start, so each read is independent of where the one before it
      // stopped.
      reader.SetPosition(starts[i]);
      RepReadFailure failure;
      oStringA fields;
      bool applied = false;
      uint32_t at = 0;
      world.receivers[i]->ApplyRep(reader, sequence, starts[i + 1] - starts[i], oNet2::MachineHandle(), failure, fields,
                                   applied, at);
    }
    sequence = NextChangeSequence(sequence);
  }
}

void PlainRead(benchmark::State& state) {
  StateWorld world;
  oBitField field;
  PositionedBitStream out(field, 0);
  for (int i = 0; i < kObjects; ++i) {
    Sixteen& object = *world.senders[i];
    // The words are written unchanged, because their raw size and reading cost do not depend on
    // their values.
    for (uint32_t word : object.words) out.SetPendingWidth(32).WriteUInt32(word);
    out.SetPendingWidth(0);
    out.WriteString(object.text);
  }
  std::vector<uint32_t> words(field.WordCount() + 1, 0);
  for (uint32_t i = 0; i < field.WordCount(); ++i) words[i] = field.Words()[i];
  for (auto _ : state) {
    oNet2::LetterReader reader(world.transport, words.data(), out.Position(), nullptr, world.peer.Get(), oTime());
    for (int i = 0; i < kObjects; ++i) {
      Sixteen& copy = *world.receivers[i];
      // The stream holds no ids or tags, so only the order of reading, words and then text,
      // matches values to variables.
      for (uint32_t& word : copy.words) word = reader.SetPendingWidth(32).ReadUInt32();
      reader.SetPendingWidth(0);
      reader.ReadString(copy.text);
    }
  }
}

// 100 known objects named by short id, and by full id.
void IdBits(benchmark::State& state, bool shortIds) {
  oNet2::Transport transport(QuietConfig());
  transport.SetBindAddress(0x7F000001u);
  transport.Start();
  oNetObjectContext context;
  // The context is attached to the started transport before any letter writer is made, and
  // detached at the end while both still exist.
  context.AttachTransport(transport);
  context.SetFullIds(!shortIds);
  const oNet2::MachineHandle peer = transport.FindOrCreateMachine(oNet2::MakeAddress(127, 0, 0, 1, 9));
  // Known: each id's definition was delivered.
  {
    // Writes every id once before it is marked as known to the peer. Both id modes go through this
    // step, so they are timed from the same setup.
    ObjectLetterWriter writer(*context.Kind(oNetObjectContext::kObjLive), peer);
    for (uint32_t i = 0; i < 100; ++i) writer.WriteId(0x0000000200000000ull + i);
    writer.Refuse();
    for (uint32_t i = 0; i < 100; ++i) context.ShortIds().MarkKnown(0x0000000200000000ull + i, peer);
  }
  uint64_t bits = 0;
  uint64_t rounds = 0;
  for (auto _ : state) {
    ObjectLetterWriter writer(*context.Kind(oNetObjectContext::kObjLive), peer);
    // Taken after the writer is constructed, so whatever it has already written is not counted as
    // id bits.
    const uint32_t start = writer.Position();
    for (uint32_t i = 0; i < 100; ++i) writer.WriteId(0x0000000200000000ull + i);
    bits += writer.Position() - start;
    ++rounds;
    writer.Refuse();
  }
  // This is the total for 100 ids; divide by 100 for the bits per id.
  state.counters["id_bits"] = static_cast<double>(bits) / static_cast<double>(rounds);
  context.DetachTransport();
}

// BENCHMARK registers a function that takes only the state, so each id mode has its own wrapper
// and name.
void ShortIds(benchmark::State& state) { IdBits(state, true); }
void FullIds(benchmark::State& state) { IdBits(state, false); }

// The context's update: 100,000 records at rest, 1,000 advancing.
class Resting final : public oNetObject {
 public:
  // Registers no variables, so the update benchmark measures record handling rather than comparing
  // state.
  Resting(Factory* factory, const GameObjectHandle& record) : oNetObject(factory, record) {}
  void GoLiveNow() override { Record()->ReportLive(); }
  void Kill(int32_t) override { Record()->ResetForReuse(); }
};

class RestingFactory final : public oNetObject::Factory {
 public:
  explicit RestingFactory(oNetObjectContext* context) : Factory(context, "Resting") {}
  oNetObject* Create(const GameObjectHandle& record) override { return new Resting(this, record); }
};

struct UpdateWorld {
  UpdateWorld() {
    for (uint32_t i = 0; i < 100000; ++i) {
      // Keeps a handle to each record for the life of the world, while the reference map stores
      // plain pointers to the same records.
      held.push_back(context.FindOrCreateRecord(0x0000000200000000ull + i, false));
      reference.emplace(held.back().GetId(), held.back().Record());
    }
    // 1,000 objects waiting for their state step every frame.
    for (uint32_t i = 0; i < 1000; ++i) {
      // Takes every hundredth record, 0, 100 and so on up to 99,900, so the advancing ones are
      // spread over the whole set.
      objects.emplace_back(factory.Create(held[i * 100]));
      objects.back()->FinaliseVariables();
      held[i * 100].Record()->SetAdvancing(true);
    }
  }
  ~UpdateWorld() { objects.clear(); }
  oNetObjectContext context;
  RestingFactory factory{&context};
  std::vector<GameObjectHandle> held;
  std::vector<std::unique_ptr<oNetObject>> objects;
  std::unordered_map<ObjectId, NetObjectRecord*> reference;
};

void ContextUpdate(benchmark::State& state) {
  UpdateWorld world;
  // The time step is tiny: 10,000 updates advance the context by only one second.
  for (auto _ : state) world.context.Update(0.0001f);
}

void MapWalk(benchmark::State& state) {
  UpdateWorld world;
  for (auto _ : state) {
    uint64_t sum = 0;
    // Reads a value through each pointer, so the walk touches the records themselves and not just
    // the map's nodes.
    for (const auto& entry : world.reference) sum += entry.second->HandleCount();
    benchmark::DoNotOptimize(sum);
  }
}

BENCHMARK(RepWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(RepRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(ShortIds);
BENCHMARK(FullIds);
BENCHMARK(ContextUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(MapWalk)->Unit(benchmark::kMicrosecond);

// The joiner's copies of 200 objects live and its session settled, at 60 Hz.
void SessionJoin200(benchmark::State& state) {
  constexpr int kJoinObjects = 200;
  constexpr float kFrame = 1.0f / 60.0f;
  std::vector<double> seconds;
  for (auto _ : state) {
    // The peers start from different id bases, which keeps the ids they hand out apart.
    repl_test::Peer a{0x0000000200000000ull};
    repl_test::Peer b{0x0000000300000000ull};
    if (!a.Start() || !b.Start()) {
      state.SkipWithError("the transports did not start");
      return;
    }
    SessionHandle sa = a.context.FindOrCreateSession(repl_test::kIsland, "Island");
    sa.JoinLocalMachine();
    std::vector<ObjectId> ids;
    // All objects are spawned before the second peer enters the session, so every one has to reach
    // it through the join.
    for (int i = 0; i < kJoinObjects; ++i) ids.push_back(a.Spawn(sa)->Handle().GetId());
    SessionHandle sb = b.context.FindOrCreateSession(repl_test::kIsland, "Island");
    sb.JoinLocalMachine();
    // The clock starts after the peers, sessions and objects are ready, so join_s_median leaves
    // out setup that the benchmark's own timer includes.
    const auto started = std::chrono::steady_clock::now();
    sb.AddMachine(b.MachineOf(a));
    // True only when the session has settled, the other machine counts as joined and every id is
    // both found and live. The cheap session checks come first and spare the walk over 200 ids.
    const auto allLive = [&] {
      if (sb.IsSettling() || sb->MemberState(b.MachineOf(a)) != SessionMember::kJoined) return false;
      for (ObjectId id : ids) {
        if (b.Find(id) == nullptr || !b.Find(id)->Handle().IsLive()) return false;
      }
      return true;
    };
    // Bounds the wait to two minutes, so a join that never completes ends in an error instead of a
    // hang.
    const auto guard = started + std::chrono::seconds(120);
    while (!allLive()) {
      if (std::chrono::steady_clock::now() > guard) {
        state.SkipWithError("the join did not finish within the hang guard");
        return;
      }
      const auto frame = std::chrono::steady_clock::now();
      a.Pump(kFrame);
      b.Pump(kFrame);
      // Sleeps for what remains of a frame of about 16.7 ms; pumps that take 4 ms leave about 12.7
      // ms. An overrun returns at once and is not caught up later. The join time is thus measured
      // in steps of whole frames.
      std::this_thread::sleep_until(frame + std::chrono::duration<double>(kFrame));
    }
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  }
  std::sort(seconds.begin(), seconds.end());
  // With three samples this picks index 1, the middle one; an even count would give the upper of
  // the two middle values.
  if (!seconds.empty()) state.counters["join_s_median"] = seconds[seconds.size() / 2];
}
// The iteration count is fixed because each join runs in real time, and real time is reported
// because the sleeping between frames uses almost no CPU time.
BENCHMARK(SessionJoin200)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
