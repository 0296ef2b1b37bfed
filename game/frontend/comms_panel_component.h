// CommsPanelComponent (class key 0xFD68A7F6, a pool of 20): the game-object
// component behind the comms panel, the chat and contacts panel of the
// cockpit and the front end. It owns the panel's own movie binding (movie
// "CockpitChatPanel", binding "Communication_panel"), keeps the chat and
// its log (CommsChat), the group list and its entry cache, the tracked
// objects and the id sets, and offers ICommsPanel, through which the
// screens attach their own movies to it and the game feeds it lines.
//
// Readiness: phase 1 waits for the UI, makes the own binding, shows the
// loading spinner and waits for the movie and the spinner (in a run that
// ships no UI, where the UI answers it is missing, it is ready without a
// movie); the other phases are ready at once. Activation opens the own movie, takes its
// typed proxy and listens to it, makes an empty group list, holds the
// "CommsPanelBack" control, registers for the server's "announce"
// messages (their text is posted as a system line, shown literally) and
// joins the panel's frame pass.
//
// The record (CommsPanelComponentData) names the input control groups the
// panel turns off while it takes the keys and its own group, which it
// turns on: CollectInputControls makes those requests in that order.
//
// AttachMovie takes the binding's typed proxy and listens to that movie,
// sends it "SetGroupList" and, when the waiting lines include any shown
// under the filter, "PushMultipleMessagesToLog", and counts it open. A
// movie that lacks a method of the comms panel's list is not attached
// (said once). The log pump sends to the movie attached last.
//
// Update (every frame while active): holds the "textchatlog" web request
// (POST "1.5/vantor/user/textchatlog") while the web session is logged
// in, and lets it go when it is not (each change logged); runs the log
// pump; ages the first timed release only (one expires at most per frame).
//
// The movie's "TextInput" is the chat field's end of input
// (CommsChat::SendTypedLine); "OnChatPopup" does nothing;
// "GroupEntrySelected" and "MainMenuGroupEntrySelected" show the player
// pop-up of the listed player their values name (player id, then the two
// halves of the ship's object id, high first).
//
// The local player's ship registers its text chat (RegisterChat) while it
// is active; the panel then listens to it. A line for a ship target (type
// 1) goes out through that chat to the target ship's chat (kind
// ITextChat::kPlayerLineKind), other targets and a ship target while no
// chat is registered through ITextChatSender. Every text the registered
// chat delivers becomes a received line: from a ship with a player pilot
// under the pilot's id and name, from anything else (computer pilots,
// stations) as a computer sender (-1); a player's typed line (kind
// kPlayerLineKind) is shown literally, every other kind is a token.
//
// Game thread.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/ui/ui_handler_sets.h"
#include "engine/ui/ui_interface_node.h"
#include "engine/ui/ui_value.h"
#include "game/frontend/comms_chat.h"
#include "game/frontend/ui_screen_activity.h"
#include "game/interfaces/comms_panel.h"
#include "game/interfaces/text_chat.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/input/input_control_ref.h"
#include "src/core/memory/ptr32.h"

class GameWebRequest;
class ServerMessageRegistration;
class UIMovieInterface;

// The panel's record: the input control groups it turns off while it
// takes the keys, then its own group.
struct CommsPanelComponentData {
  uint32_t inputGroupCount;
  Ptr32<Ptr32<char>> inputGroups;
  Ptr32<char> ownInputGroup;
};
static_assert(sizeof(CommsPanelComponentData) == 12);

// One entry of the panel's group list as its builder makes it.
struct CommsGroupEntry {
  int32_t id = -1;
  int32_t key = 0;
  int32_t value = 0;
  GameObjectHandle object;
  oStringA text;
  bool flags[3] = {false, false, false};
  uint64_t value64 = 0;
  int32_t value32 = 0;
  int32_t further = 0;
  bool unchanged = false;
  // Entries differ in anything but the object, the further value and the
  // mark.
  bool SameAs(const CommsGroupEntry& other) const;
};

