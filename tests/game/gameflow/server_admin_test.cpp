// The server admin object: where its methods sit on the wire behind earlier
// components, the owner's publishing rule, and the check of UpdateIsland's
// values before the admin listener sees them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/objects/message_dispatcher.h"
#include "game/gameflow/server_admin.h"
#include "tests/engine/objects/object_fixture.h"

namespace {

using object_test::ObjectWorld;

// A component before the admin on the same object, with three methods.
class ThreeMethods final : public ComponentBase {
 public:
  ThreeMethods(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterVariables(MessageDispatcher& d) override {
    for (int i = 0; i < 3; ++i) d.AddRemoteHandler<>(0, kRouteAuthority, std::function<void()>([] {}));
  }
};

struct RecordingListener final : IServerAdminListener {
  void UpdateIsland(ServerAdmin&, uint32_t entry, const DoubleTransform&, float x, float) override {
    updates.push_back(std::to_string(entry) + (std::signbit(x) ? " -0" : " +"));
  }
  void ReleaseIsland(ServerAdmin&, uint32_t entry) override { releases.push_back(entry); }
  std::vector<std::string> updates;
  std::vector<uint32_t> releases;
};

DoubleTransform PlaceAt(double x, double y, double z) {
  DoubleTransform t;
  t.matrix.rows[3][0] = x;
  t.matrix.rows[3][1] = y;
  t.matrix.rows[3][2] = z;
  return t;
}

class ServerAdminWorld : public ObjectWorld {
 protected:
  ServerAdmin* MakeAdmin(bool withEarlierMethods) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>("ServerAdmin"));
    const char byte = 0;
    if (withEarlierMethods) {
      EXPECT_TRUE(prototypes_.back()->AddComponent("ThreeMethods", &byte, 1));
    }
    EXPECT_TRUE(prototypes_.back()->AddComponent("ServerAdmin", &byte, 1));
    handle_ = Create(*prototypes_.back());
    GameObject* object = GameObject::FromHandle(handle_);
    if (object == nullptr) return nullptr;
    object->GoLive();
    system_->RunPass(0.016f);
    return static_cast<ServerAdmin*>(object->QueryInterface(InterfaceIdFor<ServerAdmin>()));
  }

  ComponentType<ThreeMethods> threeType_{"ThreeMethods", 2};
  ComponentType<ServerAdmin> adminType_{"ServerAdmin", 2};
  GameObjectHandle handle_;
};

TEST_F(ServerAdminWorld, MethodsFollowEarlierComponentsWithTheirClassAndRoute) {
  ServerAdmin* admin = MakeAdmin(true);
  ASSERT_NE(admin, nullptr);
  oNetObject* object = handle_.GetObject();
  ASSERT_EQ(admin->FirstMethodIndex(), 3u);
  ASSERT_EQ(object->MethodCount(), 3u + ServerAdmin::kMethodCount);
  struct Row {
    uint32_t index, deliveryClass, route;
  };
  // Requests go to the authority, notices to the owner; the clock ping
  // travels unreliably.
  const Row rows[] = {{0, 1, 4},  {1, 1, 8},  {2, 0, 4},  {3, 0, 8},  {5, 1, 8},  {7, 1, 4},  {10, 1, 4},
                      {11, 1, 4}, {14, 0, 4}, {25, 0, 4}, {36, 0, 8}, {37, 3, 8}, {38, 3, 4}, {39, 0, 8},
                      {45, 0, 8}, {46, 0, 8}, {47, 0, 4}, {48, 0, 4}, {49, 0, 8}, {50, 1, 8}, {51, 1, 8}};
  for (const Row& row : rows) {
    RemoteMethodHandler* method = object->Method(3 + row.index);
    ASSERT_NE(method, nullptr) << row.index;
    EXPECT_EQ(method->Index(), 3 + row.index);
    EXPECT_EQ(method->DeliveryClass(), row.deliveryClass) << row.index;
    EXPECT_EQ(method->RouteFlags(), row.route) << row.index;
  }
}

