// The radar's two hot paths, side by side in one program:
//   ContactCycle      one contact cycle of the ship's contact list merging
//                     500 contacts from two sources (250 shared), with stale
//                     removal and the sub-lists;
//   ContactMerge      the cycle's merge alone: both sources and the stale
//                     removal, without the hold steps and sub-lists;
//   UnorderedMerge    the same merge of the same two sources into a
//                     std::unordered_map keyed by handle (stale removal by
//                     generation), the peer of ContactCycle;
//   PingEvaluation    one radar ping's evaluation of 500 gathered items on
//                     live objects (location, signature, relations);
//   UpdateRadarDisplay the display update of one frame from 500 resolved
//                     contacts (400 shown as symbols, 100 weak ones as
//                     markers) and 200 nearby rocks: the source's values,
//                     the rocks into the ship's frame and their entries,
//                     the contacts' entries and markers, the untouched
//                     markers removed, then one view's gather of the source;
//   SymbolPixels      the symbol effect's pixel kernel over 512 x 512
//                     pixels, reading its register file each call;
//   SymbolVertices    the symbol effect's vertex kernel over 72 x 1000
//                     vertices (a thousand cubes).
// Run interleaved on the same cores and compare medians, for instance:
//   taskset -c 2 build-bench/radar_benchmark --benchmark_repetitions=9
//     --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "benchmarks/support/standin_sd3d_device.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/net_object_context.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/faction_relations.h"
#include "game/interfaces/signature.h"
#include "game/radar/contacts_settings.h"
#include "game/radar/radar_display_update.h"
#include "game/radar/radar_kernels.h"
#include "game/radar/radar_nearby.h"
#include "game/radar/radar_view_record.h"
#include "game/radar/sensor_contact_maps.h"
#include "game/radar/ship_radar_component.h"
#include "platform/d3d11/sd3d_device.h"
#include "platform/d3d11/sd3d_factory.h"
#include "platform/d3d11/sd3d_kernels.h"
#include "platform/d3d11/sd3d_recorder.h"
#include "platform/d3d11/sd3d_resource.h"
#include "src/core/memory/resource_arena.h"

namespace {

constexpr int kContacts = 500;

// A detectable object: a place on a ring, a signature of 1, a standing.
class Target final : public ComponentBase, public ILocation, public ISignature, public IFactionRelations {
 public:
  Target(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    if (data != nullptr) std::memcpy(&index_, data, sizeof index_);
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<ISignature>(registry, this, clearing);
    RegisterInterface<IFactionRelations>(registry, this, clearing);
  }
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    out->translation =
        oVector4(static_cast<float>(index_ % 40) * 80.0f, static_cast<float>(index_ / 40) * 80.0f, 500.0f, 1.0f);
  }
  void GetVelocity(oVector4* out) const override { *out = oVector4(0.0f, 0.0f, 0.0f, 0.0f); }
  float GetChannel0() const override { return 1.0f; }
  float GetChannel3() const override { return 1.0f; }
  float GetChannel1() const override { return 1.0f; }
  float GetChannel4() const override { return 1.0f; }
  float GetChannel2() const override { return 1.0f; }
  float GetChannel5() const override { return 1.0f; }
  oStringA GetName() const override { return oStringA(); }
  void AddProvider(ISignatureSource*) override {}
  void RemoveProvider(ISignatureSource*) override {}
  float GetStandingTowards(const GameObjectHandle&) const override { return index_ % 3 == 0 ? -90.0f : 10.0f; }
  bool IsHostileTowards(const GameObjectHandle&) const override { return false; }

 private:
  int32_t index_ = 0;
};

class NoWorld final : public IContactWorld {
 public:
  bool IsValid(const GameObjectHandle& handle) const override { return handle.IsSet(); }
  float DistanceTo(const GameObjectHandle&) const override { return 0.0f; }
  bool RelationOf(const GameObjectHandle&, float*) const override { return false; }
  bool WeaponTargetOf(const GameObjectHandle&, GameObjectHandle*) const override { return false; }
  GameObjectHandle ParentOf(const GameObjectHandle&) const override { return GameObjectHandle(); }
  bool LocationOf(const GameObjectHandle&, oVector4*, oVector4*) const override { return false; }
  float Uniform01() const override { return 0.0f; }
  bool MissileTargetOf(const GameObjectHandle&, GameObjectHandle*) const override { return false; }
  void BreakLock(const GameObjectHandle&) const override {}
};

