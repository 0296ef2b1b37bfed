// CommsChat: the player's text chat as the comms panel keeps it: the chat
// target and the reply target, the command parser of typed lines, received
// and system lines, the queue of lines waiting for the log movies and the
// pump that shows them one at a time, the history, the player pop-up and
// the log rebuild. CommsPanelComponent owns one and feeds it; the chat
// asks the game around it through ICommsChatHost and the voice comms
// service (either may be absent: no ship is found, nobody is a peer).
//
// Log lines: kind 0 a player line of ours (group 2), 1 a received line,
// 2 a system line (group 4, both channel flags). Groups: 0 a computer
// sender, 1 security, 2 a player, 3 a player who is a peer, 4 system.
// Texts that are not localisation tokens are kept with a leading "&" and
// shown literally.
//
// Pump: while the timer is above 0 it falls by the frame time times the
// number of waiting lines (at least 1); at or below 0 the oldest lines
// are taken: a shown one goes to the log movies with "PushMessageToLog",
// posts its "MessageComms..." sound on "CommsData" and sets the timer to
// the interval (0.5 s); a hidden one passes at once. Every taken line goes
// to the history, which keeps the last 30. Above 256 waiting lines the
// oldest go to the history unshown; they are counted and logged at most
// once a second.
//
// Everything here reads outside text (typed and received lines) and keeps
// to its bounds; nothing is assumed of its length or content.
//
// Game thread.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "engine/ui/ui_value.h"
#include "src/core/text/string.h"

class GameWebRequest;
class IVoiceCommsService;
class IChatLogRecorder;
class UIMovieProxy;
struct FriendEntry;
struct WebRequestContext;
using FriendMap = std::map<uint32_t, FriendEntry>;

// Whom a line goes to: 0 none, 1 a player's ship in the location, 2 a
// player known only by id, 3 the voice comms group.
struct ChatTarget {
  int32_t type = 0;
  GameObjectHandle handle;
  int32_t id = -1;
  // A type-1 target for a ship: its pilot's character number while the
  // ship is live and has IShipControl, else -1.
  static ChatTarget ForShip(const GameObjectHandle& ship);
};

struct CommsLogEntry {
  int32_t kind = 0;
  bool showInMode0 = false;
  bool showInMode1 = false;
  int32_t group = 0;
  oStringA target;
  oStringA message;
};

// One player contact as the panel lists it; its order key ranks, from the
// highest bit: in a call (32), a second voice value other than 0 and 2
// (16), the builder's flag (8), a peer (4), voice state 2 (2), a name
// beginning with "&" (1).
struct CommsPlayerContact {
  int32_t playerId = -1;
  uint64_t objectId = 0;
  GameObjectHandle ship;
  oStringA name;
  bool inCall = false;
  bool peer = false;
  bool flag = false;
  int32_t voiceState = 0;
  int32_t voiceValue = 0;
  int32_t orderKey = 0;
  void ComputeOrderKey();
};

// What the chat asks of the game: the location's ships by pilot name, the
// security test of a computer sender, the chat service's per-player test,
// the local ship's contacts by object id, and the sounds.
class ICommsChatHost {
 public:
  // The first ship of the location whose pilot name begins the text
  // (without regard to case), skipping owned ships when asked; empty when
  // none.
  virtual GameObjectHandle FindShipByPilotName(const oStringA& text, bool skipOwned, oStringA* pilotName) = 0;
  virtual bool IsSecuritySender(const GameObjectHandle& ship) = 0;
  virtual bool IsChatPlayerTest(int32_t player) = 0;
  // The local player's ship's contact of that object id when the local
  // ship can chat with it; empty otherwise.
  virtual GameObjectHandle FindChatContact(uint64_t objectId) = 0;
  virtual void PostSound(const char* event) = 0;
  // One typed line to the target (type 1 or 2: the player's id); false
  // when it could not go.
  virtual bool SendChatText(const ChatTarget& target, const oStringA& text) = 0;
  // The game clock, in seconds.
  virtual double GameSeconds() = 0;
  // The services the pop-up's friends, ignore and report actions go
  // through (the web API login and the commander data); false when there
  // are none.
  virtual bool GetRequestContext(WebRequestContext* out) {
    (void)out;
    return false;
  }

 protected:
  ~ICommsChatHost() = default;
};

class CommsChat {
 public:
  static constexpr float kPumpInterval = 0.5f;
  static constexpr size_t kHistoryLines = 30;
  static constexpr size_t kMaxPending = 256;
  static constexpr const char* kSoundObject = "CommsData";

  // The countdown of a blocked player with no id yet: 20 s and a random
  // part below 20 s.
  static constexpr float kProbeDelay = 20.0f;

  CommsChat(ICommsChatHost* host, IVoiceCommsService* voice, IChatLogRecorder* recorder);
  ~CommsChat();
  CommsChat(const CommsChat&) = delete;
  CommsChat& operator=(const CommsChat&) = delete;