TEST_F(ServerAdminWorld, ThePublishedValuesAndTheProfileViewAreItsVariablesInOrder) {
  ServerAdmin* admin = MakeAdmin(false);
  ASSERT_NE(admin, nullptr);
  GameObject* object = GameObject::FromHandle(handle_);
  const std::vector<std::string> kinds = {
      "float", "uint32", "double", "double", "oArray<uint32>", "ProfileNodeData", "oArray<ProfileNodeData>"};
  ASSERT_EQ(object->Variables().size(), kinds.size());
  for (const auto& variable : object->Variables()) {
    ASSERT_LT(variable->Index(), kinds.size());
    EXPECT_EQ(variable->TypeName(), kinds[variable->Index()]) << variable->Index();
  }
  // The profile browser shows the view's node and list.
  auto* browser = static_cast<ProfileBrowser*>(object->QueryInterface(InterfaceIdFor<ProfileBrowser>()));
  ASSERT_EQ(browser, static_cast<ProfileBrowser*>(admin));
  admin->MutableProfileView().current.name = oStringA("Frame");
  EXPECT_STREQ(browser->GetCurrentNode().name.Text(), "Frame");
  EXPECT_EQ(&browser->GetNodeList(), &admin->MutableProfileView().nodes);
}

TEST_F(ServerAdminWorld, AloneOnItsObjectItsMethodsStartAtZero) {
  ServerAdmin* admin = MakeAdmin(false);
  ASSERT_NE(admin, nullptr);
  EXPECT_EQ(admin->FirstMethodIndex(), 0u);
  EXPECT_EQ(handle_.GetObject()->MethodCount(), ServerAdmin::kMethodCount);
}

TEST_F(ServerAdminWorld, UpdateIslandOnTheAuthorityIsCheckedOnlyWhenAListenerExists) {
  object_test::LogLines log;
  ServerAdmin* admin = MakeAdmin(false);
  ASSERT_NE(admin, nullptr);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();

  // No listener: dropped, and no message even for bad values.
  EXPECT_TRUE(admin->UpdateIsland(1, PlaceAt(0, 0, std::nan("")), 1.0f, 1.0f));
  EXPECT_EQ(log.CountContaining(ServerAdmin::kInvalidUpdateIsland), 0u);

  RecordingListener listener;
  global_.Register(InterfaceIdFor<IServerAdminListener>(), &listener);
  struct Case {
    DoubleTransform t;
    float x, y;
    bool passes;
  };
  const Case cases[] = {
      {PlaceAt(1, 2, 3), -0.0f, 0.0f, true},
      {PlaceAt(1, 2, 3), 0.5f, 7.0f, true},
      {PlaceAt(1, std::nan(""), 3), 1.0f, 1.0f, false},
      {PlaceAt(1, 2, 3), 1.0f, inf, false},
      {PlaceAt(1, 2, 3), nan, 1.0f, false},
      {PlaceAt(1, 2, 3), -1.0f, 1.0f, false},
  };
  uint32_t entry = 10;
  size_t rejected = 0;
  for (const Case& c : cases) {
    EXPECT_TRUE(admin->UpdateIsland(entry++, c.t, c.x, c.y));
    if (!c.passes) ++rejected;
  }
  EXPECT_EQ(listener.updates, (std::vector<std::string>{"10 -0", "11 +"}));
  EXPECT_EQ(log.CountContaining(ServerAdmin::kInvalidUpdateIsland), rejected);

  // A rotation row with an infinity is refused too.
  DoubleTransform turned = PlaceAt(0, 0, 0);
  turned.matrix.rows[1][2] = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(ValidUpdateIsland(turned, 0.0f, 0.0f));

  EXPECT_TRUE(admin->ReleaseIsland(4));
  EXPECT_EQ(listener.releases, std::vector<uint32_t>{4});
  global_.Register(InterfaceIdFor<IServerAdminListener>(), nullptr);
}

TEST_F(ServerAdminWorld, ActivationSetsFullHealthAndTheClockFitIsKept) {
  ServerAdmin* admin = MakeAdmin(false);
  ASSERT_NE(admin, nullptr);
  PassUntil([&] { return admin->Published().health == 100.0f; });
  EXPECT_EQ(admin->Published().health, 100.0f);
  EXPECT_TRUE(admin->SetClockFit(0.02, -3.5));
  EXPECT_EQ(admin->Published().clockRate, 0.02);
  EXPECT_EQ(admin->Published().clockOffset, -3.5);
}

TEST(ServerAdmin, MachinesNamedByTheAuthorityNeedAUnicastAddressWithAPort) {
  const std::pair<oNet2::Address, bool> cases[] = {
      {oNet2::MakeAddress(10, 0, 0, 7, 5100), true},         {oNet2::MakeAddress(223, 255, 255, 254, 1), true},
      {oNet2::MakeAddress(10, 0, 0, 7, 0), false},           {oNet2::MakeAddress(0, 0, 0, 0, 5100), false},
      {oNet2::MakeAddress(224, 0, 0, 1, 5100), false},       {oNet2::MakeAddress(239, 1, 2, 3, 5100), false},
      {oNet2::MakeAddress(255, 255, 255, 255, 5100), false}, {oNet2::MakeAddress(240, 0, 0, 1, 5100), false},
  };
  for (const auto& [address, taken] : cases) EXPECT_EQ(IsUnicastWithPort(address), taken) << address.ToString().Text();
}

