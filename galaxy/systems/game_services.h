// The game's services that the galaxy's scene code calls: the game flow,
// the location container, the player and the player's ship (travel state,
// target, modules, cockpit, name, chatter), stations and item look-ups.
// Each is declared here with the operations the scene, the body locations
// and the customisation commands use; the game subsystems that own them
// implement them and register them on their objects (or globally), and
// extend them. A service that is not registered is treated as absent.
//
// Game thread. GameObjectHandle is only declared here (callers include
// engine/replication/game_object_handle.h).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "galaxy/systems/body_frame_location.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "src/core/maths/matrix.h"
#include "src/core/text/string.h"

class GameObjectHandle;

class ItemHandle;
class IDeployableModuleMount;
class IModuleProvider;

// Told by a module rack when its modules change and when it shuts down.
class IModuleListener {
 public:
  virtual void OnModulesChanged() = 0;
  virtual void OnProviderShutdown(IModuleProvider* provider) = 0;

 protected:
  ~IModuleListener() = default;
};

// The game's top-level flow.
class IMainGameFlow {
 public:
  static constexpr const char* kInterfaceName = "IMainGameFlow";
  // True in the mode that keeps the start position unchanged.
  virtual bool KeepsStartPosition() const = 0;
  // True once the game is on its way out.
  virtual bool IsQuitting() const { return false; }
  // True while the game runs online (object ids come from the id provider).
  virtual bool IsOnline() const { return false; }
  // The match-making mode (0 none, 1 a group, 2 solo) and group number the
  // locations claim their islands with.
  virtual uint32_t GetMatchMakingMode() const { return 0; }
  virtual uint32_t GetMatchMakingGroup() const { return 0; }
  // The private group the player chose to play in.
  virtual void SetMatchMakingGroup(uint32_t group) { (void)group; }
  // The game mode the player chose in the front end: 2 open play, 1 a
  // private group, other values solo (none while IsGameModeChosen is false).
  virtual bool IsGameModeChosen() const { return false; }
  virtual uint32_t GetGameMode() const { return 0; }
  // The web error reporter: a failed request by the name of its operation
  // and its HTTP status, reported as a disconnect of the status's category
  // (WebErrorCategory).
  virtual void ReportWebError(const char* requestName, uint32_t status) {
    ReportDisconnect(oStringA(requestName != nullptr ? requestName : ""), WebErrorCategory(status));
  }
  // The disconnect kind of a failed request's HTTP status: no reply at all
  // 3, 400-499 4, 500-599 5, any other 2.
  static int32_t WebErrorCategory(uint32_t status) {
    if (status == 0) return 3;
    if (status >= 400 && status <= 499) return 4;
    if (status >= 500 && status <= 599) return 5;
    return 2;
  }