// Live objects to detect, and two sources' maps over them.
struct World {
  World() {
    ResourceArena::Start(16);
    context = std::make_unique<oNetObjectContext>();
    context->GetIdProvider().SetBlockSource(&blocks);
    system = std::make_unique<GameObjectSystem>(*context);
    system->SetGlobalFinder(&global);
    factory = std::make_unique<ObjectFactory>(*system);
    for (int32_t i = 0; i < kContacts; ++i) {
      prototypes.push_back(std::make_unique<ObjectPrototype>("Target"));
      prototypes.back()->AddComponent("RadarBenchTarget", &i, sizeof i);
      GameObjectHandle handle = factory->CreateFromPrototype(*prototypes.back(), true, GameObjectHandle());
      GameObject::FromHandle(handle)->GoLive();
      objects.push_back(handle);
    }
    for (int pass = 0; pass < 20; ++pass) system->RunPass(0.016f);
    // Source A sees the first 375, source B the last 375.
    for (int i = 0; i < kContacts; ++i) {
      RadarContact c;
      c.signal = 0.5f + 0.001f * static_cast<float>(i % 100);
      c.distance = 100.0f + static_cast<float>(i);
      c.relation = i % 3 == 0 ? -90.0f : 10.0f;
      if (i < 375) a.Insert(objects[i], c);
      if (i >= 125) b.Insert(objects[i], c);
    }
  }
  ~World() {
    a.ClearReleasingKeys();
    b.ClearReleasingKeys();
    for (GameObjectHandle& h : objects) h.KillObject(0);
    for (int pass = 0; pass < 20; ++pass) system->RunPass(0.016f);
    objects.clear();
    prototypes.clear();
    factory.reset();
    system.reset();
    context.reset();
    ResourceArena::Stop();
  }

  ComponentType<Target> type{"RadarBenchTarget", 512};
  LocalIdBlockSource blocks;
  ServiceRegistry global;
  std::unique_ptr<oNetObjectContext> context;
  std::unique_ptr<GameObjectSystem> system;
  std::unique_ptr<ObjectFactory> factory;
  std::vector<std::unique_ptr<ObjectPrototype>> prototypes;
  std::vector<GameObjectHandle> objects;
  RadarContactMap a;
  RadarContactMap b;
};

World& Shared() {
  static World world;
  return world;
}

class MapSource final : public ISensorSource {
 public:
  MapSource(const RadarContactMap& map, const RadarSettings& settings) : map_(map), settings_(settings) {}
  const RadarContactMap& GetContacts() const override { return map_; }
  float GetRange() const override { return settings_.range; }
  bool TakeNewData() override { return true; }
  const RadarSettings* GetSettings() const override { return &settings_; }
  bool IsActive() const override { return true; }
  void PingNow() override {}

 private:
  const RadarContactMap& map_;
  const RadarSettings& settings_;
};

const RadarSettings kSettings{4000, 1, {3000, 2000, 1500}, 2, 0, 0.2f, 0, 0};

void ContactCycle(benchmark::State& state) {
  World& world = Shared();
  MapSource first(world.a, kSettings);
  MapSource second(world.b, kSettings);
  ISensorSource* sources[2] = {&first, &second};
  SensorContactMaps maps;
  NoWorld none;
  bool incoming = false;
  for (auto _ : state) {
    maps.RunCycle(sources, 2, 0.016f, GameObjectHandle(), GameObjectHandle(), none, &incoming);
    benchmark::DoNotOptimize(maps.contactMap.Count());
  }
}

void ContactMerge(benchmark::State& state) {
  World& world = Shared();
  SensorContactMaps maps;
  for (auto _ : state) {
    maps.BeginCycle();
    maps.MergeSource(world.a);
    maps.MergeSource(world.b);
    maps.RemoveStale();
    benchmark::DoNotOptimize(maps.contactMap.Count());
  }
}

struct HandleHash {
  size_t operator()(const GameObjectHandle& h) const { return ContactHandleTraits::Hash(h); }
};

void UnorderedMerge(benchmark::State& state) {
  World& world = Shared();
  std::unordered_map<GameObjectHandle, RadarContact, HandleHash> contacts;
  uint8_t generation = 0;
  for (auto _ : state) {
    generation = static_cast<uint8_t>(1 - generation);
    for (const RadarContactMap* source : {&world.a, &world.b}) {
      for (const RadarContactMap::Node* e = source->First(); e != nullptr; e = source->Next(e)) {
        auto [it, inserted] = contacts.try_emplace(e->key, e->value);
        RadarContact& stored = it->second;
        if (!inserted && stored.generation == generation) {
          stored.signal = std::max(stored.signal, e->value.signal);
          stored.relation = std::min(stored.relation, e->value.relation);
        } else {
          stored = e->value;
        }
        stored.generation = generation;
      }
    }
    std::erase_if(contacts, [&](const auto& entry) { return entry.second.generation != generation; });
    benchmark::DoNotOptimize(contacts.size());
  }
}

