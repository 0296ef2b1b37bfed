// The combat simulator's modes: each a row of one table, named on the
// command line ("combatsim <mode> <arguments>"), run in a started
// CombatWorld and writing its report as text. A mode answers 0 when it
// ran, else 1 with the reason in its report. Later modes join the table.
//
// rack <ship>: spawns the ship and prints
//   - its slot table: slot, category mask, fitted item, module object id,
//     module life state ("-" for an empty slot);
//   - the loadout validation of the scripted swaps (each candidate in a
//     slot of the ship that has one): whether it fits, the problem mask and
//     the problem keys in rule order;
//   - a histogram of the external hit layout's picks over 10,000 points
//     drawn evenly in the box around its spheres (fixed seed), by slot
//     ("none" for a point no sphere holds).
//
// shields <ship> [--script <file>]: spawns the ship, waits for its modules
// and its shield's bubble, then runs the script at the fixed step of
// 1/60 s: the attacker's hits land on the bubble (on the hull while the
// ship has no bubble) at the script's rate, each shown on the bubble
// through the ship's defence system; the pilot's commands go through the
// ship's control block. With a bubble view (the program always gives one)
// the bubble is drawn on the recording device each frame. Every simulated
// second it prints one line for the ship:
//   t=<s> <ship> power <used>/<capacity> shed [<priorities>] pips <w>/<e>/<s>
//   charges <w> <e> <s> heat <level> overheated [<slot>,...]
//   shield <strength>/<maximum> <state> hull <fraction>
//   damaged [<slot>:<health> ...] [shots <n>]
// (shots: what the ship's weapons have fired so far, counted where their
// impacts are made, for a ship that has a weapon), with a bubble view
//   t=<s> bubble drawn in <frames> frames, <draws> draws
// (the frames of that second in which the device drew the bubble, and its
// indexed draws; after the first second's line once
//   bubble model "<mount name>": none | the bubble only |
//   the bubble and its distortion pass)
// and, as they come, every token the ship's message hub hears
// ("t=<s> post <channel> <token>", "t=<s> notice <key> <item>"), what the
// cockpit's message channels show ("t=<s> cockpit <channel> <token>"), the
// ship audio's cues ("t=<s> audio malfunction", "t=<s> audio heat
// damage") and each command ("t=<s> pilot <command>"). A bare script name is one of the
// stand-in scripts (data/standin/combat/scripts/). Script lines ('#'
// starts a comment):
//   seconds <n>                                  the run's length
//   attack <from> <to> <hits/s> <kind> <amount>  hits of one damage kind
//   at <s> pip <weapons|engines|systems|reset>   a pip to the channel
//   at <s> toggle <slot> | priority <slot> <step> | buttonup <on|off> |
//          overdrive <on|off> | radiators
//   at <s> trigger <on|off>                      every weapon's trigger
//          held (the hardpoints deployed) or let go (folded away); a ship
//          without a live weapon logs "(no weapon)"
//
// firing <ship> [--seconds <n>] [--trigger <from> <to>] [--pulse <from>
// <to>] [--heatsink <at>]... [--chaff <at>]... [--ecm <from> <to>]
// [--target <ship> <x> <y> <z>] [--pip <at> <weapons|engines|systems|reset>]...
// [--scan <from> <to>] [--target-chaff <at>]...:
// spawns the ship (a commander's, its hardpoints switched out), waits for
// its modules and prints each weapon's clip and store, each ECM's
//   ecm <slot>: range <m> m
// each heat sink launcher's
//   heatsink <slot>: loaded <n>, store <n>, deploy time <s> s
// and each chaff launcher's
//   chaff <slot>: <ready|deploying|reloading|held>, loaded <n>, store <n>
// and asks every heat sink launcher for a launch at each --heatsink time
// and every chaff launcher for a deployment at each --chaff time, and
// holds every ECM's activation over the --ecm window (the weapons' trigger
// reaches none of them); then, at
// the fixed step of 1/60 s for n seconds (12 by default), holds every
// weapon's trigger from <from> to <to> (1 s to the end by default) and
// the pulse emitters' activation in the ship's control block over the
// --pulse window (none by default). The shots are counted where the
// world makes their impacts. Every simulated second it prints per weapon
//   t=<s> <slot> deploy <state> shots <this second> total <all>
//   clip <rounds> store <rounds> status 0x<mask>
// then, for a weapon that spins up (its module's value "SpinLevel"),
//   t=<s> <slot> spin <level>
// and for the ship
//   t=<s> <ship> weapons <channel charge> heat <level>
// and, as they come, "t=<s> <slot> reload took <rounds> rounds, store <n>"
// and "t=<s> <slot> pulse emitted", "t=<s> <slot> heatsink
// deployed|ejected, loaded <n>, store <n>", "t=<s> <slot> heatsink reload
// took <n>, store <n>", each chaff launcher's change "t=<s> <slot> chaff
// <state>, loaded <n>, store <n>", each ECM's "t=<s> <slot> ecm
// charging|cooling down|ready" with "t=<s> <slot> ecm pulse of <m> m at
// charge <c>" before its cooling down, each token the ship posts
// ("t=<s> token <channel> <token>", stamped with the end of the frame that
// posted it), and the trigger's, the pulse's and the heat sink requests'
// changes ("t=<s> pilot trigger|pulse on|off", "t=<s> pilot
// heatsink|chaff", "t=<s> pilot ecm on|off"); at the end "heatsink
// <slot>: <launches> launches", "chaff <slot>: <deployments> deployments",
// "ecm <slot>: <pulses> pulses" and
// "weapon <slot>: <shots> shots, <reloads> reloads".
// Each --target-chaff (only with --target) asks the target's chaff
// launchers for a deployment at its time ("t=<s> target chaff"); the run
// prints each of them first ("target chaff <slot>: <state>, loaded <n>,
// store <n>") and then each change ("t=<s> target <slot> chaff <state>").
// With --scan the world's local pilot flies the ship (scanners scan only
// for the local player: "pilot: the local player's"), every scanner's
// activation is held over the window ("t=<s> pilot scan on|off") and the
// run prints each scanner's record
//   scanner <slot>: type <n>, range <m> m, cone <deg> deg, scan <s> s,
//   fall back <s> s
// then every second
//   t=<s> <slot> scan <idle|scanning|complete> progress <p> cone <quality>
// and each change "t=<s> <slot> scan <state>, progress <p>"; at the end
// "scanner <slot>: <n> scans" and, with a target, what the target knows
// of it: "target <ship>: being scanned yes|no, scanned by the ship
// yes|no". The target hears the scans run on it (its incoming scans);
// each token it posts prints as "t=<s> target token <channel> <token>".
// Each --pip moves a pip to the channel (or resets the distribution)
// through the ship's control block at its time ("t=<s> pilot pip
// <channel>"); once one is given the ship's line ends in the distribution
// in half pips, " pips <weapons>/<engines>/<systems>".
// With --target, the target ship is placed at x, y, z (metres) and the
// firing ship at the origin facing +z with the world's stand-in radar
// (5,000 m); the ship's targeting selects the target as the pilot would
// and the run first prints
//   target <ship> at <x> <y> <z> m, <distance> m away, radar 5000 m:
//   selected|not selected
// (as the ship's IShipTargeting reads it back), then every second for a
// weapon that has a target (as the weapon sends it to the peers)
//   t=<s> <slot> target <ship|other> lock <level> on|off
// (a missile weapon's lock progress or an aimed gun's aim level, and
// whether it is on target), for a weapon that aims
//   t=<s> <slot> aim error <degrees> deg
// (between its world aim and the line from its aim node, else its firing
// point, to the target), for a weapon whose aim turns its mount rig's
// joints
//   t=<s> <slot> joints yaw <rad|-> pitch <rad|-> muzzle error <degrees> deg
// (the joints' angles, and the angle between the forward axis of its
// firing point, which the joints carry and its shots leave along, and the
// line from it to the target; such a weapon is first printed as "weapon
// <slot>: rig <rig name>, yaw [<min>, <max>], pitch [<min>, <max>]", the
// ranges in radians, "-" for a joint it lacks) and, as they come, "t=<s>
// <slot> on target" and "t=<s> <slot> off target".
// A weapon in a slot with a deployable mount is first printed as "weapon
// <slot>: mount <mount rig> at (<x>, <y>, <z>) m, aiming rig <rig|->" (the
// mount's rig where it hangs, and the aiming rig the weapon hangs on),
// then every second as
//   t=<s> <slot> mount <state> aiming rig <state|-> firing point (<x>, <y>,
//   <z>) m
// (each state deployed, retracted or moving; the firing point in metres)
// and, once it has fired at its target, "t=<s> <slot> last shot from (<x>,
// <y>, <z>) m, <degrees> deg off the target" (the firing point the world's
// last shot of the weapon left from, and the angle between its forward
// axis and the line from it to the target).
//
// cargo <ship> [--seconds <n>] [--load <commodity> <n>] [--eject <at> <n>]...
// [--scoop <from> <to>] [--target-canister <n>] [--cockpit-damage <at>
// <amount>]... [--cockpit-repair <at>]... [--server <commander id>]
// [--limpet <ship> <at> [--raider-at <m>] [--raider-scoop <from> <to>]
// [--raider-target-canister <n>] [--raider-server <commander id>]]: spawns
// the ship (a commander's) with its cargo hold and cargo hatch, waits for
// its modules and the hatch's power, loads n units of the commodity (4
// "Water" by default) and prints
//   ship <ship>: hatch <slot>, <bones> eject bones, interval <s> s, maw <m> m
//   hold: <added> of <n> <commodity> loaded, capacity <slots>
// With a cockpit script or a server the world's local pilot flies the ship
// from its start, so that it also has the modules of its cockpit-only
// slots; then its cockpit module ("ShipCockpit"), once its breathing mask
// is live, is first printed as
//   cockpit ShipCockpit: threshold <t>, health <h>, Normal|Canopy Breached,
//   mask ready|none, life support breathable|unbreathable|none
// (a script needs that cockpit). Each --cockpit-damage hits the cockpit
// module directly with that much damage, past its damage regions ("t=<s>
// pilot cockpit damage <amount>"), each --cockpit-repair repairs it fully
// ("t=<s> pilot cockpit repair"), and the run prints, as they come, the
// module's health ("t=<s> cockpit health <h>"), the canopy's state ("t=<s>
// cockpit Normal|Canopy Breached"), the life support's atmosphere ("t=<s>
// life support breathable|unbreathable") and the mask's fade as it starts,
// passes each quarter, is full and is gone ("t=<s> mask fade <f> overlay
// <alpha>|off": the mask's fade and the opacity its overlay was last
// handed); every second
//   t=<s> cockpit <state> health <h> atmosphere <0|1|-1> mask <fade>
//   overlay <alpha>|off
// With --server the stand-in web API runs on loopback with a commander of
// that id holding the loaded units, the pilot is that commander and the
// run prints "server: commander <id>, hold <n> <commodity>" first; the
// hatch asks the server before each ejection and collection (the world's
// clock waits for each reply), each answered request prints as "t=<s>
// server PUT cargo/eject|cargo/collect <its cargo fields>: <status>"
// (stamped with the frame that reads it) and at the end the server's hold
// "server hold: <commodity> <n> ...|empty".
// then runs n seconds (10 by default) at 1/60 s: each --eject asks the
// hold to throw the first n units it holds out through the hatch ("t=<s>
// pilot eject <asked> of <n>"), --scoop holds the pilot's scoop demand
// over the window ("t=<s> pilot scoop lowered|raised"); --target-canister
// selects the n-th canister thrown as the ship's target once it is out
// ("t=<s> pilot target canister <n>: selected|not selected"). As they
// come it prints the hatch's state ("t=<s> hatch <state name>"), the
// scoop's phase ("t=<s> scoop phase <n>"), each canister thrown and the
// eject bone it stands on as it leaves ("t=<s> canister <n> from
// EjectBone<i>|no eject bone"), the targeted canister moving in and out
// of the maw ("t=<s> maw in|out, <distance> m, <relative speed> m/s") and
// gone ("t=<s> canister <n> gone"), the hold's used slots ("t=<s> hold
// <n>") and each token the ship posts ("t=<s> token <channel> <token>");
// every second
//   t=<s> hold <used>/<capacity> hatch <state> scoop deployed|stowed
//   phase <n> ejecting yes|no canisters <kept>
// With --limpet the ship stands at the origin and the limpet's ship (one
// with a drone launcher, a hold and a hatch of its own) on its vertical,
// 300 m above it or --raider-at metres (at least 20 either way; below the
// ship it is turned upside down, so that its hatch faces the ship),
// carrying 2 "Drones" and targeting the ship; the run first prints
//   raider <ship>: <n> drones, at most <n> out, range <m> m, freighter <m> m
//   away: targeted|not targeted
// and at <at> presses and lets go the launcher's trigger ("t=<s> pilot
// launch limpet"). As they come it prints the launcher's state ("t=<s>
// launcher idle|opening|releasing|cooling down|disabled, <n> drones, <n>
// out": drones carried and out), the limpet's launch and each step of its
// job ("t=<s> limpet launched|pursue|approach|hold|siphon|detach, <m> m
// from the freighter"), its clamping on and off ("t=<s> limpet
// clamped|unclamped"), its end ("t=<s> limpet gone") and each token the
// limpet's ship posts ("t=<s> raider token <channel> <token>"); every
// second while it flies "t=<s> limpet <step> <m> m from the freighter",
// and then the raider's hold, hatch and scoop
//   t=<s> raider hold <used>/<capacity> hatch <state> scoop deployed|stowed
//   phase <n>
// --raider-scoop holds the raider's scoop demand over the window ("t=<s>
// raider pilot scoop lowered|raised") and --raider-target-canister selects
// the ship's n-th canister thrown as the raider's target once it is out
// ("t=<s> raider pilot target canister <n>: selected|not selected"); as
// they come the run prints the raider's hatch state ("t=<s> raider hatch
// <state name>"), scoop phase ("t=<s> raider scoop phase <n>"), its
// canister in and out of its maw ("t=<s> raider maw in|out, <distance> m,
// <relative speed> m/s") and gone ("t=<s> raider canister <n> gone") and
// its hold's used slots ("t=<s> raider hold <n>"), and at the end
// "raider hold <used>/<capacity>: <item> ...|empty" after the ship's.
// --raider-server (not with --server or a cockpit script: the local pilot
// flies one ship) runs the stand-in web API as --server does, with a
// commander of that id holding the raider's drones; the commander flies
// the raider from its start and the ship is nobody's. The run prints
// "server: commander <id>, the raider's hold <n> Drones" first; the
// launcher reports each drone unit it takes ("cargo/eject") and the
// raider's hatch each canister it scoops ("cargo/collect"), printed as
// with --server. A request the pilot's own action sends is answered
// before the next frame.
// and at the end "hold <used>/<capacity>, <n> canisters thrown, <n> kept".
//
// duel [--fighter <ship>] [--freighter <ship>] [--range <m>] [--seconds <n>]
// [--trigger <from> <to>] [--ecm <from> <to>] [--chaff <at>]...: the world's
// weapon system makes the impacts and the space has its scene index
// (StartImpacts). The freighter (StandInPlover by default) stands range
// metres (600 by default, 50-5000) straight ahead of the fighter
// (StandInVireo by default), which stands at the origin facing +z with the
// stand-in radar (5,000 m), is flown by the local pilot and selects the
// freighter as its target. Once both ships' modules and the freighter's shield
// bubble are live the run prints
//   duel: <fighter> at 0 0 0 fires on <freighter> at 0 0 <range> m from <from>
//   s to <to> s, <n> s at 1/60 s
//   target <freighter>: selected|not selected
//   weapon <slot>: <item>          (each of the fighter's weapons)
// and runs at 1/60 s for n seconds (60 by default), holding every one of
// the fighter's weapon triggers from <from> to <to> (1 s to the end by
// default; "t=<s> pilot trigger on|off"). The shots are the game's own
// impacts: each flies through the physics world, strikes the bubble or
// the hull it meets, and the dose goes to what it struck. Every second it
// prints the shields mode's state line of each ship, the fighter's ending
// in " shots <n> hits <n> munitions <n>" (what the impacts and munitions
// reported to its pilot, and the munitions its weapons launched that are
// still live), and, as they come, each munition launched ("t=<s> munition
// <n> launched, <item>") and gone ("t=<s> munition gone <m> m from
// <freighter>", where it was last seen), the blasts that dealt their dose
// in the frame ("t=<s> blast <item> <n> hit(s) <freighter>: shield <a> ->
// <b>, hull <c> -> <d>", what the freighter's shield and hull held before
// and after that frame, the guns' hits of the frame included), each token or
// notice either ship's hub hears ("t=<s> fighter|freighter post <channel>
// <token>", "... notice <key> <item>") and the kill ("t=<s> <freighter>
// destroyed", once its defence system has destroyed it; the run ends). At
// the end, per weapon item, "fire <item>: <n> shots, <n> hits", then
// "duel: <n> shots, <n> hits, <freighter> destroyed|stands".
// The freighter answers with its countermeasures when asked: --ecm holds
// its ECM's activation from <from> to <to> ("t=<s> freighter ecm on|off"),
// --chaff requests its chaff launcher's deploy at each time given ("t=<s>
// freighter chaff"); both deploy its hardpoints, and a freighter without
// the device is refused ("\"<freighter>\" has no ECM", "... has no chaff
// launcher"). Then the run prints "freighter ecm: range <m> m" and
// "freighter chaff: <state>" before the weapons, each change of the ECM
// ("t=<s> freighter ecm charging|cooling down|ready", the pulse before its
// cooldown: "t=<s> freighter ecm pulse of <m> m at charge <c>") and of the
// launcher ("t=<s> freighter chaff deploying|reloading|ready|held"). In
// every run, each munition whose target changes ("t=<s> munition <n>
// target <freighter>|another|none") and each guided munition that goes
// unguided ("t=<s> munition <n> unguided <m> m from <freighter>").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CombatWorld;

