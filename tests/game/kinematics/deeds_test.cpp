// Deeds: the publisher's byte ring (what fits, alignment, wrapping round
// behind the reader), the pump through the three hubs, relays to the
// publishers below, routers passing chosen types up, and the type registry.
#include "game/kinematics/deeds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "src/core/memory/resource_arena.h"
#include "tests/game/gameflow/location_world.h"

namespace deeds_test {

// A 16-byte record with a number.
class NumberDeed final : public DeedOf<NumberDeed> {
 public:
  explicit NumberDeed(uint32_t n = 0) : number(n) {}
  static const DeedType kType;
  uint32_t number;
};
const DeedType NumberDeed::kType("NumberDeed");

// A 24-byte record.
class WideDeed final : public DeedOf<WideDeed> {
 public:
  static const DeedType kType;
  uint64_t payload[2] = {1, 2};
};
const DeedType WideDeed::kType("WideDeed");

// A record aligned to 16.
class StrictDeed final : public DeedOf<StrictDeed> {
 public:
  static const DeedType kType;
  alignas(16) uint32_t value = 0;
};
const DeedType StrictDeed::kType("StrictDeed");

// Hears a hub: each deed's type and number (0 for other types), and what
// it should do then.
struct Listener {
  SubscriberSlot slot;
  std::vector<std::string> heard;
  std::vector<const IDeedSink*> sources;
  std::function<void(const Deed&)> then;
  void Note(const Deed& deed) {
    const auto* number = deed.GetTypeId() == NumberDeed::kType.Id() ? static_cast<const NumberDeed*>(&deed) : nullptr;
    heard.push_back(std::string(deed.GetTypeName()) + (number != nullptr ? " " + std::to_string(number->number) : ""));
    if (then) then(deed);
  }
  bool Hear(const Deed& deed) {
    Note(deed);
    return false;
  }
  bool HearDelivery(const DeedDelivery& delivery) {
    sources.push_back(delivery.source);
    Note(*delivery.deed);
    return false;
  }
};
const UpdatePass<Listener, &Listener::slot, const Deed&, &Listener::Hear> kHearAll;
const UpdatePass<Listener, &Listener::slot, const DeedDelivery&, &Listener::HearDelivery> kHearDelivery;

class DeedsTest : public location_test::LocationWorld {
 protected:
  void SetUp() override {
    LocationWorld::SetUp();
    DeedModule::Register();
  }
  void TearDown() override {
    for (Listener* listener : subscribed_) Unsubscribe(*listener);
    LocationWorld::TearDown();
    DeedModule::Unregister();
  }
  // A live object with a publisher (queue alignment and KiB) and, with
  // `router`, a router of that mode and type names.
  GameObjectHandle Publisher(uint16_t alignment, uint16_t kib, const GameObjectHandle& parent = GameObjectHandle(),
                             const std::vector<const char*>* routed = nullptr, int32_t mode = 0) {
    ObjectPrototype& p = Prototype("Deeds" + std::to_string(count_++), {});
    const DeedPublisherDefinition definition{alignment, kib};
    EXPECT_TRUE(p.AddComponent(oStringA(DeedPublisherComponent::kClassName), &definition, sizeof definition));
    if (routed != nullptr) {
      ResourceArena* arena = ResourceArena::Get();
      auto* names = static_cast<Ptr32<const char>*>(arena->Allocate(routed->size() * sizeof(Ptr32<const char>)));
      for (size_t i = 0; i < routed->size(); ++i) {
        auto* text = static_cast<char*>(arena->Allocate(std::strlen((*routed)[i]) + 1));
        std::strcpy(text, (*routed)[i]);
        names[i] = text;
      }
      auto* list = static_cast<DeedNameList*>(arena->Allocate(sizeof(DeedNameList)));
      list->names = names;
      list->count = static_cast<uint32_t>(routed->size());
      DeedRouterDefinition router{};
      router.mode = mode;
      router.types = list;
      EXPECT_TRUE(p.AddComponent(oStringA(DeedRouterComponent::kClassName), &router, sizeof router));
    }
    const GameObjectHandle object = Make(p.Name().Text(), true, parent);
    GameObject::FromHandle(object)->GoLive();
    EXPECT_TRUE(PassesUntil([&] { return object.IsLive(); }));
    return object;
  }
  // A listener on hub 1 (all), 2 (relay) or 3 (local) of the publisher,
  // kept by the fixture until after the objects are gone.
  Listener& Listen(DeedPublisherComponent* publisher, int hub) {
    listeners_.emplace_back();
    Listener& listener = listeners_.back();
    if (hub == 1) SubscriberSlot::Subscribe(listener.slot, publisher->HubAll().hub, kHearAll);
    if (hub == 2) SubscriberSlot::Subscribe(listener.slot, publisher->HubRelay().hub, kHearDelivery);
    if (hub == 3) SubscriberSlot::Subscribe(listener.slot, publisher->HubLocal().hub, kHearDelivery);
    hubs_.push_back({&listener, publisher, hub});
    subscribed_.push_back(&listener);
    return listener;
  }
  void Unsubscribe(Listener& listener) {
    for (const auto& h : hubs_) {
      if (h.listener != &listener) continue;
      if (h.hub == 1) SubscriberSlot::Unsubscribe(listener.slot, h.publisher->HubAll().hub, kHearAll);
      if (h.hub == 2) SubscriberSlot::Unsubscribe(listener.slot, h.publisher->HubRelay().hub, kHearDelivery);
      if (h.hub == 3) SubscriberSlot::Unsubscribe(listener.slot, h.publisher->HubLocal().hub, kHearDelivery);
    }
  }

