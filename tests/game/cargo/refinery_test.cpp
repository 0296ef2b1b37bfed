/*
 * Runs a refinery module and its registry on a small test ship, moving time on only through
 * explicit Update calls. A test sets bins or feeds a fragment, queues work by allocating, venting
 * or reallocating, and then compares bins, hopper, hold and ship messages before and after the
 * updates. Without a commander the queue is applied locally. ServerBacked gives the module a
 * commander and scripted requests, so the test decides when a reply arrives and what it says.
 * Teardown takes the listener off and clears the queue while module and registry still exist.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cargo_fixture.h"
#include "game/cargo/refinery.h"
#include "game/cargo/refinery_registry.h"
#include "src/core/xml/xml_document.h"

namespace cargo_test {
namespace {

bool SameItemName(const ItemHandle& item, const char* name) { return std::string(item.GetName().Text()) == name; }

// Keeps the flags in arrival order, so a test can check the number of notices as well as the last
// value.
class RefineryRecorder final : public IRefineryListener {
 public:
  void OnRefineryChanged(uint32_t flag) override { flags.push_back(flag); }
  std::vector<uint32_t> flags;
};

// Requests that record what is sent and finish as the test says.
class ScriptedRequests final : public RefineryRequests {
 public:
  ScriptedRequests() : RefineryRequests(nullptr) {}
  // Copies both texts into std::string, so the sent list stays readable after the query object is
  // gone. Nothing leaves the process; the kind is just marked as pending.
  void Send(Kind kind, const WebRequestParams::WebApiQuery& query) override {
    sent.push_back({kind, std::string(query.query.Text()), std::string(query.body.Text())});
    pending[kind] = true;
  }
  bool IsPending(Kind kind) const override { return pending[kind]; }
  // Gives an unfinished outcome until the kind is pending and the test has set finish. The pending
  // mark is cleared before the scripted outcome goes out, so one Send yields one finished outcome.
  // finish stays set afterwards, so later requests complete at their first Poll unless the test
  // resets it.
  Outcome Poll(Kind kind) override {
    Outcome outcome;
    if (!pending[kind] || !finish) return outcome;
    pending[kind] = false;
    outcome = next;
    outcome.finished = true;
    return outcome;
  }
  void CancelAll() override {}
  struct Sent {
    Kind kind;
    std::string query;
    std::string body;
  };
  std::vector<Sent> sent;
  bool pending[kKinds] = {false, false, false};
  bool finish = false;
  Outcome next;
};

// A commander the web API keeps.
class Commander final : public ComponentBase, public IPlayerCharacter {
 public:
  Commander(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
  }
  bool HasCommanderId() const override { return true; }
  uint64_t GetCommanderId() const override { return 4242; }
  bool IsServerCommander() const override { return true; }
};

// Owns the recorder, the commander type and the item handles, and borrows plain pointers to
// module, registry and hold, which belong to the ship's objects. Those pointers are good only
// until CargoWorld::TearDown.
class RefineryTest : public CargoWorld {
 protected:
  void SetUp() override {
    CargoWorld::SetUp();
    ship_ = MakeRefineryShip(&moduleObject_);
    // Two casts are needed: first back to the interface that was asked for, then down to the
    // class. This lets the compiler adjust the address when the class has several bases; going
    // straight to the class could give a wrong pointer.
    refinery_ = static_cast<RefineryModule*>(
        static_cast<IRefinery*>(moduleObject_.QueryInterface(InterfaceIdFor<IRefinery>())));
    ASSERT_NE(refinery_, nullptr);
    registry_ = static_cast<RefineryManager*>(
        static_cast<IRefineryRegistry*>(ship_.QueryInterface(InterfaceIdFor<IRefineryRegistry>())));
    ASSERT_NE(registry_, nullptr);
    registry_->AddListener(&listener_);
    hold_ = HoldOf(ship_);
    iron_ = Item("Iron");
    silver_ = Item("Silver");
    tin_ = Item("Tin");
  }
  // The registry knows the recorder by its address, so the recorder is taken off while the
  // registry still exists. The queue is cleared before the world goes, because its entries can
  // hold cargo reservations and item handles.
  void TearDown() override {
    registry_->RemoveListener(&listener_);
    refinery_->ClearQueue();
    // The handles go before the database that holds their entries.
    iron_ = silver_ = tin_ = ItemHandle();
    CargoWorld::TearDown();
  }
  // Shares are fractions of one, not percent: 0.2f puts 20 into the hopper. Materials that already
  // have a bin with room may be queued by this call alone, without AllocateToBin.
  void Fragment(std::vector<std::pair<ItemHandle, float>> shares) {
    oArray<FragmentShare> fragment;
    for (auto& s : shares) fragment.Append(FragmentShare{s.first, s.second});
    refinery_->AddFragment(fragment);
  }
  // Takes the whole array, changes one entry and hands it back through SetBins, so the other bins
  // keep what they had. The index must be below the bin count, which is 3 on this ship at the
  // start.
  void SetBin(uint32_t index, const ItemHandle& material, uint8_t fill) {
    oArray<RefineryBin> bins = refinery_->Bins();
    bins[index].material = material;
    bins[index].fill = fill;
    refinery_->SetBins(bins);
  }
  // Local (not server-backed) updates until the queue is empty.
  void Run(int updates) {
    for (int i = 0; i < updates; ++i) refinery_->Update(0.016f);
  }
  // Turns the module from local to server-backed work. The commander supplies the id and the
  // server flag, and the scripted requests take the place of the module's own. The module owns the
  // requests, so the returned pointer must not be deleted and lasts only as long as the module
  // keeps them.
  ScriptedRequests* ServerBacked() {
    ComponentType<Commander>* type = new ComponentType<Commander>("Commander", 2);
    // Kept in the fixture, because the commander made from this type lives on after the function
    // returns.
    commanderType_.reset(type);
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Commander"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("Commander"));
    refinery_->SetCommander(GoLive(factory_->CreateFromPrototype(*prototypes_.back(), false, GameObjectHandle())));
    auto requests = std::make_unique<ScriptedRequests>();
    // Taken before the move, since the unique_ptr is empty afterwards.
    ScriptedRequests* raw = requests.get();
    refinery_->SetRequests(std::move(requests));
    EXPECT_TRUE(refinery_->IsServerBacked());
    return raw;
  }

  std::unique_ptr<ComponentType<Commander>> commanderType_;
  GameObjectHandle ship_;
  GameObjectHandle moduleObject_;
  RefineryModule* refinery_ = nullptr;
  RefineryManager* registry_ = nullptr;
  CargoHold* hold_ = nullptr;
  RefineryRecorder listener_;
  ItemHandle iron_, silver_, tin_;
};

TEST_F(RefineryTest, BinsComeFromTheItemAndTheModuleRegistersAsCurrent) {
  EXPECT_EQ(refinery_->Bins().Count(), 3u);
  EXPECT_EQ(registry_->GetCurrentRefinery(), static_cast<IRefinery*>(refinery_));
  EXPECT_NE(registry_->GetCurrentModuleState(), nullptr);
  EXPECT_TRUE(refinery_->CanAcceptFragment());
}

// The percentage is cut off, not rounded: 0.999 gives 99 and 0.004 gives 0. The fragment contents
// still list the zero share, while the hopper holds just iron and tin.
TEST_F(RefineryTest, FractionsBecomeWholePercentAndAnOffModuleTakesNothing) {
  Fragment({{iron_, 0.999f}, {silver_, 0.004f}, {tin_, 0.25f}});
  const oArray<MaterialShare> contents = refinery_->GetFragmentContents();
  ASSERT_EQ(contents.Count(), 3u);
  EXPECT_EQ(contents[0].amount, 99);
  EXPECT_EQ(contents[1].amount, 0);
  EXPECT_EQ(refinery_->Hopper().Count(), 2u) << "a share of 0 is left out";
  EXPECT_EQ(FakeShip::Record().messages.back(), "0 $REFINERY_FRAGMENT_REQUIRES_ALLOCATION;");
  // Iron and tin still wait in the hopper, and a further fragment is refused meanwhile.
  EXPECT_FALSE(refinery_->CanAcceptFragment());
  // Projected hopper: sorted by name.
  const oArray<MaterialShare> projected = refinery_->GetProjectedHopper();
  ASSERT_EQ(projected.Count(), 2u);
  EXPECT_STREQ(projected[0].material.GetName().Text(), "Iron");
  EXPECT_STREQ(projected[1].material.GetName().Text(), "Tin");

  // An allocation answers with a text: an empty one means accepted, as later tests show. With the
  // module off it gives the reason instead, and the silver fragment leaves the hopper at its two
  // entries.
  ModuleOf(moduleObject_)->on = false;
  EXPECT_STREQ(refinery_->AllocateToBin(iron_).Text(), "$INT_PANEL_REFINERY_NOT_ON;");
  Fragment({{silver_, 0.5f}});
  EXPECT_EQ(refinery_->Hopper().Count(), 2u) << "ignored";
}

// Follows an overfull allocation from the queue to the hold. A bin holds 100, so with 50 inside it
// takes 50 of the 70 iron and 20 stay in the hopper. The bin that becomes full will turn into a
// cargo unit, and its slot is reserved when the work is queued, not when it runs.
TEST_F(RefineryTest, AllocatingSeventyIntoFiftyFillsTheBinAndReservesAUnit) {
  SetBin(0, iron_, 50);
  refinery_->SetBins(refinery_->Bins());
  Fragment({{iron_, 0.705f}, {silver_, 0.3f}});  // 70 and 30; iron goes to its bin at once
  ASSERT_EQ(refinery_->Queue().Count(), 1u);
  const RefineryProcessEntry& entry = refinery_->Queue()[0].process[0];
  EXPECT_EQ(entry.amount, 50);
  EXPECT_EQ(entry.bin, 0);
  EXPECT_TRUE(entry.reservation.valid);
  // Closed does not bar further process entries: the silver allocated below still joins this
  // operation as its second entry.
  EXPECT_TRUE(refinery_->Queue()[0].closed);
  EXPECT_EQ(hold_->GetUsedSlots(), 1) << "the reservation";
  const oArray<RefineryBin> bins = refinery_->GetProjectedBins();
  EXPECT_TRUE(bins[0].material.IsEmpty()) << "the full bin becomes a unit: empty";
  const oArray<MaterialShare> hopper = refinery_->GetProjectedHopper();
  ASSERT_EQ(hopper.Count(), 2u);
  EXPECT_EQ(hopper[0].amount, 20);  // Iron
  // Silver into the first empty bin of the projection: bin 0, emptied by
  // the queued unit.
  EXPECT_STREQ(refinery_->AllocateToBin(silver_).Text(), "");
  EXPECT_EQ(refinery_->Queue()[0].process[1].bin, 0);
  // Gold is not in the hopper, so there is nothing to allocate.
  EXPECT_STREQ(refinery_->AllocateToBin(Item("Gold")).Text(), "unknown error");
  // Entries run in queue order within one update. Iron brings bin 0 from 50 to 100, the full bin
  // becomes a unit and is emptied, and only then can the 30 silver go into the same bin. Used
  // slots stay at 1, because the unit takes the slot that was reserved for it.
  Run(1);
  EXPECT_EQ(hold_->CountItem(iron_), 1);
  EXPECT_EQ(hold_->GetUsedSlots(), 1);
  EXPECT_TRUE(SameItemName(refinery_->Bins()[0].material, "Silver"));
  EXPECT_EQ(refinery_->Bins()[0].fill, 30);
  EXPECT_EQ(refinery_->Hopper().Count(), 1u);
  EXPECT_EQ(refinery_->Hopper()[0].amount, 20);
}

// Both materials have a bin with room, so the fragment is queued whole without a call to
// AllocateToBin: 10 + 20 = 30 iron and 10 + 30 = 40 tin. The message is posted when the work is
// queued, before any update has run.
TEST_F(RefineryTest, AFragmentThatFitsItsBinsIsProcessedAtOnce) {
  SetBin(0, iron_, 10);
  SetBin(2, tin_, 10);
  Fragment({{iron_, 0.2f}, {tin_, 0.3f}});
  EXPECT_EQ(FakeShip::Record().messages.back(), "0 $REFINERY_FRAGMENT_FULLY_PROCESSED;");
  ASSERT_EQ(refinery_->Queue().Count(), 1u);
  EXPECT_TRUE(refinery_->Queue()[0].closed);
  Run(1);
  EXPECT_EQ(refinery_->Bins()[0].fill, 30);
  EXPECT_EQ(refinery_->Bins()[2].fill, 40);
  EXPECT_TRUE(refinery_->Hopper().IsEmpty());
}

// The room left in the bins at 40 and 10 does not help, because a bin takes one material at a
// time.
TEST_F(RefineryTest, NoSpaceWhenEveryBinHoldsAnotherMaterial) {
  SetBin(0, silver_, 100);
  SetBin(1, tin_, 40);
  SetBin(2, Item("Gold"), 10);
  Fragment({{iron_, 0.5f}});
  EXPECT_STREQ(refinery_->AllocateToBin(iron_).Text(), "$INT_PANEL_REFINERY_NO_SPACE;");
}

// No update runs here, so the counts show purely how work is grouped. The iron has no bin and
// waits in the hopper, so the vent opens the first operation. The process entry needs a second
// one, which the reallocate then joins.
TEST_F(RefineryTest, WorkJoinsOperationsByItsKind) {
  Fragment({{iron_, 0.5f}});
  refinery_->VentBin(1);
  EXPECT_STREQ(refinery_->AllocateToBin(iron_).Text(), "");
  EXPECT_EQ(refinery_->Queue().Count(), 2u) << "a process entry cannot join an operation holding a vent";
  refinery_->VentBin(7);  // no such bin: ignored
  EXPECT_EQ(refinery_->Queue()[1].vents.Count(), 0u);
  refinery_->RequestReallocate();
  EXPECT_TRUE(refinery_->Queue()[1].reallocate);
  refinery_->VentBin(0);
  EXPECT_EQ(refinery_->Queue().Count(), 3u) << "a vent after a reallocate starts a new operation";
}

TEST_F(RefineryTest, LocallyProcessConvertsAndReallocateGoInOneUpdateAndVentsOneEach) {
  SetBin(0, iron_, 100);
  SetBin(1, silver_, 100);
  Fragment({{tin_, 0.4f}});
  // Bins 0 and 1 are occupied, so the tin goes to bin 2.
  EXPECT_STREQ(refinery_->AllocateToBin(tin_).Text(), "");  // the last hopper entry: closed
  // Makes the next update look for full bins. Without this notice the two bins at 100 would not be
  // turned into units here.
  refinery_->OnCargoChanged();
  refinery_->Update(0.016f);  // the walk queues two converts, then everything runs
  EXPECT_EQ(hold_->CountItem(iron_), 1);
  EXPECT_EQ(hold_->CountItem(silver_), 1);
  EXPECT_TRUE(refinery_->Bins()[0].material.IsEmpty());
  EXPECT_EQ(refinery_->Bins()[2].fill, 40);

  refinery_->VentBin(2);
  // Bin 0 is already empty, yet its vent is queued like the other and takes an update of its own.
  refinery_->VentBin(0);
  refinery_->Update(0.016f);
  EXPECT_TRUE(refinery_->Bins()[2].material.IsEmpty());
  ASSERT_FALSE(refinery_->Queue().IsEmpty());
  EXPECT_EQ(refinery_->Queue()[0].vents.Count(), 1u) << "one vent per update";
  refinery_->Update(0.016f);
  // The operation is still in the queue although its last vent is done; a later update removes it.
  EXPECT_TRUE(refinery_->Queue()[0].vents.IsEmpty());
}

TEST_F(RefineryTest, AFullBinWaitsForCargoSpace) {
  CargoReservation none;
  // Leaves a single free slot, so just one of the two full bins can become a unit.
  hold_->AddUnits(Item("Gold"), 15, 0, false, none);
  SetBin(0, iron_, 100);
  SetBin(1, silver_, 100);
  refinery_->OnCargoChanged();
  refinery_->Update(0.016f);
  EXPECT_EQ(hold_->CountItem(iron_), 1) << "one slot: the walk stops at the second bin";
  EXPECT_EQ(refinery_->Bins()[1].fill, 100);
  hold_->RemoveUnit(hold_->GetContents()[0].line.unitId);  // the hold tells the refinery
  refinery_->Update(0.016f);
  EXPECT_EQ(hold_->CountItem(silver_), 1);
}

// Follows one process request from sending to reply, then checks the vent and convert queries.
// While a request is out, bins and hopper stay untouched; the queued result is applied only when
// Poll gives a finished, successful outcome.
TEST_F(RefineryTest, ServerRequestsCarryTheirBodiesAndQueries) {
  ScriptedRequests* requests = ServerBacked();
  SetBin(1, silver_, 70);
  CargoReservation none;
  // Four units held beforehand make the count in the request distinguishable: 4 + 1 new unit = 5.
  hold_->AddUnits(silver_, 4, 0, false, none);
  Fragment({{iron_, 0.2f}, {silver_, 0.3f}});  // silver joins its bin at once
  EXPECT_STREQ(refinery_->AllocateToBin(iron_).Text(), "");
  refinery_->Update(0.016f);
  ASSERT_EQ(requests->sent.size(), 1u);
  EXPECT_EQ(requests->sent[0].kind, RefineryRequests::kProcess);
  EXPECT_EQ(requests->sent[0].query, "cmdrId=4242");
  // One line per entry, in the order they were queued: bin, material, amount added, fill
  // afterwards, the unit made and the resulting count in the hold. Silver gives 70 + 30 = 100, so
  // one unit and 4 + 1 = 5. Iron reaches only 20 and makes none.
  EXPECT_EQ(requests->sent[0].body, "1,\"Silver\",30,100,1,5\n0,\"Iron\",20,20,0,0");
  // In flight: nothing applied, nothing more sent.
  refinery_->Update(0.016f);
  EXPECT_EQ(requests->sent.size(), 1u);
  EXPECT_EQ(refinery_->Bins()[1].fill, 70);
  // Confirmed with matching bins and inventory.
  requests->finish = true;
  requests->next.succeeded = true;
  // Matches what the module works out for itself: iron at 20, the silver bin emptied into a unit,
  // and five silver in the hold.
  requests->next.reply = oStringA(
      "<r><refinery><item><type>Iron</type><level>20</level></item><item><type></type><level>0</level></item>"
      "<item><type></type><level>0</level></item></refinery>"
      "<inventory><c commodity=\"Silver\" qty=\"5\" owner=\"\" value=\"0\"/></inventory></r>");
  refinery_->Update(0.016f);
  EXPECT_EQ(refinery_->Bins()[0].fill, 20);
  EXPECT_TRUE(refinery_->Bins()[1].material.IsEmpty());
  EXPECT_EQ(hold_->CountItem(silver_), 5);
  EXPECT_TRUE(refinery_->Hopper().IsEmpty());
  EXPECT_EQ(listener_.flags.back(), 1u) << "the hopper emptied";

  // A vent and a convert: their queries.
  SetBin(2, tin_, 100);
  refinery_->VentBin(0);
  refinery_->Update(0.016f);  // the emptied operation goes first
  refinery_->Update(0.016f);
  EXPECT_EQ(requests->sent.back().query, "cmdrId=4242&bucketId=0&material=Iron");
  // A vent carries all its values in the query, unlike a process request, which needs the body.
  EXPECT_EQ(requests->sent.back().body, "");
  // 255 is the highest number a bin can have, as at most 256 bins are kept.
  EXPECT_EQ(WebRequestParams::RefineryVent(oStringA(""), 255, oStringA("x")).query,
            oStringA("&bucketId=255&material=x"));
  // Built by hand and never queued, so this checks the text alone. The material is read from bin
  // 2, and the final quantity is the 7 units held plus the new one, 8.
  RefineryConvertEntry convert;
  convert.bin = 2;
  hold_->AddUnits(tin_, 7, 0, false, none);
  EXPECT_STREQ(refinery_->ConvertQuery(convert).query.Text(), "cmdrId=4242&bucketId=2&material=Tin&finalCargoQty=8");
}

// Silver is left in the hopper, so the first operation stays open until the vent queues a second
// one behind it. Just the first is sent. Its failure clears both, and since nothing is applied
// before a reply, bin 0 is still empty and the hopper still has its two entries.
TEST_F(RefineryTest, AFailedRequestDropsTheQueueAndLeavesEverythingAsItWas) {
  ScriptedRequests* requests = ServerBacked();
  Fragment({{iron_, 0.6f}, {silver_, 0.3f}});
  EXPECT_STREQ(refinery_->AllocateToBin(iron_).Text(), "");
  refinery_->VentBin(2);  // closes nothing, but later work lets the batch go
  refinery_->Update(0.016f);
  ASSERT_EQ(requests->sent.size(), 1u);
  requests->finish = true;
  requests->next.succeeded = false;
  requests->next.serverFailure = true;
  requests->next.status = 503;
  refinery_->Update(0.016f);
  EXPECT_EQ(FakeShip::Record().messages.back(), "1 $INT_PANEL_REFINERY_WEBREQUEST_FAILED_REALLOCATE;");
  EXPECT_TRUE(refinery_->Queue().IsEmpty());
  EXPECT_TRUE(refinery_->Bins()[0].material.IsEmpty());
  EXPECT_EQ(refinery_->Hopper().Count(), 2u);
  EXPECT_EQ(hold_->GetUsedSlots(), 0) << "no reservation left behind";
}

// The second argument allows the reply to overwrite the bins. The result says whether reply and
// bins agreed beforehand, so it is false even when the bins have just been corrected.
TEST_F(RefineryTest, RepliesCorrectTheBinsAsTheirKindAllows) {
  SetBin(0, iron_, 40);
  XmlDocument document;
  ASSERT_TRUE(document.Parse(oStringA("<refinery><item><type>IRON</type><level>40</level></item>"
                                      "<item><type></type><level>0</level></item>"
                                      "<item><type></type><level>0</level></item></refinery>"),
                             nullptr));
  EXPECT_TRUE(refinery_->SyncBinsFromReply(*document.Root(), true)) << "letter case does not count";

  XmlDocument more;
  ASSERT_TRUE(more.Parse(oStringA("<refinery><item><type>Iron</type><level>45</level></item>"
                                  "<item><type></type><level>0</level></item><item><type></type><level>0</level></item>"
                                  "<item><type>Tin</type><level>5</level></item></refinery>"),
                         nullptr));
  // Differs twice, with 45 against 40 in bin 0 and a fourth bin. Without overwriting, the
  // difference is reported and nothing changes.
  EXPECT_FALSE(refinery_->SyncBinsFromReply(*more.Root(), false));
  EXPECT_EQ(refinery_->Bins().Count(), 3u) << "kept without overwrite";
  EXPECT_EQ(refinery_->Bins()[0].fill, 40);
  EXPECT_FALSE(refinery_->SyncBinsFromReply(*more.Root(), true));
  ASSERT_EQ(refinery_->Bins().Count(), 4u) << "one bin more";
  EXPECT_EQ(refinery_->Bins()[0].fill, 45);
  EXPECT_STREQ(refinery_->Bins()[3].material.GetName().Text(), "Tin");

  XmlDocument broken;
  // The item has no level, so the reply is not used at all, not even with overwriting on; the four
  // bins stay.
  ASSERT_TRUE(broken.Parse(oStringA("<refinery><item><type>Iron</type></item></refinery>"), nullptr));
  EXPECT_TRUE(refinery_->SyncBinsFromReply(*broken.Root(), true)) << "unreadable: taken as matching";
  EXPECT_EQ(refinery_->Bins().Count(), 4u);

  std::string huge = "<refinery>";
  // 300 items are more than a bin number can address, so the surplus 44 are dropped.
  for (int i = 0; i < 300; ++i) huge += "<item><type></type><level>0</level></item>";
  huge += "</refinery>";
  XmlDocument many;
  ASSERT_TRUE(many.Parse(oStringA(huge.c_str()), nullptr));
  refinery_->SyncBinsFromReply(*many.Root(), true);
  EXPECT_EQ(refinery_->Bins().Count(), 256u) << "bins are addressed as 0-255";
}

// The request succeeded but its reply says nothing about bins, so the module's own result stands:
// iron goes to bin 0 with 20 and the tin keeps its 30.
TEST_F(RefineryTest, AReplyWithoutRefineryKeepsTheBins) {
  ScriptedRequests* requests = ServerBacked();
  SetBin(1, tin_, 30);
  Fragment({{iron_, 0.2f}});
  EXPECT_STREQ(refinery_->AllocateToBin(iron_).Text(), "");
  refinery_->Update(0.016f);
  ASSERT_EQ(requests->sent.size(), 1u);
  requests->finish = true;
  requests->next.succeeded = true;
  requests->next.reply = oStringA("<r><inventory/></r>");
  refinery_->Update(0.016f);
  EXPECT_EQ(refinery_->Bins().Count(), 3u);
  EXPECT_EQ(refinery_->Bins()[1].fill, 30);
  EXPECT_EQ(refinery_->Bins()[0].fill, 20);
}

// The current refinery is the entry registered last. If that one lacks the interface the answer is
// null, without falling back to an earlier entry; removing it brings the earlier one back.
TEST_F(RefineryTest, TheRegistryFollowsRegistrationsAndListeners) {
  RefineryManager* registry = registry_;
  const uint32_t before = registry->EntryCount();
  const GameObjectHandle other = AddModule(ship_, "Other", "Gold", false);
  registry->Register(other);
  EXPECT_EQ(registry->GetCurrentRefinery(), nullptr) << "the last one has no IRefinery";
  registry->Unregister(other);
  EXPECT_EQ(registry->GetCurrentRefinery(), static_cast<IRefinery*>(refinery_));
  listener_.flags.clear();
  registry->Unregister(other);  // not there: nothing changes, still a notice
  EXPECT_EQ(registry->EntryCount(), before);
  EXPECT_EQ(listener_.flags.size(), 1u);
  RefineryRecorder twice;
  registry->AddListener(&twice);
  // The registry does not filter duplicates: a listener added twice is told twice, and each
  // removal takes off one entry. Two notices from the first call and one from the second give
  // three.
  registry->AddListener(&twice);
  registry->NotifyChanged(1);
  EXPECT_EQ(twice.flags, (std::vector<uint32_t>{1, 1}));
  registry->RemoveListener(&twice);
  registry->NotifyChanged(0);
  EXPECT_EQ(twice.flags.size(), 3u);
  // Takes off the second entry, since the recorder is a local that goes before the registry does.
  registry->RemoveListener(&twice);
  ReadinessReporter reporter(true);
  EXPECT_FALSE(registry->ReadinessPhase4(reporter));
  EXPECT_STREQ(reporter.Text().Text(), "This object is still referenced by some other part of code.");
}

// Unlike the registry's own AddListener, the subscription tolerates repeated starts and stops: two
// starts leave one entry, and a stop without a start does nothing.
TEST_F(RefineryTest, APanelSubscriptionHoldsItsListenerOnce) {
  RefineryRecorder panel;
  const size_t before = registry_->Listeners().size();
  {
    RefineryPanelSubscription subscription(&panel);
    subscription.Stop();  // without a start: nothing
    subscription.Start(registry_);
    subscription.Start(registry_);
    EXPECT_EQ(std::count(registry_->Listeners().begin(), registry_->Listeners().end(), &panel), 1);
    registry_->NotifyChanged(1);
    EXPECT_EQ(panel.flags, std::vector<uint32_t>{1});
    subscription.Stop();
    EXPECT_EQ(std::count(registry_->Listeners().begin(), registry_->Listeners().end(), &panel), 0);
    subscription.Stop();
    // Left running on purpose, so the destructor has to take the listener off. The count after the
    // block would otherwise be one higher.
    subscription.Start(registry_);
  }  // destroyed while started
  EXPECT_EQ(registry_->Listeners().size(), before);
}

TEST_F(RefineryTest, StaticRegistryOnAnEmptyShipGivesNoRefinery) {
  registry_->Unregister(moduleObject_);
  EXPECT_EQ(registry_->GetCurrentRefinery(), nullptr);
  EXPECT_EQ(registry_->GetCurrentModuleState(), nullptr);
  // Puts back the registration that SetUp left, so teardown starts from the usual state.
  registry_->Register(moduleObject_);
}

}  // namespace
}  // namespace cargo_test
