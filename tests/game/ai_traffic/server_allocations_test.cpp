// The traffic's ship allocations through the server admin register: a
// pending request granted by the server's answer, the record held as long
// as the allocation, refusals (logged once per owner) and the local slots
// of an offline game.
#include "game/ai_traffic/server_allocations.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/objects/object_prototype.h"
#include "game/gameflow/server_admin.h"
#include "src/core/app/subscriber_hub.h"
#include "tests/engine/objects/object_fixture.h"

namespace {

using object_test::LogLines;
using object_test::ObjectWorld;

// Stands in for the server side: it records what it is asked and answers nothing. A test sends the
// answer itself by passing the recorded request number to ResourceAllocated on the register, which
// lets it check the state between request and answer.
struct AskedServer final : IServerAdminListener {
  void RequestPreallocation(ServerAdmin&, uint32_t request, uint32_t amount, uint64_t group, const oStringA& subgroup,
                            const std::vector<uint32_t>&, uint32_t first, uint32_t second, bool local) override {
    asked.push_back({request, amount, group, subgroup.Text(), first, second, local});
  }
  // The id kept here is the one a grant carried, so a test can compare it with the id it granted
  // earlier.
  void CancelRequest(ServerAdmin&, uint64_t id) override { cancelled.push_back(id); }
  struct Ask {
    uint32_t request;
    uint32_t amount;
    uint64_t group;
    std::string subgroup;
    uint32_t first;
    uint32_t second;
    bool local;
  };
  std::vector<Ask> asked;
  std::vector<uint64_t> cancelled;
};

// SetUp puts a register in the world and the recording listener beside it, but no server admin.
// Each test therefore starts unconnected and calls Connect when it needs a server to ask.
class ServerAllocations : public ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    const char byte = 0;
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Root"));
    ASSERT_TRUE(prototypes_.back()->AddComponent("ServerAdminRegister", &byte, 1));
    root_ = Create(*prototypes_.back());
    GameObject* object = GameObject::FromHandle(root_);
    ASSERT_NE(object, nullptr);
    // QueryInterface gives an untyped pointer, so the type in the cast must be the one whose id
    // was asked for.
    reg_ = static_cast<ServerAdminRegister*>(object->QueryInterface(InterfaceIdFor<ServerAdminRegister>()));
    ASSERT_NE(reg_, nullptr);
    global_.Register(InterfaceIdFor<ServerAdminRegister>(), reg_);
    // The same object goes in under a second id. The cast selects its IServerAdminNotices part,
    // whose address can differ from that of the whole register.
    global_.Register(InterfaceIdFor<IServerAdminNotices>(), static_cast<IServerAdminNotices*>(reg_));
    global_.Register(InterfaceIdFor<IServerAdminListener>(), &server_);
  }
  void TearDown() override {
    admin_ = GameObjectHandle();
    ObjectWorld::TearDown();
  }
  // The server admin of the primary link, live.
  void Connect() {
    // The order is link, admin object, live, then one pass of the object system; the register is
    // expected to have its admin at the end of it.
    reg_->SetPrimaryServerLink(reg_->GetOrCreateLink(context_->LocalMachine()));
    prototypes_.push_back(std::make_unique<ObjectPrototype>("ServerAdmin"));
    const char byte = 0;
    ASSERT_TRUE(prototypes_.back()->AddComponent("ServerAdmin", &byte, 1));
    admin_ = Create(*prototypes_.back());
    GameObject* object = GameObject::FromHandle(admin_);
    ASSERT_NE(object, nullptr);
    object->GoLive();
    system_->RunPass(0.016f);
    // A failed ASSERT leaves only Connect, not the test that called it, so a test that goes on
    // after such a failure can report further errors that merely follow from this one.
    ASSERT_NE(reg_->GetServerAdmin(), nullptr);
  }

  // As members these types exist before SetUp runs, which adds a component by the first name;
  // Connect and the adapter test use the other two.
  ComponentType<ServerAdminRegister> registerType_{"ServerAdminRegister", 2};
  ComponentType<ServerAdmin> adminType_{"ServerAdmin", 2};
  ComponentType<ServerShipAllocationsComponent> allocationsType_{ServerShipAllocationsComponent::kClassName, 1,
                                                                 FixedPool::kUnlimitedBlocks,
                                                                 ServerShipAllocationsComponent::kClassKey};
  AskedServer server_;
  GameObjectHandle root_, admin_;
  ServerAdminRegister* reg_ = nullptr;
};

