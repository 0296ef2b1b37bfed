/*
 * Checks how channel entries become a sorted, headed list, how the prompt and reply texts are
 * formed, and where a chat line goes. Entry builds the input and Rows turns the resulting value
 * array back into short texts, so a whole list compares in one step. The list and chat line tests
 * run from tables of cases, while others make calls whose results depend on the calls before them.
 * The fixture sets up the symbol table and a value pool around each test, and every value must be
 * released before teardown.
 */
#include "engine/ui/ui_comms_channels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/core/text/symbol.h"

namespace comms_channels_test {

// The last two arguments default to 0, meaning no request and no voice kind, so a plain friend or
// local entry needs only the three flags.
UIChannelEntry Entry(int32_t id, const char* label, bool voice, bool isFriend, bool local, int32_t request = 0,
                     int32_t kind = 0) {
  UIChannelEntry e;
  e.playerId = id;
  // The upper half is 1 and the lower half the id: id 5 gives 0x100000005. The cast to 32 bits
  // keeps a negative id from spreading its sign over the upper half.
  e.objectId = (uint64_t{1} << 32) | static_cast<uint32_t>(id);
  e.label = label;
  e.voice = voice;
  e.isFriend = isFriend;
  e.local = local;
  e.requestState = request;
  e.voiceKind = kind;
  return e;
}

// The rows as "label" (separators as "-label").
std::vector<std::string> Rows(const UIRef<UIValueArray>& list) {
  std::vector<std::string> rows;
  // A null list counts as empty and gives no rows, which is what the case without entries expects.
  for (uint32_t i = 0; list && i < list->Count(); ++i) {
    // A row of another type, or a null one, becomes "?" instead of ending the test, so the
    // comparison shows at which position it stood.
    const auto* row = dynamic_cast<const UIDataObject*>(list->At(i).Get());
    if (row == nullptr) {
      rows.push_back("?");
      continue;
    }
    // Only the name of the first field tells a separator from an entry. The label is field 1 in a
    // separator and field 2 in an entry, so a change to the field order must be followed here.
    const bool separator = std::string(row->FieldName(0)) == "isSeparator";
    const UIValueRef label = row->FieldValue(separator ? 1 : 2);
    std::string text = separator ? "-" : "";
    text += label->AsStringA().Text();
    // Entries also carry field 4, the voice state, so "&vo" of kind 4 reads "&vo/4".
    if (!separator) text += "/" + std::to_string(row->FieldValue(4)->AsInt());
    rows.push_back(text);
  }
  return rows;
}

class UICommsChannelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(UIValuePool::Create(128));
  }
  void TearDown() override {
    // Counted before the pool is destroyed, so a value still held by a test shows up here.
    EXPECT_EQ(UIValuePool::LiveValues(), 0);
    UIValuePool::Destroy();
    oSymbolTable::ReleaseGlobal();
  }
};

