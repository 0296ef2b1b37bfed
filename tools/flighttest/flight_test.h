// FlightTest: one stand-in ship flown by a script in a headless object
// world. "Sol" is generated from its authored records to level 2 (as the
// client's galaxy has it), the stand-in location ("StandInSpaceLocation"
// of the base overlay, with a physics system added) and its anchor go live
// near Earth, the item database is built over the stand-in item set, and
// the ship's prototype (from the stand-in ships overlay) is made under the
// location at the anchor's place, its rack fitting the frame shift drive's
// module from the start-up set's default ("StandInFrameShiftDriveModule"). Then frames of 1/60 s run the object
// passes, the game phase hubs and the physics world while the script's
// lines set the control block's demands, flight assist, boost, the
// supercruise request and the ship's disturbance; once a second (and at
// the end) the ship's state is sampled. The game flow and the location
// flow are recording ones: the flow is in the game state, and the events
// posted to it and the locations prepared are kept in order.
//
// With the stand-in travel set mounted as well, the travel components are
// registered and a ship of the set (such as "StandInShipCruise", which is
// in supercruise from the start) flies with a pilot whose character and
// the location manager are recording ones: what leaving supercruise tells
// them is kept with the flow calls. A script's "near" line starts the ship
// short of a body of "Sol", facing it, in place of Earth's pole; "select"
// selects the body's location record and "drop" asks to leave;
// "interdict" makes a second ship of the same prototype, without a pilot,
// behind the ship, and once it is live its interdiction of the ship
// begins on both. Samples then carry the travel columns (with the
// interdiction's balance difference) and the ship's posted texts are kept.
//
// A "jump" line (travel set only, to "Sol", the one system the tool makes)
// runs the game flow's jump step on the pilot, the stand-in web API's
// commander: the stand-in web API (tools/webapi_standin, the fixtures
// folder's replies) serves on loopback and the client's session logs in
// before the flight; the jump's request waits flown seconds between
// retries. Meanwhile the tunnel's scenery (the travel set's
// "StandInHyperspaceEffects" at "InHyperspace") flies on a tunnel object's
// path. Once the arrival is placed near the main star, or the flow is told
// the refusal, the scenery is stopped; a flight whose script ends before
// that goes on until it happens.
//
// A script's "intro" line (travel set only) names the ship's supercruise
// form: once the ship's drive has asked the flow for the cruise intro, the
// ship is killed and the form (such as "StandInShipCruiseForm", whose
// motion has no rigid body) made at its place with its pilot and demands;
// the form's cockpit lines (its stops) are kept with the posted texts, and
// each change of its drive's shown state is noted with the time since the
// form went live. An "arrival" line makes the pilot arrive from a
// hyperspace jump: a supercruise form flown from the start plays the jump's
// arrival and starts with its entry burst, whose end is noted with the
// distance flown in the start body's frame.
//
// A script's "plot", "toward" or "hyperspace" line makes a flight with the
// drive's own jumps (travel set only): the catalogue holds three more
// systems beside "Sol" ("Vireo" 12 ly away, "Crane" 18 ly away behind a
// system permit the pilot lacks, "Egret" 60 ly away), the first one
// plotted is generated, and the galaxy's system access tells the drive
// distances and permits. "plot" selects a system's main star in the tool's
// navigation list, which gives the direction of the jump to it; "toward"
// starts the ship pointing along that jump (with a "near" line, short of
// the body on the jump's line, the body ahead); "hyperspace" presses the
// hyperspace control, "hardpoints" deploys or retracts them and "drive"
// switches the drive module's power (the drive module then carries the
// flight test's switch of its own). A ship of the set such as
// "StandInShipJump" carries a main fuel tank, whose level "fuel" sets. The
// drive's denials are kept with the posted texts; the flow calls note each
// plot with its distance, each change of the drive's shown state and the
// departure with the ship's mass and the main tank's fuel before and after.
//
// A script's "station" line makes a docking flight: once the ship is live
// a stand-in docking station (game/stations/docking) is made under the
// location with the ship's axes, its first pad the line's distance below
// the ship; the location lists it as its one installation, the pilot (a
// recording character) is the local player, and what the station and the
// cockpit tell the ship is kept. "dock" is the pilot's docking request,
// "gear" the landing gear switch, "hangar" the docked pilot's move and
// "welcome" the request the docked services menu (not built) would make;
// the docking's states and its approach figures are kept as "dock" lines.
// A "station" line naming a prototype docks at that station of the station
// set (stationsOverlay, mounted first, so that its stations are found
// before the base overlay's of the same name) instead: made without its
// modular layout under the location, which then holds the pad
// reservations its docking controller asks (this machine their
// authority), with the ship's axes and its entrance's outer end the
// line's distance ahead of the ship, once every pad is registered (its
// location set from the flight's anchor, so its pads move into their
// hangars rather than teleport); the
// pilot's location is the location. A "dock" line tells the station
// live ("dock <time> station <prototype> live: pads <n>, the location's
// manager lists <controllers>": the base overlay's location carries the
// docking controller manager), and its docking columns follow once a
// second as "dock" lines. With "dock both" a second ship of the flown
// prototype, made 60 m from the ship once the station is live, asks in
// the same frame; its changes of state are "dock <time> second state <n>
// <name> pad <index>" lines, and those of its entrance ticket and its
// clearance "dock <time> second ticket <ticket> cleared <0|1>" lines. With
// the AI set the second ship is given its docking duty instead of asking
// as a pilot would, so it waits at the entrance for its turn and lands.
//
// A script's "scoop" line makes a scoop flight (travel set only): the
// stand-in web API serves on loopback and the pilot's session logs in as
// for a jump, but its requests keep the real clock. A ship of the set such
// as "StandInShipScoop", started short of "Sol" with a "near" line, carries
// star proximity, the heat model, the defence system, the fuel manager
// with a main tank module and a fuel scoop module; the scoop module's
// power switch is the flight test's own (off until "scoop on"), and "fuel"
// sets the main tank's level. Samples then carry the star columns (heat
// level, total hull wear, the star's distance in exclusion radii, the
// tank's fuel and whether the scoop takes fuel); "web" lines give when the
// scoop sent a fuel report (and how long after its last scooping frame)
// and each fuel report the server received, waited for after the flight
// when it has not come yet.
//
// With the radar asked for (flight_radar.h) the location keeps a spatial
// index, a recording pilot flies the ship as the local player, and once
// the ship is live it is fitted with a sensors module; the display update
// hub runs each frame after the game phase hubs. A "contact" line makes a
// ship of the flown prototype, with a signature, at a place from where the
// ship started; "range up" and "range down" are the pilot's presses of
// the range control. A "hardpoints" line runs the modules' machines, so
// that a homing rack (of "StandInShipHoming", its module from the combat
// set mounted as the weapons set) locks on the pilot's target. Each
// sample then adds a "radar" line. An AI ship
// given an "attack" line gets the spatial index and the sensors module
// too (no pilot, no radar line), and its opponent a signature: the
// attack duty sees the opponent among the ship's own contacts.
//
// A script's "capship" line makes the ships overlay's "StandInCapitalShip"
// under the location that far ahead of the ship, and a flight with one
// runs the ships' machines (the machine host and the sets' definitions).
// The capital ship arrives through its warp-in wake; each "objective" line
// destroys one of its objectives, and once all are gone it is routed and
// leaves. Its rout, each state of its "BigShipArrivalWake" machine, its
// departure (its rigs hidden) and its deletion are noted with the flow
// calls, and so is its wake's sound: the emitter it plays on and each of
// its events as it is started or stopped (the flight has no audio service:
// the events are the requests on the ship's real emitter).
//
// A script's "fire", "firegroup" or "group" line makes a flight whose pilot
// uses the ship's weapons: the ship's activity classes are known before
// the sets load and the modules' machines run (the machine host and the
// sets' definitions), so a hardpoint module of the travel set (such as
// the repeater of "StandInShipHudArmed") deploys and fires through its
// "Hardpoint" machine. "fire" holds or lets go the primary trigger,
// "firegroup" presses the fire group control and "group" (with the HUD)
// chooses a cell of the right panel's fire groups page. The flown ship's
// fire groups start as a new ship's do: its hardpoints in group 0.
//
// With the HUD asked for, the stand-in cockpit panel movies of the UI
// folder run under the game's UI services, and once they offer their
// methods a cockpit object is made under the ship, whose cockpit HUD
// drives the HUD's panels over the ship (flight_hud.h); each sample then
// adds a "hud" line read from the movies' value trees. The cockpit object
// is the ships overlay's "StandInShipCockpit" (flight_hud.h). With the
// cockpit asked for (which brings the HUD) its screens are built too, the
// script's "reboot" and "glitch" lines reach them, and each sample adds a
// "cockpit" line. The view-list hub then runs each frame with one cockpit
// view owned by the cockpit (no graphics manager registers views here).
// With the HUD the pilot figure runs too: the model kinds on a recording
// device, the motion-graph services, and an input manager whose controls
// are the script's demands ("ThrottleAxis" forward, "StickY" pitch,
// "LookAxis" yaw, "StickX" roll).
//
// Single-threaded apart from the physics world's and the movies' jobs; the
// caller has started the core run-time and the resource arena.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/flighttest/flight_script.h"