// Both 32-bit halves are non-zero (5 and 0x21), so an id cut to 32 bits anywhere on its way would
// come back as 0x21 and fail the comparisons.
constexpr uint64_t kServerId = 0x0000000500000021ull;

TEST_F(ServerAllocations, AServerGrantIsPendingUntilAnsweredAndItsRecordHeldWhileTheAllocationIs) {
  Connect();
  ServerShipAllocations allocations(reg_);
  // Two ships with room for three. The expectations below follow these numbers to the server: 2
  // arrives as the amount, 3 as the first of the two trailing values, and the second is 0.
  ServerAllocationRef allocation = allocations.RequestAllocation(0x44, oStringA("PatrolTraffic_0"), 2, 3, false);
  ASSERT_NE(allocation, nullptr);
  // The state values as these tests use them: 0 is refused, 1 is waiting for the answer, 2 is
  // granted.
  EXPECT_EQ(allocation->state, 1u);
  ASSERT_EQ(server_.asked.size(), 1u);
  const AskedServer::Ask& ask = server_.asked[0];
  EXPECT_EQ(ask.group, 0x44u);
  EXPECT_EQ(ask.subgroup, "PatrolTraffic_0");
  EXPECT_EQ(ask.amount, 2u);
  EXPECT_EQ(ask.first, 3u);
  EXPECT_EQ(ask.second, 0u);
  EXPECT_FALSE(ask.local);

  // An update with no answer in yet must leave the request waiting rather than refuse it.
  allocations.Update();
  EXPECT_EQ(allocation->state, 1u);
  // The answer goes to the register only; the allocation changes in the Update that follows, which
  // also moves its record from waiting to held.
  reg_->ResourceAllocated(ask.request, kServerId, 7);
  allocations.Update();
  EXPECT_EQ(allocation->state, 2u);
  EXPECT_EQ(allocation->grantedId, kServerId);
  EXPECT_EQ(allocations.Waiting(), 0u);
  EXPECT_EQ(allocations.Held(), 1u);
  EXPECT_TRUE(server_.cancelled.empty());

  // The ship goes with its allocation: the server's id goes back.
  allocation.reset();
  allocations.Update();
  // The record's removal and the cancel are checked after an Update, since that is where a dropped
  // allocation is handled. What goes back is the granted id, not the request number.
  EXPECT_EQ(allocations.Held(), 0u);
  EXPECT_EQ(server_.cancelled, std::vector<uint64_t>{kServerId});
}