  struct HubUse {
    Listener* listener;
    DeedPublisherComponent* publisher;
    int hub;
  };
  ComponentType<DeedPublisherComponent> publisherType_{DeedPublisherComponent::kClassName, 8};
  ComponentType<DeedRouterComponent> routerType_{DeedRouterComponent::kClassName, 8};
  std::deque<Listener> listeners_;
  std::vector<HubUse> hubs_;
  std::vector<Listener*> subscribed_;
  int count_ = 0;
};

TEST_F(DeedsTest, TheRingTakesWhatFitsAndRefusesTheRestCountingIt) {
  auto* publisher = ComponentOf<DeedPublisherComponent>(Publisher(8, 1));
  ASSERT_NE(publisher, nullptr);
  ASSERT_NE(publisher->Queue(), nullptr);
  EXPECT_EQ(publisher->Queue()->capacity, 1024u);
  // 16-byte records: 64 fill the 1 KiB, the next finds no room.
  ASSERT_EQ(sizeof(NumberDeed), 16u);
  for (uint32_t i = 0; i < 64; ++i) EXPECT_TRUE(publisher->QueueDeed(NumberDeed(i))) << i;
  EXPECT_FALSE(publisher->QueueDeed(NumberDeed(64)));
  EXPECT_EQ(publisher->DroppedDeeds(), 1u);
  // Pumped, the ring starts over.
  Listener& all = Listen(publisher, 1);
  publisher->Pump();
  ASSERT_EQ(all.heard.size(), 64u);
  EXPECT_EQ(all.heard[63], "NumberDeed 63");
  EXPECT_EQ(publisher->Queue()->read, 0u);
  EXPECT_EQ(publisher->Queue()->write, 0u);

  struct Case {
    const char* what;
    uint16_t alignment, kib;
  };
  // Alignment stricter than the queue's, or a record larger than the queue.
  for (const Case& c : {Case{"queue alignment 4, record alignment 8", 4, 1}, Case{"no room at all", 8, 0}}) {
    auto* small = ComponentOf<DeedPublisherComponent>(Publisher(c.alignment, c.kib));
    ASSERT_NE(small, nullptr);
    EXPECT_FALSE(small->QueueDeed(NumberDeed(1))) << c.what;
    EXPECT_EQ(small->DroppedDeeds(), 1u) << c.what;
  }
  EXPECT_FALSE(publisher->QueueDeed(StrictDeed()));
}

TEST_F(DeedsTest, ARecordThatMeetsTheEndGoesToTheStartOnceTheReaderHasMovedOn) {
  // Queue alignment 8, and 16 where the 24-byte record at offset 0 takes 32
  // like any other record, so that the reader meets the writer.
  struct Case {
    uint16_t alignment;
    std::vector<bool> accepted;
  };
  for (const Case& c : {Case{8, {false, false, true}}, Case{16, {false, false, false, true}}}) {
    auto* publisher = ComponentOf<DeedPublisherComponent>(Publisher(c.alignment, 1));
    ASSERT_NE(publisher, nullptr);
    for (uint32_t i = 0; i < 63; ++i) ASSERT_TRUE(publisher->QueueDeed(NumberDeed(i)));
    ASSERT_EQ(publisher->Queue()->write, 1008u);
    // While the pump delivers, a 24-byte record finds no room at the end;
    // at offset 0 it fits once the reader is past it.
    Listener& all = Listen(publisher, 1);
    std::vector<bool> accepted;
    all.then = [&](const Deed& deed) {
      const bool done = !accepted.empty() && accepted.back();
      if (deed.GetTypeId() == NumberDeed::kType.Id() && static_cast<const NumberDeed&>(deed).number < 5 && !done) {
        accepted.push_back(publisher->QueueDeed(WideDeed()));
      }
    };
    publisher->Pump();
    EXPECT_EQ(accepted, c.accepted) << c.alignment;
    ASSERT_EQ(all.heard.size(), 64u) << c.alignment;
    EXPECT_EQ(all.heard[62], "NumberDeed 62");
    EXPECT_EQ(all.heard[63], "WideDeed");
    EXPECT_EQ(publisher->Queue()->read, 0u);
    EXPECT_EQ(publisher->Queue()->write, 0u);
    EXPECT_EQ(publisher->Queue()->wrapEnd, 1024u);
  }
}

TEST_F(DeedsTest, PumpedDeedsReachTheHubsAndThePublishersBelow) {
  const GameObjectHandle top = Publisher(8, 1);
  auto* parent = ComponentOf<DeedPublisherComponent>(top);
  auto* child = ComponentOf<DeedPublisherComponent>(Publisher(8, 1, top));
  Listener& all = Listen(parent, 1);
  Listener& relay = Listen(parent, 2);
  Listener& local = Listen(parent, 3);
  Listener& below = Listen(child, 1);
  Listener& belowLocal = Listen(child, 3);
  ASSERT_TRUE(parent->QueueDeed(NumberDeed(7)));
  // Nothing before the pump.
  EXPECT_TRUE(all.heard.empty());
  const float frame = 0.016f;
  gFrameUpdateHub.Run(&frame);
  for (Listener* l : {&all, &relay, &local}) EXPECT_EQ(l->heard, (std::vector<std::string>{"NumberDeed 7"}));
  EXPECT_EQ(relay.sources, (std::vector<const IDeedSink*>{parent}));
  // Relayed: the publisher below hears it on its all hub, not its local one.
  EXPECT_EQ(below.heard, (std::vector<std::string>{"NumberDeed 7"}));
  EXPECT_TRUE(belowLocal.heard.empty());
  // A broadcast with the publisher's own sink as source does nothing.
  EXPECT_FALSE(parent->BroadcastDeed(NumberDeed(8), parent));
  EXPECT_EQ(all.heard.size(), 1u);
  EXPECT_FALSE(parent->BroadcastDeed(NumberDeed(9), child));
  EXPECT_EQ(all.heard.back(), "NumberDeed 9");
  EXPECT_EQ(local.heard.size(), 1u);
}

TEST_F(DeedsTest, ARouterPassesItsTypesToTheParentAtOnce) {
  const GameObjectHandle top = Publisher(8, 1);
  auto* parent = ComponentOf<DeedPublisherComponent>(top);
  const std::vector<const char*> routed = {"hardpointfireddeed", "NoSuchDeed", "HardpointFiredDeed"};
  const GameObjectHandle rigged = Publisher(8, 1, top, &routed, 1);
  auto* child = ComponentOf<DeedPublisherComponent>(rigged);
  auto* router = ComponentOf<DeedRouterComponent>(rigged);
  ASSERT_NE(router, nullptr);
  // Unknown names skipped, each type once, names without case.
  EXPECT_EQ(router->TypeIds(), (std::vector<uint32_t>{HardpointFiredDeed::kType.Id()}));
  Listener& all = Listen(parent, 1);
  Listener& relay = Listen(parent, 2);
  Listener& local = Listen(parent, 3);
  ASSERT_TRUE(child->QueueDeed(HardpointFiredDeed()));
  ASSERT_TRUE(child->QueueDeed(HardpointDamageDealtDeed()));
  child->Pump();
  EXPECT_EQ(all.heard, (std::vector<std::string>{"HardpointFiredDeed"}));
  EXPECT_EQ(relay.heard, (std::vector<std::string>{"HardpointFiredDeed"}));
  EXPECT_EQ(relay.sources, (std::vector<const IDeedSink*>{child}));
  EXPECT_TRUE(local.heard.empty());
}

TEST(DeedTypesTest, TypesAreFoundByNameWithoutCaseWhileTheModuleIsRegistered) {
  EXPECT_EQ(DeedTypeRegistry::Get(), nullptr);
  DeedModule::Register();
  DeedModule::Register();
  const DeedTypeRegistry* registry = DeedTypeRegistry::Get();
  ASSERT_NE(registry, nullptr);
  EXPECT_EQ(registry->Find("HARDPOINTDAMAGEDEALTDEED"), &HardpointDamageDealtDeed::kType);
  EXPECT_EQ(registry->Find(nullptr), nullptr);
  EXPECT_EQ(registry->Find("Nothing"), nullptr);
  EXPECT_EQ(HardpointDamageDealtDeed::kType.Id(), HashString("HardpointDamageDealtDeed"));
  EXPECT_EQ(HardpointDamageDealtDeed().Describe(), oStringA("DeedType: HardpointDamageDealtDeed"));
  // Counted: the first unregister keeps it.
  DeedModule::Unregister();
  EXPECT_NE(DeedTypeRegistry::Get(), nullptr);
  DeedModule::Unregister();
  EXPECT_EQ(DeedTypeRegistry::Get(), nullptr);
}

}  // namespace deeds_test
