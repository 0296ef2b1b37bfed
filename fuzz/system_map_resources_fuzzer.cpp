// Fuzzes what the system map reads from its data and the galaxy: the first
// byte picks the lighting block (taken as it stands: a block that is read
// holds only finite values, and so do the light colours made from it), the
// orrery's bodies (radius, eccentricity, semi-major axis and eye distance:
// a body that has a size has a finite one, an orbit that is drawn has 257
// finite points and a body with neither stays undrawn), a body tree
// (kinds, radii and survey records from the bytes: the layout and bounds
// stay finite, every pick answers a node of the tree or none) or an ignore
// list record (read whole within its bounds, or refused whole).
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/objects/prototype_item.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/system_body.h"
#include "game/maps/system/orrery_geometry.h"
#include "game/maps/system/system_map_connectors.h"
#include "game/maps/system/system_map_ignore_lists.h"
#include "game/maps/system/system_map_lighting.h"
#include "game/maps/system/system_map_nodes.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  oSymbolTable::Acquire();
  if (ResourceArena::Start(16) != ResourceArena::StartResult::kStarted) std::abort();
  return 0;
}

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

bool Finite(const oVector4& v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }

void FuzzLighting(FuzzedDataProvider& input) {
  const std::vector<uint8_t> block = input.ConsumeRemainingBytes<uint8_t>();
  system_map::SystemMapLightingParameters p;
  if (!system_map::SystemMapLightingParameters::Read(block.data(), block.size(), &p)) return;
  for (float f : p.fillFactors) Require(std::isfinite(f));
  for (float f : p.keyDirection) Require(std::isfinite(f));
  system_map::SystemMapLightColours colours;
  colours.SetStarColour(45.0f, 20.0f, 10.0f, 1.0f, p);
  Require(colours.fill[3] == 1.0f);
}

void FuzzOrrery(FuzzedDataProvider& input) {
  while (input.remaining_bytes() > 0) {
    const double radius = input.ConsumeFloatingPoint<double>();
    const double e = input.ConsumeFloatingPoint<double>();
    const double a = input.ConsumeFloatingPointInRange<double>(-1e30, 1e30);
    const float eye = input.ConsumeFloatingPoint<float>();
    const float blend = orrery::EyeBlend(eye);
    Require(!(blend < 0.0f) && !(blend > 1.0f));
    const auto size = orrery::MarkerSize(radius, eye, blend);
    if (size) Require(std::isfinite(*size));
    std::vector<orrery::OrbitPoint> points;
    if (orrery::OrbitPoints(a, e, points)) {
      Require(points.size() == orrery::kOrbitSteps + 1);
      for (const auto& point : points) Require(std::isfinite(point.x) && std::isfinite(point.y));
    } else {
      Require(points.empty());
    }
    Require(orrery::IsDrawable(radius, e) == (size.has_value() && e < 1.0));
  }
}

class FuzzObject final : public system_map::ISystemMapBodyObject {
 public:
  explicit FuzzObject(float r) : radius_(r) {}
  float Radius() const override { return radius_; }
  bool IsReady() override { return true; }
  void AfterLayout() override {}
  void OnShow() override {}
  void SetTransform(const oMatrix44& t) override { Require(Finite(t.translation) || !std::isfinite(radius_)); }
  void SetVisible(bool) override {}

 private:
  float radius_;
};

class FuzzModel final : public system_map::IMapModel {
 public:
  bool HasInstance() const override { return true; }
  void SetOwnTransform(const oMatrix44&) override {}
};

class FuzzHost final : public system_map::ISystemMapNodeHost {
 public:
  std::vector<std::pair<const SystemBody*, std::unique_ptr<FuzzObject>>> objects;
  std::vector<std::pair<const SystemBody*, uint8_t>> surveys;
  system_map::MapLineSources lines;
  system_map::SystemMapFacts facts;

