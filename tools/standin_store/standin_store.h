// The stand-in commander store: the account, its commanders and what the
// web API keeps of them (wallet, server constants, ship and its modules,
// cargo, bounties, fines, permits, the save blob and ship text, statistics,
// reputations, friends and groups), for the stand-in servers only. It is
// read from a store file ("data/standin/webapi/commanders/StandInPilot.xml"
// is the seed) and answers the replies the client reads: the user reply,
// the commander document, the stats, reputation and crime replies, the
// user lists and the search reply.
//
// One store serves both stand-in servers: in tests they share one object
// in-process; run as programs each opens the same file, and every change
// runs under an exclusive flock of that file (read, change, write back),
// so the two processes never see half a change.
//
// Names are plain text in the file and upper-case hexadecimal of their
// bytes in the replies. A ship is kept as its fields by path ("health.hull",
// "modules.Hardpoint1.module.name", ...): the ship state text the client
// uploads sets fields of the same keys, and the ship element of the
// document is built from the paths.
//
// Bad input: the store file and every request field are outside data;
// numbers that do not parse whole are refused (the route answers 400),
// and a store file that does not parse fails to open with a message.
// Thread-safe: every operation takes the store's lock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/standin_store/standin_market.h"
#include "tools/standin_store/standin_shipyard.h"

namespace standin_store {

// Ship fields by path; paths compare part by part, numeric parts as
// numbers ("firegroups.2" before "firegroups.10").
struct PathLess {
  bool operator()(const std::string& a, const std::string& b) const;
};
using ShipFields = std::map<std::string, std::string, PathLess>;

// A bounty is also a voucher held against the commander: its id is the
// voucher id the voucher routes list and pay (0 until the store gives one).
struct StoredBounty {
  uint64_t factionId = 0;
  uint32_t value = 0;
  bool active = true;
  uint64_t voucherId = 0;
};

struct StoredFine {
  uint64_t factionId = 0;
  uint32_t value = 0;
  uint32_t expires = 0;
  bool active = true;
};

struct StoredShipSummary {
  std::string name;
  uint32_t id = 0xFFFFFFFFu;
  uint64_t lastMarketId = 0;
  uint64_t lastSystemAddress = 0;
  ShipFields fields;  // the stored ship as it was last flown
};

struct StoredStatItem {
  std::string type;  // "credits" or "number" (others are carried and skipped by the client)
  std::string name;
  int64_t value = 0;
};

struct StoredStatGroup {
  std::string name;
  std::vector<StoredStatItem> items;
};

struct StoredCommander {
  uint64_t id = 0;
  std::string name;
  bool alive = true;
  bool inDanger = false;
  int64_t credits = 0;
  int64_t debt = 0;
  uint64_t currentSystem = 0;
  uint64_t currentSystemKey = 0;
  bool docked = false;
  uint64_t lastMarket = 0;
  uint64_t lastSystem = 0;
  uint64_t lastSystemKey = 0;
  uint32_t rankCombat = 0, rankTrade = 0, rankExplore = 0, rankVazodo = 0, rankRivirerovi = 0;
  std::vector<StoredBounty> bounties;
  std::vector<StoredFine> fines;
  std::vector<uint32_t> systemPermits;
  std::vector<uint32_t> regionPermits;
  std::string stats;  // the statistics text, sent back as it came
  uint32_t startupState = 0xFFFFFF;
  uint32_t saveFormat = 7936;
  std::string save;      // hexadecimal save blob; empty: no save yet
  std::string shipText;  // the last uploaded ship state text (decoded)
  ShipFields ship;       // the current ship
  std::vector<StoredShipSummary> ships;
  std::vector<StoredStatGroup> statistics;
  std::map<uint64_t, float> reputations;
  uint32_t deaths = 0;
  std::string lastKiller;  // "killer" of the last death report, empty without one
  std::string lastDeathFactions;
  std::vector<StoredCargo> cargo;  // the hold as the market routes keep it
  // The missions the commander holds, by their template's name: the island
  // server restores them running at its start.
  std::vector<std::string> missions;
  // The survey masks the web API holds for the commander, kept in the
  // "knownSystems" form of the survey replies: system address -> body
  // address -> 32-bit survey bit mask. Absent: no body surveyed. A body
  // outside its system, a mask of -1 (unknown) or one that is not a 32-bit
  // number, and a system or body listed twice are refused.
  std::map<uint64_t, std::map<uint64_t, int32_t>> knownSystems;
};

// A known account other than the player's: friends, group members and
// search results come from these.
struct StoredUser {
  uint32_t id = 0;
  std::string name;
  std::string presence;  // "auto" or another text
  std::string lastLocation;
  uint32_t groupMembers = 0;  // members of the user's own private group
};

// A friend-list entry: state 0 a request we sent, 1 one we received, 2 a
// friend (the user reply's states).
struct StoredFriend {
  uint32_t id = 0;
  uint32_t state = 2;
};

// A private group the player knows: the player's own (id = the user id)
// or another's; member ids and pending invitations.
struct StoredGroup {
  uint32_t id = 0;
  std::string name;
  std::vector<uint32_t> members;
  std::vector<uint32_t> invited;  // invitations and join requests not yet answered
  bool pending = false;
  bool canAccept = false;
};

// What a crime type costs: a "bounty" or a "fine" of the value.
struct CrimeRule {
  std::string type;
  std::string kind;
  uint32_t value = 0;
};

// A voucher awarded to a commander ("bounty" for a wanted ship destroyed,
// "bond" for a war zone kill), cashed at the law offices. The uid is the
// creating request's, so a repeated request makes no second voucher.
struct StoredVoucher {
  uint64_t id = 0;
  uint64_t uid = 0;
  uint64_t awardedTo = 0;
  uint64_t factionId = 0;
  uint32_t value = 0;
  std::string type;
};

// What a unit of an illegal commodity in the hold earns at a ship scan: a
// "bounty" or a "fine" of the value.
struct IllegalGood {
  std::string commodity;
  std::string kind;
  uint32_t value = 0;
};

struct StoreData {
  uint32_t userId = 0;
  uint64_t commsId = 0;
  std::string displayName;
  std::string lastCommanderName;
  bool privateGroupEnabled = false;
  bool privateGroupAutoAccept = false;
  std::vector<StoredUser> users;
  std::vector<StoredFriend> friends;
  std::vector<uint32_t> ignored;
  std::vector<StoredGroup> groups;
  std::vector<std::string> forbiddenNames;  // compared without case
  std::vector<CrimeRule> crimes;
  std::vector<IllegalGood> illegalGoods;
  std::map<uint64_t, std::string> factionNames;  // the voucher replies' faction names
  std::vector<StoredVoucher> vouchers;
  uint64_t nextVoucherId = 1;
  std::vector<std::pair<std::string, float>> constants;  // document order
  ShipFields starterShip;                                // the ship a created commander starts in
  int64_t starterCredits = 1000;
  uint64_t nextCommanderId = 1;
  std::vector<StoredCommander> commanders;
  std::vector<StoredCommodity> market;  // answers for every market id
  StoredShipyard shipyard;              // answers for every market id