  // The flow's own operations (the flow component implements them; other
  // implementations keep these answers).
  using StartingLocation = StartingLocationRecord;
  virtual void SetApplication(void* application) { (void)application; }
  // Condition kinds: 1 commander data ready, 2 offline, 3 the application
  // flag named by the text, 4 a commander record; others true.
  virtual bool EvaluateCondition(uint32_t kind, const char* text) {
    (void)kind;
    (void)text;
    return true;
  }
  virtual bool EvaluateExitCondition(uint32_t kind, const char* text) {
    (void)kind;
    (void)text;
    return true;
  }
  // The two chat channel tests: the channel of the id is in the flow's
  // first (group) or second channel map in state 2.
  virtual bool IsGroupChannelReady(int32_t id) const {
    (void)id;
    return false;
  }
  virtual bool IsSecondChannelReady(int32_t id) const {
    (void)id;
    return false;
  }
  // The front-end menus' item conditions. Shown: kind 2 while no game
  // mode is chosen, kind 3 while the machine's Boolean parameter of that
  // name is true, others always. Selectable: kind 1 the flow's
  // availability, kind 2 no game mode chosen, kind 3 the named Boolean, kind
  // 4 a non-empty list of the flow, others always.
  virtual bool IsMenuItemVisible(uint32_t kind, const char* name) {
    (void)kind;
    (void)name;
    return true;
  }
  virtual bool IsMenuItemSelectable(uint32_t kind, const char* name) {
    (void)kind;
    (void)name;
    return true;
  }
  virtual void RequestState(const char* name) { (void)name; }
  // The name of the flow's current state; null while no state is current.
  virtual const char* GetCurrentStateName() const { return nullptr; }
  virtual bool CanStartSession() const { return false; }
  virtual bool IsCommanderDataReady() const { return false; }
  virtual void SetOnline(bool online) { (void)online; }
  virtual void RequestQuit() {}
  // Ends the application's run loop.
  virtual void ClearApplicationFlag() {}
  virtual void SetPaused(bool paused) { (void)paused; }
  virtual bool IsPaused() const { return false; }
  virtual bool IsInGameState() const { return false; }
  // The flag the flow keeps for the objects it makes: set when they are
  // made for the network, clear when they stay on this machine.
  virtual bool GetStoredFlag() const { return false; }
  virtual void SetTextA(const oStringA& text) { (void)text; }
  virtual oStringA GetTextA() const { return oStringA(); }
  virtual oStringA GetTextB() const { return oStringA(); }
  virtual oStringA GetTextC() const { return oStringA(); }
  virtual void SetTextB(const oStringA& text) { (void)text; }
  virtual int32_t GetStartingShipFirst() const { return 0; }
  virtual int32_t GetStartingShipSecond() const { return 0; }
  virtual void SetStartingShip(int32_t first, int32_t second) {
    (void)first;
    (void)second;
  }
  virtual void SetStartingSelection(const oStringA& textB, const oStringA& textC, bool flagB, bool flagA, int32_t first,
                                    int32_t second) {
    (void)textB;
    (void)textC;
    (void)flagB;
    (void)flagA;
    (void)first;
    (void)second;
  }
  virtual bool HasStartingLocation() const { return false; }
  virtual void ClearStartingLocation() {}
  virtual void SetStartingLocation(const StartingLocation& record) { (void)record; }
  virtual void SetStartingLocationRandomness(const float randomness[4]) { (void)randomness; }
  virtual StartingLocation GetStartingLocation() const { return StartingLocation(); }
  virtual bool GetFlagC() const { return false; }
  virtual void GetStartingLocationRandomness(float out[4]) const { out[0] = out[1] = out[2] = out[3] = 0.0f; }
  virtual bool GetFlagA() const { return false; }
  virtual void SetFlagA(bool flag) { (void)flag; }
  virtual bool GetFlagB() const { return true; }
  virtual void SetFlagB(bool flag) { (void)flag; }
  virtual void SetMatchMakingMode(int32_t mode) { (void)mode; }
  virtual int32_t GetSelectionIndex() const { return -1; }
  virtual void SetSelectionIndex(int32_t index) { (void)index; }
  // The reason the game leaves its session, with the kind of disconnect
  // (1 the id provider, 2 other, 3 no reply, 4 refused by the client's
  // fault, 5 the server's); while a reason is held the flow's blocking
  // steps give way.
  virtual void ReportDisconnect(const oStringA& reason, int32_t type) {
    (void)reason;
    (void)type;
  }
  virtual void ClearDisconnect() {}
  // True once a disconnect reason has been reported.
  virtual bool HasDisconnect() const { return false; }
  virtual oStringA GetDisconnectReason() const { return oStringA(); }
  virtual int32_t GetDisconnectType() const { return 0; }
  virtual void SetDisconnectType(int32_t type) { (void)type; }
  virtual void InjectSingleStep() {}
  // The player's death state as the death dialog leaves it (2: no dialog
  // was due).
  virtual void SetDeathState(int32_t state) { (void)state; }
  // The recent messages of other players by their user id, oldest first
  // (the report screen attaches them to a report).
  virtual std::map<uint32_t, std::vector<oStringA>> GetRecentPlayerMessages() const { return {}; }
  // An event for the flow's state machine ("PrepareForCruiseOutro" once a
  // ship's supercruise exit has run its course).
  virtual void PostFlowEvent(const char* name) { (void)name; }
  // The flow holds the game: a frame shift drive's charge is aborted.
  virtual bool IsHeld() const { return false; }
  // A value the flow uses for the next transition.
  virtual void SetTransitionParameter(const oVector4& value) { (void)value; }