  system_map::ISystemMapBodyObject* FindBody(const SystemBody& body) override {
    for (auto& [b, object] : objects) {
      if (b == &body) return object.get();
    }
    return nullptr;
  }
  system_map::SurveyLevels SurveyRecord(const SystemBody& body) override {
    for (auto& [b, levels] : surveys) {
      if (b == &body)
        return levels == 0xFF ? system_map::SurveyLevels::None() : system_map::SurveyLevels::Levels(levels);
    }
    return system_map::SurveyLevels::All();
  }
  std::unique_ptr<system_map::IMapModel> CreateModel(system_map::MapModelKind,
                                                     const system_map::SystemMapNode&) override {
    return std::make_unique<FuzzModel>();
  }
  void AddConnector(std::unique_ptr<system_map::MapConnector> connector) override { lines.Add(std::move(connector)); }
  bool PlayerShips(std::vector<system_map::PlayerShipRecord>&, uint64_t&) override { return false; }
  std::vector<uint64_t> MissionsAt(const oStringA&) override { return {}; }
  std::vector<oStringA> ResourceList(const char*) override { return {}; }
  bool ProjectToScreen(const oVector4& p, float& x, float& y) override {
    x = p.x() * 100.0f;
    y = p.z() * 100.0f;
    return true;
  }
  IAudioSystemMap* Audio() override { return nullptr; }
  const system_map::SystemMapFacts& Facts() override { return facts; }
  system_map::SystemMapServerView ServerView() override { return {}; }
};

void FuzzTree(FuzzedDataProvider& input) {
  FuzzHost host;
  std::vector<SystemBody*> bodies;
  const bool pairRoot = input.ConsumeBool();
  SystemBody* root = pairRoot
                         ? static_cast<SystemBody*>(new PairCentreBody(SystemBody::kUnassignedId, nullptr, nullptr))
                         : static_cast<SystemBody*>(new StarBody(nullptr, nullptr, nullptr));
  bodies.push_back(root);
  const size_t count = input.ConsumeIntegralInRange<size_t>(0, 24);
  for (size_t i = 0; i < count; ++i) {
    SystemBody* parent = bodies[input.ConsumeIntegralInRange<size_t>(0, bodies.size() - 1)];
    SystemBody* body = nullptr;
    switch (input.ConsumeIntegralInRange<int>(0, 6)) {
      case 0:
        body = new PairCentreBody(SystemBody::kUnassignedId, parent, nullptr);
        break;
      case 1:
        body = new StarBody(nullptr, parent, nullptr);
        break;
      case 2:
        body = new PlanetBody(nullptr, parent, nullptr);
        break;
      case 3:
        body = new RingBody(kBodyRing, nullptr, parent, nullptr, 1.0, 2.0, 0.1);
        break;
      case 4:
        body = new RingBody(kBodyBelt, nullptr, parent, nullptr, 1.0, 2.0, 0.1);
        break;
      case 5:
        body = new StationBody(nullptr, parent, nullptr);
        break;
      default:
        body = new Kind5Body(nullptr, parent, nullptr);
        break;
    }
    bodies.push_back(body);
  }
  for (SystemBody* body : bodies) {
    if (input.ConsumeBool()) {
      host.objects.emplace_back(body,
                                std::make_unique<FuzzObject>(input.ConsumeFloatingPointInRange<float>(0.0f, 10.0f)));
    }
    if (input.ConsumeBool()) host.surveys.emplace_back(body, input.ConsumeIntegral<uint8_t>());
  }
  if (std::unique_ptr<system_map::SystemMapNode> tree = system_map::SystemMapNode::CreateRoot(root, host)) {
    float min[2];
    float max[2];
    system_map::LayOutTree(*tree, min, max);
    Require(std::isfinite(min[0]) && std::isfinite(min[1]) && std::isfinite(max[0]) && std::isfinite(max[1]));
    std::vector<const system_map::SystemMapNode*> nodes;
    tree->Walk([&](system_map::SystemMapNode& node) {
      Require(Finite(node.Position()));
      nodes.push_back(&node);
    });
    system_map::ShowTree(*tree, host.lines);
    std::vector<system_map::MapSegment> segments;
    host.lines.Segments(segments);
    for (const auto& segment : segments) Require(Finite(segment.a) && Finite(segment.b));
    const auto inTree = [&](const system_map::SystemMapNode* hit) {
      if (hit == nullptr) return true;
      for (const auto* node : nodes) {
        if (node == hit) return true;
      }
      return false;
    };
    for (int i = 0; i < 4 && input.remaining_bytes() > 0; ++i) {
      const float x = input.ConsumeFloatingPointInRange<float>(-20.0f, 20.0f);
      const float z = input.ConsumeFloatingPointInRange<float>(-20.0f, 20.0f);
      Require(inTree(tree->Pick(oVector4(x, 0.0f, z, 1.0f))));
      Require(inTree(tree->ScreenPick(x * 100.0f, z * 100.0f)));
    }
    system_map::IsTreeReady(*tree);
  }
  host.lines = system_map::MapLineSources();
  for (auto it = bodies.rbegin(); it != bodies.rend(); ++it) delete *it;
}