class CommsPanelComponent final : public ComponentBase, public ICommsPanel, private ICommsChatHost {
 public:
  static constexpr const char* kClassName = "CommsPanelComponent";
  static constexpr const char* kInterfaceName = "CommsPanelComponent";
  static constexpr uint32_t kClassKey = 0xFD68A7F6u;
  static constexpr uint32_t kPoolElements = 20;
  static constexpr const char* kMovie = "CockpitChatPanel";
  static constexpr const char* kBindingName = "Communication_panel";
  static constexpr const char* kBackControl = "CommsPanelBack";
  static constexpr const char* kChatLogPath = "1.5/vantor/user/textchatlog";
  static constexpr const char* kAnnounceMessage = "announce";

  CommsPanelComponent(GameObject* owner, const void* data);
  ~CommsPanelComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // Finds the voice comms service and the chat-log recorder, and reads the
  // record (a record that does not read is ignored, said once).
  void OnAttached() override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;
  // Always false (the panel stays in its frame pass).
  bool Update(float seconds);

  // ICommsPanel.
  void AttachMovie(UIInterfaceRef* binding) override;
  void DetachMovie() override;
  void IncrementOpenCount() override { ++openCount_; }
  void DecrementOpenCount() override { --openCount_; }
  UIMovieBinding* GetOwnMovie() const override;
  void AddMessage(const oStringA& sender, const oStringA& text, bool translate, bool showInMode1,
                  bool showInMode0) override;
  void ClearObjects() override { chat_.knownPlayers.clear(); }
  bool AddObject(const GameObjectHandle& object) override;
  bool RemoveObject(const GameObjectHandle& object) override;
  bool HasId(int32_t id) const override { return !ids32_.empty() && ids32_.count(id) != 0; }
  bool OnChatMessageReceived(int32_t senderId, const GameObjectHandle& sender, const oStringA& senderName,
                             const oStringA& text, bool isToken, bool channel0) override {
    return chat_.OnChatMessageReceived(senderId, sender, senderName, text, isToken, channel0);
  }

  // The chat the panel listens to and sends ship lines through; a second
  // registration replaces the first, an unregistration of another chat
  // changes nothing.
  void RegisterChat(ITextChat* chat) override;
  void UnregisterChat(ITextChat* chat) override;
  ITextChat* RegisteredChat() const { return shipChat_; }

  // For each group the record names, a request turning it off (priority
  // 0), then one turning the own group on; a null request for a name no
  // group has, or without an input manager.
  void CollectInputControls(std::vector<ControlGroupRequestRef>* requests) override;
  // The server's announcement: a system line shown as it is.
  void Announce(const oStringA& text);
  const std::vector<std::string>& InputGroups() const { return inputGroups_; }
  const std::string& OwnInputGroup() const { return ownInputGroup_; }
  bool HoldsAnnounceRegistration() const { return announce_ != nullptr; }

  // Stores a group list entry: true when the stored entry changed. In
  // filter 1 an entry with neither of its first two flags is not stored;
  // other filters than 0-2 store nothing.
  bool CacheGroupEntry(const CommsGroupEntry& entry);
  // Whether the current channel can take a line: kind 1 a live target ship
  // whose control's first status flag is clear, while the player's own
  // ship is live; 2 and 3 the game flow's two channel tests; others false.
  bool CanUseChannel() const;
  // A value held until `seconds` have passed (see Update).
  void AddTimedRelease(UIValueRef object, float seconds);
  // The 32-bit and 64-bit id sets of the pop-up code.
  void AddId(int32_t id) { ids32_.insert(id); }
  bool HasObjectId(uint64_t id) const { return ids64_.count(id) != 0; }
  void AddObjectId(uint64_t id) { ids64_.insert(id); }

  CommsChat& Chat() { return chat_; }
  int32_t OpenCount() const { return openCount_; }
  int32_t FilterMode() const { return chat_.filter; }
  void SetFilterMode(int32_t mode) { chat_.filter = mode; }
  UIMovieProxy* Proxy() const { return proxy_; }
  const UIRef<UIValueArray>& GroupList() const { return groupList_; }
  bool HoldsChatLogRequest() const { return chatLogRequest_ != nullptr; }
  size_t TimedReleases() const { return timedReleases_.size(); }
  const InputControlRef& BackControl() const { return backControl_; }
  size_t TrackedObjects() const { return chat_.knownPlayers.size(); }
  const CommsGroupEntry* FindGroupEntry(int32_t id, int32_t key) const;
  // The current chat channel.
  int32_t channelKind = 0;
  GameObjectHandle channelTarget;
  int32_t channelId = -1;

