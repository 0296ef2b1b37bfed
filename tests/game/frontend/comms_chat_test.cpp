// The chat of the comms panel: the command parser's cases, received lines
// (muted senders, groups, channel flags, reply targets), the log pump's
// pacing, filter and history, the bound on waiting lines, the player
// pop-up's entries, typed lines and the nested log rebuild.
#include "game/frontend/comms_chat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comms_fixture.h"

namespace {

using comms_test::CommsWorld;

// Fixture with one chat wired to the world's fake host, voice service and recorder. Tests change
// those fakes between calls and the chat sees the change; the log movie is bound only by tests
// that call BindLog.
class CommsChatTest : public CommsWorld {
 protected:
  void SetUp() override {
    // A fatal assertion returns only from the function it sits in, so the wrapper is what stops
    // this SetUp from building a chat on a world that failed to come up.
    ASSERT_NO_FATAL_FAILURE(CommsWorld::SetUp());
    chat = std::make_unique<CommsChat>(&host_, &voice_, &recorder_);
  }
  void OnTearDown() override { chat.reset(); }
  // The log movie as the chat's first proxy.
  void BindLog() {
    ScreenMovieBinding* log = Movie("Log");
    proxy = log->GetProxy<LogProxy>();
    ASSERT_NE(proxy, nullptr);
    chat->SetLogProxies(proxy, nullptr);
  }
  void Queue(int n) {
    for (int i = 0; i < n; ++i) chat->PostSystemMessage(oStringA::FromFormat("line %d", i), false);
  }
  std::unique_ptr<CommsChat> chat;
  UIMovieProxy* proxy = nullptr;
};

TEST_F(CommsChatTest, TheParserSplitsCommandsAndNamesItsTargets) {
  const GameObjectHandle bob = Ship("Bob");
  const GameObjectHandle owned = Ship("!Ola");
  host_.ships = {owned, bob};
  voice_.players = {{"Zed", 77}};
  const GameObjectHandle replyShip = Ship("Rae");
  struct Case {
    const char* text;
    int reply;  // 0 none, 1 a live ship, 2 a peer by id, 3 a player who is no peer
    int32_t members;
    // Plain chat gives false and a recognised command true. Rows with an error text are true only
    // because the call passes true as its last argument.
    bool result;
    const char* command;
    const char* body;
    int32_t type;  // the target's type afterwards (it starts as 9)
    int32_t id;
  };
  // "/r" alone is too short to be a command. Without a reply target even "/rx hi" is an error, but
  // with one it is plain chat, since the word is neither r nor reply. Reply and target commands
  // leave the space on the body (" hi"), voice commands keep it on the command ("/v "). "/vhello"
  // still selects the voice group, with the whole text as body and no command, while "/tbob" fails
  // and names the whole word.
  const Case cases[] = {
      {"", 0, 0, false, "", "", 9, -1},
      {"/r", 1, 0, false, "", "/r", 9, -1},
      {"hello there", 1, 0, false, "", "hello there", 9, -1},
      {"/x what", 1, 0, false, "", "/x what", 9, -1},
      {"/r hi", 1, 0, true, "/r", " hi", 1, -1},
      {"/R hi", 2, 0, true, "/R", " hi", 2, 5},
      {"/reply hi", 1, 0, true, "/reply", " hi", 1, -1},
      {"/rx hi", 1, 0, false, "", "/rx hi", 9, -1},
      {"/rx hi", 0, 0, true, "", "$CHAT_no_reply_target;", 9, -1},
      {"/r hi", 3, 0, true, "", "$CHAT_no_reply_target;", 9, -1},
      {"/t bob hello", 0, 0, true, "/t bob", " hello", 1, -1},
      {"/target BOB hello", 0, 0, true, "/target BOB", " hello", 1, -1},
      {"/tbob hello", 0, 0, true, "", "$CHAT_cannot_find_target:#name=&/tbob;", 9, -1},
      {"/t ola hi", 0, 0, true, "", "$CHAT_cannot_find_target:#name=&ola;", 9, -1},
      {"/t zed hi", 0, 0, true, "/t zed", " hi", 2, 77},
      {"/t nobody at all", 0, 0, true, "", "$CHAT_cannot_find_target:#name=&nobody;", 9, -1},
      {"/t ", 0, 0, true, "", "$CHAT_cannot_find_target:#name=&;", 9, -1},
      {"/v hi", 0, 2, true, "/v ", "hi", 3, -1},
      {"/voice hi", 0, 1, true, "/voice ", "hi", 3, -1},
      {"/voicegroup hi", 0, 1, true, "/voicegroup ", "hi", 3, -1},
      {"/vhello", 0, 1, true, "", "/vhello", 3, -1},
      {"/v hi", 0, 0, true, "", "$CHAT_voice_comms_group_empty;", 9, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " reply " + std::to_string(c.reply));
    chat->replyTarget = ChatTarget();
    if (c.reply == 1) chat->replyTarget = ChatTarget::ForShip(replyShip);
    // Values 2 and 3 store the same target, id 5. They differ in whether the voice service lists 5
    // as a peer, so a stored id is checked again when the reply is parsed.
    if (c.reply >= 2) {
      chat->replyTarget.type = 2;
      chat->replyTarget.id = 5;
    }
    voice_.peers = {};
    if (c.reply == 2) voice_.peers = {5};
    voice_.members = c.members;
    ChatTarget target;
    // Odd starting values show what the parser writes: type stays 9 for plain chat and errors,
    // whereas the id of 3 is replaced in each row, by -1 when the target has none.
    target.type = 9;
    target.id = 3;
    oStringA command("stale"), body;
    EXPECT_EQ(chat->ParseChatCommand(oStringA(c.text), &target, &command, &body, true), c.result);
    EXPECT_STREQ(command.Text(), c.command);
    EXPECT_STREQ(body.Text(), c.body);
    EXPECT_EQ(target.type, c.type);
    EXPECT_EQ(target.id, c.id);
    if (c.type == 1) {
      EXPECT_TRUE(target.handle.IsSet());
    } else {
      EXPECT_FALSE(target.handle.IsSet());
    }
  }
  // The error result is the caller's.
  ChatTarget target;
  oStringA command, body;
  chat->replyTarget = ChatTarget();
  EXPECT_FALSE(chat->ParseChatCommand(oStringA("/r hi"), &target, &command, &body, false));
  EXPECT_STREQ(body.Text(), "$CHAT_no_reply_target;");
}

TEST_F(CommsChatTest, ReceivedLinesTakeTheirGroupFlagsAndReplyTarget) {
  const GameObjectHandle ship = Ship("Kay");
  const GameObjectHandle police = Ship("Cop");
  host_.security = {police};
  voice_.peers = {4};
  voice_.related = {6};
  voice_.muted = {9};
  host_.chatTest = {6};
  struct Case {
    int32_t sender;
    GameObjectHandle handle;
    bool isToken;
    bool channel0;
    bool kept;
    // In these rows a sender with an id gets 3 if it is a peer and 2 otherwise. With id -1 the
    // ship decides: 1 when the host counts it as security, else 0.
    int32_t group;
    bool channel1;
    const char* message;
    // 1 replies to the ship, 2 to the player id. Sender 6 comes with a ship, but being related it
    // is answered by id.
    int32_t replyType;
    int32_t replyId;
  };
  const Case cases[] = {
      {9, ship, false, true, false, 0, false, "", 0, -1},
      {3, ship, false, true, true, 2, false, "&hi", 1, -1},
      {4, GameObjectHandle(), true, false, true, 3, true, "hi", 2, 4},
      {6, ship, false, false, true, 2, true, "&hi", 2, 6},
      {-1, police, false, true, true, 1, false, "&hi", 1, -1},
      {-1, ship, false, true, true, 0, false, "&hi", 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sender);
    chat->Pending().clear();
    chat->replyTarget = ChatTarget();
    recorder_.lines.clear();
    EXPECT_EQ(chat->OnChatMessageReceived(c.sender, c.handle, oStringA("Kay"), oStringA("hi"), c.isToken, c.channel0),
              c.kept);
    ASSERT_EQ(chat->Pending().size(), c.kept ? 1u : 0u);
    EXPECT_EQ(chat->replyTarget.type, c.replyType);
    EXPECT_EQ(chat->replyTarget.id, c.replyId);
    // The recorder hears only of kept lines from a sender with an id, and gets the text without
    // the & that a plain log entry has.
    ASSERT_EQ(recorder_.lines.size(), c.kept && c.sender != -1 ? 1u : 0u);
    if (!recorder_.lines.empty()) {
      EXPECT_EQ(recorder_.lines[0], "received " + std::to_string(c.sender) + " hi");
    }
    if (!c.kept) continue;
    const CommsLogEntry& line = chat->Pending().front();
    EXPECT_EQ(line.kind, 1);
    EXPECT_EQ(line.group, c.group);
    EXPECT_EQ(line.showInMode0, c.channel0);
    EXPECT_EQ(line.showInMode1, c.channel1);
    EXPECT_STREQ(line.target.Text(), "Kay");
    EXPECT_STREQ(line.message.Text(), c.message);
  }
}

TEST_F(CommsChatTest, ThePumpShowsOneLineAnIntervalDrainingFasterWithALongQueue) {
  ASSERT_NO_FATAL_FAILURE(BindLog());
  Queue(45);
  chat->UpdateMessageLog(0.1f);
  // One call shows one line: 45 times 0.1 s would cover nine intervals, but the timer restarts at
  // a full 0.5 and the excess is not carried over.
  EXPECT_EQ(chat->Pending().size(), 44u);
  EXPECT_FLOAT_EQ(chat->Timer(), 0.5f);
  std::vector<std::string> calls = Frame();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], "Log.PushMessageToLog({type: 2, message: \"&line 0\"})");
  // 44 waiting: the timer falls 44 times as fast as the frame time.
  chat->UpdateMessageLog(0.01f);
  EXPECT_NEAR(chat->Timer(), 0.5f - 0.44f, 1e-5f);
  EXPECT_EQ(chat->Pending().size(), 44u);
  // The second 0.44 takes the remaining 0.06 below zero, which lets the next line out.
  chat->UpdateMessageLog(0.01f);
  EXPECT_EQ(chat->Pending().size(), 43u);
  EXPECT_EQ(host_.sounds, (std::vector<std::string>{"MessageCommsSystemMessage", "MessageCommsSystemMessage"}));
}