 protected:
  ~IMainGameFlow() = default;
};

// The container of the current location.
class ILocationContainer {
 public:
  static constexpr const char* kInterfaceName = "ILocationContainer";
  virtual BodyFrameLocation GetCurrentLocation() const = 0;

 protected:
  ~ILocationContainer() = default;
};

// The player service of the owner hierarchy: the local player's character
// object and that character's current ship (empty handles when there is
// none).
class IPlayerService {
 public:
  static constexpr const char* kInterfaceName = "PlayerService";
  virtual GameObjectHandle GetLocalCharacter() const = 0;
  virtual GameObjectHandle GetLocalShip() const = 0;
  // The character into *out; false, leaving *out, when there is none.
  bool GetLocalCharacter(GameObjectHandle* out) const {
    const GameObjectHandle character = GetLocalCharacter();
    if (!character.IsSet()) return false;
    *out = character;
    return true;
  }

 protected:
  ~IPlayerService() = default;
};

// A ship's travel (supercruise) state.
class IShipTravelState {
 public:
  static constexpr const char* kInterfaceName = "IShipTravelState";
  virtual bool IsTravelling() const = 0;
  // 0 .. 1 through the transition.
  virtual float TravelFraction() const = 0;

 protected:
  ~IShipTravelState() = default;
};

// A ship's target.
class IShipTargeting {
 public:
  static constexpr const char* kInterfaceName = "IShipTargeting";
  // False when the ship has no target.
  virtual bool GetTarget(GameObjectHandle* out) const = 0;
  // The target the pilot navigates to (drops are measured against it) and
  // the target selected on the scanner; false, leaving *out, when none.
  virtual bool GetNavigationTarget(GameObjectHandle* out) const {
    (void)out;
    return false;
  }
  virtual bool GetSelectedTarget(GameObjectHandle* out) const {
    (void)out;
    return false;
  }

 protected:
  ~IShipTargeting() = default;
};

// The cockpit module of a ship.
class ICockpitModule {
 public:
  static constexpr const char* kInterfaceName = "ICockpitModule";
  virtual void GetTransform(oMatrix44* out) const = 0;

 protected:
  ~ICockpitModule() = default;
};

// A ship's modules as the scene, the customisation commands and the module
// objects use them.
struct ModuleSlotDefinition;

// One of a slot's default fire-group entries: the group and whether the
// slot goes to its primary trigger (else the secondary).
// One slot of a module override set: the item to fit into the named slot
// (an empty item name leaves the slot to the loadout).
struct ModuleOverride {
  oStringA slotName;
  oStringA itemName;
};

struct DefaultFireGroupEntry {
  uint32_t group = 0;
  bool primary = true;
};

