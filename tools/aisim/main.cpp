// aisim: AI ships flown by their units in the flight test's headless world
// near Earth (Sol, "StandInSpaceLocation"), given their duties by a script
// of timed lines through the ship's tactic sets; prints once a second the
// ship's position, speed and demands with its unit's state and running
// duty.
//
//   aisim <script> [--ship <prototype>] [--seconds <s>] [--events] [--ai <AI set>]
//         [--groups <AI groups set>] [--travel <travel set>]
//         [--standin <galaxy source folder>] [--data <generator data folder>]
//         [--celestial <folder>] [--base <base overlay>] [--ships <ships overlay>]
//         [--items <item set root>] [--stations <station set>] [--combat <combat set>]
//         [--radar] [--crowd <ships> <rocks>] [--crowd-ship <prototype>] [--traffic <traffic set>]
//         [--servers]
//
// The ship is "StandInAIShip" of the stand-in AI set (data/standin/ai/
// StandInAI.xml) unless --ship names another of its prototypes. The
// script takes the flight test's lines (tools/flighttest/flight_script.h),
// among them "patrol", "route", "flee", "attack", "formation", and over a "station" line "dock"
// and "launch" (the docking and launch duties); data/standin/ai/scenarios/
// holds examples; "station <distance> <prototype>" docks at a station of
// the station set (data/standin/stations). With --events each decision of the unit follows as an
// "event" line: the running duty's switches, the states entered and an
// attack duty's tactic picks with their weights (an attack line's ship
// carries the sensors module through which its duty sees the opponent) and
// the pulls of its weapons' triggers, a fight's hits, and each side
// destroyed and then gone. The AI ship's weapon modules come from the
// travel set (--travel names another build of it); the missile rack of
// "StandInAIMissileShip" launches rockets only with --combat, which mounts
// the combat set for the rockets' objects (without it the rack is pressed,
// and launches nothing); "StandInAIHomingShip" fires seekers that lock on
// first. --radar adds the flown ship's "radar" lines (contacts, the
// incoming-missile flag, ...), one a sample. With a station the ship's docking states and approach figures follow as
// "dock" lines and what the station told it as "told" lines. A script with
// an "ambient" line (the star system's population, security, law and
// state) flies "StandInAmbientShip" of the AI groups set (data/standin/ai/
// StandInAIGroups.xml) unless --ship names another, with the travel set
// mounted: its ambient spawner brings in groups "AIGroup_<kind>" round it,
// and "ambient" lines follow: the slots and the list of kinds it drew up,
// each group and member ship made (members numbered "ship <n>" as they
// are made), each group's leader as it is chosen, and the counts of its
// group spawners and of the location's ships as they change; and once a
// second each member ship: its group and role, whether it leads, follows
// its leader (at how many metres) or has none, its pilot's state with
// the behaviours running in it, its running duty and its unit's state.
// A "wing <x> <y> <z>" line stands a second AI ship of the flown kind
// there, which each later patrol or route line sends on the same patrol
// about where it is; "wing" lines follow once a second: its place, speed,
// unit state and running duty.
// A script with a "cruise" line flies "StandInAICruiseShip" (in
// supercruise from the start, the travel set mounted) unless --ship names
// another: its cruise duty takes it to the place, and "cruise" lines
// follow once a second: its speed, its supercruise's top speed and the
// distance left.
// After a formation line (a leader ahead, facing the ship, whose place
// beside it the ship's formation duty holds) "formation" lines follow,
// once a second: the ship's distance from its leader and from its place.
// A script with a "traffic" line as well (data/standin/ai/scenarios/
// traffic.txt) makes the location's traffic keeper of the traffic set
// (data/standin/ai/StandInTraffic.xml) at the ship's place, online: the
// keeper's machine keeps the Piazzi location's population file and a
// random population with its police, each ship granted in process, and
// "traffic" lines follow the ambient lines: each ship a population made
// ("Traffic: '<group>' spawned '<model>' (<role>)"), while the ambient
// lines number the traffic's ships too and report each once a second
// with its pilot's role and state, its behaviours, duty and unit state
// (a traffic ship's "made" line gives how far from the flown ship it was
// placed and the id of the allocation it was made under). With --servers
// the ships are allocated by tools/islandserver instead, which aisim
// starts on loopback for the flight: the flight's server link logs in to
// it, each ship waits for the server's grant, and once the flight is over
// the server's lines follow as "island" lines (among them each
// "preallocation" it granted, with its id). An "offence" line (police.txt) has the flown ship's intent
// answer an offence, unseen or reported by the first police ship of the
// traffic: the police it summons come in as traffic ships.
// A script with a "pirate" line (piracy.txt) flies "StandInCargoHauler"
// of the traffic set unless --ship names another, its pilot in the
// "Cargo Hauler" state, with the travel set mounted: the line's pirate
// ("StandInPirateRaider", with sensors and a "Pirate Raider" pilot) robs
// it, and "piracy" lines follow (tools/flighttest/piracy_flight.h): the
// messages each ship hears, the canisters its hatch throws out as the
// pirate sees them and as they go, each hold's count, the pilots' states
// and the pirate's drive, and once a second each ship's state, behaviours,
// duty, unit state, drive and distance from the other.
// A script with a "carrier" line (carrier.txt) stands the groups set's
// carrier group there: its capital ship and, from its bays, its fighters,
// each with sensors, sent against the flown ship, which is at war with
// them; "carrier" lines follow (tools/flighttest/carrier_flight.h): each
// member made (a fighter with the time since the last), the leader, the
// count of the group's fighting set, each fighter sent against a target or
// recalled into formation with the share of fighters each target then
// has, and once a second each member's status, duty, unit state and
// distances. Its "contact" and "hostile" lines (without --radar) stand
// other ships at war with the group, and "gone <n>" takes one away.
// A fight that destroys the flown ship ends the flight once the ship's
// object is gone (its death sequence over): "ship destroyed: the flight
// ended at <t> s, ..." follows the other lines, and the exit code is 0.
// With --radar a "contact <x> <y> <z>" line stands a pilotless ship of the
// flown kind there; "avoid" lines follow once a second: how far it is,
// whether it lies close ahead and the ship's scaled avoidance vector.
// --crowd <ships> <rocks> stands that many more AI ships of the flown kind
// on a grid ahead (each offered an attack on the next, a patrol, a wingman and
// a formation) and that many rocks among them, and times each frame's AI
// passes: "ai passes <frames> frames median <ms> p95 <ms>" over the frames
// after the first five seconds. --crowd-ship <prototype> makes the crowd of
// that kind instead ("StandInAICrowdShip": the AI ship without the module
// pools' rack, power plant and target calculator, so that a hundred of it
// go live).
// Exit code 0 after a flight, 1 when the world or the ship could not be made or
// a sampled value was not finite, 2 for bad arguments.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "tools/flighttest/flight_test.h"