TEST_F(UICommsChannelsTest, ListsSortByKeyThenNameWithOneSeparatorPerGroup) {
  const struct {
    // The entries are given out of order on purpose: in the second case "&fr" goes in first and
    // comes out next to last.
    std::vector<UIChannelEntry> entries;
    std::vector<std::string> rows;
  } cases[] = {
      // Only friends: the friends separator first; equal keys by name
      // without case.
      {{Entry(1, "&zed", false, true, false), Entry(2, "&Amy", false, true, false),
        Entry(3, "&bob", false, true, false)},
       {"-$COMMS_channel_friends;", "&Amy/2", "&bob/2", "&zed/2"}},
      // Voice, a pending request, local and friends, each group headed once;
      // a local friend ranks above a local stranger.
      {{Entry(1, "&fr", false, true, false), Entry(2, "&lo", false, false, true), Entry(3, "&lofr", false, true, true),
        Entry(4, "&vo", true, false, false, 0, 4), Entry(5, "&pe", false, false, false, 1),
        Entry(6, "&ac", false, false, false, 2)},
       {"-$COMMS_channel_voice_comms;", "&vo/4", "-$COMMS_channel_pending_voice_request;", "&pe/1",
        "-$COMMS_channel_local;", "&lofr/2", "&lo/2", "-$COMMS_channel_friends;", "&fr/2", "&ac/7"}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    // In the mixed case "&ac", with request state 2, sorts last and gets no heading of its own.
    // The states in the rows follow from the entries: request 1 gives "&pe/1", request 2 gives
    // "&ac/7", and no request and no kind give 2.
    EXPECT_EQ(Rows(UIComms::BuildGroupList(c.entries)), c.rows);
  }
  // A label without "&" ranks below one with it; a voice kind of 2 above.
  EXPECT_LT(Entry(1, "x", false, false, false).SortKey(), Entry(1, "&x", false, false, false).SortKey());
  EXPECT_EQ(Entry(1, "&x", false, false, false, 0, 2).SortKey(), 3u);
}

TEST_F(UICommsChannelsTest, VoiceStatesPromptsRepliesAndTabs) {
  const struct {
    // The request state goes before the voice kind: {2, 5} gives 7 and {1, 5} gives 1, although
    // kind 5 is set in both. Without a request, kinds 3 and 6 come back as they are, while 7 and 2
    // both give 2.
    int32_t request, kind, state;
  } states[] = {{2, 5, 7}, {1, 5, 1}, {3, 0, 1}, {0, 3, 3}, {0, 6, 6}, {0, 7, 2}, {0, 2, 2}};
  for (const auto& s : states) {
    EXPECT_EQ(Entry(1, "&a", false, false, false, s.request, s.kind).VoiceState(), s.state);
  }

  // Shortening starts at eight letters and keeps the first two and the last three: "Ariadnes"
  // becomes "Ar..nes", while the seven letters of "Seven77" stay. A text starting with "$" stays
  // whole however long it is, since a cut would break the key.
  EXPECT_STREQ(UIComms::ChatPrompt("Ariadnes", true).Text(),
               "$CHAT_sent_message_leader:#name=Ar..nes;$CHAT_message_prompt;");
  EXPECT_STREQ(UIComms::CompactName("Cassandra", true).Text(), "Ca..dra");  // nine letters
  EXPECT_STREQ(UIComms::CompactName("Cassandr", false).Text(), "Cassandr");
  EXPECT_STREQ(UIComms::CompactName("Seven77", true).Text(), "Seven77");
  EXPECT_STREQ(UIComms::CompactName("$CHAT_voice_comms_group;", true).Text(), "$CHAT_voice_comms_group;");
  EXPECT_STREQ(UIComms::ChatPrompt("", true).Text(), "$CHAT_message_prompt;");

  UIComms::PromptNames names;
  // The same name three times gives 0, 1 and then -1, so the order of these calls matters.
  EXPECT_EQ(names.Next("Ann"), 0);
  EXPECT_EQ(names.Next("Ann"), 1);
  EXPECT_EQ(names.Next("Ann"), -1);

  // The first flag is success and the second opening or closing. A failed opening is reported, a
  // failed closing gives an empty text.
  EXPECT_STREQ(UIComms::ChannelReplyText(true, true, "Wing").Text(), "$COMMS_channel_open:#name=Wing;");
  EXPECT_STREQ(UIComms::ChannelReplyText(true, false, "Wing").Text(), "$COMMS_channel_close:#name=Wing;");
  EXPECT_STREQ(UIComms::ChannelReplyText(false, true, "Wing").Text(), "$COMMS_channel_failed_to_open;");
  EXPECT_TRUE(UIComms::ChannelReplyText(false, false, "Wing").IsEmpty());

  UIComms::Tabs tabs;
  tabs.selected = 2;
  tabs.Update(3);
  EXPECT_TRUE(tabs.available[0] && tabs.available[2]);
  EXPECT_EQ(tabs.selected, 2);
  // With no members, tabs 0 and 2 are no longer available, so the selected tab 2 falls back to 1.
  tabs.Update(0);
  EXPECT_FALSE(tabs.available[0] || tabs.available[2]);
  EXPECT_EQ(tabs.selected, 1);
}

TEST_F(UICommsChannelsTest, UpdatesReportOnlyEntriesThatCameWentOrChanged) {
  UIChannelList list;
  // Each round offers the full set again between BeginUpdate and EndUpdate. An entry left out of a
  // round is dropped at its end.
  list.BeginUpdate();
  list.Offer(Entry(1, "&a", false, true, false));
  list.Offer(Entry(2, "&b", false, false, true));
  EXPECT_TRUE(list.EndUpdate());
  list.BeginUpdate();
  list.Offer(Entry(1, "&a", false, true, false));
  list.Offer(Entry(2, "&b", false, false, true));
  EXPECT_FALSE(list.EndUpdate());  // the same entries: nothing to send
  list.BeginUpdate();
  list.Offer(Entry(1, "&a", true, true, false));  // joined the voice group
  list.Offer(Entry(2, "&b", false, false, true));
  EXPECT_TRUE(list.EndUpdate());
  list.BeginUpdate();
  list.Offer(Entry(1, "&a", true, true, false));
  EXPECT_TRUE(list.EndUpdate());  // the unseen entry went
  EXPECT_EQ(list.Count(), 1u);
  // The list has one entry and has just changed, yet Send gives false when both arguments are
  // null.
  EXPECT_FALSE(list.Send(nullptr, nullptr));
}

TEST_F(UICommsChannelsTest, ChatLinesGoToTheirTargetOrSayThereIsNone) {
  // The first member is the kind: 1 a player, 2 a group, 3 the voice group; a default target has
  // kind 0, none.
  UIChatTarget player{1, 7, "&Ann"};
  UIChatTarget group{2, 9, "Wing"};
  UIChatTarget voice{3, 0, ""};
  const struct {
    UIChatTarget target;
    const char* typed;
    UIChatLine parsed;
    // Members of the voice group. With 2 the line is logged under the group's name, with 0 the log
    // text is empty, but the kind of action is the same.
    int32_t members;
    UIChatAction::Kind kind;
    const char* log;
    int32_t targetAfter;
  } cases[] = {
      {UIChatTarget{}, "hello", {false, {}, "hello"}, 0, UIChatAction::kLog, "$CHAT_no_target_selected;", 0},
      {UIChatTarget{}, "/w Ann hi", {true, player, "hi"}, 0, UIChatAction::kToPlayer, "hi", 1},
      {UIChatTarget{},
       "/w Nobody",
       {true, UIChatTarget{}, "unknown commander"},
       0,
       UIChatAction::kLog,
       "unknown commander",
       0},
      {group, "go", {false, {}, "go"}, 0, UIChatAction::kToGroup, "", 2},
      {voice, "all", {false, {}, "all"}, 2, UIChatAction::kToVoiceGroup, "$CHAT_voice_comms_group;", 3},
      {voice, "all", {false, {}, "all"}, 0, UIChatAction::kToVoiceGroup, "", 3},
      {player, "", {false, {}, ""}, 0, UIChatAction::kNothing, "", 1},                   // an empty line
      {UIChatTarget{}, "/w Ann", {true, player, ""}, 0, UIChatAction::kNothing, "", 1},  // names, says nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // A copy, because the call may change the target: "/w Ann hi" starts from kind 0 and leaves
    // kind 1, while "/w Nobody" leaves it at 0.
    UIChatTarget target = c.target;
    const UIChatAction action = UIComms::SubmitChatLine(c.typed, c.parsed, c.members, &target);
    EXPECT_EQ(action.kind, c.kind);
    EXPECT_STREQ(action.log.Text(), c.log);
    EXPECT_EQ(target.kind, c.targetAfter);
  }

  // Selecting a target: the selected contact, else the voice group with
  // members; a set target stays; the compact flag is cleared.
  UIChatTarget target;
  bool compact = true;
  UIComms::SelectChatTarget(nullptr, 0, &target, &compact);
  EXPECT_EQ(target.kind, 0);
  EXPECT_FALSE(compact);
  UIComms::SelectChatTarget(nullptr, 3, &target, &compact);
  EXPECT_EQ(target.kind, 3);
  EXPECT_STREQ(target.PromptName().Text(), "$CHAT_voice_comms_group;");
  // The voice group is already the target here, so passing a contact changes nothing.
  UIComms::SelectChatTarget(&player, 3, &target, &compact);
  EXPECT_EQ(target.kind, 3);
  // Without this reset the voice group would stay the target and the group with id 9 would not be
  // taken.
  target = UIChatTarget{};
  UIComms::SelectChatTarget(&group, 3, &target, &compact);
  EXPECT_EQ(target.id, 9u);
  EXPECT_STREQ(target.PromptName().Text(), "Wing");
}

}  // namespace comms_channels_test