class IModuleProvider {
 public:
  static constexpr const char* kInterfaceName = "IModuleProvider";
  // A provider answers "no modules" unless it says otherwise.
  // The cockpit interface of the module of that name ("ShipCockpit"); null
  // when there is none.
  virtual ICockpitModule* FindCockpitModule(const char* moduleName) {
    (void)moduleName;
    return nullptr;
  }
  // The provider value of the customisation commands.
  virtual void SetProviderValue(uint32_t value) { (void)value; }
  // The slot index of a slot name; -1 for a name the provider does not know.
  virtual int32_t GetSlotIndex(const char* slotName) const {
    (void)slotName;
    return -1;
  }
  // Fits an item (as IItemLookup found it) into a slot; false when refused.
  virtual bool FitItem(int32_t slot, const void* item) {
    (void)slot;
    (void)item;
    return false;
  }
  // The index of the module of that name; -1 when the ship has none.
  virtual int32_t GetModuleIndex(const char* moduleName) const {
    (void)moduleName;
    return -1;
  }
  // The first and the last module index (last below first: no modules).
  virtual int32_t GetFirstModuleIndex() const { return 0; }
  virtual int32_t GetLastModuleIndex() const { return -1; }
  // A counted handle on the module object at an index; empty when none.
  virtual GameObjectHandle GetModuleHandle(int32_t index) const {
    (void)index;
    return GameObjectHandle();
  }
  // The module of that name (empty when none).
  GameObjectHandle GetModuleByName(const char* moduleName) const {
    const int32_t index = GetModuleIndex(moduleName);
    return index >= 0 ? GetModuleHandle(index) : GameObjectHandle();
  }
  // Lists another ship's module under its name (a copy of a ship shows
  // the real ship's module).
  virtual void AddModuleEntry(const char* moduleName, const GameObjectHandle& module) {
    (void)moduleName;
    (void)module;
  }
  // The rack's slots as module objects reach them (a provider without
  // slots answers 0, empty and null).
  virtual uint32_t SlotCount() const { return 0; }
  virtual uint64_t SlotCategoryMask(uint32_t index) const {
    (void)index;
    return 0;
  }
  virtual oStringA SlotName(uint32_t index) const {
    (void)index;
    return oStringA();
  }
  virtual const ModuleSlotDefinition* SlotDefinition(uint32_t index) const {
    (void)index;
    return nullptr;
  }
  // On a machine without authority: the slot holds that module object.
  virtual void SetSlotModule(uint32_t index, const GameObjectHandle& module) { (void)index, (void)module; }
  // Empties the module's slot when it holds the module.
  virtual void DetachModule(const GameObjectHandle& module) { (void)module; }
  // Asks the rack to fit the named module loadout (the rack keeps the
  // name and applies it itself).
  virtual void RequestLoadout(const char* loadoutName) { (void)loadoutName; }
  // Asks the rack to fit a module override set before the loadout it is
  // asked for next (the rack keeps the set and applies it itself).
  virtual void RequestModuleOverrides(const std::vector<ModuleOverride>& set) { (void)set; }
  // The listeners are told at the next update.
  virtual void MarkModulesChanged() {}

  // By ship item key (the cameras' sets): the key's name text, the prefix
  // of its camera-set names, and the ship item behind it (false, leaving
  // out alone, when none).
  virtual oStringA GetKeyText(int32_t shipItemKey) const {
    (void)shipItemKey;
    return oStringA();
  }
  virtual bool GetKeyItem(int32_t shipItemKey, ItemHandle* out) const {
    (void)shipItemKey;
    (void)out;
    return false;
  }

