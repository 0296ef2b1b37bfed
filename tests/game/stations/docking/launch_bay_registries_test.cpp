// The pad registry, the controller list and the controller manager: pads
// take the index of their route's name and keep it when others leave;
// searches skip what is not live and answer the nearest (closer than
// 20000 m) or the first or a random controller with an available pad.
#include "game/stations/docking/launch_bay_registries.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/launch_pad_stub.h"

namespace {

// A docking controller with settable answers.
class FakeBay final : public ComponentBase, public ILaunchBay {
 public:
  FakeBay(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILaunchBay>(registry, this, clearing);
  }
  void RegisterDockingRequest(const GameObjectHandle&, uint32_t) override {}
  // "Pad3" gives 3, and a name that does not start with "Pad" gives 0xFF for no pad. std::stoi
  // throws when no number follows the prefix, so test objects must be named with one.
  uint8_t FindPadByName(const char* name) const override {
    const std::string text(name);
    return text.rfind("Pad", 0) == 0 ? static_cast<uint8_t>(std::stoi(text.substr(3))) : 0xFF;
  }
  uint8_t FirstAvailablePad() const override { return available; }
  float DistanceFromLaneStart(const oMatrix44&) const override { return distance; }
  bool IsFullyReady() const override { return ready; }

  // 0xFF means no pad is free, so a new bay is full until a test gives it a pad number.
  uint8_t available = 0xFF;
  float distance = 0.0f;
  // Ready by default, so AllFullyReady depends just on the bays a test sets back to false.
  bool ready = true;
};

class IndexedPad final : public ComponentBase, public LaunchPadStub {
 public:
  IndexedPad(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILaunchPad>(registry, this, clearing);
  }
  void SetPadIndex(uint8_t value) override { index = value; }
  uint8_t GetPadIndex() const override { return index; }
  // The start value differs both from a real index and from the 0xFF the registry hands to unknown
  // names, so a test can tell "set to none" from "not set at all".
  uint8_t index = 0xFE;
};

class RegistriesTest : public object_test::ObjectWorld {
 protected:
  GameObjectHandle Make(const char* name, const std::vector<const char*>& components,
                        const GameObjectHandle& parent = GameObjectHandle(), bool live = true) {
    // The prototypes are held by pointer, so a prototype already used for an object keeps its
    // address when the vector grows.
    prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
    for (const char* component : components) EXPECT_TRUE(prototypes_.back()->AddComponent(component, nullptr, 0));
    const GameObjectHandle object = Create(*prototypes_.back(), parent);
    // With live set to false the object is created but not started, which is how the tests get a
    // pad or controller that searches must pass over.
    if (live) {
      GameObject::FromHandle(object)->GoLive();
      PassUntil([&] { return object.IsLive(); });
    }
    return object;
  }
  static FakeBay* Bay(const GameObjectHandle& object) {
    // The cast is right just for objects built with a "FakeBay" component; other objects must not
    // be passed in.
    return static_cast<FakeBay*>(object.GetInterfacePlain<ILaunchBay>());
  }