void PingEvaluation(benchmark::State& state) {
  World& world = Shared();
  std::vector<RadarPingItem> items;
  for (const GameObjectHandle& h : world.objects) items.push_back({h, h, ContactKind::kShip, false});
  RadarPingContext context;
  context.ownPosition = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  context.settings = &kSettings;
  RadarContactMap back;
  for (auto _ : state) {
    back.ClearReleasingKeys();
    EvaluateRadarPing(context, items, &back);
    benchmark::DoNotOptimize(back.Count());
  }
}

// The display's settings: colour tables, pulse rates and the rocks shown.
ContactsSettings DisplaySettings() {
  ContactsSettings s;
  for (uint32_t i = 0; i < ContactsSettings::kColourCount; ++i) {
    const float v = 0.1f * static_cast<float>(i);
    s.coloursA[i] = oVector4(v, 0.5f, 0.2f, 1.0f);
    s.coloursB[i] = oVector4(0.5f, v, 0.2f, 1.0f);
    s.coloursC[i] = oVector4(0.2f, 0.5f, v, 1.0f);
  }
  s.sizeScale = 0.5f;
  s.luminanceFactor = 1.0f;
  s.pulseCycle = 3.0f;
  s.pulseSpeed = 10.0f;
  s.pulseRateIncoming = 4.0f;
  s.pulseRateHeld = 2.0f;
  s.rockColour = oVector4(0.6f, 0.6f, 0.6f, 1.0f);
  s.nearbyEnabled = true;
  return s;
}

void UpdateRadarDisplay(benchmark::State& state) {
  const ContactsSettings settings = DisplaySettings();
  const float range = 4000.0f;
  // Contacts spread over the display's range, every fifth one weak; the
  // kinds and categories cycle, some held, incoming or armed.
  std::vector<RadarDisplayContact> contacts(kContacts);
  for (int i = 0; i < kContacts; ++i) {
    RadarDisplayContact& c = contacts[i];
    c.key = 0x1000u + static_cast<uint64_t>(i);
    const float angle = 0.0126f * static_cast<float>(i);
    const float distance = 100.0f + 7.5f * static_cast<float>(i);
    c.offset = oVector4(distance * std::cos(angle), 0.1f * static_cast<float>(i % 50) - 2.5f,
                        distance * std::sin(angle), 0.0f);
    c.value.signal = i % 5 == 0 ? 0.5f : 1.0f;
    c.value.distance = distance;
    c.value.relation = i % 3 == 0 ? -90.0f : 10.0f;
    c.value.kind = i % 10 == 0 ? ContactKind::kMissile : ContactKind::kShip;
    c.category = static_cast<ContactCategory>(i % 6);
    c.isTarget = i == 7;
    c.held = i % 17 == 0;
    c.incoming = i % 10 == 0 && i % 20 == 0;
    c.armed = i % 4 == 0;
  }
  // Rocks round the ship, inside the display's reach.
  std::vector<RadarNearbyObject> rocks(200);
  for (uint32_t i = 0; i < rocks.size(); ++i) {
    const float angle = 0.0314f * static_cast<float>(i);
    const float distance = 200.0f + 15.0f * static_cast<float>(i);
    rocks[i].id = 100u + i;
    rocks[i].position = oVector4(distance * std::cos(angle), 20.0f, distance * std::sin(angle), 1.0f);
    rocks[i].a = oVector4(40.0f + static_cast<float>(i % 30), 0.0f, 0.0f, 0.0f);
    rocks[i].b = oVector4(0.3f, 0.0f, 0.0f, 0.0f);
  }
  oMatrix44 own = oMatrix44::Identity();
  own.translation = oVector4(10.0f, -5.0f, 30.0f, 1.0f);
  for (RadarNearbyObject& rock : rocks) rock.position = rock.position + oVector4(10.0f, -5.0f, 30.0f, 0.0f);

  RadarDisplaySource source;
  RadarSymbolVariants variants;
  std::vector<RadarNearbyRock> shipFrame;
  RadarViewRecord view;
  view.AddSource(source);
  RadarDisplayFrame frame;
  frame.dt = 1.0f / 60.0f;
  frame.scaleRange = range;
  frame.anySourceActive = true;
  frame.radarScalar = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  frame.currentRange = range;
  frame.firstStep = 1000.0f;
  frame.lastStep = 4000.0f;
  uint32_t draw = 0;
  const auto uniform = [&draw] { return static_cast<float>((draw++ * 2654435761u) >> 8) / 16777216.0f; };
  const auto zeroToThree = [&draw] { return (draw++ >> 1) & 3u; };
  for (auto _ : state) {
    FillRadarDisplayValues(source, settings, frame);
    RadarRocksInShipFrame(rocks, own, &shipFrame);
    AddRadarRockEntries(source, settings, shipFrame.data(), static_cast<uint32_t>(shipFrame.size()), range, range, 0,
                        variants, zeroToThree);
    const RadarContactTally tally = AddRadarContactEntries(
        source, settings, contacts.data(), static_cast<uint32_t>(contacts.size()), range, 0, false, true, uniform);
    RemoveUntouchedMarkers(source.Markers());
    view.BeginFrame();
    view.Gather(source);
    benchmark::DoNotOptimize(tally.shownContacts);
    benchmark::DoNotOptimize(view.stalks.size());
  }
  state.counters["entries"] = static_cast<double>(source.Entries().size());
  state.counters["markers"] = static_cast<double>(source.Markers().size());
}

