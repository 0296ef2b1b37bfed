// The density volume caches over a recording stream service: gathering
// names into slots (once per name, as far as the slots reach, keeping what
// is resident), loads that wait for their data, and slots taken from a
// volume that is still streaming or already loaded.
#include "game/galaxymap/density_volume_cache.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/objects/readiness_reporter.h"

namespace density_volume_cache_test {
namespace {

using density_volumes::VolumeCache;
using density_volumes::VolumeEntries;

class RecordingStreams final : public density_volumes::IVolumeStreams {
 public:
  uint64_t Request(const std::string& name) override {
    requested.push_back(name);
    const uint64_t handle = ++next;
    names[handle] = name;
    return handle;
  }
  bool IsLoaded(uint64_t stream) const override {
    const auto it = names.find(stream);
    return it != names.end() && arrived.count(it->second) != 0;
  }
  void Release(uint64_t stream) override { released.push_back(names[stream]); }
  void BuildVolume(VolumeCache&, uint32_t slot, const std::string& name) override {
    built.push_back(name + "@" + std::to_string(slot));
  }
  void ReportWait(ReadinessReporter& reporter, uint64_t stream) override {
    reporter.AppendFormat("Waiting for %s", names[stream].c_str());
  }

  uint64_t next = 0;
  std::map<uint64_t, std::string> names;
  std::map<std::string, bool> arrived;
  std::vector<std::string> requested, released, built;
};

VolumeCache Slots(size_t count) {
  VolumeCache cache;
  cache.edge = 64;
  cache.slots.resize(count);
  return cache;
}

TEST(DensityVolumeCache, AGatherLoadsEachNameOnceAsFarAsTheSlotsReach) {
  struct Case {
    const char* what;
    size_t slots;
    std::vector<std::string> names;
    std::vector<std::string> requested;
  };
  const Case cases[] = {
      {"one node", 1, {"Orion_Low"}, {"Orion_Low"}},
      {"two nodes naming the same volume", 2, {"Orion_Low", "Orion_Low"}, {"Orion_Low"}},
      {"more names than slots: the nearest", 2, {"A", "B", "C", "D"}, {"A", "B"}},
      {"no slots", 0, {"A"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingStreams streams;
    VolumeEntries entries(streams);
    VolumeCache cache = Slots(c.slots);
    ReadinessReporter report(true);
    EXPECT_EQ(entries.Gather(cache, c.names, &report), c.requested.empty());
    EXPECT_EQ(streams.requested, c.requested);
    EXPECT_TRUE(streams.built.empty()) << "nothing has arrived";
    if (!c.requested.empty()) {
      EXPECT_NE(std::string(report.Text().Text()).find("Waiting for " + c.requested[0]), std::string::npos);
    }
    // The data arrives: the next gather continues the loads and builds.
    for (const std::string& name : c.requested) streams.arrived[name] = true;
    EXPECT_TRUE(entries.Gather(cache, c.names));
    EXPECT_EQ(streams.requested, c.requested) << "no second request";
    EXPECT_EQ(streams.built.size(), c.requested.size());
    for (size_t i = 0; i < c.requested.size(); ++i) {
      EXPECT_EQ(cache.slots[i].name, c.requested[i]);
      EXPECT_FALSE(cache.slots[i].stale);
      EXPECT_TRUE(entries.Find(c.requested[i])->loaded);
    }
    // Resident names are kept without a copy.
    EXPECT_TRUE(entries.Gather(cache, c.names));
    EXPECT_EQ(streams.built.size(), c.requested.size());
  }
}

TEST(DensityVolumeCache, ATakenSlotSupersedesAStreamingVolumeAndResetsALoadedOne) {
  RecordingStreams streams;
  VolumeEntries entries(streams);
  VolumeCache cache = Slots(1);
  EXPECT_FALSE(entries.Gather(cache, {"Old"}));
  // Another name takes the only slot while "Old" still streams.
  EXPECT_FALSE(entries.Gather(cache, {"New"}));
  EXPECT_EQ(cache.slots[0].name, "New");
  EXPECT_TRUE(entries.Find("Old")->superseded);
  EXPECT_TRUE(entries.Find("Old")->loading);
  entries.Reset();
  EXPECT_TRUE(streams.released.empty()) << "kept until its data has arrived";
  streams.arrived["Old"] = true;
  entries.Reset();
  ASSERT_EQ(streams.released.size(), 1u);
  EXPECT_EQ(streams.released[0], "Old");
  EXPECT_FALSE(entries.Find("Old")->superseded);
  EXPECT_FALSE(entries.Find("Old")->loading);

  // A loaded volume whose slot is taken is reset at once.
  streams.arrived["New"] = true;
  EXPECT_TRUE(entries.Gather(cache, {"New"}));
  EXPECT_FALSE(entries.Gather(cache, {"Third"}));
  ASSERT_EQ(streams.released.size(), 2u);
  EXPECT_EQ(streams.released[1], "New");
  EXPECT_FALSE(entries.Find("New")->loaded);
  EXPECT_EQ(entries.Find("New")->priority, FLT_MAX);
}

TEST(DensityVolumeCache, PrioritiesKeepTheNearestDistance) {
  RecordingStreams streams;
  VolumeEntries entries(streams);
  entries.UpdatePriority("A", 400.0f);
  entries.UpdatePriority("A", 100.0f);
  entries.UpdatePriority("A", 900.0f);
  EXPECT_EQ(entries.Find("A")->priority, 100.0f);
  EXPECT_EQ(entries.Lookup("B").priority, 0.0f) << "a missing name is inserted with zero fields";
  EXPECT_EQ(entries.Count(), 2u);
}

using density_volumes::PrepareView;
using density_volumes::VolumePreparation;
using nebula_volumes::Nebula;

// The metadata's names by a nebula's identity, the priorities into the
// entries and the near limit kept, as the renderer does.
class Names final : public nebula_volumes::INebulaSortHost {
 public:
  explicit Names(VolumeEntries& entries) : entries_(entries) {}
  const nebula_volumes::NameRecord* NameRecordOf(const Nebula& nebula) override {
    const auto it = records.find(nebula.identity);
    return it != records.end() ? &it->second : nullptr;
  }
  void NoteVolumeDistance(const std::string& name, float d2) override {
    if (!name.empty()) entries_.UpdatePriority(name, d2);
  }
  void SetNearLimit(float d2) override { nearLimit = d2; }
  std::map<uint64_t, nebula_volumes::NameRecord> records;
  float nearLimit = 0.0f;

 private:
  VolumeEntries& entries_;
};

// A nebula at z, `radius` light years across its half size, above the plane.
struct Named {
  float z, radius;
  const char *high, *low;
};
std::vector<Nebula> Nebulae(const std::vector<Named>& named, Names& names) {
  std::vector<Nebula> out;
  for (const Named& n : named) {
    Nebula nebula;
    nebula.position = oVector4(0.0f, 40990.0f, n.z, 0.0f);
    nebula.sizeField = static_cast<uint32_t>(n.radius * 32768.0f);
    nebula.classByte = 0;
    nebula.identity = out.size() + 1;
    names.records[nebula.identity] = {n.high, n.low, 0, {0.0f, 0.0f, 0.0f}};
    out.push_back(nebula);
  }
  return out;
}

// The camera at z 0 above the plane, a 60 degree view 600 pixels high.
PrepareView View() { return {oVector4(0.0f, 41000.0f, 0.0f, 0.0f), 60.0f, 600.0f}; }

// Gathers into cache A or B, as the renderer's sets.
VolumePreparation::Gather GatherInto(VolumeEntries& entries, VolumeCache& a, VolumeCache& b) {
  return [&](nebula_volumes::VolumeSet set, const std::vector<std::string>& names) {
    return entries.Gather(set == nebula_volumes::VolumeSet::kA ? a : b, names);
  };
}

TEST(DensityVolumePreparation, CacheATakesTheLargestNodesHighVolumeAndCacheBTheNearestLowVolumes) {
  struct Case {
    const char* what;
    std::vector<Named> nodes;  // as the octree lists them
    size_t slotsB;
    std::vector<std::string> requested;  // A's, then B's
    size_t chosen;                       // in the sorted list
  };
  const Case cases[] = {
      {"one node", {{50.0f, 2.0f, "OneHigh", "OneLow"}}, 2, {"OneHigh", "OneLow"}, 0},
      {"two nodes naming the same low volume",
       {{80.0f, 1.0f, "FarHigh", "Shared"}, {40.0f, 1.0f, "NearHigh", "Shared"}},
       2,
       {"NearHigh", "Shared"},
       0},
      {"more low names than slots: the nearest, the large far node in detail",
       {{90.0f, 30.0f, "BigHigh", "BigLow"}, {20.0f, 1.0f, "AHigh", "ALow"}, {30.0f, 1.0f, "BHigh", "BLow"}},
       2,
       {"BigHigh", "ALow", "BLow"},
       2},
      {"a node whose appearance names no volume", {{10.0f, 1.0f, "", ""}, {20.0f, 1.0f, "", "Low"}}, 2, {"Low"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingStreams streams;
    VolumeEntries entries(streams);
    Names names(entries);
    const std::vector<Nebula> octree = Nebulae(c.nodes, names);
    VolumeCache a = Slots(1), b = Slots(c.slotsB);
    VolumePreparation preparation;
    int collected = 0, resets = 0;
    const auto collect = [&](std::vector<Nebula>* nodes) {
      ++collected;
      *nodes = octree;
    };
    const auto reset = [&] { ++resets; };
    EXPECT_FALSE(preparation.Prepare(collect, View(), names, reset, GatherInto(entries, a, b)))
        << "nothing has arrived";
    EXPECT_EQ(streams.requested, c.requested);
    EXPECT_EQ(preparation.Chosen(), c.chosen);
    for (size_t i = 1; i < preparation.List().size(); ++i) {
      EXPECT_LE(preparation.List()[i - 1].position.z(), preparation.List()[i].position.z()) << "nearest first";
    }
    const float nearest = preparation.List().front().position.z();
    EXPECT_FLOAT_EQ(names.nearLimit, nearest * nearest + 100.0f);
    // Every node lies below the camera, on its side of the plane.
    EXPECT_EQ(preparation.PlaneSide(), c.nodes.size());

    // The data arrives: the kept list is not taken again, every volume is
    // built and resident.
    for (const std::string& name : c.requested) streams.arrived[name] = true;
    EXPECT_TRUE(preparation.Prepare(collect, View(), names, reset, GatherInto(entries, a, b)));
    EXPECT_EQ(collected, 1);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(streams.built.size(), c.requested.size());
    EXPECT_EQ(streams.requested, c.requested) << "nothing asked twice";
  }
}

// The sort's priorities: each volume name keeps the smallest squared
// distance of the nebulae naming it, a name met first is inserted with
// its own, and a name already in the map keeps a smaller one it had.
TEST(DensityVolumePreparation, EachVolumeNameKeepsItsNearestNebulasSquaredDistance) {
  RecordingStreams streams;
  VolumeEntries entries(streams);
  Names names(entries);
  entries.UpdatePriority("Old", 4.0f);
  const std::vector<Nebula> octree = Nebulae(
      {{30.0f, 1.0f, "FarHigh", "Shared"}, {10.0f, 1.0f, "NearHigh", "Shared"}, {20.0f, 1.0f, "Old", "Mid"}}, names);
  VolumeCache a = Slots(1), b = Slots(4);
  VolumePreparation preparation;
  preparation.Prepare([&](std::vector<Nebula>* nodes) { *nodes = octree; }, View(), names, nullptr,
                      GatherInto(entries, a, b));
  const struct {
    const char* name;
    float priority;
  } expected[] = {{"Shared", 10.0f * 10.0f + 100.0f},  // the nearer of its two nebulae
                  {"NearHigh", 10.0f * 10.0f + 100.0f},
                  {"FarHigh", 30.0f * 30.0f + 100.0f},
                  {"Mid", 20.0f * 20.0f + 100.0f},
                  {"Old", 4.0f}};  // smaller before the sort
  for (const auto& e : expected) {
    ASSERT_NE(entries.Find(e.name), nullptr) << e.name;
    EXPECT_FLOAT_EQ(entries.Find(e.name)->priority, e.priority) << e.name;
  }
}

TEST(DensityVolumePreparation, AnEmptyListNeedsNothingAndIsTakenAgainUntilItHoldsNodes) {
  RecordingStreams streams;
  VolumeEntries entries(streams);
  Names names(entries);
  VolumeCache a = Slots(1), b = Slots(2);
  VolumePreparation preparation;
  std::vector<Nebula> octree;
  int collected = 0, resets = 0;
  const auto collect = [&](std::vector<Nebula>* nodes) {
    ++collected;
    *nodes = octree;
  };
  const auto reset = [&] { ++resets; };
  EXPECT_TRUE(preparation.Prepare(collect, View(), names, reset, GatherInto(entries, a, b)));
  EXPECT_TRUE(preparation.Prepare(collect, View(), names, reset, GatherInto(entries, a, b)));
  EXPECT_EQ(collected, 2);
  EXPECT_EQ(resets, 0) << "no reset without nodes";
  octree = Nebulae({{10.0f, 1.0f, "H", "L"}}, names);
  EXPECT_FALSE(preparation.Prepare(collect, View(), names, reset, GatherInto(entries, a, b)));
  EXPECT_EQ(collected, 3);
  EXPECT_EQ(resets, 1);
  // Emptied by the renderer, the list is taken again.
  preparation.Clear();
  octree = Nebulae({{10.0f, 1.0f, "H2", "L2"}}, names);
  preparation.Prepare(collect, View(), names, reset, GatherInto(entries, a, b));
  EXPECT_EQ(collected, 4);
  EXPECT_EQ(streams.requested, (std::vector<std::string>{"H", "L", "H2", "L2"}));
}

}  // namespace
}  // namespace density_volume_cache_test