TEST_F(CommsChatTest, TheHistoryKeepsTheLastThirtyLinesTaken) {
  Queue(31);
  // Half a second covers an interval, so each pass takes a line. The cap of 200 makes a stalled
  // pump fail the next check instead of looping for ever. No movie is bound, and the lines reach
  // the history all the same.
  for (int i = 0; i < 200 && !chat->Pending().empty(); ++i) chat->UpdateMessageLog(0.5f);
  ASSERT_TRUE(chat->Pending().empty());
  ASSERT_EQ(chat->History().size(), 30u);
  EXPECT_STREQ(chat->History().front().message.Text(), "&line 1");
  EXPECT_STREQ(chat->History().back().message.Text(), "&line 30");
}

TEST_F(CommsChatTest, HiddenLinesPassAtOnceAndShownOnesSoundByGroup) {
  ASSERT_NO_FATAL_FAILURE(BindLog());
  chat->filter = 0;
  // The first four arguments are kind, group, channel 1 and channel 0. Filter 0 goes by the
  // channel 0 flag, so this line is hidden and the next one is shown.
  chat->QueueLogEntry(1, 2, true, false, oStringA("Ann"), oStringA("hidden"), false);
  chat->QueueLogEntry(1, 1, false, true, oStringA("Cop"), oStringA("stop"), false);
  chat->QueueLogEntry(0, 2, false, false, oStringA("Ann"), oStringA("mine"), false);
  // Even with no time passed, the call moves the hidden line on and goes to the next; only a shown
  // line starts the interval and ends the call.
  chat->UpdateMessageLog(0.0f);
  // The hidden line went straight to the history; the security line shows.
  EXPECT_EQ(chat->History().size(), 2u);
  EXPECT_EQ(chat->Pending().size(), 1u);
  EXPECT_EQ(
      Frame(),
      (std::vector<std::string>{"Log.PushMessageToLog({type: 0, target: \"Cop\", message: \"&stop\", group: 1})"}));
  chat->filter = 2;
  chat->UpdateMessageLog(1.0f);
  // The log's type is not the entry's kind: a received line, kind 1, goes out as type 0, and an
  // own line, kind 0, as type 1. Filter 2 shows this line though both its channel flags are false.
  EXPECT_EQ(
      Frame(),
      (std::vector<std::string>{"Log.PushMessageToLog({type: 1, target: \"Ann\", message: \"&mine\", group: 2})"}));
  EXPECT_EQ(host_.sounds, (std::vector<std::string>{"MessageCommsSecurity", "MessageCommsPlayer"}));
  struct Sound {
    int32_t group;
    const char* event;
  };
  for (const Sound& s :
       {Sound{0, "MessageCommsNPC"}, Sound{1, "MessageCommsSecurity"}, Sound{2, "MessageCommsPlayer"},
        Sound{3, "MessageCommsPlayer"}, Sound{4, "MessageCommsSystemMessage"}, Sound{7, "MessageCommsNPC"}}) {
    EXPECT_STREQ(CommsChat::SoundOf(s.group), s.event);
  }
}