TEST_F(ServerAllocations, RefusalsAreLoggedOncePerOwner) {
  struct Case {
    const char* what;
    bool connected;
    uint32_t ships;
    uint32_t room;
    uint64_t answer;
    // Whether the request gets as far as the listener. Where it is false, the answer field has no
    // effect.
    bool asked;
  };
  // Unconnected first: the later cases have the server admin.
  const Case cases[] = {
      {"no server admin", false, 1, 3, 0, false},
      {"more ships than room", true, 4, 3, 0, false},
      {"no ships", true, 0, 3, 0, false},
      {"the server answers id 0", true, 1, 3, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The admin stays in the register from one case to the next, so it is connected once, at the
    // first case that needs it.
    if (c.connected && reg_->GetServerAdmin() == nullptr) Connect();
    LogLines log;
    server_.asked.clear();
    // A new object for each case: the once-per-owner rule is kept per object, so owner 0x51 is
    // logged again here although an earlier case already refused it.
    ServerShipAllocations allocations(reg_);
    ServerAllocationRef first = allocations.RequestAllocation(0x51, oStringA("StandInTraders"), c.ships, c.room, false);
    ServerAllocationRef second =
        allocations.RequestAllocation(0x51, oStringA("StandInTraders"), c.ships, c.room, false);
    EXPECT_EQ(server_.asked.size(), c.asked ? 2u : 0u);
    // An id of 0 is the server's refusal. In the cases that asked nothing this loop has no
    // entries, and the refusal comes from the request itself.
    for (const AskedServer::Ask& ask : server_.asked) reg_->ResourceAllocated(ask.request, c.answer, 0);
    allocations.Update();
    EXPECT_EQ(first->state, 0u);
    EXPECT_EQ(second->state, 0u);
    EXPECT_EQ(allocations.Held(), 0u);
    // The owner is written as 16 hex digits, so 0x51 appears as #0000000000000051. Two refusals of
    // that owner must give one line.
    EXPECT_EQ(log.CountContaining("Traffic: the servers refused " + std::to_string(c.ships) +
                                  " ships of 'StandInTraders' for #0000000000000051"),
              1u);
    // Another owner's refusal is its own line.
    allocations.RequestAllocation(0x52, oStringA("StandInTraders"), 9, 3, false);
    // Nine ships against room for three are refused with or without an admin, and the line is
    // there without another Update.
    EXPECT_EQ(log.CountContaining("for #0000000000000052"), 1u);
  }
}

TEST_F(ServerAllocations, OfflineTheGroupsLocalSlotsGrantAtOnce) {
  reg_->AddLocalSlot(oStringA("StandInTraders"), 2);
  ServerShipAllocations allocations(reg_);
  // Asking for 2 takes the whole slot of 2. The grant is checked with no Update in between,
  // because a local request waits for no server.
  ServerAllocationRef granted = allocations.RequestAllocation(0x60, oStringA("StandInTraders"), 2, 2, true);
  EXPECT_EQ(granted->state, 2u);
  EXPECT_NE(granted->grantedId, 0u);
  // The slot is full, and another group has none.
  EXPECT_EQ(allocations.RequestAllocation(0x60, oStringA("StandInTraders"), 1, 2, true)->state, 0u);
  // The slot belongs to its subgroup's name: nothing was added for 'PatrolTraffic_0', so even one
  // ship is refused.
  EXPECT_EQ(allocations.RequestAllocation(0x61, oStringA("PatrolTraffic_0"), 1, 2, true)->state, 0u);
  EXPECT_TRUE(server_.asked.empty());
}

// On the register's object the adapter is the object's IShipAllocations:
// a request asks the register it finds there, and the frame-update pass
// brings the server's answer to the allocation.
TEST_F(ServerAllocations, TheAdapterOnTheRegistersObjectAnswersInTheFramePass) {
  Connect();
  const char byte = 0;
  prototypes_.push_back(std::make_unique<ObjectPrototype>("RootWithTraffic"));
  ASSERT_TRUE(prototypes_.back()->AddComponent("ServerAdminRegister", &byte, 1));
  // The adapter has to share the object with a register, because it looks for the register there
  // and not among the global services.
  ASSERT_TRUE(prototypes_.back()->AddComponent(ServerShipAllocationsComponent::kClassName));
  const GameObjectHandle root = Create(*prototypes_.back());
  GameObject* object = GameObject::FromHandle(root);
  ASSERT_NE(object, nullptr);
  object->GoLive();
  auto* own = static_cast<ServerAdminRegister*>(object->QueryInterface(InterfaceIdFor<ServerAdminRegister>()));
  auto* allocations = static_cast<IShipAllocations*>(object->QueryInterface(InterfaceIdFor<IShipAllocations>()));
  ASSERT_NE(own, nullptr);
  ASSERT_NE(allocations, nullptr);
  // This object's register has no admin of its own: refused, nothing asked.
  EXPECT_EQ(allocations->RequestAllocation(0x70, oStringA("StandInTraders"), 1, 2, false)->state, 0u);
  EXPECT_TRUE(server_.asked.empty());
  // Given the primary link's admin, it asks the server.
  own->SetPrimaryServerLink(own->GetOrCreateLink(context_->LocalMachine()));
  // The fixture's admin is registered with this second register too, so both registers now lead to
  // the same recording listener.
  own->RegisterServerAdmin(*reg_->GetServerAdmin());
  ASSERT_NE(own->GetServerAdmin(), nullptr);
  ServerAllocationRef allocation = allocations->RequestAllocation(0x71, oStringA("StandInTraders"), 1, 2, false);
  ASSERT_EQ(server_.asked.size(), 1u);
  EXPECT_EQ(allocation->state, 1u);
  own->ResourceAllocated(server_.asked[0].request, kServerId, 0);
  // The answer has reached the register, but the allocation still waits until the frame-update hub
  // has run.
  EXPECT_EQ(allocation->state, 1u);
  float dt = 0.016f;
  gFrameUpdateHub.Run(&dt);
  EXPECT_EQ(allocation->state, 2u);
  EXPECT_EQ(allocation->grantedId, kServerId);
}

}  // namespace
