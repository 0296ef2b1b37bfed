// The transport against ENet: two hosts in one process on 127.0.0.1, pumped
// in a loop. Reliable letters of 64 B and 1 KB (letters per second and bytes
// per second), the same one-way stream at 60 Hz frames (both peers in one
// frame, and half a frame apart), and the round trip of an answered reliable
// letter.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "engine/net/letter.h"
#include "engine/net/letter_reader.h"
#include "engine/net/machine.h"
#include "engine/net/transport.h"

#if ENGINE_HAVE_ENET
#include <enet/enet.h>
#endif

namespace {

using namespace oNet2;

class QuietLog final : public ITransportLog {
 public:
  void Line(uint32_t, const oStringA&) override {}
};

class CountingClass final : public LetterClass {
 public:
  CountingClass(Transport& transport, uint32_t id) : LetterClass(transport, id, Reliable) {}
  oStringA Name() const override { return "Bench"; }
  oStringA Describe(LetterReader&) override { return "Bench"; }
  void Handle(LetterReader& reader, bool parseOnly) override {
    const uint32_t bytes = reader.SetPendingWidth(32).ReadUInt32();
    for (uint32_t i = 0; i < bytes && !reader.HasError(); ++i) reader.SetPendingWidth(8).ReadUInt32();
    if (!parseOnly) ++received;
  }
  uint64_t received = 0;
};

LetterRef MakeLetter(Transport& transport, uint32_t id, uint32_t bytes) {
  const uint32_t w = transport.LetterIdWidth();
  const uint32_t bits = w + 32 + bytes * 8;
  std::vector<uint32_t> words((bits + 31) / 32 + 1, 0);
  BitWriter::WriteBits(words.data(), 0, id, w);
  BitWriter::WriteBits(words.data(), w, bytes, 32);
  return LetterRef(Letter::Create(id, Reliable, words.data(), bits));
}

struct Pair {
  Pair() : a(Config()), b(Config()) {
    a.SetLogSink(&log);
    b.SetLogSink(&log);
    countA = std::make_unique<CountingClass>(a, 8);
    countB = std::make_unique<CountingClass>(b, 8);
    a.SetBindAddress(0x7F000001u);
    b.SetBindAddress(0x7F000001u);
    a.Start();
    b.Start();
    toB = a.FindOrCreateMachine(b.GetLocalMachine()->m_address);
    toA = b.FindOrCreateMachine(a.GetLocalMachine()->m_address);
    toB.ConnectDirect();
    // The handshake's resends and its give-up run on frame time: a pair that
    // has not connected within the guard never will (nothing retries).
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!toB.IsConnected() || !toA.IsConnected()) {
      if (std::chrono::steady_clock::now() > guard) return;
      Pump();
    }
    connected = true;
  }
  static NetworkConfig Config() {
    NetworkConfig config;
    config.stunEnabled = 0;
    config.turnEnabled = 0;
    return config;
  }
  // One frame of each transport, with the time that really passed since the
  // last one: the transports' timers (handshake resends, resend time-outs,
  // acknowledgement urgency) then run at the speed of the I/O thread and the
  // peer. A fixed step runs them far ahead of real time in a tight loop, and
  // a loaded machine's late wake-up of the I/O thread then lasts long enough
  // for the handshake to give up.
  void Pump() {
    const auto now = std::chrono::steady_clock::now();
    const float dt = std::chrono::duration<float>(now - last).count();
    last = now;
    a.Update(dt);
    b.Update(dt);
  }
  std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
  bool connected = false;
  QuietLog log;
  Transport a;
  Transport b;
  std::unique_ptr<CountingClass> countA;
  std::unique_ptr<CountingClass> countB;
  MachineHandle toB;
  MachineHandle toA;
};

void TransportThroughput(benchmark::State& state) {
  Pair pair;
  if (!pair.connected) return state.SkipWithError("the pair did not connect");
  const uint32_t bytes = static_cast<uint32_t>(state.range(0));
  LetterRef letter = MakeLetter(pair.a, 8, bytes);
  constexpr uint32_t kBatch = 1000;
  for (auto _ : state) {
    const uint64_t target = pair.countB->received + kBatch;
    for (uint32_t i = 0; i < kBatch; ++i) pair.a.SendLetter(pair.toB, letter, 1.0f, 1.0f, 0);
    while (pair.countB->received < target) pair.Pump();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBatch);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBatch * bytes);
}
BENCHMARK(TransportThroughput)->Arg(64)->Arg(1024)->UseRealTime();