  StoredCommander* FindCommander(uint64_t id);
  const StoredCommander* FindCommander(uint64_t id) const;
  const StoredUser* FindUser(uint32_t id) const;
};

// The store file's text, and its reader (false with a message when the text
// is not a store).
std::string WriteStoreText(const StoreData& data);
bool ReadStoreText(const std::string& text, StoreData& data, std::string* error);

// The text with '<', '>', '&' and '"' written as entities, and an element
// of the escaped text or of a whole number.
std::string Escape(const std::string& text);
std::string Element(const char* name, const std::string& text);
std::string SignedElement(const char* name, int64_t value);

// Upper-case hexadecimal of the bytes, and its reverse (false for odd
// lengths and other characters; either case is read).
std::string HexOf(const std::string& bytes);
bool FromHex(const std::string& text, std::string& bytes);
// The fields of "a=1&b=2" with "%xx" decoded ("+" kept).
std::map<std::string, std::string> ParseFormFields(const std::string& text);
// Whole unsigned / signed decimal texts; false otherwise.
bool ParseU64(const std::string& text, uint64_t& out);
bool ParseI64(const std::string& text, int64_t& out);

// The replies, built from the data.
std::string UserReply(const StoreData& data);
// The commander document (root "reply", "commander" and "constants"); empty
// when there is no such commander.
std::string CommanderDocument(const StoreData& data, uint64_t id);
// The ship element of the fields ("currentShip" in the commander document).
std::string ShipElement(const ShipFields& ship, const char* element = "currentShip");
// The ship's modules become those a new ship of the hull has (the modules
// on sale at their costs, others at 0), the hull itself valued at the rest
// of its base value.
void FitHullModules(const StoreData& data, const StoredHull& hull, ShipFields& ship);
std::string StatsReply(const StoredCommander& commander);
std::string ReputationReply(const StoredCommander& commander);
// The friends list ("friends"), the ignore list ("ignored"), a group's
// roster ("members", empty when the group is not known) and the search reply
// ("users", names containing the text without case; with the flag only
// users whose own group is enabled, i.e. has members).
std::string FriendsReply(const StoreData& data);
std::string IgnoredReply(const StoreData& data);
std::string RosterReply(const StoreData& data, uint32_t group);
std::string SearchReply(const StoreData& data, const std::string& text, bool justGroups);
std::string PrivateGroupsReply(const StoreData& data);
std::string CommandersReply(const StoreData& data);

// The changes. Each answers an HTTP status (200 done) and fills the reply.
// The save upload keeps "save", "saveFormat", "stats", "startupState",
// "ship" (hexadecimal ship state text, applied to the ship's fields),
// "isDocked" and "marketId".
int ApplyCommanderUpdate(StoreData& data, uint64_t id, const std::map<std::string, std::string>& fields);
// "cmdrName" in hexadecimal: 402 when a commander has the name already, 403
// when it is empty, longer than 22 bytes or forbidden; else a commander in
// the starter hull with the starter credits, and the commanders reply.
int CreateCommander(StoreData& data, const std::string& hexName, std::string* reply);
// A death: not alive, the active bounties and fines dropped, the killer
// and faction list kept.
int RecordDeath(StoreData& data, uint64_t id, const std::string& killer, const std::string& factions);
// A crime of a known type adds its bounty or fine for the faction and
// answers "<crime><type>…</type><value>…</value></crime>"; 400 for unknown types.
int CommitCrime(StoreData& data, uint64_t id, const std::map<std::string, std::string>& fields, std::string* reply);
// The four user routes' changes ("user" id, "transactionType").
int ChangeFriend(StoreData& data, const std::map<std::string, std::string>& fields, std::string* reply);
int ChangeIgnore(StoreData& data, const std::map<std::string, std::string>& fields, std::string* reply);
int ChangeGroup(StoreData& data, const std::map<std::string, std::string>& fields, std::string* reply);
int ChangeOwnGroupStatus(StoreData& data, const std::map<std::string, std::string>& fields, std::string* reply);

// The store: one object in memory, or one file shared by processes.
class Store {
 public:
  explicit Store(StoreData data);
  // A store over a file: an empty or new file starts from the seed file.
  // Null with a message when the file is not a store or the seed is needed
  // and cannot be read.
  static std::unique_ptr<Store> OpenFile(const std::string& path, const std::string& seed, std::string* error);
  // A store in memory from a store (or seed) file.
  static std::unique_ptr<Store> Load(const std::string& path, std::string* error);

  // Runs the change on the newest data under the lock; the data is written
  // back (to the file too) when the change answers true.
  void Change(const std::function<bool(StoreData&)>& change);
  // A copy of the newest data.
  StoreData Snapshot();
  const std::string& Path() const { return path_; }
  // Adds the change to the playing commander's credits (the one the last
  // commander name names, else the first) and answers the balance; the
  // change itself without a commander.
  int64_t CreditPlayingCommander(int64_t change);
  // The missions the playing commander holds (none without a commander).
  std::vector<std::string> PlayingCommanderMissions();
  // Takes one held mission of that name from the playing commander, as it
  // ends; false when the commander holds none (or there is no commander).
  bool DropPlayingCommanderMission(const std::string& name);
  // Every commander's survey masks: commander id -> system -> body -> mask.
  std::map<uint64_t, std::map<uint64_t, std::map<uint64_t, int32_t>>> KnownSystems();

 private:
  bool ReadFileLocked(int fd, StoreData& data);
  void WriteFileLocked(int fd, const StoreData& data);

  std::mutex lock_;
  StoreData data_;
  std::string path_;  // empty: in memory
};

}  // namespace standin_store
