// The death and insurance dialog's readers and sums over small replies: a
// ship whose core module keeps it a valid ship (so it must come back), a
// weapon and an armour of value that the player may choose, and a free
// module that always comes back.
#include "game/flowdialogs/death_insurance.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/game/commander/commander_fixtures.h"

namespace death_insurance_test {
namespace {

using LoadoutCategory::Bit;

// A small item catalogue keyed by name, which the reply readers ask about each hull and module.
// What a module is worth comes from the reply, not from here.
class Items final : public IRebuyItems {
 public:
  Items() {
    // The one entry with ship data, so it is the one name here that can serve as a hull.
    Add("StandInShipLight", 0, 0, true);
    // Every module the count rules ask for, in one.
    Add("Core", 0,
        Bit(LoadoutCategory::kFrameShiftDrive) | Bit(LoadoutCategory::kLifeSupport) | Bit(LoadoutCategory::kRadar) |
            Bit(LoadoutCategory::kPowerDistributorModule) | Bit(LoadoutCategory::kFuelTank) |
            Bit(LoadoutCategory::kMainEngine) | Bit(LoadoutCategory::kGenerator),
        false);
    Add("Laser", 0x40, 0, false);
    Add("Plates", 0x10, 0, false);
    Add("Scoop", 0, Bit(LoadoutCategory::kFuelScoop), false);
  }
  // An unknown name gives default facts instead of an error; the reader has to notice that itself.
  RebuyItemFacts Find(const oStringA& name) const override {
    const auto it = facts_.find(name.Text());
    return it != facts_.end() ? it->second : RebuyItemFacts();
  }
  // Makes an item unknown again, so that a well-formed reply can fail on the catalogue alone.
  void Forget(const char* name) { facts_.erase(name); }