TEST(ServerAdmin, CallTailsAndTimesReadBackAsWritten) {
  // The rest of a call kept for another subsystem: whatever its length, it
  // is read to the call's end and written back bit for bit.
  for (uint32_t bits : {0u, 5u, 32u, 45u, 96u}) {
    RawArgumentBits tail;
    for (uint32_t i = 0; i < (bits + 31) / 32; ++i) tail.words.push_back(0x9E3779B9u * (i + 1));
    if (bits % 32 != 0) tail.words.back() &= (1u << (bits % 32)) - 1u;
    tail.bits = bits;
    uint32_t buffer[8] = {};
    oBitStream out(buffer, 256);
    RemoteArgument<uint32_t>::Write(out, 77);
    RemoteArgument<RawArgumentBits>::Write(out, tail);
    ASSERT_EQ(out.Position(), 32 + bits);
    oBitStream in(buffer, out.Position());
    uint32_t request = 0;
    RawArgumentBits read;
    ASSERT_TRUE(RemoteArgument<uint32_t>::Read(in, request));
    ASSERT_TRUE(RemoteArgument<RawArgumentBits>::Read(in, read));
    EXPECT_EQ(request, 77u);
    EXPECT_EQ(read, tail) << bits;
    EXPECT_EQ(in.BitsLeft(), 0u);
  }
  for (const oTime& t : {oTime(0, 0), oTime(-3, -250000000), oTime(1700000000, 999999999)}) {
    uint32_t buffer[4] = {};
    oBitStream out(buffer, 128);
    RemoteArgument<oTime>::Write(out, t);
    ASSERT_EQ(out.Position(), 96u);
    oBitStream in(buffer, 96);
    oTime read;
    ASSERT_TRUE(RemoteArgument<oTime>::Read(in, read));
    EXPECT_EQ(read, t);
  }
}

// Frames of 0.5 s for 10 s: when each publishing happens.
std::vector<float> PublishTimes(ServerAdminPublisher& p, float health) {
  std::vector<float> times;
  for (int frame = 1; frame <= 20; ++frame) {
    if (p.Update(0.5f, health)) times.push_back(frame * 0.5f);
  }
  return times;
}

TEST(ServerAdminPublisher, PublishesEvery2500MsOnlyWhenSomethingChangedOrTheRateIsOff) {
  {
    // Rate inside the tolerance: the first check publishes the new health,
    // then nothing changes.
    ServerAdminPublisher p;
    p.clockRate = 0.005;
    EXPECT_EQ(PublishTimes(p, 80.0f), std::vector<float>{0.5f});
    EXPECT_EQ(p.health, 80.0f);
  }
  {
    // Rate outside it: republished at every check.
    ServerAdminPublisher p;
    p.health = 80.0f;
    p.clockRate = 0.02;
    EXPECT_EQ(PublishTimes(p, 80.0f), (std::vector<float>{0.5f, 3.5f, 6.5f, 9.5f}));
  }
  {
    // Nothing changed at all, -0.01 still inside.
    ServerAdminPublisher p;
    p.clockRate = -0.01;
    EXPECT_TRUE(PublishTimes(p, 0.0f).empty());
  }
}

TEST(ServerAdminPublisher, PendingValuesAndANewValueArePublishedOnce) {
  ServerAdminPublisher p;
  p.pending.Append(7);
  p.pending.Append(9);
  ASSERT_TRUE(p.Update(0.1f, 0.0f));
  ASSERT_EQ(p.publishedList.Count(), 2u);
  EXPECT_EQ(p.publishedList[0], 7u);
  EXPECT_EQ(p.publishedList[1], 9u);
  EXPECT_EQ(p.pending.Count(), 0u);
  EXPECT_FALSE(p.Update(2.6f, 0.0f));  // checked: nothing changed
  EXPECT_FALSE(p.Update(0.5f, 0.0f));  // the countdown has not run out
  p.publishedValue = 5;
  EXPECT_FALSE(p.Update(2.0f, 0.0f));  // exactly 0 left is not below 0
  EXPECT_TRUE(p.Update(0.5f, 0.0f));
  EXPECT_EQ(p.valueCopy, 5u);
  EXPECT_EQ(p.publishedList.Count(), 0u) << "the list takes the (now empty) pending values";
  EXPECT_FALSE(p.Update(2.6f, 0.0f));
}

}  // namespace
