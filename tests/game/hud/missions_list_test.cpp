// The missions tab's list: the fines and vouchers replies as the server
// sends them (grouping, strict numbers, hexadecimal names, sums that stop
// at the top, bounded bodies and lists), the list as the movie gets it
// (order, running uids across the 32-bit boundary, remaining and dormant
// times), and when the step sends and asks the web API.
#include "game/hud/missions_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/webservices/web_api_request.h"
#include "game/hud/hud_movie_calls.h"
#include "platform/uikit/sui_movie.h"
#include "platform/uikit/sui_value.h"
#include "src/core/text/hex.h"
#include "tests/game/hud/hud_fixture.h"

namespace missions_list_test {

// Faction and system names travel as hexadecimal text, so "A" is sent as 41.
std::string Hex(const char* name) { return HexEncodeString(oStringA(name)).Text(); }

// The fields are strings rather than numbers so that a test can pass malformed text such as "5x"
// or a value too large for its type. An empty home leaves the whole homeSystem element out, which
// makes the faction's own name the key.
std::string Fine(const std::string& value, const std::string& expires, const std::string& active,
                 const std::string& name, const std::string& home = std::string()) {
  std::string xml = "<fine><value>" + value + "</value><expires>" + expires + "</expires><active>" + active +
                    "</active><faction><name>" + name + "</name>";
  if (!home.empty()) xml += "<homeSystem><name>" + home + "</name></homeSystem>";
  return xml + "</faction></fine>";
}
std::string Fines(const std::string& entries) { return "<reply><fines>" + entries + "</fines></reply>"; }
std::string Voucher(const std::string& type, const std::string& value, const std::string& name) {
  return "<voucher><type>" + type + "</type><value>" + value + "</value><faction><name>" + name +
         "</name></faction></voucher>";
}
std::string Vouchers(const std::string& entries) { return "<reply><vouchers>" + entries + "</vouchers></reply>"; }

// Looks a group up by its decoded name and gives null when there is none, so callers assert before
// reading it. The pointer leads into the map, so don't use it after another reply has been read
// into that map.
const FineGroup* Group(const FinesMap& fines, const char* key) {
  const auto* node = fines.Find(oStringA(key));
  return node != nullptr ? &node->value : nullptr;
}

// The return value of ReadFines tells whether the sum over all groups changed, not whether the
// content did. The steps below share one map because each result depends on the sum left by the
// step before.
TEST(MissionsListReplies, FinesGroupByJurisdictionAndTheLastFineDecidesWhetherTheGroupIsActive) {
  FinesMap fines;
  const std::string body =
      Fines(Fine("100", "20", "true", Hex("Vantor Police")) + Fine("50", "10", "false", Hex("Vantor Police")) +
            Fine("7", "30", "true", Hex("Faction"), Hex("Home System")));
  EXPECT_TRUE(MissionsListReplies::ReadFines(oStringA(body.c_str()), &fines));
  ASSERT_EQ(fines.Count(), 2u);
  const FineGroup* police = Group(fines, "Vantor Police");
  ASSERT_NE(police, nullptr);
  // The two police fines add up to 100 + 50 = 150, and the second one, marked false, makes the
  // whole group inactive.
  EXPECT_EQ(police->amount, 150u);
  EXPECT_EQ(police->expiry, 10u);
  EXPECT_FALSE(police->active);
  const FineGroup* home = Group(fines, "Home System");
  ASSERT_NE(home, nullptr) << "the home system's name is the key when present";
  EXPECT_EQ(home->amount, 7u);
  EXPECT_TRUE(home->active);

  // Other amounts with the same sum do not count as a change; a reply
  // that is not valid XML or lacks the list empties the map.
  EXPECT_FALSE(MissionsListReplies::ReadFines(oStringA(Fines(Fine("157", "5", "1", Hex("Other"))).c_str()), &fines));
  // The sum was 150 + 7 = 157 and is 157 again, hence the false above. The map was still replaced:
  // two groups went in and only "Other" is left.
  EXPECT_EQ(fines.Count(), 1u);
  // The unclosed XML takes the sum from 157 to 0, which counts as a change. The reply without a
  // list then finds the map already empty, so 0 stays 0 and the result is false.
  EXPECT_TRUE(MissionsListReplies::ReadFines(oStringA("<reply><fines>"), &fines));
  EXPECT_EQ(fines.Count(), 0u);
  EXPECT_FALSE(MissionsListReplies::ReadFines(oStringA("<reply><other/></reply>"), &fines));
}

// Each case puts its entry in front of a good fine of 1 for the same name. An amount of 1
// therefore shows two things: the entry was dropped, and reading went on to the next one. The
// accepted fine gives 5 + 1 = 6.
TEST(MissionsListReplies, EntriesThatAreIncompleteOrNotStrictlyFormedAreSkipped) {
  const std::string name = Hex("J");
  struct Case {
    const char* what;
    std::string entry;
    uint32_t amount;  // of "J" after the case's entry and one good fine of 1
  };
  // The limits are tested one past the top: 4294967296 is 2^32 and 18446744073709551616 is 2^64.
  // The last case fits in 32 bits, but adding the good fine's 1 would wrap it to 0, so the sum has
  // to stay at 4294967295.
  const Case cases[] = {
      {"a good fine", Fine("5", "9", "true", name), 6},
      {"no value", "<fine><expires>1</expires><active>1</active><faction><name>" + name + "</name></faction></fine>",
       1},
      {"no expiry", "<fine><value>5</value><active>1</active><faction><name>" + name + "</name></faction></fine>", 1},
      {"no active flag",
       "<fine><value>5</value><expires>1</expires><faction><name>" + name + "</name></faction></fine>", 1},
      {"no faction name", "<fine><value>5</value><expires>1</expires><active>1</active><faction/></fine>", 1},
      {"a sign", Fine("-5", "9", "true", name), 1},
      {"a decimal point", Fine("5.0", "9", "true", name), 1},
      {"trailing text", Fine("5x", "9", "true", name), 1},
      {"a value beyond 32 bits", Fine("4294967296", "9", "true", name), 1},
      {"an expiry beyond 64 bits", Fine("5", "18446744073709551616", "true", name), 1},
      {"an odd-length name", Fine("5", "9", "true", name + "4"), 1},
      {"a name that is not hexadecimal", Fine("5", "9", "true", "4G"), 1},
      {"the largest value stops the sum at the top", Fine("4294967295", "9", "true", name), 4294967295u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FinesMap fines;
    MissionsListReplies::ReadFines(oStringA(Fines(c.entry + Fine("1", "9", "true", name)).c_str()), &fines);
    const FineGroup* group = Group(fines, "J");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->amount, c.amount);
    // A skipped entry must not leave a group behind, for instance one under a partly decoded name.
    EXPECT_EQ(fines.Count(), 1u);
  }
}

// Every fine is worth 1, so the group's amount is the number of entries that were read. One more
// than the limit is sent, and the extra one must not be counted.
TEST(MissionsListReplies, BodiesAndListsAreBounded) {
  const std::string name = Hex("J");
  std::string many;
  for (uint32_t i = 0; i < MissionsListReplies::kMaxEntries + 1; ++i) many += Fine("1", "9", "true", name);
  FinesMap fines;
  MissionsListReplies::ReadFines(oStringA(Fines(many).c_str()), &fines);
  ASSERT_NE(Group(fines, "J"), nullptr);
  EXPECT_EQ(Group(fines, "J")->amount, MissionsListReplies::kMaxEntries);

  // The spaces go in just before the closing reply tag, so the body remains well-formed XML with a
  // good fine in it. Only its size, kMaxReplyBytes plus the markup, can be the reason it is
  // refused.
  std::string padded = Fines(Fine("1", "9", "true", name));
  padded.insert(padded.size() - std::string("</reply>").size(), std::string(MissionsListReplies::kMaxReplyBytes, ' '));
  // True because the refused body empties the map, taking the sum from kMaxEntries to 0.
  EXPECT_TRUE(MissionsListReplies::ReadFines(oStringA(padded.c_str()), &fines));
  EXPECT_EQ(fines.Count(), 0u) << "a body over 1 MiB is not read";
}

// Eight vouchers leave three sums: bounties for Alpha, 100 + 20; the bond for Alpha, kept apart by
// its type; and bounties for Beta, which stop at the 32-bit top instead of wrapping. The others
// are dropped for an odd-length name, a value that is not a number and a missing type.
TEST(MissionsListReplies, VouchersSumByKindAndJurisdiction) {
  VouchersMap vouchers;
  const std::string body =
      Vouchers(Voucher("bounty", "100", Hex("Alpha")) + Voucher("bounty", "20", Hex("Alpha")) +
               Voucher("bond", "5", Hex("Alpha")) + Voucher("bounty", "5", "ABC") + Voucher("bounty", "x", Hex("A")) +
               Voucher("bounty", "4294967295", Hex("Beta")) + Voucher("bounty", "1", Hex("Beta")) +
               "<voucher><value>1</value><faction><name>41</name></faction></voucher>");
  EXPECT_TRUE(MissionsListReplies::ReadVouchers(oStringA(body.c_str()), &vouchers));
  ASSERT_EQ(vouchers.Count(), 3u);
  // The key is the start of the text shown for the entry and ends right after "#value=", so
  // building the list only has to add the sum and a semicolon. Kind and jurisdiction are both part
  // of it, which is what keeps their sums separate.
  const auto* alpha = vouchers.Find(oStringA("$EXT_PANEL_vouchers_bounty:#jurisdiction=Alpha:#value="));
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(alpha->value, 120u);
  const auto* bond = vouchers.Find(oStringA("$EXT_PANEL_vouchers_bond:#jurisdiction=Alpha:#value="));
  ASSERT_NE(bond, nullptr);
  EXPECT_EQ(bond->value, 5u);
  const auto* beta = vouchers.Find(oStringA("$EXT_PANEL_vouchers_bounty:#jurisdiction=Beta:#value="));
  ASSERT_NE(beta, nullptr);
  EXPECT_EQ(beta->value, 4294967295u);
  EXPECT_TRUE(MissionsListReplies::ReadVouchers(oStringA("not xml"), &vouchers));
  EXPECT_EQ(vouchers.Count(), 0u);
}

// A mission source whose rows a test edits directly between updates. FillEntry does not check the
// index, so it must be below GetEntryCount.
struct Missions final : MissionPanelEntrySource {
  uint32_t GetEntryCount() const override { return static_cast<uint32_t>(rows.size()); }
  void FillEntry(uint32_t index, MissionPanelRow* row) const override { *row = rows[index]; }
  std::vector<MissionPanelRow> rows;
};

// Location and time are the same for each mission, so rows differ only in what a test passes or
// changes afterwards.
MissionPanelRow Mission(uint64_t id, const char* label, int32_t state, int32_t alert) {
  MissionPanelRow row;
  row.id = id;
  row.label = oStringA(label);
  row.location = oStringA("Where");
  row.time = oStringA("When");
  row.state = state;
  row.alert = alert;
  return row;
}

// Runs the list against a real ExternalDataPanel proxy with no web connection, so replies come in
// only when a test hands them over. The list holds the address of missions and is declared after
// it, so it is destroyed first.
class MissionsListTest : public hud_test::HudTest {
 protected:
  void SetUp() override {
    // A fatal failure in the base SetUp would only return from that function; the wrapper makes it
    // stop this one as well.
    ASSERT_NO_FATAL_FAILURE(HudTest::SetUp());
    Open("ExternalDataPanel");
    external = GetHudPanelProxies(*this).external;
    ASSERT_NE(external, nullptr);
    list = std::make_unique<MissionsList>(&missions, nullptr);
    list->Bind(external);
  }
  // The calls of one update (at most one is expected).
  std::vector<std::string> Step(int32_t tab, bool opened, uint64_t commander, uint64_t now, size_t expected) {
    // The result of Update is dropped here, because these tests compare what reached the movie.
    list->Update(tab, opened, commander, now);
    return Calls(expected);
  }