  // The rack's own operations (the module rack implements them; other
  // providers keep these answers). Slot indices run FirstSlot..EndSlot.
  virtual uint32_t SlotFlags(uint32_t index) const {
    (void)index;
    return 0;
  }
  virtual bool IsSlotListed(uint32_t index) const {
    (void)index;
    return false;
  }
  virtual oStringA SlotRigPostfix(uint32_t index) const {
    (void)index;
    return oStringA();
  }
  // The first slot of that name (ignoring case); -1 when none.
  virtual int32_t SlotIndexByName(const char* name) const {
    (void)name;
    return -1;
  }
  // Whether the item may be fitted into the slot of that name.
  virtual bool CanFitItem(const ItemHandle& item, const char* slotName) {
    (void)item;
    (void)slotName;
    return false;
  }
  // Whether the item's categories and the slot's share one.
  virtual bool SlotAcceptsCategory(uint32_t index, const ItemHandle& item) const {
    (void)index;
    (void)item;
    return false;
  }
  // The slot's module object (a counted handle, empty when none).
  virtual GameObjectHandle ModuleInSlot(uint32_t index) const {
    (void)index;
    return GameObjectHandle();
  }
  virtual GameObjectHandle ModuleInSlotByName(const char* name) const {
    (void)name;
    return GameObjectHandle();
  }
  // The module the slot holds once its pending change applies.
  virtual GameObjectHandle LatestModuleInSlot(uint32_t index) const { return ModuleInSlot(index); }
  // The deployable mount of the slot; null when it has none.
  virtual IDeployableModuleMount* MountInSlot(uint32_t index) const {
    (void)index;
    return nullptr;
  }
  // The item of the slot's module into *item; false (and *item untouched)
  // when the slot has no module.
  virtual bool ItemInSlot(uint32_t index, ItemHandle* item) const {
    (void)index;
    (void)item;
    return false;
  }
  virtual uint32_t CountFittedItem(const ItemHandle& item) const {
    (void)item;
    return 0;
  }
  uint32_t FirstSlot() const { return 0; }
  uint32_t EndSlot() const { return SlotCount(); }
  // Swaps the slot's module for a new one of the item without a gap; the
  // new module object (empty when none was made).
  virtual GameObjectHandle ReplaceModule(uint32_t index, const ItemHandle& item, bool skipFitTest, bool retractFirst) {
    (void)index, (void)item, (void)skipFitTest, (void)retractFirst;
    return GameObjectHandle();
  }
  // Empties the slot at the next update.
  virtual void RemoveModule(uint32_t index) { (void)index; }
  virtual bool IsSlotPending(uint32_t index) const {
    (void)index;
    return false;
  }
  virtual bool HasPendingChanges() const { return false; }
  // Ready and no change pending.
  virtual bool IsSettled() const { return true; }
  // The modules the ship starts with are in place (ready to go live).
  virtual bool IsReady() const { return true; }
  virtual void AddListener(IModuleListener* listener) { (void)listener; }
  virtual void RemoveListener(IModuleListener* listener) { (void)listener; }
  // The slot's default fire-group entries from the ship's loadout (null
  // when it has none).
  virtual const std::vector<DefaultFireGroupEntry>* GetDefaultFireGroups(uint32_t slot) const {
    (void)slot;
    return nullptr;
  }

 protected:
  ~IModuleProvider() = default;
};

// The radii of a station.
class IStationRadii {
 public:
  static constexpr const char* kInterfaceName = "IStationRadii";
  virtual float GetInnerRadius() const = 0;
  virtual float GetOuterRadius() const = 0;

 protected:
  ~IStationRadii() = default;
};

// What an object says over the radio: its chatter table's name.
class IChatter {
 public:
  static constexpr const char* kInterfaceName = "IChatter";
  virtual void SetChatterName(const oStringA& name) = 0;
  // Says a line of a category of the chatter table ("NearDeath") to a
  // target (empty: to the ship's chat participants); true when a line was
  // chosen. QueueSay keeps one request that a later frame says.
  virtual bool Say(const char* category, const GameObjectHandle& target) {
    (void)category;
    (void)target;
    return false;
  }
  virtual void QueueSay(const char* category, const GameObjectHandle& target) {
    (void)category;
    (void)target;
  }

 protected:
  ~IChatter() = default;
};

// The item database as the customisation commands use it: an item by name.
class IItemLookup {
 public:
  static constexpr const char* kInterfaceName = "IItemLookup";
  // The item of that name (what IModuleProvider::FitItem takes); null when
  // the database does not know it.
  virtual const void* FindItemByName(const char* name) const = 0;

 protected:
  ~IItemLookup() = default;
};

// The rate at which game time runs against real time (1 normally).
class ITimeRate {
 public:
  static constexpr const char* kInterfaceName = "ITimeRate";
  virtual float GetTimeRate() const = 0;

 protected:
  ~ITimeRate() = default;
};