namespace flighttest {

struct FlightTestOptions {
  std::vector<ScriptLine> script;
  // Seconds flown when the script has no "end" line.
  double seconds = 30.0;
  std::string prototype = "StandInShip";
  std::string galaxySource;     // the stand-in galaxy's sources
  std::string generatorData;    // the stand-in generator data folder
  std::string celestialSource;  // data/standin/celestial
  std::string baseOverlay;      // the built base overlay, without ".ovl"
  std::string shipsOverlay;     // the built ships overlay, without ".ovl"
  std::string itemsRoot;        // the stand-in item set's resource root
  std::string travelOverlay;    // the built travel set, without ".ovl"; empty: none
  // A set mounted only for its weapons' module objects (the travel set,
  // whose "StandInRepeaterModule" the AI ship's rack fits, or the combat
  // set, whose "StandInHomingRackModule" a radar flight's rack fits), without making
  // the flight a travel flight; its hardpoints' activities are known as
  // the sets load. Empty: none.
  std::string weaponsOverlay;
  // With a weapons set: a set mounted after it only for the munitions its
  // launchers fire (the combat set's munition objects and their
  // "Submunition" machine); its prototypes of a name the sets before it
  // already give are not used. Empty: none.
  std::string munitionsOverlay;
  std::string webapiFixtures;  // the stand-in web API's fixtures folder a jump is told to
  bool hud = false;            // the cockpit HUD over the ship
  bool cockpit = false;        // the cockpit's reports as well (brings the HUD)
  // The local player flies the ship: its pilot machine runs the player's
  // ship control over the script's controls (brings the cockpit).
  bool pilot = false;
  std::string uiSource;         // the movie documents' folder (data/standin/ui)
  std::string stationsOverlay;  // the built station set, without ".ovl"; empty: none
  // The ship's radar (flight_radar.h): the location's spatial index, a
  // sensors module on the ship, flown by the local player, and a "radar"
  // line each sample; the script's "contact" and "range" lines need it.
  bool radar = false;
  // A crowd round the ship for the AI frame benchmark: that many more AI
  // ships of the flown prototype on a grid ahead of it (200 m apart, ten
  // to a row), each offered an attack on the next (and the last on the
  // ship), a patrol, and a formation and a wingman duty on the next (with
  // idling, five duties), with sensors when
  // the flight has them; and that many rocks among them (spheres of 20 to
  // 40 m, each owned by an object of its own). Each frame's AI passes
  // (the activity update hub) are timed into aiPassSeconds.
  int32_t crowdShips = 0;
  int32_t crowdRocks = 0;
  // The crowd's ship prototype; empty: the flown one.
  std::string crowdPrototype;
  // With radar: flight times (seconds, ascending) at which the display is
  // drawn into "radar_<t>.png" in the working folder (flight_radar_picture.h;
  // t as %g prints it), each noted in a "radar png <file>" line.
  std::vector<double> radarPngAt;
  // The folder the pictures go to (empty: the working folder).
  std::string radarPngFolder;
  // The ship captured as its saved record at the flight's end
  // (FlightTestResult::shipRecord).
  bool shipRecord = false;
  // With the HUD: the folder every panel movie's value tree, the right
  // panel's and the ring's pictures and the movies' latest calls are
  // written to when the flight ends (FlightHud::Dump); empty: none.
  std::string hudDump;
  // With hudDump: flight times (seconds, ascending) at which the dump is
  // also written, at the first frame at or past each, its files named with
  // "-<time>" (FlightHud::Dump's suffix); empty: only at the end.
  std::vector<double> hudDumpAt;
  // The folder of the commander's options (the player options component
  // on the ship's location keeps its presets there, reading read-only
  // presets from its "Defaults" folder); empty: the flight has none.
  std::string playerOptions;
  // With the HUD: the panel movies' calls reported as they are taken
  // (FlightTestResult::hudCalls), each "<panel>.<method>"; empty: none.
  std::vector<std::string> hudCalls;
  // The built AI set, without ".ovl" (empty: none): the AI modules start,
  // the activity update hub runs each frame and a "patrol" line gives the
  // ship (an AI ship of the set, such as "StandInAIShip") its duty; with a
  // station, "dock" and "launch" give it the docking and launch duties
  // (the ship is then not the local player's). A ship of the set with a
  // docking computer (such as "StandInPilotShip") is the local player's
  // instead: "dock" is the pilot's request, and once granted the computer
  // hands the ship to its docking duty; its status changes are "dock <time>
  // computer status <code> engaged <0|1> module <0|1>" lines.
  std::string aiOverlay;
  // The built AI groups set, without ".ovl" (empty: none), mounted after
  // the AI set: the "AIGroup_<kind>" group objects of the ambient
  // encounters and "StandInAmbientShip". A script's "ambient" line gives
  // the star system's figures (ILocationInformation) and the location a
  // list of its ships (the ships the groups made, ISpaceLocationAdmin);
  // a flown ship with an ambient spawner (such as "StandInAmbientShip",
  // which also needs the travel set) then brings groups in round it, and
  // what it decides and makes is kept (FlightTestResult::ambient).
  std::string aiGroupsOverlay;
  // The traffic set (data/standin/ai/StandInTraffic.xml): the role ship
  // models and the location's traffic keepers. A "traffic" line makes
  // one at the ship's place, and its population lines ("Traffic: ...")
  // follow the ambient lines.
  std::string trafficOverlay;
  // The traffic's role ship models are made as this prototype instead, and
  // their "_SuperCruise" forms as its one (the benchmark's traffic beyond
  // the module pools); empty: as themselves.
  std::string trafficCrowdPrototype;
  // The game server ("a.b.c.d:port") a traffic flight's ships are
  // allocated by, over the client's server admin register; empty: each is
  // granted in process.
  std::string servers;
  // Told after every frame of an ambient flight: the flight's time, the
  // seconds the frame's AI passes took (the activity update hub's lists:
  // the AI ships' units, pilots, duties, commands, behaviours and
  // assessments, and the location's populations), the seconds of those
  // lists whose keys behaviourLists holds, and how many of the ships the
  // ambient lines number (the groups' members and the traffic's) are
  // fully live. The hub's lists are then run one by one, each timed.
  std::function<void(double t, double aiSeconds, double behaviourSeconds, uint32_t ships)> aiPassProbe;
  // The update list keys (UpdatePassInvoker addresses) of the behaviours.
  std::vector<const void*> behaviourLists;
};

struct FlightSample {
  double t = 0.0;
  double position[3] = {0.0, 0.0, 0.0};  // metres from where it started
  float velocity[3] = {0.0f, 0.0f, 0.0f};
  float speed = 0.0f;
  float ofMaxSpeed = 0.0f;                  // the ship's "Prop_Of_MaxSpeed"
  float forward[3] = {0.0f, 0.0f, 1.0f};    // the ship's z axis
  float up[3] = {0.0f, 1.0f, 0.0f};         // the ship's y axis
  float turnRates[3] = {0.0f, 0.0f, 0.0f};  // pitch, yaw, roll in degrees per second
  float assist = 0.0f;
  int32_t boostState = 0;
  float effort = 0.0f;
  float g = 0.0f;
  int32_t gWarning = 0;
  // The frame shift drive: its shown state (0 arriving, 1 cooldown, 2 idle,
  // 3 charging, 4 departing), transition kind and charge fraction.
  int32_t driveState = 2;
  int32_t jumpKind = 0;
  float charge = 0.0f;
  // In supercruise (the travel columns): 0 not cruising, 1 cruising,
  // 2 exiting; the distance to the drop target, the speed and top speed
  // in c, the slowdown near bodies and the body that sets it; the drop
  // conditions met (in the band, slow enough, aligned) and the warnings
  // (obstruction 0..2, proximity 0..2).
  int32_t cruiseState = 0;
  double targetDistance = 0.0;
  double speedC = 0.0;
  double topSpeedC = 0.0;
  double slowdown = 0.0;
  std::string dominantBody;
  bool inDropRange = false;
  bool slowEnough = false;
  bool aligned = false;
  int32_t obstruction = 0;
  int32_t proximity = 0;
  // 1 while an interdiction of the ship is active; the tug's normalised
  // difference (the ship's side).
  int32_t interdicted = 0;
  float tug = 0.0f;
  // Near a star (the ship has star proximity): the heat model's heat
  // level, the hull's total wear fraction and the distance to the nearest
  // star in its exclusion radii; the main tank's fuel and whether the
  // scoop takes fuel.
  bool star = false;
  float heat = 0.0f;
  float wear = 0.0f;
  float starRatio = 0.0f;
  float fuel = 0.0f;
  int32_t scooping = 0;
  // A flight whose script hits the ship (the defence columns): the hull's
  // health, the shields' level, the hull's wear (its total and the three
  // kinds), the defence system's eight damage values (the time since the
  // last impact and whether it is within its window, the same for the
  // shields, the hull damage, the change of the shields' mean damage this
  // pass, that mean and the highest), the rumble strength and the hit
  // markers of the passes since the previous sample.
  bool defence = false;
  float hull = 0.0f;
  float shieldLevel = 0.0f;
  float wearTotal = 0.0f;
  float wearKinds[3] = {0.0f, 0.0f, 0.0f};
  float sinceImpact = 0.0f;
  int32_t impactActive = 0;
  float sinceShieldImpact = 0.0f;
  int32_t shieldImpactActive = 0;
  float damage = 0.0f;
  float shieldDamageThisFrame = 0.0f;
  float averageShieldDamage = 0.0f;
  float highestShieldDamage = 0.0f;
  float rumble = 0.0f;
  int32_t markers = 0;
  // An AI ship: its unit's state, the running duty, the offered duties'
  // scores and the control block's six demands (forward, up, right, yaw,
  // pitch, roll).
  std::string unitState;
  std::string duty;
  // The scores the unit's last choice compared: "\"<duty>\" <score>, ..."
  // (the running duty first).
  std::string scores;
  float demands[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
};

struct FlightTestResult {
  std::string live;  // the ship's live line
  float maxSpeed = 0.0f;
  float mass = 0.0f;
  std::vector<FlightSample> samples;
  // The fastest speed of any frame and whether any value sampled in any
  // frame was not finite.
  float fastest = 0.0f;
  bool nonFinite = false;
  // The largest distance in any frame between the ship's body and its
  // location (the location follows the body).
  float locationOffset = 0.0f;
  // What the ship asked of the flows, in order: "prepare <name>",
  // "cancel", "event <name>", each with the time it came at; in a travel
  // flight also the location manager's "prepare <slot> <name>",
  // "start <slot>" and "cancel transition", and the character's
  // "enter <kind> <metres from the target>", "emergency <0|1>" and
  // "exit distance <metres>"; with a jump "jump \"<system>\" sent",
  // "tunnel in", "disconnect <type> <reason>", "arrive <metres> m from
  // \"<star>\"" and "tunnel out, <n> objects"; an attack line's
  // "opponent made, attack given" (or "no opponent").
  std::vector<std::string> flowCalls;
  // The ship's posted texts (travel flights and flights to a station of
  // the station set): "<time> <channel> <text>".
  std::vector<std::string> posts;
  // With the HUD, one line a sample: "hud <time> target <name> legal
  // <enum> distance <m> contacts <n> message <text> warning <kind> <text>
  // compass <direction> jumping <info> destinations <n> lawstatus <wanted>
  // firegroup <group> weapons <n> ring <the ring's weapon states as last
  // sent> ammo <its read-outs as last sent> page <status page> power <weapons>
  // <engines> <systems> shares <weapons> <engines> <systems> indicated
  // <power inputs indicated so far> cargo
  // <capacity> rows <n> scoop <latest message> fuelusage <text> options
  // <rows> lights <the lights row's value> location <name>", "-" for what
  // no movie was sent yet.
  std::vector<std::string> hud;
  // With the cockpit, one line a sample: "cockpit <time> state \"<machine
  // state>\" mode <display mode> power <0|1> hud <full updates since the
  // previous sample> screens <n> heard <screens the sound was told of>
  // mosaic <highest of a booting screen, or -> glitch <highest intensity
  // since the previous sample>", after a finished reboot first "cockpit
  // reboot mosaic <m> at <boot time> s, <m> at <t> s, <m> at <t> s".
  std::vector<std::string> cockpit;
  // With the cockpit's state machine (a cockpit flight that presses
  // controls or turns the head), one line a sample: "focus <time> machine
  // \"<state>\" external <v> internal <v> services <v> scoop <v> sets
  // interface <n> uimouse <n> camera <n> processing <n>": each panel's
  // focus value, "-" while it is not shown, and the holders of the
  // "Bindings_InterfaceModal", "UIMouse", "Bindings_Camera" and
  // "Processing_Camera" sets.
  std::vector<std::string> focus;
  // With --pilot, one line a sample: "pilot <time> machine \"<pilot
  // machine state>\" forward <demand> assist <mode> boosts <so far> thrust
  // <Thrust> retro <RetroThrust> trails <Trails> gear <0|1> heat <level>
  // light <intensity of the ship's heat light, "-" without one>", then
  // with a "fault" line the fault columns (flight_faults.h).
  std::vector<std::string> pilot;
  // With "refuel" lines, one line a sample (flight_fuel.h).
  std::vector<std::string> fuel;
  // A jump flown with --pilot, one line a sample once its transition
  // location is made (flight_hyperspace.h).
  std::vector<std::string> hyperspace;
  // With a station, the docking: "dock <time> state <n> <name> pad
  // <index>" at each change of state, "dock <time> approach landing speed
  // <m/s> pad-space <x> <y> <z>" once a second near the pad, "dock <time>
  // touchdown landing speed ... pad-space ..." with the approach's last
  // figures, "dock <time> welcome showing|idle" whenever the station's
  // welcome to the docked ship starts or ends, then what the ship was
  // told, "told <time> station|message <text>". At a station of the
  // station set, before those of the same second, the docking columns:
  // "dock <time> step <state name> pad <index> ticket <ticket> cleared
  // <0|1> queues docking [<tickets>]
  // passage [<tickets>] launch [<tickets>] passage [<tickets>] distance
  // <m from the first lane> padstate <landing machine> hangar <hangar
  // machine> oxygen <s of life support left>" (the pad the ship holds, or
  // else the one it held last; "-" without a pad or a "LifeSupport"
  // module).
  std::vector<std::string> dock;
  // With the AI set, each decision of the ship's unit as it happens:
  // "<time> duty <old> -> <new>" when the running duty changes,
  // "<time> state <name>" when the unit enters a state, and each pick of
  // an attack duty's tactic, "<time> tactic <name> of <set, - without one>
  // weights <each candidate's> total <sum>; manoeuvre <state> for <s> s";
  // and each pull and release of a weapon's trigger, "<time> weapon <mount
  // index> trigger on|off clip <rounds loaded, -1 without a clip>".
  std::vector<std::string> events;
  // After an attack line, once a second, what the assessments make of the
  // fight: "fight <time> threat <own score> <opponent's score> style <the
  // ship's four style values> opponent <the opponent's four> reach gun <m>
  // missile <m> range <m>" (a score "-" for a ship without a threat
  // assessment, "no situation" without the ship's situation assessment).
  std::vector<std::string> fight;
  // After a formation line, once a second: "formation <time> leader <m
  // from the ship to the leader> slot <m from the ship to its place in the
  // formation>", "formation <time> no leader" while the leader is not live.
  std::vector<std::string> formation;
  // With a contact line or a station, for a ship that avoids obstacles,
  // once a second: "avoid <time> contact|station <m from the ship to the
  // first contact or the station, - while it is not live> close <1 while
  // a ship lies close ahead, else 0> avoidance <length> (<x>, <y>, <z>)"
  // (the scaled avoidance vector, world axes).
  std::vector<std::string> avoidance;
  // After a wing line, once a second: "wing <time> pos (<x>, <y>, <z>) m
  // speed <m/s> unit "<state>" duty "<running duty>"" ("wing <time> not
  // live" while it is not).
  std::vector<std::string> wing;
  // With a crowd, each frame's AI passes: the seconds the activity update
  // hub took, frame by frame.
  std::vector<double> aiPassSeconds;
  // With a crowd, at the flight's end: "crowd" and each running duty of
  // its ships with their count ("-" for none), then "first" and the first
  // ship's offered duties with their last scores.
  std::string crowd;
  // After a cruise line, once a second: "cruise <time> speed <m/s> top
  // <the supercruise's top speed, m/s> to go <m to the destination>"
  // ("cruise <time> no supercruise" while the ship has none).
  std::vector<std::string> cruise;
  // A fight that destroyed the flown ship ends the flight in the frame its
  // death sequence ends its object: that frame's time, -1 otherwise.
  double shipGoneAt = -1.0;
  // With an "ambient" line, what the flown ship's ambient spawner does:
  // "ambient <time> activated slots <n> list [<kind>, ...]" once the ship
  // is live (or "ambient <time> no spawner" without one); each object
  // made through the object factory from then on, "ambient <time> made
  // <prototype>" ("group <prototype>" for a group object, "member
  // <prototype> of <group prototype> role <role>" for a ship of a group,
  // found in its group's member records the frame after it is made);
  // "ambient <time> pilot of <prototype> of <group prototype> role <role>
  // default <default state> state <state>" once a member's unit has its
  // pilot in a state, and at each state the pilot enters after that; and
  // whenever the counts change, "ambient <time> spawners <n> ships <n>"
  // (the spawner's group spawners, the location's ship list).
  std::vector<std::string> ambient;
  // After a pirate line, the robbery's "piracy" lines (piracy_flight.h).
  std::vector<std::string> piracy;
  // After a carrier line, the carrier group's "carrier" lines
  // (carrier_flight.h).
  std::vector<std::string> carrier;
  // With the radar, one line a sample (FlightRadar::Report).
  std::vector<std::string> radar;
  // In a scoop flight, the fuel reports the stand-in web API received:
  // "<time> <method> <path> <body>".
  std::vector<std::string> web;
  // With shipRecord, the ship captured as its saved record (with its
  // condition and cargo) once the flight ends: "shiprecord hull \"<hull
  // name>\" modules <entries> cargo <units> capacitors <n> traffic <value>"
  // and "shiprecord state <the save upload's ship state text>".
  std::vector<std::string> shipRecord;
  // With hudDump, "hud dump <file> <lines>" for each value tree written
  // and "hud dump <file> <width>x<height> drawn <pixels>" for each picture.
  std::vector<std::string> hudDump;
  // With hudCalls, each watched call a panel movie took: "hudcall <time of
  // the frame> <panel>.<method> <arguments>" (FlightHud::TakeCalls).
  std::vector<std::string> hudCalls;
};

// Flies the script; false with a message when the world cannot be made or
// the ship does not go live (its readiness text in the message).
bool RunFlightTest(const FlightTestOptions& options, FlightTestResult* result, std::string* log, std::string* error);

// The samples as text: one line a sample, or comma-separated values under a
// header line.
std::string FormatSamples(const FlightTestResult& result, bool csv);

// The layouts the station prototype's modular layout builds from the item
// set's module items (the base overlay, the station set and the item set mounted alone),
// one for each layout seed: a line
//   station <prototype> seed <s>: target <t>, modules <n>, hull <h>, next <seed>
// ("next" the seed the build leaves for the next station), then one line a
// placed module, parents first, indented two spaces a level below the
// root: "<node> <module item>" (the root without a node). False with a
// message when the sets cannot be mounted, the prototype has no layout or
// a listed module item is missing.
bool DescribeStationLayouts(const FlightTestOptions& options, const std::string& prototype,
                            const std::vector<uint32_t>& seeds, std::string* out, std::string* error);

// The station prototype's docking controller as its components read it:
// the station made from the prototype (without its modular layout, with
// the station, item and stations sets mounted) below a place with pad
// reservations, itself below the controller manager, taken once it is live
// and every pad is registered (or after 600 frames). Lines:
//   bay <prototype>: pads <n>, lanes <l>, entrance <yes|no> at (<x>, <y>,
//     <z>) (its centre; NaN without one), docking radius <r> m, value <v>,
//     flag <0|1>, fully ready <yes|no>
//   lane <i>: start (<x>, <y>, <z>), waypoints <w>, length <m> m, inner
//     <yes|no>, door <id>, flag <0|1>
//   <route name> pad <index>: lane <i|none>, waypoints <w>, length <m> m,
//     <usable|unusable>, <available|taken|no pad> <width> x <length>[,
//     hangar]
//   by size: <pad indices>, first available <index>
//   candidates <ship item>: <pad indices>   (StandInShipLight, then
//     StandInShipHeavy: the pads their docking requests would be offered,
//     smallest class first, each class shuffled)
//   requests: <ship item> <granted pad <i>|refused|failed|unanswered>, ...
//     (docking requests of two light and two heavy ships asked in one
//     frame through their launch bay clients, the place's reservations
//     granting on this machine)
//   <route name>: <available|allocated|occupied>, <landing machine>,
//     <hangar machine or NoHangarPresent>[, owner warned <n>]   (each pad's
//     DescribeLandingState and DescribeHangarState once the granted pads
//     are given to their ships, the first ship has landed and the first
//     pad with a hangar was sent into it; how often an owner was told its
//     pad moves)
//   traffic <step>: docking [<tickets>] passage [<tickets>], launch
//     [<tickets>] passage [<tickets>], cleared <ticket><+|-> x 3
//     (entrance traffic on the station's authority for the first three
//     ships, steps "tickets", "both ask", "launch asks", "first landed",
//     "launched": each ship's ticket and cleared flag)
//   list: controllers <n>, manager <n>, with a free pad <yes|no>, nearest
//     at 19999 m <yes|no>, nearest at 20000 m <yes|no>
//   gone: manager <n>   (after the station is destroyed)
// (positions in the station frame, metres, one decimal; the list is the
// station's own; the nearest controller asked from points 19999 and 20000
// m out along -Z from the first lane's first waypoint). False with a
// message when the sets cannot be mounted, the prototype is missing or its
// station does not go live.
bool DescribeStationBay(const FlightTestOptions& options, const std::string& prototype, std::string* out,
                        std::string* error);

}  // namespace flighttest
