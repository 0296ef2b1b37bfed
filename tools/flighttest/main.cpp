// flighttest: one stand-in ship flown by a script of timed lines in a
// headless object world near Earth; prints the ship's state once a second
// and what the ship asked of the game and location flows.
//
//   flighttest <script> [--ship <prototype>] [--seconds <s>] [--csv]
//              [--standin <galaxy source folder>] [--data <generator data folder>]
//              [--celestial <folder>] [--base <base overlay>] [--ships <ships overlay>]
//              [--items <item set root>] [--travel <travel set>]
//              [--webapi <stand-in web API fixtures folder>]
//              [--hud] [--cockpit] [--pilot] [--ui <movie documents folder>] [--radar]
//              [--ship-record] [--hud-dump <folder> [--hud-dump-at <t>[,...]]]
//              [--hud-calls <panel>.<method>[,...]]
//              [--player-options <folder>]
//              [--stations <station set>] [--ai <AI set>] [--weapons <set>]
//   flighttest --station [--stations <station set>] [--items <item set root>]
//
// The script's lines: see flight_script.h (data/standin/ships/scripts/
// holds examples; data/standin/travel/scripts/ those flown with the travel
// set, which prints the ship's posted texts as "post" lines). With --hud
// the cockpit HUD runs over the ship on the stand-in cockpit movies and a
// "hud" line follows each sample; --cockpit adds the cockpit's screens
// and a "cockpit" line after each sample (and brings the HUD), which ends
// with the screens' draws into the cockpit's view since the last sample
// (one cockpit view a frame on the view-list hub; the stand-in panels
// count as shown). With --pilot the local player flies the ship (brings
// the cockpit): its pilot machine runs the player's ship control over the
// script's named controls ("press", "hold", "release", "axis"), its posted
// texts print as "post" lines and a "pilot" line follows each sample (the
// machine's state, the forward demand, the assist mode, the boosts let
// through, "Thrust", "RetroThrust", "Trails", the gear and the heat
// level). With --radar the ship carries a sensors module and
// flies as the local player's, and a "radar" line follows each sample:
// its contacts, hostile and held ones, the incoming-missile flag, the
// range step and range, and what its display holds (flight_radar.h);
// --radar-png t1,t2,... also draws the display at those flight times into
// "radar_<t>.png" (flight_radar_picture.h). --weapons mounts a set for its
// weapons' module objects only (such as the combat set, whose homing rack
// module the rack of "StandInShipHoming" fits). A docking flight (a script with a "station" line)
// prints its "dock" lines: the docking's states, its approach figures and
// what the station and the cockpit told the ship; a scoop flight (a
// "scoop" line) its "web" lines: when the fuel scoop sent its report and
// what the stand-in web API (--webapi) received. With --ship-record the
// ship is captured as its saved record when the flight ends and two
// "shiprecord" lines print it: its hull name and counts, then the ship
// state text its save would upload. With --hud-dump (and the HUD) the
// value tree of every panel movie, the pictures of the right panel's and
// the ring's movies as they show (InternalDataPanel.png, HUDRing.png) and
// the calls of the movies' latest frame with calls (calls.txt) are written
// to the folder when the flight ends (and with --hud-dump-at also at each
// of those flight times, the files named "<panel>-<time>.txt",
// "<panel>-<time>.png" and "calls-<time>.txt"), a "hud dump" line naming
// each file. With --hud-calls
// (and the HUD) each call of the named panel methods the movies take is
// printed after the flight as a "hudcall" line with its frame's time, in
// the order each movie took them. Exit code 0 after a flight, 1 when the world or the ship
// could not be made or a sampled value was not finite, 2 for bad arguments.
// With --ai the AI set is mounted and its modules run: a ship of the set
// flies by its duties, one with a docking computer (such as
// "StandInPilotShip") as the local player's, docked by its computer.
// With --station no ship flies: it prints the layout tree the
// stand-in "StandInStation" builds for the layout seeds 1 to 3, then
// its docking controller's pads, lanes and routes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "tools/flighttest/flight_test.h"