namespace {

int Usage(const char* program) {
  std::fprintf(
      stderr,
      "usage: %s <script> [--ship <prototype>] [--seconds <s>] [--events] [--ai <overlay>] [--groups <overlay>] "
      "[--travel <overlay>] [--standin <folder>] "
      "[--data <folder>] [--celestial <folder>] [--base <overlay>] [--ships <overlay>] [--items <root>] "
      "[--stations <overlay>] [--combat <overlay>] [--radar] [--crowd <ships> <rocks>] [--crowd-ship <prototype>] "
      "[--traffic <overlay>] [--servers]\n",
      program);
  return 2;
}

// tools/islandserver on loopback for one flight: its commands come through
// a pipe, its lines go to a scratch file read back at the end.
class IslandServerProcess {
 public:
  static constexpr const char* kListening = "islandserver listening on ";

  ~IslandServerProcess() { Stop(); }

  // Started and listening: its address ("a.b.c.d:port"), or false with
  // the reason.
  bool Start(std::string* address, std::string* why) {
    char path[] = "/tmp/aisim-island-XXXXXX";
    const int log = mkstemp(path);
    if (log < 0) {
      *why = "no scratch file for the island server's lines";
      return false;
    }
    logPath_ = path;
    int input[2];
    if (pipe(input) != 0) {
      close(log);
      *why = "no pipe to the island server";
      return false;
    }
    pid_ = fork();
    if (pid_ == 0) {
      dup2(input[0], 0);
      dup2(log, 1);
      dup2(log, 2);
      close(input[1]);
      char* argv[] = {const_cast<char*>(ISLANDSERVER_PATH), nullptr};
      execv(ISLANDSERVER_PATH, argv);
      _exit(127);
    }
    close(input[0]);
    close(log);
    in_ = input[1];
    if (pid_ < 0) {
      *why = "the island server could not be started";
      return false;
    }
    // Its first line names its address (the wait is a guard against a
    // server that never listens).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream lines(logPath_);
      std::string line;
      if (std::getline(lines, line) && !lines.eof() && line.rfind(kListening, 0) == 0) {
        *address = line.substr(std::strlen(kListening));
        return true;
      }
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    *why = "the island server did not listen (" + std::string(ISLANDSERVER_PATH) + ")";
    return false;
  }

