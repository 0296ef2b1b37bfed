// StationPlay: the headless client docked at the stand-in station, playing
// a script of screen messages against the stand-in web API in process over
// the stand-in commander store.
//
// The world: the item database over the stand-in item set and the stand-in
// combat set mounted as the combat world mounts it (the ship and module
// types, the set's module tables); the stand-in base, whose
// "StandInStation" names the station menu's machine the screens are made
// from (each screen's class and record as that machine's data give them);
// below a client root with the real
// mission registry, a commander object (its character with its fleet, the
// real wallet over a parameter table) flying a ship (the combat set's ship
// of the hull's name: the real ship, rig and module rack with its modules;
// and the run's parts: the real cargo hold fed by a cargo rack of the
// script's capacity, two fuel tanks, the hub its destruction is told
// through, a mission object; under a place object of its own, as the
// client's ships are under their location) docked at a
// station object "StandInStation" (a body of the one star system the world
// holds, with the real station missions, mission board and mission
// object); the UI services over tiny kit movies whose calls the kit's
// recorder keeps, and the station menu host the screens open their movies
// through. The client's session logs in to the stand-in web API (with the
// fixtures folder's replies) before the script runs; the store starts from
// the pilot seed with the stand-in market, the script's credits and cargo.
// The mission requests are answered in process by the island server's
// mission desk over the mission templates and the same store.
//
// Script lines (blank lines and "#" comments are skipped):
//   credits N                    the commander's starting balance (before the first open)
//   cargo NAME QTY [stolen]      a cargo line the commander starts with (likewise)
//   capacity N                   the hold's capacity (likewise; 16 unless given)
//   fuel TONS                    the main tank's level of its 16 t (likewise; full unless given)
//   open market|blackmarket|fuel|rearm|repair|missions|shipyard|outfitting
//                                opens a screen (the one open is closed first): the
//                                state Market, BlackMarket, Fuel, Rearm, Repair, Missions,
//                                Shipyard or Outfitting of the station menu's machine
//                                (the stand-in base's "StandInStation" names it as its
//                                "StationMenu"), made by the class and from the record
//                                its first activity gives; the shipyard sells the
//                                stand-in market file's hulls; a trade docks the new
//                                ship in place of the flown one
//   event NAME [ARG ...]         a message from the open screen's movie: each ARG
//                                a whole number ("7u" unsigned, as a movie sends an
//                                item's id; "0.25" a number with a fraction), or one
//                                object of "key=value" pairs when ARGs have "="
//   fail PATH STATUS [N]         the next N (1) requests of PATH answer STATUS alone
//   settle                       frames until the screen has no request in flight (and
//                                no mission request or object waits for an answer)
//   frames N                     N frames of 1/60 s
//   close                        closes the open screen
//   clock SECONDS                the server clock moves on (it stands still otherwise):
//                                the session's and the stand-in web API's; frames until
//                                the server time has followed, then settle
//   destroyed                    the ship's destruction, told through its hub
//   module SLOT health H         the module in the slot has health H (0 to 1)
//   module SLOT rounds N         the module holds N rounds (its clip first, then its
//                                store's slots in order)
//   modules                      prints each fitted module: slot, item, health, clip
//                                and store rounds
//   save                         the client's save upload of the docked ship's state
//                                (captured from the live ship as the commander's save
//                                captures it); prints "saved STATUS TEXT"
//   wallet | hold | tanks        prints the wallet / the hold (mission units apart) / the
//                                fuel tanks
//   panel                        prints the player's mission panel entries
//   ships                        prints the commander's fleet and the docked ship's hull
//   agree                        compares wallet, hold and fleet with the store's record
//                                (and, with a market open, the stock it lists with the
//                                store's); mission units, which the store does not keep, apart
//   agree credits                compares the wallet alone with the store's record
//   agree modules                compares the docked ship's fitted modules by slot (the
//                                cockpit apart) with the store's record of the flown ship
//   expect TEXT                  a line printed since the expectations before holds TEXT
//
// Printed, in order, after each line ("> line" first): "call Movie.Method(args)"
// for each movie call, "request VERB PATH QUERY [BODY]", "reply STATUS BODY", "sound
// NAME", "voice ...", "state NAME" (a state of the menu's machine the screen
// sends it to; "state refused ..." for one it does not have), "Disconnect: REASON (TYPE)", "server
// LINE" for each mission request the desk answers (the island server's
// line), and what wallet, hold, panel and agree print. A script line that fails (unknown command,
// no screen, a disagreement, an expectation not met) ends the run with the
// reason.
//
// The caller owns the process: Run starts and stops the symbol table, the
// file and resource systems, the job system and the UI kit.
#pragma once

#include <string>

struct StationPlayOptions {
  std::string script;     // the script file
  std::string itemsRoot;  // the built stand-in item set's folder
  std::string combat;     // the built stand-in combat set (its path without ".ovl")
  std::string base;       // the built stand-in base (its path without ".ovl")
  std::string pilotSeed;  // the stand-in store's commander seed
  std::string market;     // the stand-in market file
  std::string missions;   // the mission templates' folder
  std::string fixtures;   // the stand-in web API's replies folder ("" for none)
};

namespace StationPlay {
// False with the reason when the world cannot be made or a script line
// fails; the printed lines in *out either way.
bool Run(const StationPlayOptions& options, std::string* out, std::string* error);
}  // namespace StationPlay