struct CombatMode {
  const char* name;
  const char* usage;  // the arguments
  int (*run)(CombatWorld& world, const std::vector<std::string>& arguments, std::string* report);
};

const std::vector<CombatMode>& CombatModes();
const CombatMode* FindCombatMode(const std::string& name);

// A shields script, read.
struct ShieldScript {
  struct Attack {
    double from = 0.0, to = 0.0, rate = 0.0;
    int32_t kind = 0;
    float amount = 0.0f;
  };
  struct Command {
    double at = 0.0;
    std::string verb;
    std::vector<std::string> arguments;
  };
  struct Parsed;
  int32_t seconds = 60;
  std::vector<Attack> attacks;
  std::vector<Command> commands;
};
struct ShieldScript::Parsed {
  ShieldScript script;
  std::string error;  // "line <n>: <what a line must be>"; empty when read
};

class GameObjectHandle;
class IModuleProvider;
class IShieldEmitter;

namespace shields_mode {
ShieldScript::Parsed ParseScript(const std::string& text);
// The ship's state line as the shields mode prints it each second, up to
// its damaged modules: "t=<s> <name> power ... damaged [...]" (shield:
// the ship's shield generator, null for "shield none").
std::string ShipStateLine(double seconds, const std::string& name, const GameObjectHandle& ship, IModuleProvider& rack,
                          IShieldEmitter* shield);
}  // namespace shields_mode

int RunRackMode(CombatWorld& world, const std::vector<std::string>& arguments, std::string* report);
int RunShieldsMode(CombatWorld& world, const std::vector<std::string>& arguments, std::string* report);
int RunFiringMode(CombatWorld& world, const std::vector<std::string>& arguments, std::string* report);
int RunCargoMode(CombatWorld& world, const std::vector<std::string>& arguments, std::string* report);
int RunDuelMode(CombatWorld& world, const std::vector<std::string>& arguments, std::string* report);
