#include "game/ship_modules/module_requests.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/activities/activity_owner.h"
#include "galaxy/systems/game_services.h"
#include "game/interfaces/deployable_mount.h"
#include "game/interfaces/rig_binding.h"
#include "game/interfaces/ship_module.h"

namespace {

// SetDeployed only notes the request and leaves deployed and retracted alone, so the test decides
// when the mount has finished moving.
class RequestMount final : public IDeployableModuleMount {
 public:
  void SetMountItem(const ItemHandle&) override {}
  void SetMountName(const char*) override {}
  void AppendNotReadyReason(oStringA*) const override {}
  int32_t AttachNodeIndex() const override { return -1; }
  IKinematicRig* GetRig() const override { return nullptr; }
  bool IsDeployed() const override { return deployed; }
  bool IsRetracted() const override { return retracted; }
  void SetDeployed(bool value) override { requests.push_back(value); }
  void SetVisible(uint32_t) override {}
  bool deployed = false, retracted = true;
  std::vector<bool> requests;
};

// Only slot 2 has a mount. Slot 3 gives null, and so would -1, which becomes a huge index as
// uint32_t.
class RequestRack final : public IModuleProvider {
 public:
  IDeployableModuleMount* MountInSlot(uint32_t index) const override { return index == 2 ? mount : nullptr; }
  RequestMount* mount = nullptr;
};

class RequestModule final : public IModule {
 public:
  ItemHandle GetItem() const override { return ItemHandle(); }
  int32_t GetSlotIndex() const override { return slot; }
  int32_t slot = 2;
};

// Starts out busy, as a part in motion; the test clears the flag to end the motion. Requested
// states are kept in order and don't change PartState.
class RequestBinding final : public IRigBinding {
 public:
  const oStringA& PartName() const override { return name; }
  bool IsBusy() const override { return busy; }
  void RequestState(int32_t state) override { states.push_back(state); }
  int32_t PartState() const override { return kClosed; }
  void SetPartName(const char*) override {}
  void SetPartNameString(const oStringA&) override {}
  oStringA name;
  bool busy = true;
  std::vector<int32_t> states;
};

// The module object the activities run on, in its ship.
class RequestOwner final : public IActivityOwner {
 public:
  // There is no game object, so the requests have to get by with LookupInterface.
  GameObject* GetGameObject() const override { return nullptr; }
  // The result is an untyped pointer, so rack, module and binding are declared as the interfaces
  // themselves: the address returned is then the interface's own. One left unset is returned as
  // null, like an unknown id.
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IModuleProvider>()) return rack;
    if (id == InterfaceIdFor<IModule>()) return module;
    if (id == InterfaceIdFor<IRigBinding>()) return binding;
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  IModuleProvider* rack = nullptr;
  IModule* module = nullptr;
  IRigBinding* binding = nullptr;
};

TEST(ModuleRequests, AMountRequestMovesTheMountOfTheModulesSlotAndWaitsWhenAsked) {
  RequestMount mount;
  RequestRack rack;
  rack.mount = &mount;
  RequestModule module;
  RequestOwner owner;
  owner.rack = &rack;
  owner.module = &module;
  struct Case {
    uint32_t deploy, wait;
    int32_t slot;
    bool requested, blocksBefore;
  } cases[] = {
      {1, 1, 2, true, true},     // deploying: blocks until deployed
      {0, 1, 2, true, false},    // retracting an already retracted mount
      {1, 0, 2, true, false},    // no wait: never blocks
      {1, 1, 3, false, false},   // a slot without a mount: never blocks
      {1, 1, -1, false, false},  // a module outside any slot
  };
  // The mount is put back to retracted for each case. For {0, 1, 2} a retraction is requested, yet
  // nothing blocks, since the mount is already where it should be.
  for (const Case& c : cases) {
    mount.requests.clear();
    mount.deployed = false;
    mount.retracted = true;
    module.slot = c.slot;
    const uint32_t block[] = {DeployableModuleMountRequest::kClassKey, c.deploy, c.wait};
    DeployableModuleMountRequest request(&owner, block, 3);
    EXPECT_STREQ(request.TypeName(), "DeployableModuleMountRequest");
    request.StartAll();
    EXPECT_EQ(mount.requests, c.requested ? std::vector<bool>{c.deploy != 0} : std::vector<bool>{}) << c.slot;
    EXPECT_EQ(request.IsBlocking(), c.blocksBefore) << c.deploy << c.wait << c.slot;
    mount.deployed = true;
    mount.retracted = false;
    // The mount now counts as deployed, which turns the answers round: {1, 1, 2} stops blocking,
    // while {0, 1, 2} starts to, because its mount is no longer retracted.
    EXPECT_EQ(request.IsBlocking(), c.requested && c.wait != 0 && c.deploy == 0) << "after deploying";
  }
}

// The first request waits while the part is busy; the second has no wait flag and doesn't block
// even when the part is busy again. Both states must have reached the binding in order.
TEST(ModuleRequests, ADoorRequestOpensOrClosesTheBoundPartAndWaitsWhileItMoves) {
  RequestBinding binding;
  RequestOwner owner;
  owner.binding = &binding;
  const uint32_t open[] = {DoorClientRequest::kClassKey, 1, 1};
  DoorClientRequest opening(&owner, open, 3);
  EXPECT_STREQ(opening.TypeName(), "DoorClientRequest");
  opening.StartAll();
  EXPECT_TRUE(opening.IsBlocking());
  binding.busy = false;
  EXPECT_FALSE(opening.IsBlocking());
  const uint32_t close[] = {DoorClientRequest::kClassKey, 0, 0};
  DoorClientRequest closing(&owner, close, 3);
  closing.StartAll();
  binding.busy = true;
  EXPECT_FALSE(closing.IsBlocking());  // no wait
  EXPECT_EQ(binding.states, (std::vector<int32_t>{IRigBinding::kOpen, IRigBinding::kClosed}));

  RequestOwner bare;  // no binding: starts, never blocks
  DoorClientRequest nothing(&bare, open, 3);
  nothing.StartAll();
  EXPECT_FALSE(nothing.IsBlocking());
}

}  // namespace