void TransportRoundTrip(benchmark::State& state) {
  Pair pair;
  if (!pair.connected) return state.SkipWithError("the pair did not connect");
  LetterRef letter = MakeLetter(pair.a, 8, 16);
  LetterRef answer = MakeLetter(pair.b, 8, 16);
  std::vector<double> samples;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    const uint64_t atB = pair.countB->received + 1;
    const uint64_t atA = pair.countA->received + 1;
    pair.a.SendLetter(pair.toB, letter, 1.0f, 1.0f, 0);
    while (pair.countB->received < atB) pair.Pump();
    pair.b.SendLetter(pair.toA, answer, 1.0f, 1.0f, 0);
    while (pair.countA->received < atA) pair.Pump();
    samples.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started).count());
  }
  std::sort(samples.begin(), samples.end());
  if (!samples.empty()) {
    state.counters["median_us"] = samples[samples.size() / 2];
    state.counters["p99_us"] = samples[samples.size() * 99 / 100];
  }
}
BENCHMARK(TransportRoundTrip)->UseRealTime();

// A one-way stream at 60 Hz frames: each frame pumps both transports once
// with a frame's time and then sleeps to the next frame; the sender keeps
// 200 letters queued. Bytes per second of frame time.
constexpr double kFrame = 1.0 / 60.0;

// The stream's letters and bytes per second of frame time.
void ReportStream(benchmark::State& state, uint64_t letters, uint32_t bytes) {
  const double seconds = static_cast<double>(state.iterations()) * kFrame;
  state.counters["letters_per_frame_second"] = static_cast<double>(letters) / seconds;
  state.counters["bytes_per_frame_second"] = static_cast<double>(letters) * bytes / seconds;
}

// Frames of kFrame each: the sender's step, then the receiver's. Offset,
// the receiver steps half a frame after the sender, as two processes' frames
// fall; back to back in one thread, the receiver often updates before the
// I/O thread has taken the sender's datagrams off the socket.
template <typename Sender, typename Receiver>
void StreamFrames(benchmark::State& state, bool offset, Sender&& sender, Receiver&& receiver) {
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    sender();
    if (offset) std::this_thread::sleep_until(started + std::chrono::duration<double>(kFrame / 2));
    receiver();
    std::this_thread::sleep_until(started + std::chrono::duration<double>(kFrame));
  }
}

// A stream of reliable letters kept 200 ahead of the receiver. Beside the
// rate: the share of frames whose send step ended with the sender's flow
// window used up (below 256 bytes, where reliable letters wait for the
// peer's next ACK), and the window the peer advertises.
void TransportStream(benchmark::State& state, bool offset) {
  Pair pair;
  if (!pair.connected) return state.SkipWithError("the pair did not connect");
  const uint32_t bytes = static_cast<uint32_t>(state.range(0));
  LetterRef letter = MakeLetter(pair.a, 8, bytes);
  uint64_t sent = 0;
  uint64_t choked = 0;
  const uint64_t first = pair.countB->received;
  StreamFrames(
      state, offset,
      [&] {
        while (sent - (pair.countB->received - first) < 200) {
          pair.a.SendLetter(pair.toB, letter, 1.0f, 1.0f, 0);
          ++sent;
        }
        pair.a.Update(static_cast<float>(kFrame));
        if (pair.toB->m_flowWindow < 256) ++choked;
      },
      [&] { pair.b.Update(static_cast<float>(kFrame)); });
  ReportStream(state, pair.countB->received - first, bytes);
  state.counters["window_used_up_frames"] = static_cast<double>(choked) / static_cast<double>(state.iterations());
  state.counters["peer_window_bytes"] = static_cast<double>(pair.b.FlowWindow()) * 256.0;
}

void TransportPacedStream(benchmark::State& state) { TransportStream(state, false); }
BENCHMARK(TransportPacedStream)->Arg(64)->Arg(1024)->Iterations(180)->UseRealTime();

void TransportOffsetStream(benchmark::State& state) { TransportStream(state, true); }
BENCHMARK(TransportOffsetStream)->Arg(64)->Arg(1024)->Iterations(180)->UseRealTime();