  // Splits a typed line into its command word, its body and its target.
  // False for plain chat (the body is the whole line); a recognised
  // command that fails gives `errorResult` with the reason token as body.
  bool ParseChatCommand(const oStringA& text, ChatTarget* target, oStringA* command, oStringA* body,
                        bool errorResult) const;
  // A line from another player (id -1: a computer sender); false when the
  // sender is muted (nothing is kept).
  bool OnChatMessageReceived(int32_t senderId, const GameObjectHandle& sender, const oStringA& senderName,
                             const oStringA& text, bool isToken, bool channel0);
  void PostSystemMessage(const oStringA& text, bool isToken);
  // Appends a line to the waiting queue ("&" before text that is not a
  // token).
  void QueueLogEntry(int32_t kind, int32_t group, bool channel1, bool channel0, const oStringA& target,
                     const oStringA& message, bool isToken);
  void UpdateMessageLog(float dt);

  // The player pop-up for a player id and the object id of their ship:
  // "ShowPopup" with its entries, or the subject forgotten (-1, 0) when
  // there is none. The entries' ids in order, as sent.
  std::vector<int32_t> ShowPlayerPopup(int32_t playerId, uint64_t objectId);
  // The chosen entry of the pop-up, for its subject: 0 chat, 1 and 2 the
  // voice actions, 3 a friends invite and 4 an ignore (each a web request
  // held under the player id, one per id; a player without an id gets a
  // probe countdown under the object id instead), 5 a report to the
  // commander data (with the name the friends or search results give),
  // 11 and 12 mute and unmute.
  void OnPlayerActionChosen(int32_t action);
  void SetChatTarget(const ChatTarget& target);
  // A line typed into the chat field: a command it begins with sets the
  // chat target and is taken out of the movie's input field.
  void SubmitChatInput(const oStringA& text);
  // The chat field's end of input: SubmitChatInput, then the failed
  // command's reason as a system line, or the text (leading blanks left
  // out) sent to the chat target and logged as our line to it;
  // "$CHAT_no_target_selected;" without a target. A line of blanks sends
  // nothing.
  void SendTypedLine(const oStringA& text);
  void BeginLogUpdate();
  // The outermost end drops the history's channel-0 lines and sends the
  // rest under the filter with "PushMultipleMessagesToLog".
  void EndLogUpdate();

  // The voice comms service and the chat-log recorder (either may be
  // null), when they are found after construction.
  void SetServices(IVoiceCommsService* voice, IChatLogRecorder* recorder) {
    voice_ = voice;
    recorder_ = recorder;
  }
  // The log movies (the second one optional; either may be null).
  void SetLogProxies(UIMovieProxy* first, UIMovieProxy* second) {
    first_ = first;
    second_ = second;
  }
  UIMovieProxy* FirstProxy() const { return first_; }
  // The proxy that pop-ups and input calls go to: the first, else the
  // second.
  UIMovieProxy* PopupProxy() const { return first_ != nullptr ? first_ : second_; }

  // The movie's object of a line: {"type" 1 ...} for kind 0, {"type" 0 ...}
  // for kind 1, {"type" 2, "message"} for any other kind.
  static UIValueRef LineObject(const CommsLogEntry& entry);
  // Whether a line shows under a filter (2 all; 0 and 1 the line's flag).
  static bool ShownUnder(const CommsLogEntry& entry, int32_t filter);
  // The sound event of a group.
  static const char* SoundOf(int32_t group);

  int32_t filter = 2;
  ChatTarget chatTarget;
  ChatTarget replyTarget;
  bool pendingSend = false;
  // The location's player ships known to the panel.
  std::set<GameObjectHandle> knownPlayers;
  // The friends and ignore requests sent, by player id; commander ids
  // waiting; the probe countdowns (seconds) of blocked players without an
  // id, by object id; names of the users a search found, by object id.
  std::map<int32_t, std::unique_ptr<GameWebRequest>> requests;
  std::set<uint64_t> pendingIds;
  std::map<uint64_t, float> probes;
  std::map<uint64_t, oStringA> searchNames;

  const std::deque<CommsLogEntry>& Pending() const { return pending_; }
  std::deque<CommsLogEntry>& Pending() { return pending_; }
  const std::deque<CommsLogEntry>& History() const { return history_; }
  float Timer() const { return timer_; }
  void SetTimer(float seconds) { timer_ = seconds; }
  int32_t PopupPlayer() const { return popupPlayer_; }
  uint64_t PopupObject() const { return popupObject_; }
  uint64_t Overflowed() const { return overflowed_; }

 private:
  bool ReplyPossible() const;
  // Actions 3 and 4 for the subject.
  void RequestRelation(int32_t action);
  // The name a report of the player goes with: the friend's, else the
  // search result's for the subject's object id, else none.
  const oStringA* ReportedName(const FriendMap* friends, int32_t player) const;
  // SubmitChatInput's steps; whether a command was recognised, and the
  // body.
  bool Submit(const oStringA& text, oStringA* body);
  void ToHistory(CommsLogEntry&& entry);

  ICommsChatHost* host_;
  IVoiceCommsService* voice_;
  IChatLogRecorder* recorder_;
  UIMovieProxy* first_ = nullptr;
  UIMovieProxy* second_ = nullptr;
  std::deque<CommsLogEntry> pending_;
  std::deque<CommsLogEntry> history_;
  float timer_ = 0.0f;
  float interval_ = kPumpInterval;
  int32_t popupPlayer_ = -1;
  uint64_t popupObject_ = 0;
  int32_t logUpdates_ = 0;
  uint64_t overflowed_ = 0;
  uint64_t overflowLogged_ = 0;
  float sinceOverflowLog_ = 1.0f;
};
