// The signature: its sums over the providers of an object and its modules,
// the providers' registration while active, and the settings readers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/objects/game_object.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/radar/radar_module.h"
#include "game/radar/signature_component.h"
#include "tests/engine/objects/object_fixture.h"

namespace {

// The record is 24 bytes: the header takes bytes 0 to 7, the placement 8 to 11 and the name 12 to
// 23. The shortened sizes in RecordsAreReadWithinTheirBlock cut at these offsets.
struct SignatureRecord {
  uint8_t header[8] = {};
  int32_t placement = 0;
  char name[12] = {};
};

// 20 bytes in all, three floats after the header, which is the smallest size the settings test
// expects to be accepted.
struct SourceRecord {
  uint8_t header[8] = {};
  float values[3] = {0.0f, 0.0f, 0.0f};
};

class Signature : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    RadarModule::StartUp();
    // The hub goes in before a test makes its ship, and Frame() runs this same hub to bring the
    // sums up to date.
    global_.Register(InterfaceIdFor<GamePhaseHubC>(), &hub_);
    std::strcpy(shipRecord_.name, "Hull");
  }
  void TearDown() override {
    for (GameObjectHandle& h : objects_) h.KillObject(0);
    // KillObject does not finish the work at once, so passes run until the world is empty, 50 at
    // most. This comes before the base fixture and the radar module shut down.
    PassUntil([&] { return system_->ObjectCount() == 0; }, 50);
    objects_.clear();
    ObjectWorld::TearDown();
    RadarModule::ShutDown();
  }
  // Each prototype has its own heap allocation, so a returned reference stays good when the list
  // grows.
  ObjectPrototype& NewPrototype(const char* name) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
    return *prototypes_.back();
  }
  // The handle is stored before the object goes live, so TearDown kills it however the wait ends.
  // Objects are stored in order of making: after MakeShip the ship is first and the module of the
  // last record is last.
  GameObjectHandle MakeLive(const ObjectPrototype& prototype, const GameObjectHandle& parent = GameObjectHandle()) {
    GameObjectHandle handle = Create(prototype, parent);
    objects_.push_back(handle);
    GameObject::FromHandle(handle)->GoLive();
    PassUntil([&] { return handle.IsLive(); });
    return handle;
  }
  // A ship with a signature and, per record, a module object (a child of
  // the ship) with one source.
  GameObjectHandle MakeShip(const std::vector<SourceRecord>& modules) {
    ObjectPrototype& ship = NewPrototype("Ship");
    EXPECT_TRUE(ship.AddComponentByKey(SignatureComponent::kClassKey, &shipRecord_, sizeof shipRecord_));
    // The ship is live before its first module is made, so its signature is already there when a
    // source looks for one to join.
    const GameObjectHandle handle = MakeLive(ship);
    for (const SourceRecord& record : modules) {
      ObjectPrototype& module = NewPrototype("Module");
      EXPECT_TRUE(module.AddComponentByKey(SignatureSourceComponent::kClassKey, &record, sizeof record));
      MakeLive(module, handle);
    }
    return handle;
  }
  void Frame() {
    const float dt = 1.0f / 60.0f;
    hub_.Run(&dt);
  }
  static std::vector<float> Sums(const ISignature& s) {
    return {s.GetChannel0(), s.GetChannel1(), s.GetChannel2(), s.GetChannel3(), s.GetChannel4(), s.GetChannel5()};
  }

  SubscriberHub hub_;
  SignatureRecord shipRecord_;
  std::vector<GameObjectHandle> objects_;
};

TEST_F(Signature, TwoModuleSourcesSumIntoTheShipsChannels) {
  const GameObjectHandle ship = MakeShip({SourceRecord{{}, {1, 2, 3}}, SourceRecord{{}, {4, 5, 6}}});
  ISignature* signature = ship.GetInterface<ISignature>();
  ASSERT_NE(signature, nullptr);
  EXPECT_EQ(signature->GetName(), oStringA("Hull"));
  EXPECT_EQ(Sums(*signature), std::vector<float>(6, 0.0f));  // nothing summed before the first pass
  // Channel by channel the sums are 1 + 4 = 5, 2 + 5 = 7 and 3 + 6 = 9; the last three repeat
  // channel 0's 5.
  Frame();
  // Channels 3, 4 and 5 of a source all answer its channel 0.
  EXPECT_EQ(Sums(*signature), (std::vector<float>{5, 7, 9, 5, 5, 5}));
  // Sums carried over from the first frame would give 10, 14, 18 here.
  Frame();
  EXPECT_EQ(Sums(*signature), (std::vector<float>{5, 7, 9, 5, 5, 5}));  // set afresh, not added up
}