 private:
  void Add(const char* name, uint32_t flags, uint64_t category, bool ship) {
    RebuyItemFacts f;
    f.known = true;
    f.flags = flags;
    f.rules.present = true;
    f.rules.category = category;
    f.hasShipData = ship;
    f.name = name;
    // The key has the form "$StandInShipLight;", which is what the option's description later
    // shows for the hull.
    f.nameKey = oStringA("$") + name + ";";
    facts_[name] = f;
  }
  std::map<std::string, RebuyItemFacts> facts_;
};

// The slot is the element's own tag, so the readers learn the slot's name from the tag and the
// item's name from inside it.
std::string Module(const char* slot, const char* name, int value) {
  return std::string("<") + slot + "><module><name>" + name + "</name><id>1</id><value>" + std::to_string(value) +
         "</value><excess>0</excess><on>1</on><priority>1</priority><health>1000000</health></module></" + slot + ">";
}

// The fixture's ship with its modules replaced.
std::string Ship(const std::string& modules, const char* tag = "ship") {
  std::string ship = commander_test::ShipElement();
  // Cuts from the start of the modules to the end of the fixed modules, so none of the fixture's
  // own modules can add to the sums. Both tags must be present in this order in the fixture's
  // text.
  const size_t from = ship.find("<modules>");
  const size_t to = ship.find("</fixedModules>") + std::string("</fixedModules>").size();
  ship.replace(from, to - from, "<modules>" + modules + "</modules><fixedModules/>");
  // Position 1 is just behind the opening "<". Once this tag is renamed, the last "currentShip"
  // left is the one in the closing tag, which the next line renames.
  ship.replace(1, std::string("currentShip").size(), tag);
  ship.replace(ship.rfind("currentShip"), std::string("currentShip").size(), tag);
  return ship;
}

// One module of each kind the rebuy treats differently: a core module that must come back (5000),
// a weapon (900) and armour (300) to choose from, and a scoop worth 0 that comes back free.
std::string LostShip() {
  return Ship(Module("Core", "Core", 5000) + Module("Hardpoint1", "Laser", 900) + Module("Armour", "Plates", 300) +
              Module("Scoop", "Scoop", 0));
}

std::string Option(const char* name, const std::string& ship, const char* market = "128", const char* drop = nullptr,
                   const char* key = "99") {
  // A list of pairs keeps the children in a fixed order. The ship's value is left empty because
  // its text is put in whole below.
  const std::vector<std::pair<std::string, std::string>> parts = {
      {"marketId", market}, {"systemAddress", "10477373803"},
      {"systemKey", key},   {"factionId", "4"},
      {"ship", ""},         {"fine", "50"},
      {"bounty", "25"}};
  std::string text = std::string("<") + name + ">";
  for (const auto& [child, value] : parts) {
    // Leaves the child out altogether, unlike an empty value, which still writes the element with
    // nothing in it.
    if (drop != nullptr && child == drop) continue;
    // The ship's text already carries its own tags, so it is not wrapped again.
    text += child == "ship" ? ship : "<" + child + ">" + value + "</" + child + ">";
  }
  return text + "</" + name + ">";
}

// Without a payout the element is absent rather than 0, which the reader must treat as an error.
std::string Reply(const std::string& free, const std::string& rebuy, bool payout = true) {
  return "<reply>" + std::string(payout ? "<cargoInsurancePayout>1000</cargoInsurancePayout>" : "") + "<options>" +
         free + rebuy + "</options></reply>";
}

// The free ship has just the core module while the rebuy is the full lost ship, so costs and
// choices can be seen to come from the right option.
std::string CompleteReply() {
  return Reply(Option("free", Ship(Module("Core", "Core", 5000))), Option("rebuy", LostShip()));
}

TEST(DeathInsuranceReplies, TheOfferReadsBothOptionsWithTheRebuysCostAndItsModules) {
  Items items;
  ResurrectOffer offer;
  ASSERT_TRUE(ReadResurrectOptions(oStringA(CompleteReply().c_str()), items, &offer));
  EXPECT_EQ(offer.cargoInsurancePayout, 1000u);
  const RespawnOption& free = offer.options[ResurrectOffer::kFree];
  const RespawnOption& rebuy = offer.options[ResurrectOffer::kRebuy];
  EXPECT_EQ(free.marketId, 128u);
  // The address is larger than 32 bits can hold (4294967295), so a reader that cut it short would
  // fail here.
  EXPECT_EQ(free.systemAddress, 10477373803u);
  EXPECT_EQ(free.systemKey, 99u);
  EXPECT_EQ(free.factionId, 4u);
  EXPECT_EQ(free.fine, 50);
  EXPECT_EQ(free.bounty, 25);
  // The free option costs nothing whatever its ship is worth.
  EXPECT_EQ(free.cost, 0u);
  EXPECT_TRUE(free.optional.empty());
  // The rebuy: the hull's value and the core module it cannot fly without;
  // the free scoop comes back; the laser and the plates are the player's
  // choice.
  EXPECT_EQ(rebuy.cost, 1200u + 5000u);
  // Kept slots follow the order of the modules in the reply, with the paid core before the free
  // scoop. Later tests rely on this order in the text sent back.
  ASSERT_EQ(rebuy.keptSlots.size(), 2u);
  EXPECT_STREQ(rebuy.keptSlots[0].Text(), "Core");
  EXPECT_STREQ(rebuy.keptSlots[1].Text(), "Scoop");
  ASSERT_EQ(rebuy.optional.size(), 2u);
  EXPECT_EQ(rebuy.optional[0].category, RebuyModuleLine::kWeapons);
  EXPECT_STREQ(rebuy.optional[0].slotToken.Text(), "$Hardpoint1;");
  EXPECT_STREQ(rebuy.optional[0].itemName.Text(), "Laser");
  EXPECT_EQ(rebuy.optional[0].value, 900u);
  EXPECT_EQ(rebuy.optional[1].category, RebuyModuleLine::kArmour);
  EXPECT_EQ(rebuy.optional[1].value, 300u);
  // The reply gives ids but no names, so the station and system names are filled in on a copy
  // before the description is made.
  RespawnOption located = rebuy;
  located.stationName = "Abraham Lincoln";
  located.systemName = "Sol";
  EXPECT_STREQ(OptionDescription(located).Text(), "$StandInShipLight; (Abraham Lincoln, Sol)");
}

TEST(DeathInsuranceReplies, AnyMissingPartFailsTheWholeReply) {
  const std::string ship = Ship(Module("Core", "Core", 5000));
  struct Case {
    const char* what;
    std::string reply;
  } cases[] = {
      {"free lacks bounty", Reply(Option("free", ship, "128", "bounty"), Option("rebuy", LostShip()))},
      {"rebuy lacks marketId", Reply(Option("free", ship), Option("rebuy", LostShip(), "128", "marketId"))},
      {"no payout", Reply(Option("free", ship), Option("rebuy", LostShip()), false)},
      {"empty system key", Reply(Option("free", ship, "128", nullptr, ""), Option("rebuy", LostShip()))},
      {"no rebuy", Reply(Option("free", ship), "")},
      {"a ship without its name", Reply(Option("free", "<ship/>"), Option("rebuy", LostShip()))},
      {"not XML", "<reply><options>"},
  };
  Items items;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResurrectOffer offer;
    // A mark to show that a failed read leaves the caller's offer as it was, even when the fault
    // comes late in the reply, after parts that read well.
    offer.cargoInsurancePayout = 7;
    EXPECT_FALSE(ReadResurrectOptions(oStringA(c.reply.c_str()), items, &offer));
    EXPECT_EQ(offer.cargoInsurancePayout, 7u);  // untouched
  }
  // An unknown hull fails its option.
  items.Forget("StandInShipLight");
  ResurrectOffer offer;
  EXPECT_FALSE(ReadResurrectOptions(oStringA(CompleteReply().c_str()), items, &offer));
}

TEST(DeathInsuranceReplies, TheRebuyIsListedUnlessItOffersNothingTheFreeRespawnDoesNot) {
  Items items;
  // The core must come back and the scoop is free, so this ship leaves the player nothing to
  // choose.
  const std::string bare = Ship(Module("Core", "Core", 5000) + Module("Scoop", "Scoop", 0));
  struct Case {
    const char* what;
    std::string rebuy;
    bool offered;
    bool listed;
  } cases[] = {
      {"same market and ship, nothing of value to choose", Option("rebuy", bare), true, false},
      {"same market and ship, modules to choose", Option("rebuy", LostShip()), true, true},
      {"another market", Option("rebuy", bare, "129"), true, true},
      {"not offered", Option("rebuy", LostShip()), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResurrectOffer offer;
    ASSERT_TRUE(ReadResurrectOptions(oStringA(Reply(Option("free", bare), c.rebuy).c_str()), items, &offer));
    // The rebuy is listed when it is offered and differs from the free respawn, here by its market
    // (129 against 128) or by having modules to choose. Not being offered outweighs both.
    EXPECT_EQ(ListsRebuyOption(offer, c.offered), c.listed);
  }
}

// A wallet: a loan covers what the credits cannot, up to a limit.
class Finance final : public IInsuranceFinance {
 public:
  int64_t Credits() const override { return credits; }
  int64_t Loan() const override { return loan; }
  // These values come back in the invoice: 8000 as the largest loan in field 17, 0.1 as 10 percent
  // in field 10, and -500 in field 12.
  float RuleValue(int32_t kind) const override { return kind == 1 ? 8000.0f : kind == 3 ? 0.1f : -500.0f; }
  // Borrows what the credits cannot cover. With 2000 credits and a change of -6175, 4175 is
  // borrowed, the balance changes by -2000 and the cut is 417. The results are written even when
  // the loan is over the limit and the answer is false.
  bool CanPay(int64_t change, int64_t* balanceChange, int64_t* newLoan, int64_t* cut) const override {
    const int64_t after = credits + change;
    const int64_t borrowed = after < 0 ? -after : 0;
    // The loan is added back so that the balance ends at 0 instead of below it.
    if (balanceChange != nullptr) *balanceChange = change + borrowed;
    if (newLoan != nullptr) *newLoan = borrowed;
    if (cut != nullptr) *cut = borrowed / 10;
    return borrowed <= 8000;
  }
  int64_t credits = 10000;
  int64_t loan = 0;
};

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. On a wrong kind it
// still returns the number, and the message names the field.
double NumberAt(const InsuranceInvoice& invoice, int32_t field) {
  EXPECT_EQ(invoice[field].kind, InvoiceValue::kNumber) << field;
  return invoice[field].number;
}

TEST(DeathInsuranceInvoice, TheChoiceDecidesCostsAndOnlyANewLoanBringsItsFields) {
  Items items;
  ResurrectOffer offer;
  ASSERT_TRUE(ReadResurrectOptions(oStringA(CompleteReply().c_str()), items, &offer));
  Finance finance;
  InsuranceChoice choice;
  choice.rebuy = true;
  choice.confirm = true;
  // The kept slots are listed as chosen too, as the dialog would send them. Their price belongs to
  // field 4 and must not be counted again as optional modules in field 5.
  choice.chosenSlots = {oStringA("Core"), oStringA("Scoop")};

  // Nothing optional chosen: the rebuy's hull, core, fine and bounty.
  InsuranceInvoice invoice = ComputeInsuranceInvoice(offer, choice, finance);
  EXPECT_EQ(NumberAt(invoice, 0), 10000.0);
  EXPECT_EQ(NumberAt(invoice, 1), 1000.0);
  EXPECT_EQ(NumberAt(invoice, 2), -50.0);
  EXPECT_EQ(NumberAt(invoice, 3), -25.0);
  EXPECT_EQ(NumberAt(invoice, 4), -6200.0);
  EXPECT_EQ(NumberAt(invoice, 5), 0.0);
  // 1000 - 6275 gives -5275, so 10000 credits end at 4725 and no loan is needed.
  const double net = 1000.0 - (50 + 25 + 6200);
  EXPECT_EQ(NumberAt(invoice, 11), net + 10000.0);
  EXPECT_EQ(NumberAt(invoice, 12), -500.0);
  EXPECT_EQ(invoice[13].kind, InvoiceValue::kInteger);
  EXPECT_EQ(invoice[13].integer, 0);
  EXPECT_TRUE(invoice[18].flag);
  EXPECT_FALSE(invoice[19].flag);
  EXPECT_EQ(NumberAt(invoice, 20), net + 10000.0);
  // With the credits sufficient, the loan's fields stay unset rather than 0. Fields 9, 10 and 14
  // to 17 get values once a loan is needed, as the next step shows.
  for (int32_t field : {6, 7, 8, 9, 10, 14, 15, 16, 17}) {
    EXPECT_EQ(invoice[field].kind, InvoiceValue::kUnset) << field;
  }

  // The laser chosen as well, with less money: a loan, its cut and rate.
  choice.chosenSlots.push_back(oStringA("Hardpoint1"));
  finance.credits = 2000;
  invoice = ComputeInsuranceInvoice(offer, choice, finance);
  EXPECT_EQ(NumberAt(invoice, 5), -900.0);
  // The payout is taken off first: 7175 - 1000 leaves 6175, and 2000 credits reduce that to a loan
  // of 4175.
  const int64_t owed = 50 + 25 + 6200 + 900 - 1000;  // 6175
  const int64_t borrowed = owed - 2000;
  // The cut is a whole number, 4175 / 10 = 417, and is shown as a cost, hence negative.
  EXPECT_EQ(NumberAt(invoice, 9), -static_cast<double>(borrowed / 10));
  // The rate starts as the float 0.1, which is not exact, so the percentage is compared with a
  // tolerance.
  EXPECT_NEAR(NumberAt(invoice, 10), 10.0, 1e-5);
  EXPECT_EQ(NumberAt(invoice, 15), static_cast<double>(borrowed));
  EXPECT_EQ(NumberAt(invoice, 16), static_cast<double>(borrowed));
  // Credits + payout - the dearest total lie below the allowed balance.
  EXPECT_EQ(NumberAt(invoice, 14), 0.0);
  EXPECT_EQ(NumberAt(invoice, 17), 8000.0);
  // 2000 - 6175 + 4175: the loan brings the new balance to exactly 0.
  EXPECT_EQ(NumberAt(invoice, 20), 0.0);

  // Beyond the largest loan: no confirmation, and the free respawn's debt
  // is beyond the wallet too, so bankruptcy is offered.
  finance.credits = -9000;
  invoice = ComputeInsuranceInvoice(offer, choice, finance);
  EXPECT_EQ(invoice[13].integer, 1);
  EXPECT_FALSE(invoice[18].flag);
  EXPECT_TRUE(invoice[19].flag);

  // The free respawn: no hull cost, no modules, the payout covers the fine.
  finance.credits = 10000;
  // The laser's slot is still among the chosen ones, yet field 5 must be 0: a free respawn ignores
  // the chosen modules.
  choice.rebuy = false;
  invoice = ComputeInsuranceInvoice(offer, choice, finance);
  EXPECT_EQ(NumberAt(invoice, 4), 0.0);
  EXPECT_EQ(NumberAt(invoice, 5), 0.0);
  EXPECT_EQ(NumberAt(invoice, 20), 10000.0 + 1000.0 - 75.0);
}

TEST(DeathInsuranceReplies, TheFinalReplyGivesTheShipAndTheLastLocation) {
  ResurrectResult result;
  const std::string parts =
      "<lastSystemAddress>10477373803</lastSystemAddress><systemKey>99</systemKey>"
      "<lastStationId>128</lastStationId><factionId>4</factionId>";
  ASSERT_TRUE(ReadResurrectResult(oStringA(("<reply>" + LostShip() + parts + "</reply>").c_str()), &result));
  EXPECT_STREQ(result.ship.hullName.Text(), "StandInShipLight");
  EXPECT_EQ(result.lastSystemAddress, 10477373803u);
  EXPECT_EQ(result.systemKey, 99u);
  EXPECT_EQ(result.lastStationId, 128u);
  EXPECT_EQ(result.factionId, 4u);
  // Removes one element at a time from a good reply. The result still holds the values of the
  // earlier success, so only the return value is checked.
  for (const char* drop : {"ship", "lastSystemAddress", "systemKey", "lastStationId", "factionId"}) {
    SCOPED_TRACE(drop);
    std::string text = "<reply>" + LostShip() + parts + "</reply>";
    const std::string open = std::string("<") + drop + ">";
    const std::string close = std::string("</") + drop + ">";
    const size_t from = text.find(open);
    // The length runs from the opening tag to the end of the closing one:
    // "<systemKey>99</systemKey>" removes 25 characters.
    text.erase(from, text.find(close, from) + close.size() - from);
    EXPECT_FALSE(ReadResurrectResult(oStringA(text.c_str()), &result));
  }
}

TEST(DeathInsuranceChoice, TheChoiceSendsTheKeptAndChosenSlotsAndTheInitialDataListsTheRebuy) {
  Items items;
  ResurrectOffer offer;
  ASSERT_TRUE(ReadResurrectOptions(oStringA(CompleteReply().c_str()), items, &offer));
  struct Case {
    int32_t choice;
    std::vector<int32_t> lines;
    const char* query;
    const char* body;
  } cases[] = {
      {1, {0}, "&rebuy=1", "Core,Scoop,Hardpoint1"},
      {1, {1, 0, 7, -1}, "&rebuy=1", "Core,Scoop,Armour,Hardpoint1"},
      {1, {}, "&rebuy=1", "Core,Scoop"},
      {0, {0}, "&rebuy=0", ""},
      {-1, {0}, "&rebuy=0", ""},
  };
  // The lines are positions in the rebuy's optional list, 0 for the laser and 1 for the plates.
  // The kept slots come first, then the picked ones in the order picked, so {1, 0, 7, -1} gives
  // Armour before Hardpoint1 and drops 7 and -1, which are out of range. A choice of 0 or -1 means
  // the free respawn, with no modules.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    InsuranceChoice choice;
    // An old slot is left in to show that selecting replaces the list rather than adding to it.
    choice.chosenSlots = {oStringA("stale")};
    SelectInsuranceOption(offer, c.choice, c.lines, &choice);
    EXPECT_STREQ(DecisionQuery(choice).Text(), c.query);
    EXPECT_STREQ(DecisionBody(choice).Text(), c.body);
  }

  InsuranceInitialData data = BuildInitialData(offer, true);
  ASSERT_EQ(data.options.size(), 2u);
  EXPECT_STREQ(data.options[0].title.Text(), "$DIALOG_OPTION_respawn_default_ship;");
  EXPECT_FALSE(data.options[0].selected);
  EXPECT_FALSE(data.options[0].listAvailable);
  EXPECT_STREQ(data.options[1].title.Text(), "$DIALOG_OPTION_respawn_old_ship;");
  EXPECT_TRUE(data.options[1].selected);
  // The price covers the hull and the core, 1200 + 5000. Optional modules are priced line by line
  // and not included.
  EXPECT_EQ(data.options[1].price, 6200.0);
  ASSERT_EQ(data.modules[RebuyModuleLine::kWeapons].size(), 1u);
  EXPECT_STREQ(data.modules[RebuyModuleLine::kWeapons][0].hptName.Text(), "$Hardpoint1;");
  // The item id is the position in the whole optional list, not within its category. The plates
  // therefore have id 1 although they are the first armour line, and the id can be passed straight
  // back as a picked line.
  EXPECT_EQ(data.modules[RebuyModuleLine::kWeapons][0].itemId, 0);
  ASSERT_EQ(data.modules[RebuyModuleLine::kArmour].size(), 1u);
  EXPECT_EQ(data.modules[RebuyModuleLine::kArmour][0].itemId, 1);
  EXPECT_TRUE(data.modules[RebuyModuleLine::kModules].empty());
  // Confirming stays closed in the initial data; an invoice has to allow it first.
  EXPECT_FALSE(data.confirmAvailable);
  // Not offered: only the free respawn, selected.
  data = BuildInitialData(offer, false);
  ASSERT_EQ(data.options.size(), 1u);
  EXPECT_TRUE(data.options[0].selected);
  EXPECT_TRUE(data.modules[RebuyModuleLine::kWeapons].empty());
}

// The dialog's side, scripted: what each request answers and what the
// dialog did, in order.
class ScriptedLink final : public IResurrectLink {
 public:
  Poll PollOffer(oStringA* reply, int32_t* status) override { return Answer(offer, reply, status); }
  // Just records the request. The answer comes from the scripted decision, which a test can set
  // before or after this call.
  void SendDecision(const oStringA& query, const oStringA& body) override {
    did.push_back(std::string("send ") + query.Text() + " " + body.Text());
  }
  Poll PollDecision(oStringA* reply, int32_t* status) override { return Answer(decision, reply, status); }
  bool SystemsReady(const ResurrectOffer&) override { return systemsReady; }
  // Gives both options the same names, so a description differs between options only through its
  // ship.
  void FillLocations(ResurrectOffer* o) override {
    for (RespawnOption& option : o->options) {
      option.stationName = "Abraham Lincoln";
      option.systemName = "Sol";
    }
  }
  void ShowInitialData(const InsuranceInitialData& data) override {
    did.push_back("initial " + std::to_string(data.options.size()) + " " + data.options[0].description.Text());
  }
  void ShowInvoice(const InsuranceInvoice& invoice) override {
    // Notes field 5 alone, the cost of the optional modules, which is enough to tell which modules
    // the invoice was made for.
    did.push_back("invoice " + std::to_string(static_cast<int64_t>(invoice[5].number)));
  }
  void ApplyResult(const ResurrectResult& result) override {
    did.push_back("apply " + std::to_string(result.lastStationId));
  }
  bool PlayerReady() override { return playerReady; }
  void RequestFlowState(bool success) override { did.push_back(success ? "state success" : "state failure"); }
  void ShowRequestError(int32_t status) override { did.push_back("error " + std::to_string(status)); }
  void Close() override { did.push_back("close"); }
  void PostTelemetry(uint32_t code, const char* parameters) override {
    did.push_back("telemetry " + std::to_string(code) + " " + parameters);
  }