  // Quits it and gives its lines.
  std::vector<std::string> Stop() {
    if (in_ >= 0) {
      const char quit[] = "quit\n";
      if (write(in_, quit, sizeof quit - 1) < 0) {
        // It is gone already; its lines are read all the same.
      }
      close(in_);
      in_ = -1;
    }
    if (pid_ > 0) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
        if (pid_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
      }
    }
    std::vector<std::string> lines;
    if (!logPath_.empty()) {
      std::ifstream file(logPath_);
      for (std::string line; std::getline(file, line);) lines.push_back(line);
      unlink(logPath_.c_str());
      logPath_.clear();
    }
    return lines;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  std::string logPath_;
};

}  // namespace

int main(int argc, char** argv) {
  flighttest::FlightTestOptions options;
  options.galaxySource = STANDIN_GALAXY_SOURCE;
  options.generatorData = STANDIN_GENERATOR_DATA_ROOT;
  options.celestialSource = STANDIN_CELESTIAL_SOURCE;
  options.baseOverlay = STANDIN_BASE_OVERLAY;
  options.shipsOverlay = STANDIN_SHIPS_OVERLAY;
  options.itemsRoot = STANDIN_ITEMS_DATA;
  options.aiOverlay = STANDIN_AI_OVERLAY;
  options.stationsOverlay = STANDIN_STATIONS_OVERLAY;
  options.aiGroupsOverlay = STANDIN_AI_GROUPS_OVERLAY;
  std::string travelOverlay = STANDIN_TRAVEL_OVERLAY;
  std::string trafficOverlay = STANDIN_TRAFFIC_OVERLAY;
  std::string shipName;
  std::string scriptPath;
  bool events = false;
  bool servers = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    const bool more = i + 1 < argc;
    if (std::strcmp(arg, "--ship") == 0 && more) {
      shipName = argv[++i];
    } else if (std::strcmp(arg, "--groups") == 0 && more) {
      options.aiGroupsOverlay = argv[++i];
    } else if (std::strcmp(arg, "--traffic") == 0 && more) {
      trafficOverlay = argv[++i];
    } else if (std::strcmp(arg, "--travel") == 0 && more) {
      travelOverlay = argv[++i];
    } else if (std::strcmp(arg, "--seconds") == 0 && more) {
      char* end = nullptr;
      options.seconds = std::strtod(argv[++i], &end);
      if (end == nullptr || *end != '\0' || !(options.seconds > 0.0) || options.seconds > 3600.0) return Usage(argv[0]);
    } else if (std::strcmp(arg, "--events") == 0) {
      events = true;
    } else if (std::strcmp(arg, "--crowd") == 0 && i + 2 < argc) {
      char* end = nullptr;
      const long ships = std::strtol(argv[++i], &end, 10);
      if (end == nullptr || *end != '\0' || ships < 0 || ships > 1000) return Usage(argv[0]);
      const long rocks = std::strtol(argv[++i], &end, 10);
      if (end == nullptr || *end != '\0' || rocks < 0 || rocks > 1000) return Usage(argv[0]);
      options.crowdShips = static_cast<int32_t>(ships);
      options.crowdRocks = static_cast<int32_t>(rocks);
    } else if (std::strcmp(arg, "--crowd-ship") == 0 && more) {
      options.crowdPrototype = argv[++i];
    } else if (std::strcmp(arg, "--servers") == 0) {
      servers = true;
    } else if (std::strcmp(arg, "--radar") == 0) {
      options.radar = true;
    } else if (std::strcmp(arg, "--ai") == 0 && more) {
      options.aiOverlay = argv[++i];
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
    } else if (std::strcmp(arg, "--stations") == 0 && more) {
      options.stationsOverlay = argv[++i];
    } else if (std::strcmp(arg, "--combat") == 0 && more) {
      options.munitionsOverlay = argv[++i];
    } else if (arg[0] != '-' && scriptPath.empty()) {
      scriptPath = arg;
    } else {
      return Usage(argv[0]);
    }
  }
  if (scriptPath.empty() || options.aiOverlay.empty()) return Usage(argv[0]);
  std::ifstream file(scriptPath);
  if (!file) {
    std::fprintf(stderr, "aisim: %s cannot be read\n", scriptPath.c_str());
    return 1;
  }
  std::stringstream text;
  text << file.rdbuf();
  std::string error;
  if (!flighttest::ParseFlightScript(text.str(), &options.script, &error)) {
    std::fprintf(stderr, "aisim: %s: %s\n", scriptPath.c_str(), error.c_str());
    return 2;
  }
  // An ambient or cruise flight's ship is in supercruise: the travel set
  // comes too.
  bool ambient = false, cruise = false, pirate = false, traffic = false;
  for (const flighttest::ScriptLine& line : options.script) {
    ambient = ambient || line.kind == flighttest::ScriptLine::kAmbient;
    cruise = cruise || line.kind == flighttest::ScriptLine::kCruise;
    pirate = pirate || line.kind == flighttest::ScriptLine::kPirate;
    traffic = traffic || line.kind == flighttest::ScriptLine::kTraffic;
  }
  if (servers && !traffic) {
    std::fprintf(stderr, "aisim: --servers goes with a script with a traffic line\n");
    return 2;
  }
  options.prototype = !shipName.empty() ? shipName
                      : ambient         ? "StandInAmbientShip"
                      : cruise          ? "StandInAICruiseShip"
                      : pirate          ? "StandInCargoHauler"
                                        : "StandInAIShip";
  // A robbery's ships carry the travel set's cargo modules.
  if (ambient || cruise || pirate) options.travelOverlay = travelOverlay;
  options.trafficOverlay = trafficOverlay;
  // The AI ship's weapon modules come from the travel set as well.
  options.weaponsOverlay = travelOverlay;

  FrameworkEarlySetUp();
  const ResourceArena::StartResult started = ResourceArena::Start(512);
  if (started != ResourceArena::StartResult::kStarted) {
    std::fprintf(stderr, "aisim: the resource arena cannot start: %s\n", ResourceArena::ResultText(started));
    return 1;
  }
  // With --servers a traffic flight's ships are allocated by the island
  // server.
  IslandServerProcess island;
  if (servers) {
    if (!island.Start(&options.servers, &error)) {
      std::fprintf(stderr, "aisim: %s\n", error.c_str());
      ResourceArena::Stop();
      return 1;
    }
  }
  flighttest::FlightTestResult result;
  std::string log;
  const bool ok = flighttest::RunFlightTest(options, &result, &log, &error);
  for (const std::string& line : island.Stop()) std::printf("island %s\n", line.c_str());
  std::fwrite(log.data(), 1, log.size(), stdout);
  const std::string samples = flighttest::FormatSamples(result, false);
  std::fwrite(samples.data(), 1, samples.size(), stdout);
  if (events) {
    for (const std::string& event : result.events) std::printf("event %s\n", event.c_str());
  }
  // With a station, the ship's docking states and approach figures.
  for (const std::string& line : result.dock) std::printf("%s\n", line.c_str());
  // After an ambient line, what the ship's ambient spawner did.
  for (const std::string& line : result.ambient) std::printf("%s\n", line.c_str());
  // After a pirate line, the robbery.
  for (const std::string& line : result.piracy) std::printf("%s\n", line.c_str());
  // After a carrier line, its group's launches and fighters.
  for (const std::string& line : result.carrier) std::printf("%s\n", line.c_str());
  // After an attack line, what the assessments make of the fight.
  for (const std::string& line : result.fight) std::printf("%s\n", line.c_str());
  // After a formation line, the ship's distances from its leader and slot.
  for (const std::string& line : result.formation) std::printf("%s\n", line.c_str());
  // After a wing line, the second ship's place, unit and duty.
  for (const std::string& line : result.wing) std::printf("%s\n", line.c_str());
  // After a cruise line, the ship's speed and the distance left.
  for (const std::string& line : result.cruise) std::printf("%s\n", line.c_str());
  // With a contact about, what the ship's obstacle avoidance makes of it.
  for (const std::string& line : result.avoidance) std::printf("%s\n", line.c_str());
  // With --radar, the flown ship's radar once a sample.
  for (const std::string& line : result.radar) std::printf("%s\n", line.c_str());
  if (ok && result.shipGoneAt >= 0.0) {
    std::printf("ship destroyed: the flight ended at %.3f s, when its object was gone\n", result.shipGoneAt);
  }
  if (ok && !result.crowd.empty()) std::printf("%s\n", result.crowd.c_str());
  // With a crowd, the AI passes of its frames after the first five seconds.
  if (ok && result.aiPassSeconds.size() > 300) {
    std::vector<double> frames(result.aiPassSeconds.begin() + 300, result.aiPassSeconds.end());
    std::sort(frames.begin(), frames.end());
    std::printf("ai passes %zu frames median %.3f ms p95 %.3f ms\n", frames.size(), 1000.0 * frames[frames.size() / 2],
                1000.0 * frames[(frames.size() - 1) * 95 / 100]);
  }
  if (ok) {
    std::printf("fastest %.3f m/s of MaxSpeed %.3f m/s%s\n", result.fastest, result.maxSpeed,
                result.nonFinite ? ", NON-FINITE VALUES" : "");
  }
  ResourceArena::Stop();
  if (!ok) {
    std::fprintf(stderr, "aisim: %s\n", error.c_str());
    return 1;
  }
  return result.nonFinite ? 1 : 0;
}