TEST_F(Signature, ASourceLeavesWhenItsModuleIsKilledAndTheSumsFollow) {
  const GameObjectHandle ship = MakeShip({SourceRecord{{}, {1, 2, 3}}, SourceRecord{{}, {4, 5, 6}}});
  // MakeShip gives the ship no component but a SignatureComponent, so the interface found on it
  // can be cast down to that class.
  auto* signature = static_cast<SignatureComponent*>(ship.GetInterface<ISignature>());
  ASSERT_NE(signature, nullptr);
  ASSERT_EQ(signature->Providers().Count(), 2u);
  // The last object made is the module with {4, 5, 6}, which leaves {1, 2, 3} to be summed.
  GameObjectHandle module = objects_.back();
  module.KillObject(0);
  // The source leaves during a later pass, not inside KillObject; the assert after the wait fails
  // the test if it is still listed.
  PassUntil([&] { return signature->Providers().Count() == 1; });
  ASSERT_EQ(signature->Providers().Count(), 1u);
  Frame();
  EXPECT_EQ(Sums(*signature), (std::vector<float>{1, 2, 3, 1, 1, 1}));
}

TEST_F(Signature, NoProvidersGiveZeroAndADuplicateCountsTwiceUntilOneRemoveTakesBoth) {
  const GameObjectHandle ship = MakeShip({});
  auto* signature = static_cast<SignatureComponent*>(ship.GetInterface<ISignature>());
  ASSERT_NE(signature, nullptr);
  Frame();
  EXPECT_EQ(Sums(*signature), std::vector<float>(6, 0.0f));

  struct Fixed final : ISignatureSource {
    explicit Fixed(float value) : v(value) {}
    float GetChannel0() const override { return v; }
    float GetChannel1() const override { return v; }
    float GetChannel2() const override { return v; }
    float GetChannel3() const override { return v; }
    float GetChannel4() const override { return v; }
    float GetChannel5() const override { return v; }
    float v;
  } a(1.0f), b(10.0f);
  signature->AddProvider(&a);
  signature->AddProvider(&b);
  signature->AddProvider(&a);
  Frame();
  // The sum is 1 + 10 + 1: a is listed twice and counted twice.
  EXPECT_EQ(signature->GetChannel2(), 12.0f);
  signature->RemoveProvider(&a);
  ASSERT_EQ(signature->Providers().Count(), 1u);
  EXPECT_EQ(signature->Providers()[0], &b);
  Frame();
  EXPECT_EQ(signature->GetChannel5(), 10.0f);
  // The signature holds plain pointers, and b ends with the test body while the ship lives on
  // until TearDown, so b must be taken out here.
  signature->RemoveProvider(&b);
}

TEST_F(Signature, AnInertSourceNeverRegisters) {
  // A single NaN in the middle value makes the whole source inert: channel 0 stays 0 although its
  // own value, 1, is finite.
  SourceRecord bad{{}, {1.0f, std::numeric_limits<float>::quiet_NaN(), 3.0f}};
  const GameObjectHandle ship = MakeShip({bad});
  auto* signature = static_cast<SignatureComponent*>(ship.GetInterface<ISignature>());
  ASSERT_NE(signature, nullptr);
  EXPECT_EQ(signature->Providers().Count(), 0u);
  Frame();
  EXPECT_EQ(signature->GetChannel0(), 0.0f);
}

TEST(SignatureSettings, RecordsAreReadWithinTheirBlock) {
  SignatureRecord record;
  record.placement = -3;
  std::memcpy(record.name, "ABCDEFGHIJKL", 12);  // no NUL: the block's end ends it
  int32_t placement = 7;
  oStringA name("old");
  ASSERT_TRUE(ReadSignatureSettings(&record, sizeof record, &placement, &name));
  EXPECT_EQ(placement, -3);
  EXPECT_EQ(name, oStringA("ABCDEFGHIJKL"));
  // 16 bytes leave 16 - 12 = 4 for the name. With 12 the name is empty but the record is still
  // accepted.
  ASSERT_TRUE(ReadSignatureSettings(&record, 16, &placement, &name));
  EXPECT_EQ(name, oStringA("ABCD"));
  ASSERT_TRUE(ReadSignatureSettings(&record, 12, &placement, &name));
  EXPECT_TRUE(name.IsEmpty());
  // 11 bytes cut into the placement itself, so the read fails and sets the placement to 0 instead
  // of keeping the -3 read before.
  EXPECT_FALSE(ReadSignatureSettings(&record, 11, &placement, &name));
  EXPECT_EQ(placement, 0);
  EXPECT_FALSE(ReadSignatureSettings(nullptr, 40, &placement, &name));

  struct Case {
    uint32_t bytes;
    float values[3];
    bool ok;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {20, {1.0f, -2.0f, 0.0f}, true},
      {19, {1.0f, 2.0f, 3.0f}, false},
      {20, {inf, 2.0f, 3.0f}, false},
      {20, {1.0f, 2.0f, -inf}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    SourceRecord source{{}, {c.values[0], c.values[1], c.values[2]}};
    // The nines show that a refused record leaves the output alone. In the last case only the
    // third value is infinite and out[0] must still be 9, so all three are checked before the
    // first is written.
    float out[3] = {9.0f, 9.0f, 9.0f};
    EXPECT_EQ(ReadSignatureSourceSettings(&source, c.bytes, out), c.ok);
    EXPECT_EQ(out[0], c.ok ? c.values[0] : 9.0f);
  }
}

}  // namespace