namespace {

// A comma list of times in seconds (0 to 3600, strictly rising, at least
// one) into `out`; false for anything else.
bool ParseTimes(const char* text, std::vector<double>* out) {
  std::stringstream times(text);
  std::string time;
  while (std::getline(times, time, ',')) {
    char* end = nullptr;
    const double t = std::strtod(time.c_str(), &end);
    if (time.empty() || end == nullptr || *end != '\0' || !(t >= 0.0 && t <= 3600.0) ||
        (!out->empty() && !(t > out->back()))) {
      return false;
    }
    out->push_back(t);
  }
  return !out->empty();
}

int Usage(const char* program) {
  std::fprintf(
      stderr,
      "usage: %s <script> [--ship <prototype>] [--seconds <s>] [--csv] [--standin <folder>] "
      "[--data <folder>] [--celestial <folder>] [--base <overlay>] [--ships <overlay>] [--items <root>] "
      "[--travel <overlay>] [--webapi <folder>] [--hud] [--cockpit] [--pilot] [--ui <folder>] [--radar] [--radar-png "
      "<t>,...] [--stations <overlay>] "
      "[--ai <overlay>] [--weapons <overlay>] [--ship-record] [--hud-dump <folder> [--hud-dump-at <t,...>]] "
      "[--hud-calls "
      "<panel.method,...>]\n"
      "       %s --station [--stations <overlay>] [--items <root>]\n",
      program, program);
  return 2;
}

int PrintStationLayouts(const flighttest::FlightTestOptions& options) {
  FrameworkEarlySetUp();
  const ResourceArena::StartResult started = ResourceArena::Start(512);
  if (started != ResourceArena::StartResult::kStarted) {
    std::fprintf(stderr, "flighttest: the resource arena cannot start: %s\n", ResourceArena::ResultText(started));
    return 1;
  }
  std::string text, error;
  const bool ok = flighttest::DescribeStationLayouts(options, "StandInStation", {1, 2, 3}, &text, &error) &&
                  flighttest::DescribeStationBay(options, "StandInStation", &text, &error);
  ResourceArena::Stop();
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (!ok) std::fprintf(stderr, "flighttest: %s\n", error.c_str());
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  flighttest::FlightTestOptions options;
  options.galaxySource = STANDIN_GALAXY_SOURCE;
  options.generatorData = STANDIN_GENERATOR_DATA_ROOT;
  options.celestialSource = STANDIN_CELESTIAL_SOURCE;
  options.baseOverlay = STANDIN_BASE_OVERLAY;
  options.shipsOverlay = STANDIN_SHIPS_OVERLAY;
  options.itemsRoot = STANDIN_ITEMS_DATA;
  options.webapiFixtures = STANDIN_WEBAPI_FIXTURES;
  options.uiSource = STANDIN_UI_SOURCE;
  options.stationsOverlay = STANDIN_STATIONS_OVERLAY;
  std::string scriptPath;
  bool csv = false;
  bool station = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    const bool more = i + 1 < argc;
    if (std::strcmp(arg, "--ship") == 0 && more) {
      options.prototype = argv[++i];
    } else if (std::strcmp(arg, "--seconds") == 0 && more) {
      char* end = nullptr;
      options.seconds = std::strtod(argv[++i], &end);
      if (end == nullptr || *end != '\0' || !(options.seconds > 0.0) || options.seconds > 3600.0) return Usage(argv[0]);
    } else if (std::strcmp(arg, "--csv") == 0) {
      csv = true;
    } else if (std::strcmp(arg, "--standin") == 0 && more) {
      options.galaxySource = argv[++i];
    } else if (std::strcmp(arg, "--data") == 0 && more) {
      options.generatorData = argv[++i];
    } else if (std::strcmp(arg, "--celestial") == 0 && more) {
      options.celestialSource = argv[++i];
    } else if (std::strcmp(arg, "--base") == 0 && more) {
      options.baseOverlay = argv[++i];
    } else if (std::strcmp(arg, "--ships") == 0 && more) {
      options.shipsOverlay = argv[++i];
    } else if (std::strcmp(arg, "--items") == 0 && more) {
      options.itemsRoot = argv[++i];
    } else if (std::strcmp(arg, "--travel") == 0 && more) {
      options.travelOverlay = argv[++i];
    } else if (std::strcmp(arg, "--webapi") == 0 && more) {
      options.webapiFixtures = argv[++i];
    } else if (std::strcmp(arg, "--hud") == 0) {
      options.hud = true;
    } else if (std::strcmp(arg, "--cockpit") == 0) {
      options.cockpit = true;
    } else if (std::strcmp(arg, "--pilot") == 0) {
      options.pilot = true;
      options.cockpit = true;
    } else if (std::strcmp(arg, "--radar") == 0) {
      options.radar = true;
    } else if (std::strcmp(arg, "--radar-png") == 0 && more) {
      if (!ParseTimes(argv[++i], &options.radarPngAt)) return Usage(argv[0]);
    } else if (std::strcmp(arg, "--hud-dump") == 0 && more) {
      options.hudDump = argv[++i];
    } else if (std::strcmp(arg, "--player-options") == 0 && more) {
      options.playerOptions = argv[++i];
    } else if (std::strcmp(arg, "--hud-dump-at") == 0 && more) {
      if (!ParseTimes(argv[++i], &options.hudDumpAt)) return Usage(argv[0]);
    } else if (std::strcmp(arg, "--hud-calls") == 0 && more) {
      std::stringstream names(argv[++i]);
      std::string name;
      while (std::getline(names, name, ',')) {
        if (name.empty()) return Usage(argv[0]);
        options.hudCalls.push_back(name);
      }
      if (options.hudCalls.empty()) return Usage(argv[0]);
    } else if (std::strcmp(arg, "--ship-record") == 0) {
      options.shipRecord = true;
    } else if (std::strcmp(arg, "--ui") == 0 && more) {
      options.uiSource = argv[++i];
    } else if (std::strcmp(arg, "--station") == 0) {
      station = true;
    } else if (std::strcmp(arg, "--stations") == 0 && more) {
      options.stationsOverlay = argv[++i];
    } else if (std::strcmp(arg, "--ai") == 0 && more) {
      options.aiOverlay = argv[++i];
    } else if (std::strcmp(arg, "--weapons") == 0 && more) {
      options.weaponsOverlay = argv[++i];
    } else if (arg[0] != '-' && scriptPath.empty()) {
      scriptPath = arg;
    } else {
      return Usage(argv[0]);
    }
  }
  if (station) return scriptPath.empty() ? PrintStationLayouts(options) : Usage(argv[0]);
  if (scriptPath.empty()) return Usage(argv[0]);
  std::ifstream file(scriptPath);
  if (!file) {
    std::fprintf(stderr, "flighttest: %s cannot be read\n", scriptPath.c_str());
    return 1;
  }
  std::stringstream text;
  text << file.rdbuf();
  std::string error;
  if (!flighttest::ParseFlightScript(text.str(), &options.script, &error)) {
    std::fprintf(stderr, "flighttest: %s: %s\n", scriptPath.c_str(), error.c_str());
    return 2;
  }

