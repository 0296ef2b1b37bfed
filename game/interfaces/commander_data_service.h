// The commander data service (the player character host) as the web
// requests, the talk channels, the island claims, the start flow and the
// front end reach it: the account's user data (user id, comms id, names,
// commander summaries, private groups), the player character it creates
// and holds, the other players' characters it knows, and the last failure
// to show. The commander subsystem's PlayerCharacterHost implements it.
// Game thread.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "src/core/text/string.h"

// One of the account's commanders as the user data lists it.
struct CommanderSummary {
  uint64_t id = ~0ull;
  oStringA name;
  int64_t credits = 0;
};

// A private group as the user data and the group replies give it.
struct GroupEntry {
  oStringA name;
  uint32_t members = 0;
  bool pending = false;
  bool canAccept = false;
};

using PrivateGroups = std::map<uint32_t, GroupEntry>;

// A user of a friends list, group roster or blocked list. State: 0 a
// request we sent, 1 a request we can accept, 2 a friend. Kind: 1 known
// with the same standing, 2 new or newly a friend.
struct FriendEntry {
  oStringA name;
  uint8_t state = 0;
  bool presenceAuto = false;
  bool ignored = false;
  oStringA lastLocation;
  uint32_t kind = 0;
  bool presenceChanged = false;
};

using FriendMap = std::map<uint32_t, FriendEntry>;

// One user (or group) a search found.
struct UserSearchResult {
  uint32_t userId = 0;
  oStringA name;
  uint32_t members = 0;
};

// A failure for the front end to show: its code (-1: none) and text.
struct HostFailure {
  int32_t code = -1;
  oStringA text;
  bool set = false;
};

class ICommanderDataService {
 public:
  static constexpr const char* kInterfaceName = "CommanderDataService";

  virtual uint32_t GetLocalUserId() const = 0;
  virtual uint64_t GetTalkSessionId() const = 0;
  // Empty when there is no commander object.
  virtual GameObjectHandle GetCommanderObject() const = 0;
  virtual std::vector<GameObjectHandle> GetPlayerObjects() const = 0;

  // The player's language key (empty when none is known).
  virtual oStringA GetPlayerLanguageKey() const { return oStringA(); }
  virtual void SetPlayerLanguageKey(const oStringA& key) { (void)key; }
  // The user data (loaded once the user reply was accepted).
  virtual bool IsUserDataLoaded() const { return false; }
  virtual const oStringA* GetDisplayName() const { return nullptr; }
  virtual const oStringA* GetLastCommanderName() const { return nullptr; }
  virtual void SetLastCommanderName(const oStringA& name) { (void)name; }
  virtual const std::vector<CommanderSummary>* GetCommanderSummaries() const { return nullptr; }
  virtual const CommanderSummary* FindCommanderSummary(uint64_t commanderId) const {
    (void)commanderId;
    return nullptr;
  }
  virtual const PrivateGroups* GetPrivateGroups() const { return nullptr; }
  virtual void SetPrivateGroups(const PrivateGroups& groups) { (void)groups; }
  // The player's commanders as a new list (the new commander screen hands
  // over the create reply's list).
  virtual void SetCommanderSummaries(const std::vector<CommanderSummary>& commanders) { (void)commanders; }
  // The friends the service keeps, and a count that changes whenever they
  // change (null: none kept).
  virtual const FriendMap* GetFriends() const { return nullptr; }
  virtual uint32_t GetFriendsVersion() const { return 0; }
  // Reads the user data again (the friends and groups screens ask after a
  // change of the ignore list).
  virtual void RequestUserData() {}
  // The galaxy, the user's commanders and the game flow are all there.
  virtual bool IsReady() const { return false; }
  // A report of another player is waiting to be made (the front end then
  // goes to its report screen).
  virtual bool HasPendingPlayerReport() const { return false; }
  // The player a report is about: false, leaving both, when none is named.
  virtual bool GetPlayerToReport(int32_t* userId, oStringA* name) const {
    (void)userId;
    (void)name;
    return false;
  }
  // Names the player a report is to be about (name null: none known); the
  // report screen reads it back through GetPlayerToReport.
  virtual void ReportPlayer(int32_t userId, const oStringA* name) {
    (void)userId;
    (void)name;
  }
  // The player character: made from the prototype "PlayerCharacter" (kind
  // 0 the local placeholder; any other kind from the first commander
  // summary), and destroyed again.
  virtual void CreateCharacter(uint8_t kind) { (void)kind; }
  virtual void DestroyCharacter() {}
  virtual GameObjectHandle GetCharacterShip() const { return GameObjectHandle(); }
  // The other players' characters (remote copies register themselves).
  virtual void AddKnownCharacter(const GameObjectHandle& character) { (void)character; }
  virtual void RemoveKnownCharacter(const GameObjectHandle& character) { (void)character; }
  virtual GameObjectHandle FindCharacterByUserId(uint32_t userId) const {
    (void)userId;
    return GameObjectHandle();
  }
  virtual void SetLastFailure(int32_t code, const oStringA& text) {
    (void)code;
    (void)text;
  }
  virtual void ClearLastFailure() {}
  virtual HostFailure GetLastFailure() const { return HostFailure(); }
  // What the game flow asks, under its own names (defaults: a service
  // without a flow). The commander data are ready (the ready test above); a
  // current commander record is held.
  virtual bool IsDataReady() const { return true; }
  virtual bool HasCurrentRecord() const { return false; }
  // Drops the commander object and its data (DestroyCharacter and the
  // current record); makes the player's
  // commander object (CreateCharacter: the first flag asks for the
  // account's commander, else the local placeholder).
  virtual void ReleaseCommanderObject() {}
  virtual void CreateCommanderObject(bool first, bool second) {
    (void)first;
    (void)second;
  }
  // Takes a commander document (a reply text of the web API) as the
  // current commander record; false when it cannot be read, and then no
  // record is held.
  virtual bool TakeCommanderDocument(const oStringA& document) {
    (void)document;
    return false;
  }

 protected:
  ~ICommanderDataService() = default;
};

// The player's save data on the commander object. Load results: -1 not
// finished, 0 loaded, 1 failed (kind 1), 2 failed (kind 2). Asking for the
// result polls the load. Saving: whether a save is running, starting one,
// and polling it (true once it has finished, with its success in
// *succeeded); an object that cannot save finishes at once, unsuccessfully.
class ICommanderSave {
 public:
  static constexpr const char* kInterfaceName = "CommanderSaveInterface";
  virtual void StartLoading() = 0;
  virtual int32_t GetLoadResult() = 0;
  virtual bool IsSaving() const { return false; }
  // Saves are held back for now (none may start).
  virtual bool IsSuspended() const { return false; }
  virtual void StartSave() {}
  virtual bool GetSaveResult(bool* succeeded) {
    *succeeded = false;
    return true;
  }

 protected:
  ~ICommanderSave() = default;
};

// The commander as the commander object keeps it from the server: Reset
// forgets what was loaded and any exchange still running, so that the next
// load starts afresh.
class IStoredCommander {
 public:
  static constexpr const char* kInterfaceName = "StoredCommanderInterface";
  virtual void Reset() = 0;

 protected:
  ~IStoredCommander() = default;
};

// A commander's progress value (the match-making rule reads it).
class ICommanderProgress {
 public:
  static constexpr const char* kInterfaceName = "CommanderProgressInterface";
  virtual int32_t GetProgress() const = 0;

 protected:
  ~ICommanderProgress() = default;
};