  ExternalDataPanelProxy* external = nullptr;
  Missions missions;
  std::unique_ptr<MissionsList> list;
};

// The first update on tab 6 sends even an empty list. From then on an update sends only when the
// rows differ from those last sent, so the silent updates in between matter as much as the ones
// that send.
TEST_F(MissionsListTest, TheFirstUpdateOnTheTabSendsAndLaterOnlyChangesDo) {
  EXPECT_TRUE(Step(5, true, 42, 0, 0).empty()) << "another tab";
  EXPECT_EQ(Step(6, false, MissionsList::kNoCommander, 0, 1),
            (std::vector<std::string>{"ExternalDataPanel.SetMissionList([])"}));
  EXPECT_TRUE(Step(6, false, MissionsList::kNoCommander, 0, 0).empty());
  missions.rows.push_back(Mission(3, "$M;", 0, 0));
  EXPECT_EQ(Step(6, false, MissionsList::kNoCommander, 0, 1).size(), 1u) << "a new mission";
  // The id and the number of rows stay the same, so comparing only those would miss this change.
  missions.rows[0].time = oStringA("Later");
  EXPECT_EQ(Step(6, false, MissionsList::kNoCommander, 0, 1).size(), 1u) << "a changed text";
  EXPECT_TRUE(Step(6, false, MissionsList::kNoCommander, 0, 0).empty());
  // Binding again makes the list forget what it sent, so the unchanged rows go out once more.
  list->Bind(external);
  EXPECT_EQ(Step(6, false, MissionsList::kNoCommander, 0, 1).size(), 1u) << "after a binding";
}

// Both replies are handed over directly, so one update sends missions, fines and vouchers in a
// single call. The source gives the later mission first, which means the order checked below has
// to come from the list itself.
TEST_F(MissionsListTest, FinesAndVouchersFollowTheMissionsWithRunningUids) {
  const uint64_t big = (1ull << 32) + 5;
  missions.rows = {Mission(big, "$Late;", 1, 1), Mission(2, "$Early;", 0, 0)};
  // The second fine is inactive, so the group of 150 becomes dormant, and that is where the
  // dormant text looked for below comes from.
  list->OnFinesReply(
      oStringA(Fines(Fine("100", "20", "true", Hex("Police")) + Fine("50", "10", "false", Hex("Police"))).c_str()));
  list->OnVouchersReply(oStringA(Vouchers(Voucher("bounty", "30", Hex("Alpha"))).c_str()));
  const std::vector<std::string> calls = Step(6, false, MissionsList::kNoCommander, 4, 1);
  ASSERT_EQ(calls.size(), 1u);
  const std::string& tree = calls[0];
  SCOPED_TRACE(tree);
  // Positions in the flattened text stand for the order of the rows: missions, then fines, then
  // vouchers, with the fines and vouchers separators between the sections.
  const size_t early = tree.find("$Early;");
  const size_t late = tree.find("$Late;");
  const size_t fine = tree.find("$EXT_PANEL_fine:#value=150:#jurisdiction=Police;");
  const size_t voucher = tree.find("$EXT_PANEL_vouchers_bounty:#jurisdiction=Alpha:#value=30;");
  EXPECT_NE(tree.find("$EXT_PANEL_missions_separator;"), std::string::npos);
  EXPECT_NE(tree.find("$INT_PANEL_dormant_bounty;"), std::string::npos);
  ASSERT_NE(early, std::string::npos);
  ASSERT_NE(fine, std::string::npos);
  ASSERT_NE(voucher, std::string::npos);
  EXPECT_LT(early, late);
  EXPECT_LT(late, tree.find("$EXT_PANEL_fines_separator;"));
  EXPECT_LT(fine, tree.find("$EXT_PANEL_vouchers_separator;"));
  EXPECT_LT(tree.find("$EXT_PANEL_vouchers_separator;"), voucher);
}

// SetClock takes a plain function, so the time lives in a global that the test can move forward.
double g_clock = 0.0;
double TestClock() { return g_clock; }

// A request needs three things at once: the missions tab, an opening and a commander. The first
// three updates each lack one of them. The maps are filled beforehand so that the failed requests
// have something they could wrongly clear.
TEST_F(MissionsListTest, OpeningTheTabAsksForFinesAndVouchersAndAFailedRequestKeepsTheMaps) {
  oWeb::WebApiRequestBase::SetClock(&TestClock);
  g_clock = 100.0;
  list->OnFinesReply(oStringA(Fines(Fine("100", "20", "true", Hex("Police"))).c_str()));
  list->OnVouchersReply(oStringA(Vouchers(Voucher("bounty", "30", Hex("Alpha"))).c_str()));

  list->Update(6, true, MissionsList::kNoCommander, 0);
  EXPECT_FALSE(list->FinesRequest().IsPending()) << "no commander: nothing is asked";
  EXPECT_FALSE(list->VouchersRequest().IsPending());
  list->Update(6, false, 42, 0);
  EXPECT_FALSE(list->FinesRequest().IsPending()) << "only an opening asks";
  list->Update(5, true, 42, 0);
  EXPECT_FALSE(list->FinesRequest().IsPending()) << "another tab";

  list->Update(6, true, 42, 0);
  EXPECT_TRUE(list->FinesRequest().IsPending());
  EXPECT_TRUE(list->VouchersRequest().IsPending());
  // Without a connection every attempt fails; the requests give up after
  // their retries and the maps stay as they were.
  for (int i = 0; i < 10 && (list->FinesRequest().IsPending() || list->VouchersRequest().IsPending()); ++i) {
    // Each round moves the clock past the retry delay so that the next attempt is due without any
    // real waiting. The limit of ten rounds ends the loop even if a request never gives up.
    g_clock += oWeb::WebApiRequest::kRetryDelay + 1.0;
    // A failed attempt brings nothing to read, so Update reports false each time.
    EXPECT_FALSE(list->Update(6, false, 42, 0));
  }
  EXPECT_TRUE(list->FinesRequest().IsFinished());
  EXPECT_TRUE(list->VouchersRequest().IsFinished());
  ASSERT_NE(Group(list->Fines(), "Police"), nullptr);
  EXPECT_EQ(Group(list->Fines(), "Police")->amount, 100u);
  EXPECT_EQ(list->Vouchers().Count(), 1u);
  // The clock is shared by all requests in the process, so it must not stay on this test's
  // function.
  oWeb::WebApiRequestBase::SetClock(nullptr);
}

// The uids of the entries (separators give none), read as the movie gets
// them: {"high", "low"}.
std::vector<uint64_t> Uids(const UIValueRef& list) {
  // ToKitValue needs a movie to build its objects in, so a minimal one is made just for the
  // reading. If it can't be created, or the list is null, the result is empty.
  sui::MovieData data;
  data.width = data.height = 16;
  sui::MovieDef* def = new sui::MovieDef(std::move(data), "uids.suim", sui::LoaderStates{});
  sui::Movie* movie = def->CreateInstance(sui::MemoryParams{});
  std::vector<uint64_t> uids;
  const UIRef<UIValueArray> rows = list ? list->AsArray() : UIRef<UIValueArray>();
  for (uint32_t i = 0; rows && movie != nullptr && i < rows->Count(); ++i) {
    const auto* row = dynamic_cast<const UIDataObject*>(rows->At(i).Get());
    // Rows whose first field is not "uid" are passed over, which is how the separators drop out.
    if (row == nullptr || std::string(row->FieldName(0)) != "uid") continue;
    sui::Value kit, high, low;
    row->FieldValue(0)->ToKitValue(&kit, movie);
    kit.GetMember("high", &high);
    kit.GetMember("low", &low);
    // The high word is widened to 64 bits before the shift, since shifting a 32-bit value by 32 is
    // undefined. High 1 and low 5 give 4294967301.
    uids.push_back((uint64_t{high.GetUInt()} << 32) | low.GetUInt());
  }
  // The kit values end with each pass of the loop, so none of them is left when the movie goes,
  // and the movie goes before its definition.
  if (movie != nullptr) movie->Release();
  def->Release();
  return uids;
}

// Calls BuildList directly with one fine and one voucher, so the expected uids are the missions'
// own, then the fine, then the voucher.
TEST_F(MissionsListTest, UidsRunOnFromTheLastMissionAndTimesCountDownToTheExpiry) {
  FinesMap fines;
  MissionsListReplies::ReadFines(oStringA(Fines(Fine("10", "100", "true", Hex("A"))).c_str()), &fines);
  VouchersMap vouchers;
  MissionsListReplies::ReadVouchers(oStringA(Vouchers(Voucher("bond", "3", Hex("B"))).c_str()), &vouchers);
  const uint64_t big = (1ull << 32) + 5;
  struct Case {
    const char* what;
    std::vector<MissionPanelRow> rows;
    uint64_t now;
    std::vector<uint64_t> uids;
    const char* time;
  };
  // The fine expires at 100. At 40 the remaining time is 60, at 100 it is 0, and at 500 it stays 0
  // where an unsigned 100 - 500 would wrap to a huge number. In the last case 0xFFFFFFFF + 1 must
  // give high 1 and low 0, so the two words can't be counted separately.
  const Case cases[] = {
      {"no missions: the first fine is 1", {}, 40, {1, 2}, "$TIME_HOURS_MINUTES:#value=60;"},
      {"the carry reaches the high word",
       {Mission(big, "$M;", 0, 0)},
       100,
       {big, big + 1, big + 2},
       "$TIME_HOURS_MINUTES:#value=0;"},
      {"the low word wraps",
       {Mission(0xFFFFFFFFull, "$M;", 0, 0)},
       500,
       {0xFFFFFFFFull, 1ull << 32, (1ull << 32) + 1},
       "$TIME_HOURS_MINUTES:#value=0;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const UIValueRef built = MissionsList::BuildList(c.rows, fines, vouchers, c.now);
    EXPECT_EQ(Uids(built), c.uids);
    EXPECT_NE(frontend_test::DescribeValue(built).find(c.time), std::string::npos);
  }
}

}  // namespace missions_list_test
