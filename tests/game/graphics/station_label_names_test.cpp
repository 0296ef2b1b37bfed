// The names of a station's label: its ship name, found on the station or
// its parents, and the "KTV#" designation of Concordat stations.
#include "game/graphics/station_label_names.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "engine/objects/interface_names.h"
#include "game/interfaces/object_faction.h"
#include "game/interfaces/ship_control.h"

namespace station_label_names_test {
namespace {

// A registry backed by a map. It holds plain pointers and owns none of them, so the objects
// entered must outlive the lookups.
class MapFinder final : public ServiceFinder {
 public:
  void* FindNewest(InterfaceId id) const override {
    const auto found = entries.find(id);
    // An interface that was not entered gives null, which is how a missing control block or
    // faction shows itself to the code under test.
    return found != entries.end() ? found->second : nullptr;
  }
  std::map<InterfaceId, void*> entries;
};

// A station's resolver: its own registry and its parents'.
class StationResolver final : public ServiceResolver {
 public:
  // Own and parent registries are separate maps, so a case can choose where an interface is found.
  // The global one stays empty in these tests.
  const ServiceFinder* OwnRegistry() override { return &own; }
  const ServiceEnumerator* OwnEnumerator() override { return nullptr; }
  const ServiceFinder* ParentsFinder() override { return &parents; }
  const ServiceFinder* GlobalFinder() override { return &global; }
  MapFinder own, parents, global;
};

// The ship name the tests set is a field of the interface itself; the class only fills in the pure
// method.
class Control final : public IShipControl {
 public:
  bool IsFlownByLocalPlayer() const override { return false; }
};

// Owns the faction record and hands out weak references to it, so a reference can be locked only
// while this object lives. A null name makes no record, and the reference is then empty.
class Allegiance final : public IObjectFaction {
 public:
  explicit Allegiance(const char* name) {
    if (name != nullptr) {
      record = std::make_shared<interfaces::FactionRecord>();
      record->name = name;
    }
  }
  std::weak_ptr<const interfaces::FactionRecord> GetFaction() const override { return record; }
  std::shared_ptr<interfaces::FactionRecord> record;
};

// The designation is the id mod 10000, padded with zeros to four digits: 1234567 gives 4567 and 42
// gives 0042. In the returned flags bit 0 stands for the name and bit 1 for the designation.
TEST(StationLabelNamesTest, TheNameAndForConcordatStationsTheDesignationFromTheIdsLastFourDigits) {
  struct Case {
    const char* what;
    uint64_t id;
    const char* name;     // the ship name
    bool onParent;        // the control block sits on a parent
    const char* faction;  // null: no faction record
    uint32_t flags;
    const char* first;
    const char* second;
  };
  // The faction name is compared without regard to case. With another faction or none the second
  // text is set to empty, while a station without a ship name returns 0 and leaves both texts as
  // they were, even for Concordat.
  const Case cases[] = {
      {"Concordat", 1234567, "Ringhold", false, "Concordat", 3, "Ringhold", "KTV#4567"},
      {"a short id is padded", 42, "Ringhold", false, "CONCORDAT", 3, "Ringhold", "KTV#0042"},
      {"another allegiance", 1234567, "Ringhold", false, "StandInFaction", 1, "Ringhold", ""},
      {"no faction record", 1234567, "Ringhold", false, nullptr, 1, "Ringhold", ""},
      {"the control block of a parent", 7, "Outpost", true, "concordat", 3, "Outpost", "KTV#0007"},
      {"no name", 1234567, "", false, "Concordat", 0, "untouched", "untouched"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Control control;
    control.shipName = c.name;
    Allegiance allegiance(c.faction);
    StationResolver station;
    (c.onParent ? station.parents : station.own).entries[InterfaceIdFor<IShipControl>()] = &control;
    // The faction is entered on the station's own registry in every case, also when the control
    // block sits on a parent.
    station.own.entries[InterfaceIdFor<IObjectFaction>()] = &allegiance;
    oStringA first("untouched"), second("untouched");
    EXPECT_EQ(StationLabelNames::Get(&station, c.id, &first, &second), c.flags);
    EXPECT_STREQ(first.Text(), c.first);
    EXPECT_STREQ(second.Text(), c.second);
  }
}

TEST(StationLabelNamesTest, AStationWithoutAControlBlockHasNoNames) {
  StationResolver station;
  Allegiance allegiance("Concordat");
  station.own.entries[InterfaceIdFor<IObjectFaction>()] = &allegiance;
  oStringA first("a"), second("b");
  EXPECT_EQ(StationLabelNames::Get(&station, 1234567, &first, &second), 0u);
  EXPECT_STREQ(first.Text(), "a");
  EXPECT_STREQ(second.Text(), "b");
  // A null resolver is accepted and gives no names.
  EXPECT_EQ(StationLabelNames::Get(nullptr, 1, &first, &second), 0u);
}

}  // namespace
}  // namespace station_label_names_test
