// The social, comms-list, HUD and map data objects in field order, the
// shown name of a navigation target by category and scan, the contact
// test, and the last usable display mode (an empty list gives no index).
#include "game/frontend/ui_panel_data.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>

#include "comms_fixture.h"
#include "frontend_fixture.h"
#include "game/frontend/location_texts.h"
#include "game/interfaces/body_scan_provider.h"

namespace {

using frontend_test::DescribeValue;
using PanelDataTest = frontend_test::FrontEndTest;

// DescribeValue turns each built object into text, which is compared as a whole, so a wrong name,
// order, type or value fails in one place. Unsigned numbers carry a trailing u: membersCount 4
// reads "4u", while voiceState reads plain "2". A null array shows as null and an empty one as [].
TEST_F(PanelDataTest, EachBuilderSetsItsFieldsInOrder) {
  // Only the first float differs from 1, so the expected alpha of 0.25 shows that MakeMapLabel
  // reads index 0. The value is exact in binary and prints without rounding.
  const float colour[4] = {0.25f, 1, 1, 1};
  struct Case {
    UIValueRef value;
    const char* expected;
  };
  // The objects are all built before the first comparison and stay alive together until the test
  // ends, so the value pool must have room for the whole table.
  const Case cases[] = {
      {UIData::MakeGroupEntry(3, "Wing", 4), "{groupId: 3u, groupName: \"Wing\", membersCount: 4u}"},
      {UIData::MakeGroupRequestEntry(9, "Wing", 1), "{requestId: 9u, groupName: \"Wing\", membersCount: 1u}"},
      {UIData::MakeGroupsData(UIValueArray::Create(0), nullptr), "{invites: [], groups: null}"},
      {UIData::MakeYourGroupData(UIValueArray::Create(0), UIValueArray::Create(0), UIValueArray::Create(0), 5, "Wing",
                                 7, "Ann", true),
       "{requests: [], online: [], offline: [], groupId: 5u, groupName: \"Wing\", ownerPlayerId: 7u, "
       "ownerPlayerName: \"Ann\", ownerIsYou: true}"},
      {UIData::MakeGroupSearchEntry(5, "Wing", 2, true, false),
       "{groupId: 5u, groupName: \"Wing\", membersCount: 2u, requestSent: true, alreadyIn: false}"},
      {UIData::MakeOwnGroupSummary(5, "Wing", 3), "{ownGroupId: 5u, ownGroupName: \"Wing\", requests: 3u}"},
      {UIData::MakeMessage("$SOCIAL_done;"), "{message: \"$SOCIAL_done;\"}"},
      {UIData::MakeCommsPlayerEntry(7, 1, oStringA("&Ann"), true, 2),
       "{playerID: 7u, objectID: {}, label: \"&Ann\", hasOptions: true, voiceState: 2}"},
      {UIData::MakeListSeparator(oStringA("$COMMS_channel_local;")),
       "{isSeparator: true, label: \"$COMMS_channel_local;\"}"},
      {UIData::MakeHudMessage(2, oStringA("$LONG;"), oStringA("$SHORT;")),
       "{priority: 2, message: \"$LONG;\", shortMessage: \"$SHORT;\"}"},
      {UIData::MakeIdName(1, oStringA("Cmdr")), "{id: {}, name: \"Cmdr\"}"},
      {UIData::MakeMapLabel(oStringA("Sol"), colour, false, true, true),
       "{label: \"Sol\", alpha: 0.25, hasStoredShip: false, hasMission: true, labelVisible: true}"},
  };
  for (const Case& c : cases) EXPECT_EQ(DescribeValue(c.value), c.expected);
}

// A scan provider whose answers come from a map keyed by the body's address value, so a test
// states exactly which bodies have a record and with which levels.
struct Scans final : BodyScanProvider {
  bool MayShowSystem(SystemAddress, bool* known) const override {
    *known = true;
    return true;
  }
  // A body without a record returns false and leaves `levels` untouched, so the caller must not
  // read the array in that case.
  bool GetScanLevels(BodyAddress body, bool levels[4]) const override {
    auto it = records.find(body.Value());
    if (it == records.end()) return false;
    for (int i = 0; i < 4; ++i) levels[i] = it->second[i];
    return true;
  }
  int32_t GetScanState(BodyAddress) const override { return 0; }
  std::map<uint64_t, std::array<bool, 4>> records;
};

TEST(TargetNameTextTest, KnownTargetsShowTheirNameOnceIdentified) {
  Scans scans;
  // These records separate the roles of the first two levels. Body 11 has both and shows its name.
  // Body 12 has only the first and gets the "not scanned" text with kind 5. Body 13 lacks the
  // first, and its other three levels do not make up for it. Body 14, used below, has no record.
  scans.records[11] = {true, true, false, false};
  scans.records[12] = {true, false, false, false};
  scans.records[13] = {false, true, true, true};
  struct Case {
    int32_t category;
    uint64_t body;
    int32_t state;
    bool flag;
    bool answer;
    const char* text;
    uint32_t kind;
  };
  // Category 0 goes by state and needs no body: 2 answers, 1 does not. Categories 3 and 4 are
  // refused even with body 11, and category 10 is refused although state 2 and the flag are set as
  // well.
  const Case cases[] = {
      {0, 0, 2, false, true, "Sol", 0},
      {0, 0, 1, false, false, "-", 99},
      {1, 11, 0, false, true, "Sol", 1},
      {2, 12, 0, false, true, "$EXT_PANEL_location_not_scanned;", 5},
      {5, 13, 0, false, false, "-", 99},
      {6, 14, 0, false, false, "-", 99},
      {3, 11, 0, false, false, "-", 99},
      {4, 11, 0, false, false, "-", 99},
      {7, 0, 0, true, true, "Sol", LocationKindOfCategory(7)},
      {8, 0, 0, false, false, "-", 99},
      {10, 11, 2, true, false, "-", 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.category);
    TargetNameRecord target;
    target.category = c.category;
    target.body = BodyAddress(c.body);
    target.state = c.state;
    target.flag = c.flag;
    target.name = "Sol";
    // A case without an answer expects these start values back, which shows that the text and the
    // kind are left alone when TargetNameText returns false.
    oStringA text("-");
    uint32_t kind = 99;
    bool identified = false;
    EXPECT_EQ(TargetNameText(&scans, target, &text, &kind, &identified), c.answer);
    EXPECT_STREQ(text.Text(), c.text);
    EXPECT_EQ(kind, c.kind);
    // An answer alone does not mean identified: body 12 returns true with the "not scanned" text,
    // and `identified` must stay false.
    EXPECT_EQ(identified, c.answer && std::string(c.text) == "Sol");
  }
  // Without a scan provider no body is known; outs may be left out.
  TargetNameRecord body;
  body.category = 1;
  EXPECT_FALSE(TargetNameText(nullptr, body, nullptr, nullptr, nullptr));
  body.category = 0;
  body.state = 2;
  EXPECT_TRUE(TargetNameText(nullptr, body, nullptr, nullptr, nullptr));
}

// The search wants the highest index whose flag is 0: flags 0, 1, 0, 1 give true and index 2. With
// 1, 1, 1 there is none, so the answer is false, yet the index is still set to the last one, 2. A
// false answer therefore does not tell whether the index was written.
TEST(FindLastUnflaggedModeTest, TheLastUnflaggedEntryElseTheLastIndex) {
  const auto modes = [](std::initializer_list<uint8_t> flags) {
    std::vector<frontend::DisplayModeEntry> list;
    for (const uint8_t flag : flags) {
      frontend::DisplayModeEntry entry;
      entry.flag = flag;
      // Each entry gets the same two sub-entries, so the flag is the only difference the search
      // can go by.
      entry.subEntries = {1, 2};
      list.push_back(entry);
    }
    return list;
  };
  struct Case {
    std::vector<frontend::DisplayModeEntry> modes;
    bool answer;
    int32_t index;
  };
  const Case cases[] = {
      {modes({0, 1, 0, 1}), true, 2},
      {modes({0}), true, 0},
      {modes({1, 1, 1}), false, 2},
      {modes({}), false, 42},  // nothing to index: the caller's value stays
  };
  for (const Case& c : cases) {
    // Set anew for each case, so that the empty list can show an index that was not written.
    int32_t index = 42;
    EXPECT_EQ(FindLastUnflaggedMode(&index, c.modes), c.answer);
    EXPECT_EQ(index, c.index);
  }
}

class ContactShownTest : public comms_test::CommsWorld {};

// The strength limit includes 1.0: exactly 1.0 is shown and 0.99 is not.
TEST_F(ContactShownTest, AContactIsShownWhenLiveAndStrongEnough) {
  const GameObjectHandle ship = Ship("Kay");
  EXPECT_TRUE(IsContactShown(ship, 1.0f));
  EXPECT_FALSE(IsContactShown(ship, 0.99f));
  // A strength of 5 is well above the limit, so here and after the kill only the handle can be the
  // reason for the refusal.
  EXPECT_FALSE(IsContactShown(GameObjectHandle(), 5.0f));
  ship.KillObject(0);
  // The kill may take effect only in a later pass, so the world is run until the handle is no
  // longer live; checking earlier could still find the contact shown.
  PassUntil([&] { return !ship.IsLive(); });
  EXPECT_FALSE(IsContactShown(ship, 5.0f));
}

}  // namespace