#if ENGINE_HAVE_ENET
struct EnetPair {
  EnetPair() {
    enet_initialize();
    ENetAddress address;
    address.host = ENET_HOST_ANY;
    enet_address_set_host(&address, "127.0.0.1");
    address.port = 0;
    server = enet_host_create(&address, 4, 1, 0, 0);
    ENetAddress bound;
    enet_socket_get_address(server->socket, &bound);
    client = enet_host_create(nullptr, 1, 1, 0, 0);
    enet_address_set_host(&bound, "127.0.0.1");
    peer = enet_host_connect(client, &bound, 1, 0);
    while (serverPeer == nullptr || !connected) Service();
  }
  ~EnetPair() {
    enet_host_destroy(client);
    enet_host_destroy(server);
    enet_deinitialize();
  }
  void Service() {
    ServiceServer();
    ServiceClient();
  }
  void ServiceServer() {
    ENetEvent event;
    while (enet_host_service(server, &event, 0) > 0) {
      if (event.type == ENET_EVENT_TYPE_CONNECT) serverPeer = event.peer;
      if (event.type == ENET_EVENT_TYPE_RECEIVE) {
        ++atServer;
        enet_packet_destroy(event.packet);
      }
    }
  }
  void ServiceClient() {
    ENetEvent event;
    while (enet_host_service(client, &event, 0) > 0) {
      if (event.type == ENET_EVENT_TYPE_CONNECT) connected = true;
      if (event.type == ENET_EVENT_TYPE_RECEIVE) {
        ++atClient;
        enet_packet_destroy(event.packet);
      }
    }
  }
  ENetHost* server = nullptr;
  ENetHost* client = nullptr;
  ENetPeer* peer = nullptr;
  ENetPeer* serverPeer = nullptr;
  bool connected = false;
  uint64_t atServer = 0;
  uint64_t atClient = 0;
};

void EnetThroughput(benchmark::State& state) {
  EnetPair pair;
  const size_t bytes = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> payload(bytes, 7);
  constexpr uint32_t kBatch = 1000;
  for (auto _ : state) {
    const uint64_t target = pair.atServer + kBatch;
    for (uint32_t i = 0; i < kBatch; ++i) {
      enet_peer_send(pair.peer, 0, enet_packet_create(payload.data(), bytes, ENET_PACKET_FLAG_RELIABLE));
    }
    while (pair.atServer < target) pair.Service();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBatch);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBatch * static_cast<int64_t>(bytes));
}
BENCHMARK(EnetThroughput)->Arg(64)->Arg(1024)->UseRealTime();

void EnetRoundTrip(benchmark::State& state) {
  EnetPair pair;
  uint8_t payload[16] = {};
  std::vector<double> samples;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    const uint64_t atServer = pair.atServer + 1;
    const uint64_t atClient = pair.atClient + 1;
    enet_peer_send(pair.peer, 0, enet_packet_create(payload, sizeof(payload), ENET_PACKET_FLAG_RELIABLE));
    while (pair.atServer < atServer) pair.Service();
    enet_peer_send(pair.serverPeer, 0, enet_packet_create(payload, sizeof(payload), ENET_PACKET_FLAG_RELIABLE));
    while (pair.atClient < atClient) pair.Service();
    samples.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started).count());
  }
  std::sort(samples.begin(), samples.end());
  if (!samples.empty()) {
    state.counters["median_us"] = samples[samples.size() / 2];
    state.counters["p99_us"] = samples[samples.size() * 99 / 100];
  }
}
BENCHMARK(EnetRoundTrip)->UseRealTime();

// The same stream over ENet: paced, both hosts are serviced after the
// sends (the server first); offset, the client after the sends and the
// server half a frame later.
void EnetStream(benchmark::State& state, bool offset) {
  EnetPair pair;
  const size_t bytes = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> payload(bytes, 7);
  uint64_t sent = 0;
  const uint64_t first = pair.atServer;
  StreamFrames(
      state, offset,
      [&] {
        while (sent - (pair.atServer - first) < 200) {
          enet_peer_send(pair.peer, 0, enet_packet_create(payload.data(), bytes, ENET_PACKET_FLAG_RELIABLE));
          ++sent;
        }
        if (offset) pair.ServiceClient();
      },
      [&] {
        if (offset) {
          pair.ServiceServer();
        } else {
          pair.Service();
        }
      });
  ReportStream(state, pair.atServer - first, bytes);
}

void EnetPacedStream(benchmark::State& state) { EnetStream(state, false); }
BENCHMARK(EnetPacedStream)->Arg(64)->Arg(1024)->Iterations(180)->UseRealTime();

void EnetOffsetStream(benchmark::State& state) { EnetStream(state, true); }
BENCHMARK(EnetOffsetStream)->Arg(64)->Arg(1024)->Iterations(180)->UseRealTime();
#endif

}  // namespace
