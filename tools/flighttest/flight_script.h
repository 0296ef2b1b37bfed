// FlightScript: the timed lines a flight test applies to its ship, one a
// line:
//
//   at <seconds> forward|lateral|vertical|pitch|yaw|roll <demand -1..1>
//   at <seconds> assist on|off
//   at <seconds> boost                 one press of the boost control
//   at <seconds> supercruise           one press of the supercruise control
//   at <seconds> disturb <level 0..1>  a held flight disturbance
//   at <seconds> end                   the flight stops here
//   at 0 near <distance> <body name>   start this far short of the body,
//                                      facing it (metres, or "km"/"au")
//   at <seconds> select <body name>    select the body's location record
//   at <seconds> drop                  the pilot's request to leave
//                                      supercruise
//   at <seconds> interdict <distance>  a computer-controlled ship of the
//                                      same kind this far behind starts
//                                      an interdiction of the ship
//   at <seconds> jump <system name>    the pilot's hyperspace jump to the
//                                      system, told to the web API
//   at <seconds> plot <system name>|none
//                                      the navigation list's selected entry:
//                                      the system's main star, or none
//   at <seconds> hyperspace            one press of the hyperspace control
//   at <seconds> hardpoints on|off     the hardpoints deployed or retracted
//   at <seconds> drive on|off          the frame shift drive module's power
//                                      switch (on from the start)
//   at <seconds> lifesupport on|off    the life-support module's power
//                                      switch (on from the start)
//   at 0 toward <system name>          the ship starts pointing along the
//                                      jump to the system (with a "near"
//                                      line, that far short of the body
//                                      along the jump, the body ahead)
//   at <seconds> reboot|glitch         every cockpit screen reboots or
//                                      glitches (with the cockpit only)
//   at <seconds> press|hold|release <control>
//                                      the named input control pressed in
//                                      this frame and held down from here
//                                      (press and hold alike), or let go
//                                      (with the cockpit: its state
//                                      machine runs)
//   at <seconds> axis <control> <value -1..1>
//                                      the named input control's value
//                                      from here (with --pilot: what the
//                                      player's ship control reads)
//   at <seconds> head <yaw> <pitch>    where the pilot's head looks
//                                      (radians, left and down below 0;
//                                      with the cockpit)
//   at 0 station <distance>            a docking station placed so that its
//                                      first pad is this far below the
//                                      ship, with the ship's axes
//   at 0 station <distance> <prototype>
//                                      the station set's station of that
//                                      prototype, placed with the ship's
//                                      axes so that its entrance begins
//                                      this far ahead of the ship
//   at 0 stations <distance>           the flight's location makes the star
//                                      system's stations within this
//                                      distance of the start place, each
//                                      at its body from the station set's
//                                      prototype its body names (with a
//                                      "near" line)
//   at <seconds> dock                  the pilot's docking request; an AI
//                                      ship's tactic sets give it a docking
//                                      duty to the station instead
//   at <seconds> dock both             (at a station of the station set)
//                                      the pilot's and, in the same frame,
//                                      a second ship's docking request
//                                      (with the AI set the second ship's
//                                      docking duty instead); the second
//                                      ship starts 60 m to the right and
//                                      600 m behind
//   at <seconds> launch                (AI ships only) a launch duty from
//                                      the station
//   at <seconds> gear down|up          the pilot's landing gear switch
//   at <seconds> welcome on|off        the docked services' request for the
//                                      station's welcome (on) or its idle
//   at <seconds> scoop on|off          the fuel scoop module switched on or
//                                      off
//   at <seconds> fuel <level 0..1>     the main fuel tank's level set
//   at <seconds> hangar lower|raise|launch
//                                      the pilot's hangar request while
//                                      docked
//   at <seconds> capship <distance>    the stand-in capital ship arrives
//                                      this far ahead of the ship
//   at <seconds> objective destroyed   one of the capital ship's objectives
//                                      is destroyed
//   at 0 arrival                       the pilot arrives from a hyperspace
//                                      jump (travel set only): a supercruise
//                                      form starts with its entry burst
//   at <seconds> patrol <radius>       (AI ships only) the ship's tactic
//                                      sets give it a patrol duty round an
//                                      orbit of that radius about where
//                                      the ship is
//   at <seconds> route <dwell> <x y z>...
//                                      (AI ships only) a patrol duty along
//                                      the points (metres from where the
//                                      ship is, in the scene's axes), each
//                                      reached within 150 m and held for
//                                      the dwell time (seconds)
//   at <seconds> wing <x> <y> <z>      (AI ships only) a second AI ship of
//                                      the same prototype stands that far
//                                      from where the ship started
//                                      (metres, the start place's axes);
//                                      each later patrol or route line
//                                      gives it the same patrol about
//                                      where it is then
//   at <seconds> cruise <x> <y> <z> <arrival>
//                                      (AI ships in supercruise only) a
//                                      cruise duty to the place that far
//                                      from where the ship started
//                                      (metres, the start place's frame),
//                                      arrived within the arrival distance
//                                      (metres); the ship stays in
//                                      supercruise
//   at <seconds> flee <x> <y> <z>      (AI ships only) a flee duty along the
//                                      direction (the scene's axes)
//   at <seconds> attack <x> <y> <z>    (AI ships only) a second ship of the
//                                      same prototype stands that far from
//                                      where the ship is (the scene's
//                                      axes) and the ship's tactic sets
//                                      give it an attack duty on it; the
//                                      ship carries the sensors module
//                                      and the opponent a signature, so
//                                      that the duty sees it
//   at <seconds> attack <x> <y> <z> facing   the same with the opponent
//                                      turned to face the ship
//   at <seconds> formation <x> <y> <z> (AI ships only) a second ship of the
//                                      same prototype, the leader, stands
//                                      1000 m ahead of where the ship is,
//                                      turned to face it; the ship's tactic
//                                      sets give it a formation duty on the
//                                      leader, holding the offset (metres,
//                                      in the leader's axes; not all 0)
//   at <seconds> attack back           (AI ships only) the opponent of an
//                                      earlier attack line is given an
//                                      attack duty on the ship by its own
//                                      tactic sets
//   at 0 intro <prototype>             once the flow is asked for the cruise
//                                      intro, the ship goes on as this
//                                      supercruise form (travel set only)
//   at <seconds> contact <x> <y> <z>   (radar flights) a ship of the same
//                                      kind, without a pilot, standing that
//                                      far from where the ship started
//                                      (metres, the start place's axes)
//   at <seconds> target <n>|none       (radar flights) the pilot's target:
//                                      the ship (or canister) of the n-th
//                                      contact or canister line
//                                      (from 1; one not made yet: none),
//                                      or none
//   at <seconds> targeting <request>   (radar flights) one press of the
//                                      pilot's targeting control: ahead,
//                                      nearest-hostile, next, previous,
//                                      subsystem-ahead, next-subsystem,
//                                      previous-subsystem, next-hostile or
//                                      previous-hostile
//   at <seconds> armed <n> on|off      (radar flights) the n-th contact's
//                                      hardpoints deployed or retracted
//   at <seconds> bounty <n> <credits>  (radar flights) a bounty on the n-th
//                                      contact in the system's jurisdiction
//                                      (a whole number, 1 to 4294967295)
//   at <seconds> hostile <n>           (radar flights) the n-th contact at
//                                      war with every ship
//   at <seconds> gone <n>              (radar flights) the n-th contact's
//                                      object killed: it leaves the
//                                      location
//   at <seconds> name <n> <text>       (radar flights) the n-th contact's
//                                      ship name, as its owner chose it
//   at <seconds> range up|down         one press of the pilot's radar range
//                                      control
//   at <seconds> tab <0..5>            (with the HUD) the cockpit's right
//                                      panel shows that tab, as its movie
//                                      tells the panels ("InternalOnPanel")
//   at <seconds> external <0..6>       (with the HUD) the cockpit's left
//                                      panel shows that tab, as its movie
//                                      tells the panels ("ExternalOnPanel");
//                                      a flight that shows tab 6 (missions)
//                                      talks to the stand-in web API
//                                      (--webapi) and waits for the fines'
//                                      and vouchers' replies between frames
//   at <seconds> choose <row>          (with the HUD) the pilot chooses
//                                      that row of the right panel's
//                                      options list, as its movie tells the
//                                      panels ("ComboOptionSelected")
//   at <seconds> page <step>           (with the HUD) the status tab's
//                                      page steps by that many (-9..9), as
//                                      the right panel's movie tells the
//                                      panels ("ChangeStatusPanel")
//   at <seconds> pips weapons|engines|systems|reset
//                                      the pilot's power distribution: one
//                                      pip raised to that store, or the
//                                      three shared equally again
//   at <seconds> load <count> <item>   that many units of the item (by its
//                                      name, 1..1000) put in the ship's
//                                      cargo hold
//   at <seconds> canister <item> <x> <y> <z>
//                                      (radar flights) a cargo canister of
//                                      one unit of the item (the pilot's)
//                                      adrift at that place from the ship
//                                      (metres); it counts as a contact
//                                      line for target lines
//   at <seconds> cargoscoop on|off     the pilot's demand to lower or raise
//                                      the cargo scoop
//   at <seconds> fire on|off           the pilot's primary trigger held or
//                                      let go
//   at <seconds> firegroup next|previous
//                                      one press of the pilot's fire group
//                                      control
//   at <seconds> group <slot> <group>  (with the HUD) the pilot chooses the
//                                      slot's cell in that fire group on
//                                      the right panel's fire groups page
//                                      (slot 0..127, group 0..8), as its
//                                      movie tells the panels
//                                      ("ModuleGroupSelected")
//   at <seconds> brightness <0..1>     the commander's dashboard brightness
//                                      set (as the options screen sets it;
//                                      needs --player-options)
//   at <seconds> slider <row> up|down  (with the HUD) the pilot steps the
//                                      functions tab's slider row (0..255)
//                                      up or down, as its movie tells the
//                                      panels ("SliderOptionSelected")
//   at <seconds> weaponmode <slot> <mode>
//                                      the weapon of the slot's module put
//                                      in that weapon mode (slot 0..127,
//                                      mode 0..4: forward fire, gimbal,
//                                      target only, fire at will, none)
//   at <seconds> hit <kind> <amount> front|rear [bypass]
//                                      a hit of one damage kind (kinetic,
//                                      thermic, explosive, electromagnetic,
//                                      radiation, chemical) on the ship's
//                                      defence system from ahead or behind;
//                                      bypass: past the shields. A script
//                                      with hits flies the ship as the
//                                      local player's, adds the defence
//                                      columns to each sample and notes
//                                      "near death" and "destroyed" with
//                                      the hit that brought them; a
//                                      shielded ship's hit line also gives
//                                      the level of the shield on that
//                                      side before and after the hit
//   at <seconds> fault <class> [<word>...]
//                                      the malfunction activity of that
//                                      class started on the ship's fault
//                                      bench (flight_faults.h) over a
//                                      record of the words after its
//                                      first: a number with a "." or an
//                                      exponent is an f32, any other an
//                                      i32
//   at <seconds> repair <class>        that fault stopped and dropped
//   at <seconds> sensors on|off        (a jump with --pilot) the hyperspace
//                                      ship's radar display powered up or
//                                      down (flight_hyperspace.h)
//   at <seconds> refuel [accept|decline]
//                                      (with --pilot) the emergency refuel
//                                      offered (flight_fuel.h), or the
//                                      pilot's pick on its screen
//   at 0 ambient <population> <security> lawful|lawless [<state>]
//                                      (AI sets with their groups) the star
//                                      system's figures the ship's ambient
//                                      spawner reads: its population, its
//                                      security (0..100), whether it has
//                                      laws and its controlling minor
//                                      faction's state ("Lockdown",
//                                      "Famine", ...; none by default)
//   at 0 traffic <prototype>           (with an ambient line and the
//                                      traffic set) the location's traffic
//                                      keeper of that prototype, made at
//                                      the ship's place: its state machine
//                                      keeps the location's ship population
//   at <seconds> offence <kind> <amount> witnessed|unwitnessed
//                                      (a traffic flight) the ship commits
//                                      an offence of that kind and amount
//                                      (its intent's report): witnessed,
//                                      the first live police ship of the
//                                      traffic reports it; unwitnessed,
//                                      nobody does
//   at <seconds> pirate <x> <y> <z>    (AI ships, with the groups and
//                                      traffic sets) a pirate of the
//                                      traffic set ("StandInPirateRaider")
//                                      stands that far from where the ship
//                                      is (the scene's axes), with sensors
//                                      and a pilot in the "Pirate Raider"
//                                      state; the flown ship (a cargo
//                                      hauler unless --ship names another)
//                                      is given a pilot in the "Cargo
//                                      Hauler" state and a signature, so
//                                      that the pirate sees it
//   at <seconds> carrier <x> <y> <z>   (AI ships, with the groups set) a
//                                      carrier group ("AIGroup_Carrier")
//                                      stands that far from where the ship
//                                      is (the scene's axes); each of its
//                                      ships carries sensors, and the flown
//                                      ship a signature, at war with them;
//                                      its flight takes contact, hostile
//                                      and gone lines without the radar,
//                                      so that the group has other ships
//                                      to fight
//
// Blank lines and lines from "#" on are skipped. Times never go backwards.
// Pure; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace flighttest {