// A recording device holding one stage's register file in a constant
// buffer, and the radar kernels registered.
struct KernelBench {
  sd3d::Recorder recorder;
  sd3d::Device* device = nullptr;
  sd3d::Buffer* constants[1] = {nullptr};

  KernelBench() {
    using namespace sd3d;
    device = CreateRecordingDevice(recorder);
    // Every float of the file set, so each listed constant is read.
    std::vector<float> file(64);
    for (size_t i = 0; i < file.size(); ++i) file[i] = 0.01f * static_cast<float>(i % 17) + (i % 5 == 0 ? 1.0f : 0.0f);
    const BufferDesc desc{
        static_cast<uint32_t>(file.size() * sizeof(float)), kUsageDefault, kBindConstantBuffer, 0, 0, 0};
    const SubresourceData initial{file.data(), desc.byteWidth, 0};
    device->CreateBuffer(&desc, &initial, &constants[0]);
    RegisterRadarKernels();
  }
  ~KernelBench() {
    UnregisterRadarKernels();
    if (constants[0] != nullptr) constants[0]->Release();
    if (device != nullptr) device->Release();
    sd3d::Install(nullptr);
  }
};

void SymbolPixels(benchmark::State& state) {
  KernelBench bench;
  const sd3d::PixelKernel kernel = sd3d::FindPixelKernel("radar_symbol_ps");
  const sd3d::KernelInputs inputs(bench.constants, nullptr, nullptr);
  float in[16][4] = {}, out[8][4] = {};
  for (auto _ : state) {
    float sum = 0.0f;
    for (int y = 0; y < 512; ++y) {
      for (int x = 0; x < 512; ++x) {
        in[0][0] = 0.001f * static_cast<float>(x), in[0][1] = 0.5f, in[0][2] = 0.25f, in[0][3] = 0.75f;
        in[1][0] = 0.5f, in[1][1] = 1.0f, in[1][2] = 0.002f * static_cast<float>(y), in[2][0] = 1.0f;
        kernel(inputs, in, out);
        sum += out[0][0];
      }
    }
    benchmark::DoNotOptimize(sum);
  }
}

void SymbolVertices(benchmark::State& state) {
  KernelBench bench;
  const sd3d::VertexKernel kernel = sd3d::FindTriangleKernel("radar_symbol_vs");
  const sd3d::KernelInputs inputs(bench.constants, nullptr, nullptr);
  float in[16][4] = {}, out[16][4] = {};
  for (auto _ : state) {
    float sum = 0.0f;
    for (int i = 0; i < 72 * 1000; ++i) {
      in[0][0] = (i & 1) != 0 ? 1.0f : -1.0f, in[0][1] = (i & 2) != 0 ? 1.0f : 0.0f, in[0][3] = 1.0f;
      in[1][3] = 2.0f, in[2][1] = 0.4f, in[3][0] = 1.0f, in[3][3] = 1.0f;
      in[4][0] = 0.001f * static_cast<float>(i % 1000), in[4][1] = 0.05f, in[4][2] = 0.3f;
      kernel(inputs, in, out);
      sum += out[0][0];
    }
    benchmark::DoNotOptimize(sum);
  }
}

BENCHMARK(ContactCycle)->Unit(benchmark::kMicrosecond);
BENCHMARK(ContactMerge)->Unit(benchmark::kMicrosecond);
BENCHMARK(UnorderedMerge)->Unit(benchmark::kMicrosecond);
BENCHMARK(PingEvaluation)->Unit(benchmark::kMicrosecond);
BENCHMARK(UpdateRadarDisplay)->Unit(benchmark::kMicrosecond);
BENCHMARK(SymbolPixels)->Unit(benchmark::kMicrosecond);
BENCHMARK(SymbolVertices)->Unit(benchmark::kMicrosecond);

}  // namespace
