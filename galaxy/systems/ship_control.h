// IShipControl: the control interface of a ship object and the plain block
// it carries, which many subsystems read directly: the pilot's control
// values, state flags and bytes, the pilot and owner, the ship's own name
// and the pilot's cargo ejection requests (which the cargo hold carries
// out). The ship's control component implements IsFlownByLocalPlayer and
// fills the block; this base fixes the initial values, the order in which
// the replicated members are registered (their indices on the wire), the
// rule by which they are marked changed, and the name helpers. Declared in
// the galaxy band, whose customisation commands name ships; the game's
// interfaces library defines its operations (game/interfaces/ship_control.h).
//
// Game thread. The name helpers follow the pilot only while its object is
// going live or later.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "src/core/containers/array.h"
#include "src/core/maths/vector.h"
#include "src/core/text/string.h"

class MessageDispatcher;

// One pilot request to eject a cargo unit.
struct EjectRequest {
  uint64_t unitId = 0;
  uint8_t flag = 0;
};

// The pilot's module commands: slot indices whose module is to be switched
// on or off, slot indices whose module is to be held, and priority steps
// (a positive step lowers the module's power priority).
struct ModulePriorityStep {
  uint32_t slot = 0;
  int32_t step = 0;
};
struct PilotModuleCommands {
  oArray<uint32_t> toggles;
  oArray<uint32_t> holds;
  oArray<ModulePriorityStep> prioritySteps;
};

class IShipControl {
 public:
  static constexpr const char* kInterfaceName = "IShipControl";

  IShipControl();
  virtual ~IShipControl();
  IShipControl(const IShipControl&) = delete;
  IShipControl& operator=(const IShipControl&) = delete;

  // True when the ship's pilot is the local player's character.
  virtual bool IsFlownByLocalPlayer() const = 0;
  bool IsPilotedByLocalPlayer() const { return IsFlownByLocalPlayer(); }
  bool IsOwned() const { return owned; }

  // The replicated members, in their wire order.
  void RegisterControlVariables(MessageDispatcher& dispatcher);
  // Marks every replicated member but the identity ones changed, in the
  // registration order; with bit 0 of identityDirty then the ship name,
  // pilot, owner, owned and the identity flag, and clears the bit.
  void MarkControlChanged(MessageDispatcher& dispatcher);

  // The ship name without a pilot; the pilot's commander name while the
  // pilot is going live or later and answers IPlayerCharacter; otherwise
  // the empty text.
  const oStringA& GetPilotName() const;
  // "&CMDR <name>" for a player pilot, empty for another pilot; without a
  // pilot the ship name: unchanged when empty or a "$" key, else "&" and
  // the name.
  oStringA GetDisplayName() const;
  // The pilot's character number while going live or later; else -1.
  int32_t GetPilotCharacterNumber() const;
  // The pilot's user id while going live or later; else -1.
  int32_t GetPilotUserId() const;
  // Stores the ship name (the identity-dirty bit is left as it is).
  void SetName(const oStringA& name) { shipName = name; }

  // The demand channels of controls[], each in -1..1 on its first lane.
  enum Demand : int { kDemandForward = 0, kDemandUp, kDemandRight, kDemandYaw, kDemandPitch, kDemandRoll };