  struct Script {
    // A script left alone keeps answering that the request is still running, so the dialog waits
    // until the test sets something else.
    Poll poll = kRunning;
    std::string reply;
    int32_t status = 200;
  };
  Script offer, decision;
  bool systemsReady = false;
  bool playerReady = false;
  std::vector<std::string> did;

 private:
  // Reply and status are written whatever the poll result is, and the same answer is given on
  // every call.
  static Poll Answer(const Script& script, oStringA* reply, int32_t* status) {
    *reply = oStringA(script.reply.c_str());
    *status = script.status;
    return script.poll;
  }
};

std::string FinalReply() {
  return "<reply>" + LostShip() +
         "<lastSystemAddress>10477373803</lastSystemAddress><systemKey>99</systemKey>"
         "<lastStationId>128</lastStationId><factionId>4</factionId></reply>";
}

TEST(DeathInsuranceDialogTest, TheRebuyRunsFromTheOfferToTheNewShip) {
  Items items;
  Finance finance;
  ScriptedLink link;
  // The dialog works on the link itself, so the changes made to it below reach the dialog at its
  // next update.
  DeathInsuranceDialog dialog(link, items, finance);
  dialog.Update();  // the offer is still on its way
  EXPECT_EQ(dialog.GetState(), DeathInsuranceDialog::kWaitingForOffer);
  link.offer = {IResurrectLink::kSucceeded, CompleteReply(), 200};
  dialog.Update();
  EXPECT_EQ(dialog.GetState(), DeathInsuranceDialog::kWaitingForLocations);
  dialog.Update();  // the systems are not ready
  // Nothing may be shown before the systems are ready, because the descriptions need the station
  // and system names.
  EXPECT_TRUE(link.did.empty());
  link.systemsReady = true;
  dialog.Update();
  EXPECT_EQ(dialog.GetState(), DeathInsuranceDialog::kWaitingForChoice);
  // No confirmation has been made yet; choosing redraws the invoice.
  dialog.SelectOption(1, {0});
  // Selecting also computes the invoice, and 10000 credits cover this choice, so confirming
  // becomes possible.
  EXPECT_TRUE(dialog.Choice().confirm);
  dialog.ConfirmOption();
  dialog.ConfirmOption();       // the choice is closed: nothing is sent again
  dialog.ConfirmFreeRespawn();  // nor this
  EXPECT_EQ(dialog.GetState(), DeathInsuranceDialog::kWaitingForDecision);
  // The decision is still running here, so this update must change nothing.
  dialog.Update();
  link.decision = {IResurrectLink::kSucceeded, FinalReply(), 200};
  dialog.Update();
  EXPECT_EQ(dialog.GetState(), DeathInsuranceDialog::kWaitingForPlayer);
  // The new ship has been applied but the player is not ready, so success must not be asked for
  // yet.
  dialog.Update();
  link.playerReady = true;
  dialog.Update();
  EXPECT_EQ(dialog.GetState(), DeathInsuranceDialog::kFinished);
  // The whole record is compared, which also proves that the repeated confirmations and the idle
  // updates left no entry.
  EXPECT_EQ(link.did, (std::vector<std::string>{"initial 2 $StandInShipLight; (Abraham Lincoln, Sol)", "invoice -900",
                                                "send &rebuy=1 Core,Scoop,Hardpoint1", "apply 128", "state success"}));
  EXPECT_FALSE(dialog.FreeRespawn());
}

TEST(DeathInsuranceDialogTest, TheFreeRespawnSendsNoModules) {
  Items items;
  Finance finance;
  ScriptedLink link;
  link.offer = {IResurrectLink::kSucceeded, CompleteReply(), 200};
  link.systemsReady = true;
  DeathInsuranceDialog dialog(link, items, finance);
  dialog.Update();
  // The first update takes in the offer and the second finds the systems ready, which brings the
  // dialog to the choice.
  dialog.Update();
  dialog.SelectOption(1, {0, 1});
  // Overrides the rebuy and the two modules selected just before. The space at the end of the
  // expected text is the separator in front of an empty body.
  dialog.ConfirmFreeRespawn();
  EXPECT_TRUE(dialog.FreeRespawn());
  EXPECT_EQ(link.did.back(), "send &rebuy=0 ");
}

TEST(DeathInsuranceDialogTest, FailedAndUnreadableRepliesEndTheDialog) {
  using Script = ScriptedLink::Script;
  const std::string parse = "telemetry 2087157527 type=parse";
  struct Case {
    const char* what;
    Script offer;
    Script decision;
    // What the record must end with. A failed request shows its status, asks for the failure state
    // and closes; an unreadable reply ends with the telemetry entry.
    std::vector<std::string> tail;
  } cases[] = {
      {"offer failed", {IResurrectLink::kFailed, "", 503}, {}, {"error 503", "state failure", "close"}},
      {"offer unreadable", {IResurrectLink::kSucceeded, "<reply/>", 200}, {}, {parse}},
      {"decision failed",
       {IResurrectLink::kSucceeded, CompleteReply(), 200},
       {IResurrectLink::kFailed, "", 409},
       {"error 409", "state failure", "close"}},
      {"decision unreadable",
       {IResurrectLink::kSucceeded, CompleteReply(), 200},
       {IResurrectLink::kSucceeded, "<reply><ship/></reply>", 200},
       {parse}},
  };
  Items items;
  Finance finance;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedLink link;
    link.offer = c.offer;
    // Can be set from the start, since the dialog asks for the decision after it has sent its
    // choice.
    link.decision = c.decision;
    link.systemsReady = true;
    DeathInsuranceDialog dialog(link, items, finance);
    // The longest case needs three updates: offer, locations and decision. The limit of six turns
    // a dialog that hangs into a failed check instead of an endless loop.
    for (int i = 0; i < 6 && dialog.GetState() != DeathInsuranceDialog::kFinished; ++i) {
      dialog.Update();
      if (dialog.GetState() == DeathInsuranceDialog::kWaitingForChoice) {
        // An option is selected first because confirming depends on the invoice that selecting
        // computes.
        dialog.SelectOption(0, {});
        dialog.ConfirmOption();
      }
    }
    EXPECT_EQ(dialog.GetState(), DeathInsuranceDialog::kFinished);
    // Must stop the test here, as stepping back further than the record's start in the next line
    // would be undefined.
    ASSERT_GE(link.did.size(), c.tail.size());
    EXPECT_EQ(std::vector<std::string>(link.did.end() - static_cast<std::ptrdiff_t>(c.tail.size()), link.did.end()),
              c.tail);
    // The tail covers just the last entries, so the whole record is searched for a success asked
    // for earlier.
    for (const std::string& line : link.did) EXPECT_NE(line, "state success");
  }
}

}  // namespace
}  // namespace death_insurance_test