  FrameworkEarlySetUp();
  const ResourceArena::StartResult started = ResourceArena::Start(512);
  if (started != ResourceArena::StartResult::kStarted) {
    std::fprintf(stderr, "flighttest: the resource arena cannot start: %s\n", ResourceArena::ResultText(started));
    return 1;
  }
  flighttest::FlightTestResult result;
  std::string log;
  const bool ok = flighttest::RunFlightTest(options, &result, &log, &error);
  if (!csv) std::fwrite(log.data(), 1, log.size(), stdout);
  const std::string samples = flighttest::FormatSamples(result, csv);
  std::fwrite(samples.data(), 1, samples.size(), stdout);
  if (!csv) {
    for (const std::string& call : result.flowCalls) std::printf("flow %s\n", call.c_str());
    for (const std::string& post : result.posts) std::printf("post %s\n", post.c_str());
    for (const std::string& line : result.hud) std::printf("%s\n", line.c_str());
    for (const std::string& line : result.cockpit) std::printf("%s\n", line.c_str());
    for (const std::string& line : result.focus) std::printf("%s\n", line.c_str());
    for (const std::string& line : result.pilot) std::printf("%s\n", line.c_str());
    for (const std::string& line : result.fuel) std::printf("%s\n", line.c_str());
    for (const std::string& line : result.hyperspace) std::printf("%s\n", line.c_str());
    for (const std::string& line : result.radar) std::printf("%s\n", line.c_str());
    for (const std::string& line : result.dock) std::printf("%s\n", line.c_str());
    for (const std::string& line : result.web) std::printf("web %s\n", line.c_str());
    for (const std::string& line : result.shipRecord) std::printf("%s\n", line.c_str());
    for (const std::string& line : result.hudCalls) std::printf("%s\n", line.c_str());
    for (const std::string& line : result.hudDump) std::printf("%s\n", line.c_str());
  }
  if (!csv && ok) {
    std::printf("fastest %.3f m/s of MaxSpeed %.3f m/s, mass %.3f t%s\n", result.fastest, result.maxSpeed, result.mass,
                result.nonFinite ? ", NON-FINITE VALUES" : "");
  }
  ResourceArena::Stop();
  if (!ok) {
    std::fprintf(stderr, "flighttest: %s\n", error.c_str());
    return 1;
  }
  return result.nonFinite ? 1 : 0;
}