  SubscriberSlot slot_;

 private:
  // The handler object: the comms panel's message set, routed to the
  // component.
  class PanelHandlers final : public UIInterfaceListener, public IUICommsPanelEvents {
   public:
    explicit PanelHandlers(CommsPanelComponent* panel);
    const UIHandlerTable* Handlers() const override { return &table_; }
    void* HandlerOwner() override { return static_cast<UIEventOwner*>(this); }
    void OnTextInputBegin() override {}
    void OnTextInputEnd() override {}
    void OnTextInput(const oStringA& text) override;
    void OnSpacePressed(const oStringA& text) override { (void)text; }
    void OnGroupEntrySelected(uint32_t a, uint32_t b, uint32_t c) override;
    void OnMainMenuGroupEntrySelected(uint32_t a, uint32_t b, uint32_t c) override { OnGroupEntrySelected(a, b, c); }
    void OnChatPopup(int32_t popup) override { (void)popup; }
    void OnPopupRowSelected(int32_t row) override;

   private:
    CommsPanelComponent* panel_;
    UIHandlerTable table_;
  };
  // What the registered ship chat delivers.
  class ShipChatEar final : public ITextChatListener {
   public:
    explicit ShipChatEar(CommsPanelComponent* panel) : panel_(panel) {}
    void OnTextChat(const GameObjectHandle& from, int32_t kind, const oStringA& text,
                    const GameObjectHandle& extra) override;

   private:
    CommsPanelComponent* panel_;
  };
  struct TimedRelease {
    UIValueRef object;
    float secondsLeft;
  };

  void Listen(UIMovieInterface* movie);
  // The UI kit's shutdown: the panel's values leave before their pool.
  void LetUiValuesGo();
  void StopListening(UIMovieInterface* movie);
  // ICommsChatHost.
  GameObjectHandle FindShipByPilotName(const oStringA& text, bool skipOwned, oStringA* pilotName) override;
  bool IsSecuritySender(const GameObjectHandle& ship) override;
  bool IsChatPlayerTest(int32_t player) override;
  GameObjectHandle FindChatContact(uint64_t objectId) override;
  void PostSound(const char* event) override;
  bool SendChatText(const ChatTarget& target, const oStringA& text) override;
  double GameSeconds() override { return seconds_; }
  bool GetRequestContext(WebRequestContext* out) override;

  CommsChat chat_;
  PanelHandlers handlers_;
  ShipChatEar ear_;
  ITextChat* shipChat_ = nullptr;
  IUserInterface* ui_ = nullptr;
  std::unique_ptr<ScreenMovieBinding> ownMovie_;
  UIMovieProxy* proxy_ = nullptr;
  UIMovieInterface* attachedMovie_ = nullptr;
  std::unordered_set<UIMovieInterface*> listenedTo_;
  int32_t openCount_ = 0;
  InputControlRef backControl_;
  UIRef<UIValueArray> groupList_;
  std::unordered_map<int32_t, CommsGroupEntry> groupById_;
  std::unordered_map<int32_t, CommsGroupEntry> groupByKey_;
  std::unordered_set<uint64_t> ids64_;
  std::unordered_set<int32_t> ids32_;
  std::list<TimedRelease> timedReleases_;
  std::unique_ptr<GameWebRequest> chatLogRequest_;
  double seconds_ = 0.0;
  bool subscribed_ = false;
  bool hooked_ = false;
  bool saidNoProxy_ = false;
  // The proxy is the own movie's, which goes when the UI lets go of it.
  bool proxyIsOwn_ = false;
  std::vector<std::string> inputGroups_;
  std::string ownInputGroup_;
  // Last: it goes first, while the panel its handler calls is whole.
  std::unique_ptr<ServerMessageRegistration> announce_;
};