// The one block the list's checker knows.
struct ListBlock {
  uint32_t start = 0;
  uint32_t size = 0;
};
ArenaBlockSpan FindListBlock(const void* context, uint32_t offset) {
  const auto* block = static_cast<const ListBlock*>(context);
  if (offset < block->start || offset - block->start >= block->size) return {};
  return {block->start, block->size};
}

// An ignore list record at the start of a block of the bytes, its slots
// offsets within the block, so the table and the entries may lie inside,
// across its end or off their boundary. A list read holds at most 1024 entries of at most
// 256 characters; a refused one holds none and says why.
void FuzzIgnoreList(FuzzedDataProvider& input) {
  std::vector<uint8_t> bytes = input.ConsumeRemainingBytes<uint8_t>();
  if (bytes.size() < 8) return;
  ResourceArena* arena = ResourceArena::Get();
  auto* block = static_cast<uint8_t*>(arena->Allocate(static_cast<uint32_t>(bytes.size()) + 1, 16));
  if (block == nullptr) return;
  const ListBlock known{arena->OffsetOf(block), static_cast<uint32_t>(bytes.size())};
  // The slots as a loaded block's: the table's and, where the table lies
  // on a word of the bytes, its entries' (nonzero ones), block-relative in
  // the bytes.
  const auto rebase = [&](size_t at) {
    uint32_t word;
    std::memcpy(&word, &bytes[at], 4);
    if (word != 0) word += known.start;
    std::memcpy(&bytes[at], &word, 4);
  };
  uint32_t count;
  uint32_t table;
  std::memcpy(&count, &bytes[0], 4);
  std::memcpy(&table, &bytes[4], 4);
  rebase(4);
  if (table % 4 == 0) {
    for (uint64_t i = 0; i < count && table + 4 * i + 4 <= bytes.size(); ++i) rebase(table + 4 * i);
  }
  std::memcpy(block, bytes.data(), bytes.size());
  block[bytes.size()] = 0xEE;  // a byte past the block, never a text's end
  const ArenaItemChecker checker(&FindListBlock, &known);
  std::vector<oStringA> entries;
  oStringA reason;
  if (system_map::ReadIgnoreList(checker, known.start, "Fuzz", &entries, &reason)) {
    Require(entries.size() <= system_map::kMaxIgnoreListEntries);
    for (const oStringA& entry : entries) {
      Require(static_cast<size_t>(entry.Length()) <= system_map::kMaxIgnoreListEntryLength);
    }
  } else {
    Require(entries.empty() && !reason.IsEmpty());
  }
  arena->Free(block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  FuzzedDataProvider input(data + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      FuzzLighting(input);
      break;
    case 1:
      FuzzOrrery(input);
      break;
    case 3:
      FuzzIgnoreList(input);
      break;
    default:
      FuzzTree(input);
      break;
  }
  return 0;
}