  // The types are members, so they are registered before a test body makes its first object and
  // last until the world has been torn down.
  ComponentType<FakeBay> bayType_{"FakeBay", 8};
  ComponentType<IndexedPad> padType_{"IndexedPad", 8};
  ComponentType<LaunchPadRegistry> registryType_{LaunchPadRegistry::kClassName, 2};
  ComponentType<LaunchBayList> listType_{LaunchBayList::kClassName, 4};
  ComponentType<LaunchBayManager> managerType_{LaunchBayManager::kClassName, 2};
};

TEST_F(RegistriesTest, PadsTakeTheIndexOfTheirNameAndKeepItWhenOthersLeave) {
  // Station, bay and registry share one object: the registry asks the bay beside it which index a
  // pad's name has.
  const GameObjectHandle station = Make("Station", {"FakeBay", "LaunchPadRegistry"});
  auto* registry = static_cast<LaunchPadRegistry*>(station.GetInterfacePlain<ILaunchPadRegistry>());
  ASSERT_NE(registry, nullptr);
  std::map<int, GameObjectHandle> pads;
  // The pads join out of order on purpose. Were indices given by order of joining, Pad3 would get
  // 0 instead of 3.
  for (int number : {3, 0, 1}) {
    pads[number] = Make(("Pad" + std::to_string(number)).c_str(), {"IndexedPad"}, station);
    registry->Register(pads[number]);
  }
  const GameObjectHandle stray = Make("Antenna", {"IndexedPad"}, station);
  registry->Register(stray);

  // The count is of pads that have joined, not of the highest index: 3, 0, 1 and the stray, which
  // counts although it has no index.
  EXPECT_EQ(registry->GetPadCount(), 4u);
  for (int number : {0, 1, 3}) {
    EXPECT_EQ(registry->GetPadHandle(static_cast<uint8_t>(number)), pads[number]) << number;
    ILaunchPad* pad = registry->GetPad(static_cast<uint8_t>(number));
    ASSERT_NE(pad, nullptr) << number;
    EXPECT_EQ(pad->GetPadIndex(), number);
  }
  EXPECT_EQ(registry->GetPad(2), nullptr) << "entry 2 stays empty";
  EXPECT_FALSE(registry->GetPadHandle(2).IsSet());
  EXPECT_EQ(stray.GetInterfacePlain<ILaunchPad>()->GetPadIndex(), 0xFF) << "a name no route has";
  EXPECT_EQ(registry->GetPad(0xFF), nullptr) << "0xFF names no pad";
  EXPECT_EQ(registry->GetPad(200), nullptr);

  // A pad that is not going live yet is not handed out.
  const GameObjectHandle late = Make("Pad4", {"IndexedPad"}, station, false);
  registry->Register(late);
  EXPECT_EQ(registry->GetPadHandle(4), late);
  // The handle is given out as soon as the pad has joined, but the interface is withheld until the
  // object is going live. Callers of GetPad must therefore cope with null for a listed pad.
  EXPECT_EQ(registry->GetPad(4), nullptr);

  // Pad 0 leaves: the others keep their places; teardown waits until all
  // have gone.
  registry->Unregister(pads[0]);
  EXPECT_EQ(registry->GetPad(0), nullptr);
  EXPECT_EQ(registry->GetPadHandle(1), pads[1]);
  EXPECT_EQ(registry->GetPadHandle(3), pads[3]);
  // Five had joined with Pad4, and pad 0 has left. Its entry is emptied, not erased, as erasing
  // would move the later pads to other indices.
  EXPECT_EQ(registry->GetPadCount(), 4u);
  registry->Unregister(pads[0]);
  EXPECT_EQ(registry->GetPadCount(), 4u) << "a pad that is not listed changes nothing";

  ReadinessReporter reporter(true);
  // This phase holds the station's teardown back while pads are still listed, so that they can
  // leave a registry that still exists.
  EXPECT_FALSE(registry->ReadinessPhase4(reporter));
  EXPECT_EQ(std::string(reporter.Text().Text()), "Waiting for container 'm_register' with 256 elements.");
  // The stray must leave too: although it has no index, it is listed, and it would keep the phase
  // waiting.
  for (const GameObjectHandle& pad : {pads[1], pads[3], stray, late}) registry->Unregister(pad);
  EXPECT_EQ(registry->GetPadCount(), 0u);
  ReadinessReporter after(true);
  EXPECT_TRUE(registry->ReadinessPhase4(after));
}

TEST_F(RegistriesTest, TheNearestControllerLiesCloserThan20000Metres) {
  const GameObjectHandle branch = Make("Branch", {"LaunchBayList"});
  ILaunchBayList* list = branch.GetInterfacePlain<ILaunchBayList>();
  const GameObjectHandle bay = Make("Bay", {"FakeBay"}, branch);
  list->Add(bay);
  struct Case {
    float distance;
    bool found;
  } cases[] = {{19999.0f, true}, {20000.0f, false}, {0.0f, true}};
  // The limit is strict: 19999 is found and 20000 is not. A new handle for each row shows that a
  // failed search leaves the result unset.
  for (const Case& c : cases) {
    Bay(bay)->distance = c.distance;
    GameObjectHandle nearest;
    EXPECT_EQ(list->FindNearest(oMatrix44::Identity(), &nearest), c.found) << c.distance;
    EXPECT_EQ(nearest.IsSet(), c.found) << c.distance;
  }

  // The nearer of two; one that is not live is not asked.
  const GameObjectHandle nearer = Make("Nearer", {"FakeBay"}, branch);
  const GameObjectHandle notLive = Make("NotLive", {"FakeBay"}, branch, false);
  Bay(bay)->distance = 500.0f;
  Bay(nearer)->distance = 400.0f;
  // At 1 m this one would win if it were asked. It also joins ahead of the nearer live bay, so the
  // search has to step over it and go on.
  Bay(notLive)->distance = 1.0f;
  list->Add(notLive);
  list->Add(nearer);
  GameObjectHandle nearest;
  EXPECT_TRUE(list->FindNearest(oMatrix44::Identity(), &nearest));
  EXPECT_EQ(nearest, nearer);
}

TEST_F(RegistriesTest, OnlyTheControllerWithAFreePadIsPicked) {
  const GameObjectHandle top = Make("Top", {"LaunchBayManager"});
  const GameObjectHandle branch = Make("Branch", {"LaunchBayList"}, top);
  ILaunchBayManager* manager = top.GetInterfacePlain<ILaunchBayManager>();
  ILaunchBayList* list = branch.GetInterfacePlain<ILaunchBayList>();
  // With no controllers the check passes, since none of them is unready, while the searches that
  // must name a controller come back empty.
  EXPECT_TRUE(list->AllFullyReady()) << "no controllers";
  EXPECT_FALSE(list->FirstWithAvailablePad().IsSet());
  EXPECT_FALSE(manager->PickRandomWithAvailablePad().IsSet());
  EXPECT_EQ(manager->FirstWithAvailablePad(), nullptr);

  std::vector<GameObjectHandle> bays;
  for (const char* name : {"First", "Second", "Third"}) {
    bays.push_back(Make(name, {"FakeBay"}, branch));
    list->Add(bays.back());
  }
  Bay(bays[1])->available = 2;
  EXPECT_EQ(list->GetCount(), 3u);
  EXPECT_EQ(manager->GetCount(), 3u) << "the list passes joins on";
  EXPECT_EQ(list->GetHandle(2), bays[2]);
  EXPECT_FALSE(list->GetHandle(3).IsSet());
  std::vector<GameObjectHandle> all;
  list->GetAll(all);
  EXPECT_EQ(all, bays);

  // One bay has a pad, so a random choice must land on it each time. 32 rounds make it unlikely
  // that a choice among all three would pass by luck.
  for (int pick = 0; pick < 32; ++pick) EXPECT_EQ(manager->PickRandomWithAvailablePad(), bays[1]);
  EXPECT_EQ(list->FirstWithAvailablePad(), bays[1]);
  EXPECT_EQ(manager->FirstWithAvailablePad(), Bay(bays[1]));

  // Both the first and the third free: random picks reach both.
  Bay(bays[0])->available = 0;
  Bay(bays[1])->available = 0xFF;
  Bay(bays[2])->available = 5;
  std::set<uint64_t> picked;
  // With an even choice between two bays, the chance that 64 picks miss one of them is about 1 in
  // 2^63, so the test is random but stable in practice.
  for (int pick = 0; pick < 64; ++pick) picked.insert(manager->PickRandomWithAvailablePad().GetId());
  EXPECT_EQ(picked, (std::set<uint64_t>{bays[0].GetId(), bays[2].GetId()}));
  // Both the first and the third are free; the search without chance takes the one that joined
  // earlier.
  EXPECT_EQ(list->FirstWithAvailablePad(), bays[0]);

  Bay(bays[2])->ready = false;
  EXPECT_FALSE(list->AllFullyReady());
  list->Remove(bays[2]);
  // The unready bay is gone, so the rest pass again: readiness is asked of the current members and
  // not remembered.
  EXPECT_TRUE(list->AllFullyReady());
  EXPECT_EQ(list->GetCount(), 2u);
  EXPECT_EQ(manager->GetCount(), 2u) << "the list passes leaves on";
}

}  // namespace