TEST_F(CommsChatTest, AFloodOfLinesKeepsAtMost256WaitingInOrder) {
  object_test::LogLines log;
  Queue(300);
  EXPECT_EQ(chat->Pending().size(), CommsChat::kMaxPending);
  EXPECT_EQ(chat->Overflowed(), 44u);
  EXPECT_STREQ(chat->Pending().front().message.Text(), "&line 44");
  EXPECT_STREQ(chat->History().back().message.Text(), "&line 43");
  chat->UpdateMessageLog(0.0f);
  chat->UpdateMessageLog(0.0f);
  Queue(10);
  chat->UpdateMessageLog(0.1f);
  // The overflow from the ten new lines is not reported at once. Its report comes somewhere in the
  // next 20 calls, 2 s of frame time, so a flood does not write one log line per chat line.
  EXPECT_EQ(log.CountContaining("went to the history unshown"), 1u);
  for (int i = 0; i < 20; ++i) chat->UpdateMessageLog(0.1f);
  EXPECT_EQ(log.CountContaining("went to the history unshown"), 2u);
  EXPECT_STREQ(chat->Pending().back().message.Text(), "&line 9");
}

TEST_F(CommsChatTest, ThePopupOffersItsEntriesByVoiceStateAndRelation) {
  ASSERT_NO_FATAL_FAILURE(BindLog());
  const GameObjectHandle contact = Ship("Lee");
  host_.contacts = {contact};
  const uint64_t id = contact.GetId();
  struct Case {
    const char* name;
    bool inCall, peer, canMute, muted;
    int32_t state;
    bool request;
    uint64_t object;
    // Ids in the order shown: 0 chat, 1 and 2 start and close voice, 11 and 12 mute and unmute, 3
    // befriend, 4 ignore, 5 report.
    std::vector<int32_t> entries;
  };
  // Chat and voice entries need a peer or a contact ship, so the stranger with object 0 gets
  // neither. Voice offers 1 at state 0, 2 in a call or at states 1 and 4, and both at state 2,
  // where the other side asked. Mute entries depend on canMute, and a peer gets no 3, 4 or 5.
  const Case cases[] = {
      {"call, mutable, no peer", true, false, true, false, 0, false, id, {0, 2, 11, 3, 4, 5}},
      {"peer gets no social entries", false, true, false, false, 0, false, 0, {0, 1}},
      {"muted", false, false, true, true, 0, false, id, {0, 1, 12, 3, 4, 5}},
      {"our request waits", false, false, false, false, 1, false, id, {0, 2, 3, 4, 5}},
      {"theirs waits", false, false, false, false, 2, true, id, {0, 1, 2, 5}},
      {"open", false, false, false, false, 4, false, id, {0, 2, 3, 4, 5}},
      {"stranger elsewhere", false, false, false, false, 0, false, 0, {3, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    voice_.inCall = c.inCall ? std::set<int32_t>{8} : std::set<int32_t>{};
    voice_.peers = c.peer ? std::set<int32_t>{8} : std::set<int32_t>{};
    voice_.mutable_ = c.canMute ? std::set<int32_t>{8} : std::set<int32_t>{};
    voice_.muted = c.muted ? std::set<int32_t>{8} : std::set<int32_t>{};
    voice_.states = {{8, c.state}};
    chat->requests.clear();
    // A key with a null request is enough: the pop-up looks for the entry, not at the request, and
    // drops 3 and 4 while it exists.
    if (c.request) chat->requests[8] = nullptr;
    EXPECT_EQ(chat->ShowPlayerPopup(8, c.object), c.entries);
    EXPECT_EQ(chat->PopupPlayer(), 8);
    EXPECT_EQ(Frame().size(), 1u);
  }
  // The whole payload of one pop-up.
  voice_ = comms_test::Voice();
  voice_.peers = {8};
  voice_.inCall = {8};
  chat->ShowPlayerPopup(8, 0x100000002ull);
  EXPECT_EQ(Frame(), (std::vector<std::string>{
                         "Log.ShowPopup({playerID: 8u, objectID: {}, buttons: [{id: 0, label: "
                         "\"$COMMS_popup_initiate_chat;\"}, {id: 2, label: \"$COMMS_popup_close_voice_comms;\"}]})"}));
}

TEST_F(CommsChatTest, WithoutTheVoiceServiceNobodyIsAPeerOrInACall) {
  ASSERT_NO_FATAL_FAILURE(BindLog());
  CommsChat bare(&host_, nullptr, nullptr);
  bare.SetLogProxies(proxy, nullptr);
  EXPECT_EQ(bare.ShowPlayerPopup(8, 0), (std::vector<int32_t>{3, 4, 5}));
  bare.requests[8] = nullptr;
  EXPECT_EQ(bare.ShowPlayerPopup(8, 0), (std::vector<int32_t>{5}));
  EXPECT_EQ(Frame().size(), 2u);
  // The two negations cancel out: the call has to return true, so a line is kept when there is no
  // voice service to ask about mutes.
  EXPECT_FALSE(bare.OnChatMessageReceived(-1, GameObjectHandle(), oStringA("x"), oStringA("y"), false, true) == false);
}

TEST_F(CommsChatTest, PopupActionsChatMuteAndPassVoiceRequests) {
  ASSERT_NO_FATAL_FAILURE(BindLog());
  const GameObjectHandle contact = Ship("Lee");
  host_.contacts = {contact};
  chat->ShowPlayerPopup(8, contact.GetId());
  Frame();
  chat->OnPlayerActionChosen(0);
  EXPECT_EQ(chat->chatTarget.type, 1);
  EXPECT_TRUE(chat->chatTarget.handle == contact);
  EXPECT_EQ(Frame(), (std::vector<std::string>{"Log.FocusOn(1)"}));
  voice_.related = {8};
  // Same pop-up, other result: the relation is looked up when the action is chosen, so a player
  // who has become related is addressed by id 8 instead of by ship.
  chat->OnPlayerActionChosen(0);
  EXPECT_EQ(chat->chatTarget.type, 2);
  EXPECT_EQ(chat->chatTarget.id, 8);
  chat->OnPlayerActionChosen(1);
  chat->OnPlayerActionChosen(11);
  chat->OnPlayerActionChosen(12);
  chat->OnPlayerActionChosen(99);
  EXPECT_EQ(voice_.calls, (std::vector<std::string>{"voice 1 8 ship", "mute 8", "unmute 8"}));
  Frame();
}

// Befriending and blocking hold one web request per player id; a player
// without an id gets a probe countdown instead; a report names the
// friend's or the search result's name.
TEST_F(CommsChatTest, PopupActionsRequestFriendshipBlockAndReport) {
  ASSERT_NO_FATAL_FAILURE(BindLog());
  chat->ShowPlayerPopup(8, 0x80);
  chat->OnPlayerActionChosen(3);
  // The key is checked first because the [] below would itself insert a null entry.
  ASSERT_EQ(chat->requests.count(8), 1u);
  const GameWebRequest* invite = chat->requests[8].get();
  ASSERT_NE(invite, nullptr);
  EXPECT_STREQ(invite->Path().Text(), "1.5/vantor/user/friends");
  EXPECT_EQ(invite->Verb(), oWeb::kHttpPut);
  // One request per id: neither a second invite nor an ignore replaces it.
  chat->OnPlayerActionChosen(3);
  chat->OnPlayerActionChosen(4);
  EXPECT_EQ(chat->requests[8].get(), invite);
  EXPECT_EQ(chat->ShowPlayerPopup(8, 0x80), (std::vector<int32_t>{5}));
  chat->ShowPlayerPopup(9, 0x90);
  chat->OnPlayerActionChosen(4);
  ASSERT_NE(chat->requests[9], nullptr);
  EXPECT_STREQ(chat->requests[9]->Path().Text(), "1.5/vantor/user/ignore");
  EXPECT_EQ(chat->requests[9]->Verb(), oWeb::kHttpPut);
  EXPECT_TRUE(chat->probes.empty());

  // No id yet: 20 to 40 s of probing, unless the commander is waiting
  // already; invites go the same way.
  struct Case {
    int32_t action;
    uint64_t object;
    bool waiting;
    bool probed;
  };
  const Case cases[] = {{4, 0xA0, false, true}, {3, 0xB0, false, true}, {4, 0xC0, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    chat->pendingIds.clear();
    if (c.waiting) chat->pendingIds.insert(c.object);
    chat->ShowPlayerPopup(-1, c.object);
    chat->OnPlayerActionChosen(c.action);
    ASSERT_EQ(chat->probes.count(c.object), c.probed ? 1u : 0u);
    if (c.probed) {
      EXPECT_GE(chat->probes[c.object], 20.0f);
      EXPECT_LT(chat->probes[c.object], 40.0f);
    }
  }
  EXPECT_EQ(chat->requests.count(-1), 0u);

  // Reports: the friend's name, else the search result's, else none.
  host_.commanders.friends[8].name = oStringA("Ann");
  chat->searchNames[0x90] = oStringA("Bea");
  // 8 is a friend, so Ann wins over Bea, the search name of object 0x90. 9 is no friend and falls
  // to Bea; 10 with object 0x70 has neither; -1 still finds Bea through the object.
  const std::pair<int32_t, uint64_t> subjects[] = {{8, 0x90}, {9, 0x90}, {10, 0x70}, {-1, 0x90}};
  for (const auto& [player, object] : subjects) {
    chat->ShowPlayerPopup(player, object);
    chat->OnPlayerActionChosen(5);
  }
  EXPECT_EQ(host_.commanders.reports, (std::vector<std::string>{"8:Ann", "9:Bea", "10:-", "-1:Bea"}));
  // Without the services nothing is sent or reported.
  host_.withContext = false;
  chat->ShowPlayerPopup(11, 0x11);
  chat->OnPlayerActionChosen(3);
  chat->OnPlayerActionChosen(5);
  EXPECT_EQ(chat->requests.count(11), 0u);
  EXPECT_EQ(host_.commanders.reports.size(), 4u);
  Frame();
}

TEST_F(CommsChatTest, TypedLinesSetTheTargetStripTheCommandAndGoToTheTarget) {
  ASSERT_NO_FATAL_FAILURE(BindLog());
  const GameObjectHandle rae = Ship("Rae");
  chat->replyTarget = ChatTarget::ForShip(rae);
  chat->SendTypedLine(oStringA("/r  hello"));
  EXPECT_EQ(chat->chatTarget.type, 1);
  EXPECT_FALSE(chat->pendingSend);
  // Type, id and text as the host got them: a ship target is type 1 with id -1, and both spaces
  // after /r are gone.
  EXPECT_EQ(host_.sent, (std::vector<std::string>{"1/-1:hello"}));
  ASSERT_EQ(chat->Pending().size(), 1u);
  EXPECT_EQ(chat->Pending().back().kind, 0);
  EXPECT_STREQ(chat->Pending().back().target.Text(), "Rae");
  EXPECT_STREQ(chat->Pending().back().message.Text(), "&hello");
  EXPECT_EQ(Frame(), (std::vector<std::string>{"Log.RemoveTextFromInputField(\"/r\", true)"}));
  // Plain chat keeps the target.
  chat->SendTypedLine(oStringA("again"));
  EXPECT_EQ(host_.sent.back(), "1/-1:again");
  // A failed command clears the target and logs its reason.
  chat->replyTarget = ChatTarget();
  // Two characters are plain chat.
  chat->SendTypedLine(oStringA("/r"));
  EXPECT_EQ(host_.sent.back(), "1/-1:/r");
  chat->SendTypedLine(oStringA("/r there"));
  EXPECT_EQ(chat->chatTarget.type, 0);
  EXPECT_STREQ(chat->Pending().back().message.Text(), "$CHAT_no_reply_target;");
  EXPECT_EQ(chat->Pending().back().kind, 2);
  chat->SendTypedLine(oStringA("anyone?"));
  EXPECT_STREQ(chat->Pending().back().message.Text(), "$CHAT_no_target_selected;");
  chat->SendTypedLine(oStringA("   "));
  // Sent so far are hello, again and /r. The failed command, the line without a target and the
  // blank one never reached the host.
  EXPECT_EQ(host_.sent.size(), 3u);
  // A failed command is not taken out of the input field, and log lines wait for the pump, which
  // does not run here, so the movie got no call.
  EXPECT_TRUE(Frame().empty());
}

TEST_F(CommsChatTest, NestedLogUpdatesRebuildTheLogOnceAtTheOutermostEnd) {
  ASSERT_NO_FATAL_FAILURE(BindLog());
  chat->QueueLogEntry(1, 2, true, false, oStringA("Ann"), oStringA("kept"), false);
  chat->QueueLogEntry(1, 2, true, true, oStringA("Bea"), oStringA("dropped"), false);
  chat->PostSystemMessage(oStringA("$SYS;"), true);
  for (int i = 0; i < 10; ++i) chat->UpdateMessageLog(1.0f);
  Frame();
  chat->filter = 1;
  chat->BeginLogUpdate();
  EXPECT_EQ(chat->filter, 2);
  chat->BeginLogUpdate();
  chat->EndLogUpdate();
  EXPECT_TRUE(Frame().empty());
  chat->EndLogUpdate();
  // Lines shown on channel 0 leave the history; the rest go again.
  EXPECT_EQ(Frame(), (std::vector<std::string>{"Log.PushMultipleMessagesToLog([{type: 0, target: \"Ann\", message: "
                                               "\"&kept\", group: 2}])"}));
  EXPECT_EQ(chat->History().size(), 1u);
  // An end without a begin does nothing.
  chat->EndLogUpdate();
  EXPECT_TRUE(Frame().empty());
}

// Two pilots' chats linked by a channel that hands each sent line to the
// other side as received from the sender.
struct Link final : ICommsChatHost {
  GameObjectHandle FindShipByPilotName(const oStringA&, bool, oStringA*) override { return GameObjectHandle(); }
  bool IsSecuritySender(const GameObjectHandle&) override { return false; }
  bool IsChatPlayerTest(int32_t) override { return false; }
  GameObjectHandle FindChatContact(uint64_t) override { return GameObjectHandle(); }
  void PostSound(const char* event) override { sounds.push_back(event); }
  bool SendChatText(const ChatTarget& target, const oStringA& text) override {
    if (other == nullptr || target.id != otherId) return false;
    // Delivery happens inside the send, and the result is whether the other chat kept the line. No
    // ship is passed, so the receiver knows the sender only by id.
    return other->OnChatMessageReceived(ownId, GameObjectHandle(), ownName, text, false, true);
  }
  double GameSeconds() override { return 0.0; }
  CommsChat* other = nullptr;
  int32_t ownId = 0, otherId = 0;
  oStringA ownName;
  std::vector<std::string> sounds;
};

TEST_F(CommsChatTest, ALineTypedToAnotherPilotReachesTheirLogAndTheyCanReply) {
  Link linkA, linkB;
  comms_test::Voice voiceA, voiceB;
  voiceA.players = {{"Bea", 7}};
  // Each host is declared before the chats that point to it and so outlives them; the links are
  // closed below once both chats exist.
  CommsChat a(&linkA, &voiceA, nullptr), b(&linkB, &voiceB, nullptr);
  linkA.other = &b;
  linkA.ownId = 3;
  linkA.otherId = 7;
  linkA.ownName = "Ann";
  linkB.other = &a;
  linkB.ownId = 7;
  linkB.otherId = 3;
  linkB.ownName = "Bea";
  ScreenMovieBinding* movieA = Movie("Log");
  ScreenMovieBinding* movieB = Movie("ChatWindow");
  a.SetLogProxies(movieA->GetProxy<LogProxy>(), nullptr);
  b.SetLogProxies(movieB->GetProxy<LogProxy>(), nullptr);
  ASSERT_NE(a.FirstProxy(), nullptr);
  ASSERT_NE(b.FirstProxy(), nullptr);

  a.SendTypedLine(oStringA("/r"));  // plain chat without a target
  a.SendTypedLine(oStringA("/r hello"));
  // Link finds no ship for any name, so Bea is found among the voice players and addressed by id
  // 7.
  a.SendTypedLine(oStringA("/t Bea hello"));
  for (int i = 0; i < 10; ++i) {
    a.UpdateMessageLog(0.5f);
    b.UpdateMessageLog(0.5f);
  }
  // Each movie's calls in order (the movies run their calls one after the
  // other).
  std::vector<std::string> toA, toB;
  for (const std::string& call : Frame()) (call.rfind("Log.", 0) == 0 ? toA : toB).push_back(call);
  // The removal comes first although it belongs to the last line typed: it is called at once,
  // while the three log lines wait for the pump.
  EXPECT_EQ(toA,
            (std::vector<std::string>{"Log.RemoveTextFromInputField(\"/t Bea\", true)",
                                      "Log.PushMessageToLog({type: 2, message: \"$CHAT_no_target_selected;\"})",
                                      "Log.PushMessageToLog({type: 2, message: \"$CHAT_no_reply_target;\"})",
                                      "Log.PushMessageToLog({type: 1, target: \"\", message: \"&hello\", group: 2})"}));
  EXPECT_EQ(toB, (std::vector<std::string>{
                     "ChatWindow.PushMessageToLog({type: 0, target: \"Ann\", message: \"&hello\", group: 2})"}));
  EXPECT_EQ(linkB.sounds, (std::vector<std::string>{"MessageCommsPlayer"}));
  // Bea replies to the sender of the line she received, a friend of hers.
  voiceB.peers = {3};
  // The chat stored sender 3 by id, and /r refuses an id that is no peer, so the peer entry set
  // just before is what lets this reply through.
  b.SendTypedLine(oStringA("/r  hi"));
  for (int i = 0; i < 4; ++i) a.UpdateMessageLog(0.5f);
  std::vector<std::string> replyToA, replyToB;
  for (const std::string& call : Frame()) (call.rfind("Log.", 0) == 0 ? replyToA : replyToB).push_back(call);
  EXPECT_EQ(replyToA,
            (std::vector<std::string>{"Log.PushMessageToLog({type: 0, target: \"Bea\", message: \"&hi\", group: 2})"}));
  // This side's pump has not run since the reply, so its own copy of the line is still waiting and
  // only the removal shows.
  EXPECT_EQ(replyToB, (std::vector<std::string>{"ChatWindow.RemoveTextFromInputField(\"/r\", true)"}));
}

TEST(CommsPlayerContactTest, TheOrderKeyWeighsEachTerm) {
  struct Case {
    const char* name;
    bool inCall, peer, flag;
    int32_t state, value;
    int32_t key;
  };
  // A leading & adds 1, voice state 2 adds 2, a peer 4, the flag 8, a voice value of 3 or -1 adds
  // 16 and a call 32, together the 63 of the last row. State 1 and value 2 add nothing. Each
  // weight is larger than all lower ones together, so a call outweighs the rest: 32 against 31.
  const Case cases[] = {
      {"", false, false, false, 0, 0, 0},    {"&Ann", false, false, false, 0, 0, 1},
      {"Ann", false, false, false, 2, 0, 2}, {"Ann", false, true, false, 0, 2, 4},
      {"Ann", false, false, true, 1, 0, 8},  {"Ann", false, false, false, 0, 3, 16},
      {"Ann", true, false, false, 0, 0, 32}, {"&Ann", true, true, true, 2, -1, 63},
  };
  for (const Case& c : cases) {
    CommsPlayerContact contact;
    contact.name = c.name;
    contact.inCall = c.inCall;
    contact.peer = c.peer;
    contact.flag = c.flag;
    contact.voiceState = c.state;
    contact.voiceValue = c.value;
    // The key is stored, not worked out on reading, so it has to be computed again after a field
    // changes.
    contact.ComputeOrderKey();
    EXPECT_EQ(contact.orderKey, c.key) << c.name << " " << c.state << " " << c.value;
  }
}

}  // namespace