// The targeting requests a script names, in the control block's order.
inline constexpr const char* kTargetingRequests[] = {
    "ahead",          "nearest-hostile",    "next",         "previous",        "subsystem-ahead",
    "next-subsystem", "previous-subsystem", "next-hostile", "previous-hostile"};

struct ScriptLine {
  enum Kind : uint8_t {
    kDemand,
    kAssist,
    kBoost,
    kDisturb,
    kEnd,
    kSupercruise,
    kNear,
    kSelect,
    kDrop,
    kInterdict,
    kJump,
    kScreens,
    kStation,
    kStations,
    kDock,
    kHangar,
    kGear,
    kWelcome,
    kScoop,
    kFuel,
    kIntro,
    kArrival,
    kCapShip,
    kObjective,
    kPatrol,
    kRoute,
    kFlee,
    kHyperspace,
    kHardpoints,
    kDrive,
    kToward,
    kPlot,
    kContact,
    kRange,
    kTab,
    kChoose,
    kPage,
    kLaunch,
    kHit,
    kPips,
    kLoad,
    kTarget,
    kTargeting,
    kBounty,
    kArmed,
    kHostile,
    kName,
    kAttack,
    kFire,
    kFireGroup,
    kGroup,
    kWeaponMode,
    kBrightness,
    kSlider,
    kLifeSupport,
    kAmbient,
    kCargoScoop,
    kCanister,
    kExternal,
    kPress,
    kAxis,
    kHead,
    kFormation,
    kCruise,
    kWing,
    kFault,
    kRepair,
    kRefuel,
    kSensors,
    kTraffic,
    kOffence,
    kPirate,
    kCarrier,
    kGone
  };
  double at = 0.0;
  Kind kind = kDemand;
  // kDemand: the control block's demand channel (forward, lateral,
  // vertical, pitch, yaw, roll as IShipControl numbers them); kPips: the
  // store (0 weapons, 1 engines, 2 systems; -1 reset); kTarget, kArmed,
  // kHostile, kName, kGone: the contact line's number (from 1; kTarget 0:
  // none);
  // kTargeting: the control block's targeting request (0 to 8); kBounty:
  // the contact line's number;
  // kGroup, kWeaponMode: the slot; kAmbient: 1 lawless, 0 lawful;
  // kAttack: 1 for "attack back", else 0 (its value: 1 for "facing");
  // kOffence: the kind (its value the amount, its distance 1 witnessed).
  // kPress: the control's name is the body, the value 1 pressed / 0
  // released; kAxis: the control's name is the body, the value its value;
  // kHead: the yaw is the value, the pitch the distance.
  // kFault: bit i set when word i is an f32 (the class is the body, the
  // words the points); kRepair: the class is the body.
  int32_t channel = 0;
  // demand, disturbance level, assist 1 on / 0 off, kScreens 0 reboot /
  // 1 glitch, kHangar the request (2 launch, 3 raise, 4 lower), kGear 1
  // down / 0 up, kWelcome, kScoop, kHardpoints, kDrive, kLifeSupport and
  // kCargoScoop 1 on / 0 off, kRefuel -1 the offer, 1 accept, 0 decline, kSensors 1 on / 0 off,
  // kFuel the tank level, kLoad the units, kTab and kExternal the tab, kChoose the row, kPage the step,
  // kDock 1 with the second ship, kArmed and kFire 1 on / 0 off,
  // kFireGroup 1 next / 0 previous, kGroup the fire group, kWeaponMode
  // the mode, kBrightness the brightness, kSlider 1 up / 0 down (its row
  // in channel), kAmbient the security
  float value = 0.0f;
  // kNear: metres short of the body; kInterdict: behind; kCruise: the
  // arrival distance; kStation: the
  // pad below the ship; kStations: the location's spawn distance; kCapShip: ahead; kAmbient: the population;
  // kBounty: the credits
  double distance = 0.0;
  // kHit: the damage kind (channel), the amount (value), the side
  // (body) and whether it bypasses the shields
  bool bypass = false;
  // kNear, kSelect: the body's name; kJump, kToward, kPlot: the system's
  // ("none" for kPlot: no entry); kIntro: the supercruise form's prototype;
  // kStation: the station set's prototype (empty: the stand-in docking
  // station); kLoad, kCanister: the item's name; kName: the contact's ship name;
  // kAmbient: the minor faction's state (empty: none); kTraffic: the
  // keeper's prototype
  std::string body;
  // kRoute: the points, three numbers each (kRoute's dwell is the
  // value); kFlee: the direction; kContact, kAttack, kCanister, kPirate, kCarrier: the place;
  // kFormation: the offset from the leader; kCruise, kWing: the place
  std::vector<double> points;
};

// The lines of the text in order; false with "line <n>: ..." on the first
// line that is not one of the above.
bool ParseFlightScript(const std::string& text, std::vector<ScriptLine>* out, std::string* error);

}  // namespace flighttest
