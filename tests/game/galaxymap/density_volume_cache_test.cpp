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

}  // namespace
}  // namespace density_volume_cache_test