  // --- The block, in its order ----------------------------------------------
  oVector4 controls[6];          // first lane used
  bool startFlag = false;        // from the control component's settings; not replicated
  bool flightAssistOff = false;  // the pilot switched flight assist off; not replicated
  bool boostInput = false;       // the pilot asks for a boost; not replicated
  bool flagsA[5] = {false, false, false, false, false};
  uint8_t state = 2;
  bool flagsB[2] = {false, false};
  uint8_t secondState = 0;
  GameObjectHandle pilot;
  GameObjectHandle shipOwner;
  oStringA shipName;
  bool owned = true;
  bool identityFlag = false;
  bool flagsC[5] = {false, false, false, false, false};
  oArray<uint32_t> extraA;  // not replicated
  bool flagsD[2] = {false, false};
  bool flagsE[3] = {false, false, false};
  uint32_t sevens[2] = {7, 7};  // not replicated
  bool flagF = false;
  uint8_t ejectAll = 0;                     // nonzero while the pilot asks to eject all cargo
  oArray<EjectRequest> ejectRequests;       // drained by the cargo hold each frame
  PilotModuleCommands pilotModuleCommands;  // carried out and cleared by the module rack; not replicated
  uint8_t identityDirty = 1;                // bit 0: members pilot to identityFlag changed
  bool exitRequest = false;                 // the pilot asks to leave supercruise; cleared by its update each frame
  bool exitBlocked = false;                 // no supercruise exit may start
  bool selectRequest = false;               // the pilot asks to select the location looked at; not replicated
  bool rangeUpRequest = false;              // the pilot asks for the next radar range step; not replicated
  bool rangeDownRequest = false;            // the pilot asks for the previous radar range step; not replicated
  float cameraDamping = 0.0f;  // 0 to 1: how much of the cockpit camera's inertia is taken away; not replicated
  // The pilot's switches and buttons as the bindings set them (cinematics
  // set them too); not replicated.
  bool hardpointsDeployed = false;  // "DeployHardpointToggle"
  bool firePrimary = false;         // "PrimaryFire"
  bool fireSecondary = false;       // "SecondaryFire"
  bool cargoScoopLowered = false;   // "CargoScoopLowered"
  bool landingGearDown = false;     // "LandingGearToggle"
  bool cargoBayDoorsOpen = false;   // "CargoBayDoorsOpen"
  bool heatSinkHeld = false;        // "DeployHeatSink"
  bool heatRadiatorToggle = false;  // "ToggleHeatRadiators" pressed
  uint8_t signatureFlag = 0;        // the signature gauge's flag (1: the ship runs silent)
  // What the ship component reads of the pilot; not replicated.
  bool headlightsOn = false;         // copied into "Option_HeadlightsEnabled" every frame
  uint8_t exemption = 0;             // nonzero: the AI's scanners pass the ship by
  bool selfDestructRequest = false;  // the pilot asks the ship to destroy itself
  uint8_t beaconRequest = 0;         // the pilot asks for a fuel beacon; the emergency fuel watch clears it
  float activity = 0.0f;             // how busy the ship is (0 to 1); decays by the frame time on every machine
  // What the player's ship control writes besides the above, and the
  // flags it only reads; not replicated.
  uint8_t flightAssistMode =
      0;  // 0 assist on, 1 off with rotation correction disabled, 2 off (flightAssistOff follows)
  // Held by a malfunction while flight assist has failed: assist is off
  // whatever flightAssistMode says.
  bool flightAssistDisabled = false;
  // Set to 4 by the hangar transition when it takes the player's ship over;
  // nothing else writes it.
  uint8_t transitionState = 0;
  bool fireGroupNext = false;      // "CycleFireGroupNext" pressed
  bool fireGroupPrevious = false;  // "CycleFireGroupPrevious" pressed
  bool chaffHeld = false;          // "FireChaffLauncher"
  bool flaresHeld = false;         // "LaunchFlares"
  bool pulseEmitterHeld = false;   // the pulse emitter's extra activation
  bool inputOverride = false;      // read only: the pilot's input is replaced (forward thrust, no rotation)
  struct PowerCommand {
    int32_t kind;     // 2 adds a pip to the channel, 0 resets the distribution
    int32_t channel;  // 0 weapons, 1 engines, 2 systems; -1 none
  };
  static constexpr uint32_t kMaxPowerCommands = 32;  // pending at most; later ones are dropped
  oArray<PowerCommand> powerCommands;                // carried out and cleared by the power distributor
  bool hyperSuperRequested = false;                  // "HyperSuperCombination" pressed
  bool supercruiseRequested = false;                 // "Supercruise" pressed
  bool hyperspaceRequested = false;                  // "Hyperspace" pressed
  bool clearJumpRequestsWhenBlocked = false;         // read only
  bool hyperspaceDeparting = false;                  // read only: the drive has begun a hyperspace departure
  bool rotationLocked = false;                       // read only: a travel transition's effects play
  // "SelectTarget", "SelectHighestThreat", "CycleNextTarget",
  // "CyclePreviousTarget", "SelectSubTarget", "CycleNextSubsystem",
  // "CyclePreviousSubsystem", "CycleNextHostileTarget",
  // "CyclePreviousHostileTarget" pressed, in this order.
  bool targetRequests[9] = {false, false, false, false, false, false, false, false, false};
  bool subtargetMode = false;     // "SubtargetMode" held
  bool buttonUpHeld = false;      // "ToggleButtonUp" held
  bool uiFocusHeld = false;       // "UIFocus" held
  bool toggleShields = false;     // "ToggleShields" pressed
  int32_t shieldCellRequest = 7;  // 6 while "UseShieldCell" is held, else 7
  bool derelict = false;          // read only: the ship is shown as a derelict (no thruster visuals)
  // Read by the ship's power sources; not replicated.
  bool overdrive = false;  // the generators run above their rating
  // Read by the defence system and the fire groups; not replicated.
  bool aiPiloted = false;        // a computer pilot flies the ship (no fire-group trigger pass)
  bool modulePowerSync = false;  // the shields' power requests follow their modules' switches
  int32_t shieldSetting = 7;     // the favoured shield: 0 rear, 1 front, 6 or 7 none
  // What the cockpit's side panels ask of the ship, consumed by its
  // targeting, docking and drive; not replicated.
  struct IdRequest {
    bool flag = false;
    uint64_t id = 0;  // a contact's object id
  };
  struct IndexRequest {
    bool flag = false;
    uint32_t index = 0;  // a module of the target
  };
  IdRequest contactHighlight;
  IdRequest contactSelect;
  IndexRequest subTargetHighlight;
  IndexRequest subTargetSelect;
  bool dockingRequest = false;
  bool dockingCancel = false;
  bool engageDrive = false;
  bool cancelJump = false;
  // The docked pilot's move: 2 undock, 3 to the surface, 4 to the hangar;
  // 0 none.
  uint8_t servicesRequest = 0;
  // Read only: the object (a station) takes docking requests.
  bool dockable = false;
};
