// The flight test tool in process: its script lines and their refusals,
// and the stand-in ship flown near Earth from the built overlays and item
// set: top speed within 1 % and never above it, drift without assist, an
// assisted stop, turns, a boost and back, no non-finite value; a prototype
// it cannot find. With the stand-in travel set, the cruising ship from its
// real bytes: a drop at "Piazzi Station" in the band and one far out of it,
// both through "CruiseOutroLocation", and a body "Sol" does not have.
// The cockpit prototype of the ships overlay and the ship's cruise trail,
// their settings checked. Docking at the stand-in station: a descent too
// fast that never touches down, and a ship with nothing to dock with.
// Scooping at "Sol": heat, wear, the tank filling and the one fuel report.
#include "tools/flighttest/flight_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "game/interfaces/ship_control.h"
#include "game/ship/cockpit/cockpit_hud_component.h"
#include "game/ship/cockpit/cockpit_ui_component.h"
#include "game/ship/cockpit/cockpit_ui_settings.h"
#include "game/ship/cockpit/cruise_trail_component.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/serialisation/random.h"
#include "temp_folder.h"
#include "tools/systemrender/tool_world.h"
#include "tools/viewkit/png_picture.h"

namespace {

// A weapon module's rig is built a frame after the module is made, so what
// its hardpoint shows comes that frame later than the HUD's round (the
// calls' times are written to a thousandth).
constexpr double kModuleRigFrame = 1.0 / 60.0 + 1e-3;

using namespace flighttest;

TEST(FlightScript, ReadsEachCommandAndRefusesWhatItCannotUse) {
  std::vector<ScriptLine> lines;
  std::string error;
  ASSERT_TRUE(
      ParseFlightScript("# a comment\n\nat 2.0 forward 1\nat 2 yaw -0.5 # turn\nat 3 assist off\n"
                        "at 3 boost\nat 4 disturb 0.5\nat 5 lateral 0.25\nat 5 supercruise\nat 6 end\n",
                        &lines, &error))
      << error;
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0].kind, ScriptLine::kDemand);
  EXPECT_EQ(lines[0].channel, IShipControl::kDemandForward);
  EXPECT_EQ(lines[0].value, 1.0f);
  EXPECT_EQ(lines[1].channel, IShipControl::kDemandYaw);
  EXPECT_EQ(lines[1].value, -0.5f);
  EXPECT_EQ(lines[2].kind, ScriptLine::kAssist);
  EXPECT_EQ(lines[2].value, 0.0f);
  EXPECT_EQ(lines[3].kind, ScriptLine::kBoost);
  EXPECT_EQ(lines[4].kind, ScriptLine::kDisturb);
  EXPECT_EQ(lines[5].channel, IShipControl::kDemandRight);
  EXPECT_EQ(lines[6].kind, ScriptLine::kSupercruise);
  EXPECT_EQ(lines[7].kind, ScriptLine::kEnd);
  EXPECT_DOUBLE_EQ(lines[7].at, 6.0);

  struct Case {
    const char* text;
    const char* error;
  };
  const char* const kHeadWants = "line 1: head takes a yaw -3.2..3.2 and a pitch -1.6..1.6 (radians)";
  const char* kAmbientWants = "line 1: ambient takes a population, a security 0..100, lawful or lawless and a state";
  const char* kTargetingWants =
      "line 1: targeting takes ahead, nearest-hostile, next, previous, subsystem-ahead, next-subsystem, "
      "previous-subsystem, next-hostile or previous-hostile";
  const char* kBountyWants = "line 1: bounty takes a contact number 1..64 and whole credits 1..4294967295";
  const Case cases[] = {
      {"forward 1\n", "line 1: expected \"at <seconds> <command>\""},
      {"at x forward 1\n", "line 1: \"x\" is not a time"},
      {"at -1 forward 1\n", "line 1: \"-1\" is not a time"},
      {"at 2 forward 1\nat 1 yaw 1\n", "line 2: the time goes backwards"},
      {"at 1 forward 2\n", "line 1: forward takes one demand in -1..1"},
      {"at 1 pitch nan\n", "line 1: pitch takes one demand in -1..1"},
      {"at 1 assist maybe\n", "line 1: assist takes on or off"},
      {"at 1 disturb 1.5\n", "line 1: disturb takes one level in 0..1"},
      {"at 1 boost now\n", "line 1: boost takes nothing"},
      {"at 1 hover\n", "line 1: unknown command \"hover\""},
      {"at 1 jump\n", "line 1: jump takes a system name"},
      {"at 1 near 20km Piazzi Station\n", "line 1: near is a start place, at 0 only"},
      {"at 0 near -5 Piazzi Station\n", "line 1: near takes a distance above 0 and a body name"},
      {"at 0 near infkm Sol\n", "line 1: near takes a distance above 0 and a body name"},
      {"at 0 near 20km\n", "line 1: near takes a distance above 0 and a body name"},
      {"at 0 near 3xau Sol\n", "line 1: near takes a distance above 0 and a body name"},
      {"at 1 select\n", "line 1: select takes a body name"},
      {"at 1 drop now\n", "line 1: drop takes nothing"},
      {"at 1 interdict\n", "line 1: interdict takes one distance above 0"},
      {"at 1 interdict 0km\n", "line 1: interdict takes one distance above 0"},
      {"at 1 reboot all\n", "line 1: reboot takes nothing"},
      {"at 1 glitch 2\n", "line 1: glitch takes nothing"},
      {"at 1 station 20\n", "line 1: station is a start place, at 0 only"},
      {"at 0 station\n", "line 1: station takes one distance above 0 and at most one prototype"},
      {"at 0 station 0\n", "line 1: station takes one distance above 0 and at most one prototype"},
      {"at 0 station 20 StandInStation Two\n", "line 1: station takes one distance above 0 and at most one prototype"},
      {"at 0 station m StandInStation\n", "line 1: station takes one distance above 0 and at most one prototype"},
      {"at 1 stations 20km\n", "line 1: stations is how the location starts, at 0 only"},
      {"at 0 stations\n", "line 1: stations takes one distance above 0"},
      {"at 0 stations 0km\n", "line 1: stations takes one distance above 0"},
      {"at 0 stations 20km StandInStation\n", "line 1: stations takes one distance above 0"},
      {"at 1 dock now\n", "line 1: dock takes nothing"},
      {"at 1 gear\n", "line 1: gear takes down or up"},
      {"at 1 gear half\n", "line 1: gear takes down or up"},
      {"at 1 hangar\n", "line 1: hangar takes lower, raise or launch"},
      {"at 1 hangar open\n", "line 1: hangar takes lower, raise or launch"},
      {"at 1 hangar lower now\n", "line 1: hangar takes lower, raise or launch"},
      {"at 1 welcome\n", "line 1: welcome takes on or off"},
      {"at 1 welcome yes\n", "line 1: welcome takes on or off"},
      {"at 1 scoop\n", "line 1: scoop takes on or off"},
      {"at 1 scoop full\n", "line 1: scoop takes on or off"},
      {"at 1 fuel\n", "line 1: fuel takes one tank level 0..1"},
      {"at 1 load Silver\n", "line 1: load takes a count 1..1000 and an item name"},
      {"at 1 load 0 Silver\n", "line 1: load takes a count 1..1000 and an item name"},
      {"at 1 load 1001 Silver\n", "line 1: load takes a count 1..1000 and an item name"},
      {"at 1 load 1.5 Silver\n", "line 1: load takes a count 1..1000 and an item name"},
      {"at 1 load 3\n", "line 1: load takes a count 1..1000 and an item name"},
      {"at 1 pips\n", "line 1: pips takes weapons, engines, systems or reset"},
      {"at 1 pips shields\n", "line 1: pips takes weapons, engines, systems or reset"},
      {"at 1 pips systems systems\n", "line 1: pips takes weapons, engines, systems or reset"},
      {"at 1 tab\n", "line 1: tab takes one tab number 0..5"},
      {"at 1 tab 6\n", "line 1: tab takes one tab number 0..5"},
      {"at 1 tab 1.5\n", "line 1: tab takes one tab number 0..5"},
      {"at 1 tab -1\n", "line 1: tab takes one tab number 0..5"},
      {"at 1 choose\n", "line 1: choose takes one row number 0..255"},
      {"at 1 choose 256\n", "line 1: choose takes one row number 0..255"},
      {"at 1 choose 4 5\n", "line 1: choose takes one row number 0..255"},
      {"at 1 page\n", "line 1: page takes one step -9..9"},
      {"at 1 page 10\n", "line 1: page takes one step -9..9"},
      {"at 1 fire\n", "line 1: fire takes on or off"},
      {"at 1 firegroup 2\n", "line 1: firegroup takes next or previous"},
      {"at 1 group 128 0\n", "line 1: group takes a slot 0..127 and a fire group 0..8"},
      {"at 1 group 5 9\n", "line 1: group takes a slot 0..127 and a fire group 0..8"},
      {"at 1 group 5\n", "line 1: group takes a slot 0..127 and a fire group 0..8"},
      {"at 1 group 1.5 1\n", "line 1: group takes a slot 0..127 and a fire group 0..8"},
      {"at 1 weaponmode 5 5\n", "line 1: weaponmode takes a slot 0..127 and a weapon mode 0..4"},
      {"at 1 weaponmode 128 3\n", "line 1: weaponmode takes a slot 0..127 and a weapon mode 0..4"},
      {"at 1 weaponmode 5 -1\n", "line 1: weaponmode takes a slot 0..127 and a weapon mode 0..4"},
      {"at 1 weaponmode 5 2.5\n", "line 1: weaponmode takes a slot 0..127 and a weapon mode 0..4"},
      {"at 1 weaponmode 5\n", "line 1: weaponmode takes a slot 0..127 and a weapon mode 0..4"},
      {"at 1 brightness 1.5\n", "line 1: brightness takes one level 0..1"},
      {"at 1 brightness\n", "line 1: brightness takes one level 0..1"},
      {"at 1 slider 256 up\n", "line 1: slider takes a row 0..255 and up or down"},
      {"at 1 slider 10 left\n", "line 1: slider takes a row 0..255 and up or down"},
      {"at 1 slider 10\n", "line 1: slider takes a row 0..255 and up or down"},
      {"at 1 page -0.5\n", "line 1: page takes one step -9..9"},
      {"at 1 fuel 1.5\n", "line 1: fuel takes one tank level 0..1"},
      {"at 1 intro StandInShipCruiseForm\n", "line 1: intro names the supercruise form from the start, at 0 only"},
      {"at 0 intro\n", "line 1: intro takes one prototype name"},
      {"at 0 intro Two Words\n", "line 1: intro takes one prototype name"},
      {"at 1 arrival\n", "line 1: arrival is how the flight starts, at 0 only"},
      {"at 0 arrival now\n", "line 1: arrival takes nothing"},
      {"at 1 fuel -0.1\n", "line 1: fuel takes one tank level 0..1"},
      {"at 1 fuel half\n", "line 1: fuel takes one tank level 0..1"},
      {"at 1 fuel nan\n", "line 1: fuel takes one tank level 0..1"},
      {"at 0 capship\n", "line 1: capship takes one distance above 0"},
      {"at 0 capship 0\n", "line 1: capship takes one distance above 0"},
      {"at 1 objective\n", "line 1: objective takes destroyed"},
      {"at 1 objective lost\n", "line 1: objective takes destroyed"},
      {"at 1 hit kinetic 40\n",
       "line 1: hit takes a damage kind, an amount above 0, front or rear, and bypass or nothing"},
      {"at 1 hit plasma 40 front\n",
       "line 1: hit takes a damage kind, an amount above 0, front or rear, and bypass or nothing"},
      {"at 1 hit kinetic -4 front\n",
       "line 1: hit takes a damage kind, an amount above 0, front or rear, and bypass or nothing"},
      {"at 1 hit kinetic nan front\n",
       "line 1: hit takes a damage kind, an amount above 0, front or rear, and bypass or nothing"},
      {"at 1 hit kinetic 40x front\n",
       "line 1: hit takes a damage kind, an amount above 0, front or rear, and bypass or nothing"},
      {"at 1 hit kinetic 40 left\n",
       "line 1: hit takes a damage kind, an amount above 0, front or rear, and bypass or nothing"},
      {"at 1 hit kinetic 40 front bypass now\n",
       "line 1: hit takes a damage kind, an amount above 0, front or rear, and bypass or nothing"},
      {"at 1 hyperspace now\n", "line 1: hyperspace takes nothing"},
      {"at 1 hardpoints\n", "line 1: hardpoints takes on or off"},
      {"at 1 drive half\n", "line 1: drive takes on or off"},
      {"at 1 lifesupport\n", "line 1: lifesupport takes on or off"},
      {"at 1 cargoscoop down\n", "line 1: cargoscoop takes on or off"},
      {"at 1 external 7\n", "line 1: external takes one tab number 0..6"},
      {"at 1 external 1.5\n", "line 1: external takes one tab number 0..6"},
      {"at 1 external\n", "line 1: external takes one tab number 0..6"},
      {"at 1 canister Water 0 0\n", "line 1: canister takes an item name and a place of three numbers"},
      {"at 1 canister 0 0 1\n", "line 1: canister takes an item name and a place of three numbers"},
      {"at 1 canister Water 0 nan 1\n", "line 1: canister takes an item name and a place of three numbers"},
      {"at 1 toward Vireo\n", "line 1: toward is how the ship starts, at 0 only"},
      {"at 0 toward\n", "line 1: toward takes a system name"},
      {"at 1 plot\n", "line 1: plot takes a system name or none"},
      {"at 1 range\n", "line 1: range takes up or down"},
      {"at 1 range 2\n", "line 1: range takes up or down"},
      {"at 1 contact 0 0\n", "line 1: contact takes a place of three numbers"},
      {"at 1 contact 0 0 1km\n", "line 1: contact takes a place of three numbers"},
      {"at 1 contact 0 nan 1\n", "line 1: contact takes a place of three numbers"},
      {"at 1 target\n", "line 1: target takes a contact number 1..64 or none"},
      {"at 1 target 0\n", "line 1: target takes a contact number 1..64 or none"},
      {"at 1 target 1.5\n", "line 1: target takes a contact number 1..64 or none"},
      {"at 1 target 65\n", "line 1: target takes a contact number 1..64 or none"},
      {"at 1 armed 1\n", "line 1: armed takes a contact number 1..64 and on or off"},
      {"at 1 armed 0 on\n", "line 1: armed takes a contact number 1..64 and on or off"},
      {"at 1 armed 2 half\n", "line 1: armed takes a contact number 1..64 and on or off"},
      {"at 1 targeting\n", kTargetingWants},
      {"at 1 targeting hostile\n", kTargetingWants},
      {"at 1 targeting next 2\n", kTargetingWants},
      {"at 1 bounty 2\n", kBountyWants},
      {"at 1 bounty 0 100\n", kBountyWants},
      {"at 1 bounty 2 0\n", kBountyWants},
      {"at 1 bounty 2 1.5\n", kBountyWants},
      {"at 1 bounty 2 4294967296\n", kBountyWants},
      {"at 1 hostile\n", "line 1: hostile takes a contact number 1..64"},
      {"at 1 hostile 0\n", "line 1: hostile takes a contact number 1..64"},
      {"at 1 gone\n", "line 1: gone takes a contact number 1..64"},
      {"at 1 gone 65\n", "line 1: gone takes a contact number 1..64"},
      {"at 1 gone 2 3\n", "line 1: gone takes a contact number 1..64"},
      {"at 1 name 1\n", "line 1: name takes a contact number 1..64 and a name"},
      {"at 1 name x Heron\n", "line 1: name takes a contact number 1..64 and a name"},
      {"at 1 ambient 5000 60 lawful\n", "line 1: ambient is how the system is, at 0 only"},
      {"at 0 ambient 5000 60\n", kAmbientWants},
      {"at 0 ambient -1 60 lawful\n", kAmbientWants},
      {"at 0 ambient 12.5 60 lawful\n", kAmbientWants},
      {"at 0 ambient 2e19 60 lawful\n", kAmbientWants},
      {"at 0 ambient 5000 101 lawful\n", kAmbientWants},
      {"at 0 ambient 5000 nan lawful\n", kAmbientWants},
      {"at 0 ambient 5000 60 lawfull\n", kAmbientWants},
      {"at 0 ambient 5000 60 lawless War Famine\n", kAmbientWants},
      {"at 1 press\n", "line 1: press takes one control name"},
      {"at 1 release UI Back\n", "line 1: release takes one control name"},
      {"at 1 hold\n", "line 1: hold takes one control name"},
      {"at 1 axis ForwardReverseThrust\n", "line 1: axis takes a control name and a value -1..1"},
      {"at 1 axis ForwardReverseThrust 1.5\n", "line 1: axis takes a control name and a value -1..1"},
      {"at 1 axis ForwardReverseThrust nan\n", "line 1: axis takes a control name and a value -1..1"},
      {"at 1 head 0.5\n", kHeadWants},
      {"at 1 head 3.3 0\n", kHeadWants},
      {"at 1 head 0 -1.7\n", kHeadWants},
      {"at 1 head nan 0\n", kHeadWants},
      {"at 1 head 0 0 0\n", kHeadWants},
      {"at 1 fault\n", "line 1: fault takes a class name and the words of its record"},
      {"at 1 fault HardpointJammedActivity 0 one\n", "line 1: fault word \"one\" is no number"},
      {"at 1 fault HardpointJammedActivity nan\n", "line 1: fault word \"nan\" is no number"},
      {"at 1 fault HardpointJammedActivity 2147483648\n", "line 1: fault word \"2147483648\" is no 32-bit integer"},
      {"at 1 repair\n", "line 1: repair takes a class name"},
      {"at 1 repair HardpointJammedActivity 0\n", "line 1: repair takes a class name"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(ParseFlightScript(c.text, &lines, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }

  // A held control until its release (hold is press); the head's yaw and
  // pitch; an axis value.
  ASSERT_TRUE(
      ParseFlightScript("at 1 press GalaxyMapOpen\nat 1.5 release GalaxyMapOpen\nat 2 head -0.8 0.25\n"
                        "at 3 hold FlightAssistFinal\nat 4 axis ForwardReverseThrust -0.5\n",
                        &lines, &error))
      << error;
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[3].kind, ScriptLine::kPress);
  EXPECT_EQ(lines[3].value, 1.0f);
  EXPECT_EQ(lines[3].body, "FlightAssistFinal");
  EXPECT_EQ(lines[4].kind, ScriptLine::kAxis);
  EXPECT_EQ(lines[4].value, -0.5f);
  EXPECT_EQ(lines[4].body, "ForwardReverseThrust");
  EXPECT_EQ(lines[0].kind, ScriptLine::kPress);
  EXPECT_EQ(lines[0].body, "GalaxyMapOpen");
  EXPECT_EQ(lines[0].value, 1.0f);
  EXPECT_EQ(lines[1].kind, ScriptLine::kPress);
  EXPECT_EQ(lines[1].value, 0.0f);
  EXPECT_EQ(lines[2].kind, ScriptLine::kHead);
  EXPECT_EQ(lines[2].value, -0.8f);
  EXPECT_DOUBLE_EQ(lines[2].distance, 0.25);

  // A fault's words: one written with a point or an exponent is an f32
  // (its bit set), any other an i32; a repair names its class.
  ASSERT_TRUE(
      ParseFlightScript("at 1 fault HardpointJammedActivity 0 1.0 2e0 -3 0\nat 2 repair HardpointJammedActivity\n"
                        "at 3 fault DisabledFlightAssistActivity\n",
                        &lines, &error))
      << error;
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].kind, ScriptLine::kFault);
  EXPECT_EQ(lines[0].body, "HardpointJammedActivity");
  EXPECT_EQ(lines[0].points, (std::vector<double>{0.0, 1.0, 2.0, -3.0, 0.0}));
  EXPECT_EQ(lines[0].channel, 0b00110);
  EXPECT_EQ(lines[1].kind, ScriptLine::kRepair);
  EXPECT_EQ(lines[1].body, "HardpointJammedActivity");
  EXPECT_EQ(lines[2].kind, ScriptLine::kFault);
  EXPECT_TRUE(lines[2].points.empty());

  // The ambient system: a whole population, a security, the law and an
  // optional state.
  ASSERT_TRUE(ParseFlightScript("at 0 ambient 300000000 0 lawless Lockdown\n", &lines, &error)) << error;
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].kind, ScriptLine::kAmbient);
  EXPECT_DOUBLE_EQ(lines[0].distance, 300000000.0);
  EXPECT_EQ(lines[0].value, 0.0f);
  EXPECT_EQ(lines[0].channel, 1);
  EXPECT_EQ(lines[0].body, "Lockdown");
  ASSERT_TRUE(ParseFlightScript("at 0 ambient 0 100 lawful\n", &lines, &error)) << error;
  EXPECT_EQ(lines[0].channel, 0);
  EXPECT_EQ(lines[0].value, 100.0f);
  EXPECT_EQ(lines[0].body, "");

  // The travel lines: distances in metres, kilometres or astronomical
  // units, and body names of several words.
  const struct {
    const char* text;
    double metres;
  } distances[] = {{"at 0 near 500 Piazzi Station\n", 500.0},
                   {"at 0 near 20km Piazzi Station\n", 20000.0},
                   {"at 0 near 0.02au Piazzi Station\n", 0.02 * 149598000000.0}};
  for (const auto& d : distances) {
    ASSERT_TRUE(ParseFlightScript(d.text, &lines, &error)) << d.text << error;
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].kind, ScriptLine::kNear);
    EXPECT_DOUBLE_EQ(lines[0].distance, d.metres) << d.text;
    EXPECT_EQ(lines[0].body, "Piazzi Station");
  }
  ASSERT_TRUE(ParseFlightScript("at 1 select  Main Belt Cluster 2 \nat 2 drop\nat 3 interdict 2km\nat 4 jump Sol\n",
                                &lines, &error))
      << error;
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[3].kind, ScriptLine::kJump);
  EXPECT_EQ(lines[3].body, "Sol");
  EXPECT_EQ(lines[0].kind, ScriptLine::kSelect);
  EXPECT_EQ(lines[0].body, "Main Belt Cluster 2");
  EXPECT_EQ(lines[1].kind, ScriptLine::kDrop);
  EXPECT_EQ(lines[2].kind, ScriptLine::kInterdict);
  EXPECT_DOUBLE_EQ(lines[2].distance, 2000.0);

  // The drive's jump lines: systems of several words, switches as 1 / 0.
  ASSERT_TRUE(
      ParseFlightScript("at 0 toward Vireo\nat 1 plot Crane Major\nat 2 hyperspace\nat 3 hardpoints on\n"
                        "at 4 drive off\nat 5 plot none\nat 6 lifesupport off\nat 7 cargoscoop on\n"
                        "at 8 canister Water 1 -20 2.5\nat 9 external 6\n",
                        &lines, &error))
      << error;
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[9].kind, ScriptLine::kExternal);
  EXPECT_EQ(lines[9].value, 6.0f);
  EXPECT_EQ(lines[7].kind, ScriptLine::kCargoScoop);
  EXPECT_EQ(lines[7].value, 1.0f);
  EXPECT_EQ(lines[8].kind, ScriptLine::kCanister);
  EXPECT_EQ(lines[8].body, "Water");
  EXPECT_EQ(lines[8].points, (std::vector<double>{1.0, -20.0, 2.5}));
  EXPECT_EQ(lines[0].kind, ScriptLine::kToward);
  EXPECT_EQ(lines[0].body, "Vireo");
  EXPECT_EQ(lines[1].kind, ScriptLine::kPlot);
  EXPECT_EQ(lines[1].body, "Crane Major");
  EXPECT_EQ(lines[2].kind, ScriptLine::kHyperspace);
  EXPECT_EQ(lines[3].kind, ScriptLine::kHardpoints);
  EXPECT_EQ(lines[3].value, 1.0f);
  EXPECT_EQ(lines[4].kind, ScriptLine::kDrive);
  EXPECT_EQ(lines[4].value, 0.0f);
  EXPECT_EQ(lines[5].body, "none");
  EXPECT_EQ(lines[6].kind, ScriptLine::kLifeSupport);
  EXPECT_EQ(lines[6].value, 0.0f);

  // The cockpit's screens: a reboot is effect kind 0, a glitch kind 1.
  ASSERT_TRUE(ParseFlightScript("at 1 reboot\nat 2 glitch\n", &lines, &error)) << error;
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].kind, ScriptLine::kScreens);
  EXPECT_EQ(lines[0].value, 0.0f);
  EXPECT_EQ(lines[1].kind, ScriptLine::kScreens);
  EXPECT_EQ(lines[1].value, 1.0f);

  // The docking lines: the station's pad below the ship, the request, the
  // gear switch and the hangar requests as the control block numbers them.
  ASSERT_TRUE(
      ParseFlightScript("at 0 station 1km\nat 1 dock\nat 2 gear down\nat 3 gear up\n"
                        "at 4 hangar lower\nat 5 hangar raise\nat 6 hangar launch\nat 7 welcome on\nat 8 welcome off\n",
                        &lines, &error))
      << error;
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0].kind, ScriptLine::kStation);
  EXPECT_DOUBLE_EQ(lines[0].distance, 1000.0);
  EXPECT_EQ(lines[0].body, "") << "the stand-in docking station";
  // The location's own stations: its spawn distance.
  std::vector<ScriptLine> made;
  ASSERT_TRUE(ParseFlightScript("at 0 stations 20km\n", &made, &error)) << error;
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].kind, ScriptLine::kStations);
  EXPECT_DOUBLE_EQ(made[0].distance, 20000.0);
  EXPECT_EQ(lines[1].kind, ScriptLine::kDock);
  EXPECT_EQ(lines[2].kind, ScriptLine::kGear);
  EXPECT_EQ(lines[2].value, 1.0f);
  EXPECT_EQ(lines[3].value, 0.0f);
  const float hangar[] = {4.0f, 3.0f, 2.0f};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(lines[4 + i].kind, ScriptLine::kHangar);
    EXPECT_EQ(lines[4 + i].value, hangar[i]) << i;
  }
  EXPECT_EQ(lines[7].kind, ScriptLine::kWelcome);
  EXPECT_EQ(lines[7].value, 1.0f);
  EXPECT_EQ(lines[8].value, 0.0f);
  EXPECT_EQ(lines[1].value, 0.0f) << "the pilot alone";
  ASSERT_TRUE(ParseFlightScript("at 0 station 2km StandInStation\nat 1 dock both\n", &lines, &error)) << error;
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_DOUBLE_EQ(lines[0].distance, 2000.0);
  EXPECT_EQ(lines[0].body, "StandInStation");
  EXPECT_EQ(lines[1].kind, ScriptLine::kDock);
  EXPECT_EQ(lines[1].value, 1.0f) << "with the second ship";

  // The scoop's switch and the tank's level.
  ASSERT_TRUE(ParseFlightScript("at 0 fuel 0.25\nat 1 scoop on\nat 2 scoop off\n", &lines, &error)) << error;
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].kind, ScriptLine::kFuel);
  EXPECT_EQ(lines[0].value, 0.25f);
  EXPECT_EQ(lines[1].kind, ScriptLine::kScoop);
  EXPECT_EQ(lines[1].value, 1.0f);
  EXPECT_EQ(lines[2].value, 0.0f);

  // The right panel's tabs, an options row chosen and status page steps.
  ASSERT_TRUE(ParseFlightScript("at 1 tab 0\nat 2 tab 5\nat 3 choose 4\nat 4 page -9\nat 5 page 9\n", &lines, &error))
      << error;
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].kind, ScriptLine::kTab);
  EXPECT_EQ(lines[0].value, 0.0f);
  EXPECT_EQ(lines[1].value, 5.0f);
  EXPECT_EQ(lines[2].kind, ScriptLine::kChoose);
  EXPECT_EQ(lines[2].value, 4.0f);
  EXPECT_EQ(lines[3].kind, ScriptLine::kPage);
  EXPECT_EQ(lines[3].value, -9.0f);
  EXPECT_EQ(lines[4].value, 9.0f);

  // The pilot's power distribution: each store, and the reset.
  ASSERT_TRUE(
      ParseFlightScript("at 1 pips weapons\nat 1 pips engines\nat 2 pips systems\nat 3 pips reset\n", &lines, &error))
      << error;
  ASSERT_EQ(lines.size(), 4u);
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(lines[i].kind, ScriptLine::kPips);
    EXPECT_EQ(lines[i].channel, i < 3 ? i : -1) << "line " << i;
  }

  // The pilot's weapons: the trigger, the fire group control, a fire
  // groups page cell (slot, group) and a slot's weapon mode.
  ASSERT_TRUE(
      ParseFlightScript("at 1 fire on\nat 2 fire off\nat 3 firegroup next\nat 3 firegroup previous\n"
                        "at 4 group 127 8\nat 5 group 0 0\nat 6 weaponmode 127 4\nat 7 slider 255 down\n"
                        "at 8 brightness 0.95\n",
                        &lines, &error))
      << error;
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[7].kind, ScriptLine::kSlider);
  EXPECT_EQ(lines[7].channel, 255);
  EXPECT_EQ(lines[7].value, 0.0f);
  EXPECT_EQ(lines[8].kind, ScriptLine::kBrightness);
  EXPECT_EQ(lines[8].value, 0.95f);
  EXPECT_EQ(lines[6].kind, ScriptLine::kWeaponMode);
  EXPECT_EQ(lines[6].channel, 127);
  EXPECT_EQ(lines[6].value, 4.0f);
  EXPECT_EQ(lines[0].kind, ScriptLine::kFire);
  EXPECT_EQ(lines[0].value, 1.0f);
  EXPECT_EQ(lines[1].value, 0.0f);
  EXPECT_EQ(lines[2].kind, ScriptLine::kFireGroup);
  EXPECT_EQ(lines[2].value, 1.0f);
  EXPECT_EQ(lines[3].value, 0.0f);
  EXPECT_EQ(lines[4].kind, ScriptLine::kGroup);
  EXPECT_EQ(lines[4].channel, 127);
  EXPECT_EQ(lines[4].value, 8.0f);
  EXPECT_EQ(lines[5].channel, 0);
  EXPECT_EQ(lines[5].value, 0.0f);

  // Units into the hold.
  ASSERT_TRUE(ParseFlightScript("at 0.5 load 3 Silver\nat 1 load 1000 Water\n", &lines, &error)) << error;
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].kind, ScriptLine::kLoad);
  EXPECT_EQ(lines[0].value, 3.0f);
  EXPECT_EQ(lines[0].body, "Silver");
  EXPECT_EQ(lines[1].value, 1000.0f);

  // The supercruise form a cruise intro makes.
  ASSERT_TRUE(ParseFlightScript("at 0 intro StandInShipCruiseForm\nat 0 arrival\n", &lines, &error)) << error;
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].kind, ScriptLine::kIntro);
  EXPECT_EQ(lines[0].body, "StandInShipCruiseForm");
  EXPECT_EQ(lines[1].kind, ScriptLine::kArrival);

  // A capital ship ahead and its objectives.
  ASSERT_TRUE(ParseFlightScript("at 0 capship 2km\nat 5 objective destroyed\n", &lines, &error)) << error;
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].kind, ScriptLine::kCapShip);
  EXPECT_DOUBLE_EQ(lines[0].distance, 2000.0);
  EXPECT_EQ(lines[1].kind, ScriptLine::kObjective);
  EXPECT_DOUBLE_EQ(lines[1].at, 5.0);

  // Hits: the kind, amount, side and bypass.
  ASSERT_TRUE(ParseFlightScript("at 3 hit kinetic 40 front\nat 4 hit chemical 2.5 rear bypass\n", &lines, &error))
      << error;
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].kind, ScriptLine::kHit);
  EXPECT_EQ(lines[0].channel, 0);
  EXPECT_EQ(lines[0].value, 40.0f);
  EXPECT_EQ(lines[0].body, "front");
  EXPECT_FALSE(lines[0].bypass);
  EXPECT_EQ(lines[1].channel, 5);
  EXPECT_EQ(lines[1].value, 2.5f);
  EXPECT_EQ(lines[1].body, "rear");
  EXPECT_TRUE(lines[1].bypass);

  // The radar's lines: a contact's place, the range presses, the pilot's
  // target, a contact's hardpoints, a contact at war, its name and a
  // contact gone.
  ASSERT_TRUE(ParseFlightScript(
      "at 0 contact -300 0.5 1500\nat 2 range up\nat 3 range down\nat 4 target 2\nat 5 target none\n"
      "at 6 armed 64 on\nat 7 armed 1 off\nat 8 hostile 3\nat 9 name 2 Grey  Heron;2\nat 10 gone 64\n",
      &lines, &error))
      << error;
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0].kind, ScriptLine::kContact);
  EXPECT_EQ(lines[0].points, (std::vector<double>{-300.0, 0.5, 1500.0}));
  EXPECT_EQ(lines[1].kind, ScriptLine::kRange);
  EXPECT_EQ(lines[1].value, 1.0f);
  EXPECT_EQ(lines[2].kind, ScriptLine::kRange);
  EXPECT_EQ(lines[2].value, 0.0f);
  const struct {
    ScriptLine::Kind kind;
    int32_t contact;
    float value;
  } contactLines[] = {{ScriptLine::kTarget, 2, 0.0f}, {ScriptLine::kTarget, 0, 0.0f},  {ScriptLine::kArmed, 64, 1.0f},
                      {ScriptLine::kArmed, 1, 0.0f},  {ScriptLine::kHostile, 3, 0.0f}, {ScriptLine::kName, 2, 0.0f},
                      {ScriptLine::kGone, 64, 0.0f}};
  for (size_t i = 0; i < std::size(contactLines); ++i) {
    EXPECT_EQ(lines[3 + i].kind, contactLines[i].kind) << i;
    EXPECT_EQ(lines[3 + i].channel, contactLines[i].contact) << i;
    EXPECT_EQ(lines[3 + i].value, contactLines[i].value) << i;
  }
  EXPECT_EQ(lines[8].body, "Grey Heron;2");  // the words joined by single spaces

  // The pilot's targeting presses, by their place in the control block.
  // And a contact's bounty, up to the largest the record holds.
  ASSERT_TRUE(
      ParseFlightScript("at 1 targeting ahead\nat 2 targeting nearest-hostile\nat 3 targeting previous-hostile\n"
                        "at 4 bounty 2 4294967295\n",
                        &lines, &error))
      << error;
  ASSERT_EQ(lines.size(), 4u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(lines[i].kind, ScriptLine::kTargeting) << i;
  EXPECT_EQ(lines[0].channel, 0);
  EXPECT_EQ(lines[1].channel, 1);
  EXPECT_EQ(lines[2].channel, 8);
  EXPECT_EQ(lines[3].kind, ScriptLine::kBounty);
  EXPECT_EQ(lines[3].channel, 2);
  EXPECT_EQ(lines[3].distance, 4294967295.0);
}

// The ships overlay's cockpit, from its real bytes: its settings pass the
// cockpit's checks (every slot inside the component's own data), with the
// three model screens, the movie-only one, the scale, both glitch
// profiles and the floors; and the "CockpitUI" machine it starts. The
// ship's cruise trail settings pass the trail's checks.
TEST(FlightTestCockpit, TheShipsOverlayCockpitSettingsPassTheirChecks) {
  ASSERT_EQ(ResourceArena::Start(512), ResourceArena::StartResult::kStarted);
  {
    systemrender::OverlayResources overlays;
    std::string error;
    ASSERT_TRUE(overlays.Mount({STANDIN_SHIPS_OVERLAY}, &error)) << error;
    const ObjectPrototype* cockpit = overlays.Source()->FindPrototype(oStringA("StandInShipCockpit"));
    ASSERT_NE(cockpit, nullptr);
    const ObjectPrototype::ComponentEntry* settingsEntry = nullptr;
    bool hud = false, machine = false;
    for (const ObjectPrototype::ComponentEntry& entry : cockpit->Components()) {
      const uint32_t key = ObjectPrototype::KeyOf(entry);
      if (key == CockpitUIComponent::kClassKey) settingsEntry = &entry;
      hud |= key == CockpitHudComponent::kClassKey;
      machine |= std::strcmp(entry.className.Text(), "StateMachineHost") == 0;
    }
    EXPECT_TRUE(hud);
    EXPECT_TRUE(machine);
    ASSERT_NE(settingsEntry, nullptr);
    const CockpitSettingsReader reader(settingsEntry->data.Get(), settingsEntry->dataBytes);
    ASSERT_NE(reader.Settings(), nullptr);
    const std::vector<CheckedScreenDef> screens = reader.Screens();
    ASSERT_EQ(screens.size(), 4u);
    const struct {
      const char* model;
      const char* movie;
      const char* node;
      const char* alternateNode;
    } expected[] = {{"ExternalDataPanel", nullptr, "Screen_Left", "Screen_Left"},
                    {"GaugePanel", nullptr, "Screen_Centre", "Screen_Centre_Alt"},
                    {"InternalDataPanel", nullptr, "Screen_Right", "Screen_Right"},
                    {nullptr, "HUDRing", "Screen_Ring", "Screen_Ring"}};
    for (size_t i = 0; i < 4; ++i) {
      const auto text = [](const char* t) { return std::string(t != nullptr ? t : "(none)"); };
      EXPECT_EQ(text(screens[i].model), text(expected[i].model)) << i;
      EXPECT_EQ(text(screens[i].movie), text(expected[i].movie)) << i;
      EXPECT_EQ(text(screens[i].node), text(expected[i].node)) << i;
      EXPECT_EQ(text(screens[i].alternateNode), text(expected[i].alternateNode)) << i;
      EXPECT_NE(screens[i].audioName, nullptr) << i;
    }
    EXPECT_FLOAT_EQ(reader.ScaleOf("gaugepanel"), 1.25f);
    EXPECT_FLOAT_EQ(reader.ScaleOf("HUDRing"), 1.0f);
    uint32_t count = 0;
    const ScreenGlitchProfile* profiles = reader.GlitchProfiles(&count);
    ASSERT_EQ(count, 2u);
    EXPECT_FLOAT_EQ(profiles[0].fadeIn + profiles[0].hold + profiles[0].fadeOut, 0.6f);
    EXPECT_FLOAT_EQ(profiles[1].fadeIn + profiles[1].hold + profiles[1].fadeOut, 1.5f);
    EXPECT_FLOAT_EQ(reader.Settings()->guiBrightnessFloor, 0.3f);
    EXPECT_FLOAT_EQ(reader.Settings()->amberFloor, 0.2f);
    EXPECT_EQ(reader.CockpitItem(), nullptr);

    // The ship's cruise trail settings draw a trail of the stand-in effect.
    const ObjectPrototype* ship = overlays.Source()->FindPrototype(oStringA("StandInShip"));
    ASSERT_NE(ship, nullptr);
    const ObjectPrototype::ComponentEntry* trail = nullptr;
    for (const ObjectPrototype::ComponentEntry& entry : ship->Components()) {
      if (std::strcmp(entry.className.Text(), CruiseTrailComponent::kClassName) == 0) trail = &entry;
    }
    ASSERT_NE(trail, nullptr);
    oStringA reason;
    EXPECT_TRUE(CruiseTrailComponent::CheckSettings(trail->data.Get(), trail->dataBytes,
                                                    CruiseTrailComponent::kEffectSections, &reason))
        << reason.Text();
  }
  ResourceArena::Stop();
}

class FlightTestRun : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(512), ResourceArena::StartResult::kStarted);
    // Each flight starts from the random state of a fresh process (the
    // generator's seed-1 state), as it does run alone: the interdiction's
    // wobble and the like would otherwise follow what flew before it.
    SeedGlobalRandom(1);
  }
  void TearDown() override { ResourceArena::Stop(); }

  static FlightTestOptions Options(const std::string& script) {
    FlightTestOptions options;
    std::string error;
    EXPECT_TRUE(ParseFlightScript(script, &options.script, &error)) << error;
    options.galaxySource = STANDIN_GALAXY_SOURCE;
    options.generatorData = STANDIN_GENERATOR_DATA_ROOT;
    options.celestialSource = STANDIN_CELESTIAL_SOURCE;
    options.baseOverlay = STANDIN_BASE_OVERLAY;
    options.shipsOverlay = STANDIN_SHIPS_OVERLAY;
    options.itemsRoot = STANDIN_ITEMS_DATA;
    return options;
  }
  static const FlightSample& At(const FlightTestResult& result, double t) {
    for (const FlightSample& s : result.samples) {
      if (std::fabs(s.t - t) < 1e-6) return s;
    }
    static const FlightSample none;
    ADD_FAILURE() << "no sample at " << t;
    return none;
  }
};

TEST_F(FlightTestRun, TheStandInShipReachesTopSpeedDriftsWithoutAssistAndStopsWithIt) {
  const FlightTestOptions options =
      Options("at 0 forward 1\nat 20 forward 0\nat 20 assist off\nat 24 assist on\nat 44 end\n");
  FlightTestResult result;
  std::string log, error;
  ASSERT_TRUE(RunFlightTest(options, &result, &log, &error)) << error << "\n" << log;
  EXPECT_EQ(result.live, "Ship 'StandInShip' live: mass 58, MaxSpeed 220, assist on");  // 50 t and the fitted 8 t drive
  EXPECT_FALSE(result.nonFinite);
  ASSERT_EQ(result.samples.size(), 45u);  // t = 0, then every second to 44
  // Top speed within 1 %, never above it in any frame.
  EXPECT_NEAR(At(result, 20.0).speed, 220.0f, 2.2f);
  EXPECT_LE(result.fastest, 220.0f * 1.0001f);
  EXPECT_EQ(At(result, 20.0).assist, 1.0f);
  EXPECT_NEAR(At(result, 20.0).ofMaxSpeed, 1.0f, 0.01f);
  EXPECT_NEAR(At(result, 10.0).ofMaxSpeed, At(result, 10.0).speed / 220.0f, 1e-3f);
  // Straight ahead: along the ship's z axis only.
  EXPECT_NEAR(At(result, 20.0).position[0], 0.0, 1e-3);
  EXPECT_GT(At(result, 20.0).position[2], 3000.0);
  // Without assist and without demand it keeps its speed.
  EXPECT_EQ(At(result, 23.0).assist, 0.0f);
  EXPECT_NEAR(At(result, 23.0).speed, At(result, 21.0).speed, 0.01f);
  // Assist on again: at rest within 20 s (reverse thrust 30 m/s^2 from 220 m/s).
  EXPECT_NEAR(At(result, 44.0).speed, 0.0f, 0.5f);
  // The ship's location followed its body all the way (5.5 km).
  EXPECT_LT(result.locationOffset, 0.05f);
}

// Tab, external, choose, page, group and slider lines talk to the cockpit HUD:
// without the HUD the flight is refused before it starts; a brightness
// line needs the commander's options.
TEST_F(FlightTestRun, PanelLinesNeedTheHud) {
  const struct {
    const char* script;
    const char* error;
  } cases[] = {
      {"at 1 tab 3\nat 2 end\n", "tab, external, choose, page, group and slider lines need the HUD (--hud)"},
      {"at 1 external 6\nat 2 end\n", "tab, external, choose, page, group and slider lines need the HUD (--hud)"},
      {"at 1 choose 4\nat 2 end\n", "tab, external, choose, page, group and slider lines need the HUD (--hud)"},
      {"at 1 page -1\nat 2 end\n", "tab, external, choose, page, group and slider lines need the HUD (--hud)"},
      {"at 1 group 5 1\nat 2 end\n", "tab, external, choose, page, group and slider lines need the HUD (--hud)"},
      {"at 1 slider 10 up\nat 2 end\n", "tab, external, choose, page, group and slider lines need the HUD (--hud)"},
      {"at 1 brightness 0.5\nat 2 end\n", "brightness lines need the commander's options (--player-options)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    FlightTestResult result;
    std::string log, error;
    EXPECT_FALSE(RunFlightTest(Options(c.script), &result, &log, &error));
    EXPECT_EQ(error, c.error);
  }
}

// The dump draws the right panel's and the ring's movies as they show:
// each stand-in movie's one panel (a 600 x 140 rectangle of colour
// C0101820 at 40, 40 of its stage, in stage pixels, what the panel shows
// drawn within it) over black, and nothing outside it; the dump's line
// counts the pixels drawn. A dump that draws nothing, draws elsewhere or
// not over black, or writes no picture, fails here.
TEST_F(FlightTestRun, TheHudDumpDrawsTheRightPanelAndTheRingAsTheyShow) {
  test_support::TempFolder folder("flighttest_hud_pictures_");
  ASSERT_TRUE(folder.Made());
  FlightTestOptions options = Options("at 0.5 tab 3\nat 1 end\n");
  options.prototype = "StandInShipHudStatus";
  options.travelOverlay = STANDIN_TRAVEL_OVERLAY;
  options.hud = true;
  options.uiSource = STANDIN_UI_SOURCE;
  options.hudDump = folder.Path();
  FlightTestResult result;
  std::string log, error;
  ASSERT_TRUE(RunFlightTest(options, &result, &log, &error)) << error << "\n" << log;
  for (const char* panel : {"InternalDataPanel", "HUDRing"}) {
    SCOPED_TRACE(panel);
    const std::string path = folder.PathOf(std::string(panel) + ".png");
    uint32_t width = 0, height = 0;
    const std::vector<uint8_t> rgba = ReadRgbaPngFile(path, &width, &height);
    ASSERT_EQ(width, 1280u);
    ASSERT_EQ(height, 720u);
    ASSERT_EQ(rgba.size(), size_t{width} * height * 4);
    auto pixel = [&](uint32_t x, uint32_t y) { return &rgba[(size_t{y} * width + x) * 4]; };
    // The rectangle's corners are (40, 40) and (640, 180).
    const struct {
      uint32_t x, y;
      bool inside;
    } points[] = {{41, 41, true},    {340, 110, true}, {637, 177, true},  {0, 0, false},     {20, 110, false},
                  {660, 110, false}, {340, 20, false}, {340, 200, false}, {1279, 719, false}};
    for (const auto& at : points) {
      SCOPED_TRACE(testing::Message() << at.x << ", " << at.y);
      const uint8_t* p = pixel(at.x, at.y);
      if (at.inside) {
        // 0.75 of the panel's colour over black.
        EXPECT_NEAR(p[0], 12, 2);
        EXPECT_NEAR(p[1], 18, 2);
        EXPECT_NEAR(p[2], 24, 2);
      } else {
        EXPECT_EQ(p[0] | p[1] | p[2], 0);
      }
    }
    size_t drawn = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) drawn += (rgba[i] | rgba[i + 1] | rgba[i + 2]) != 0 ? 1 : 0;
    EXPECT_NEAR(static_cast<double>(drawn), 600.0 * 140.0, 600.0 + 140.0);
    const std::string line = "hud dump " + path + " 1280x720 drawn " + std::to_string(drawn);
    EXPECT_NE(std::find(result.hudDump.begin(), result.hudDump.end(), line), result.hudDump.end()) << line;
  }
}

// The armed ship's dump pictures what the right panel's and the ring's
// movies were sent: the fire-group table (the repeater's row under its
// section heading, a cell in each of the two groups it triggers in, the
// second group's column marked active), the heat bar as long as the heat
// level sent, the ring's current group number (2) and one weapon mark for
// its one weapon. Points are in the pictures' pixels, the panels at 40, 40.
TEST_F(FlightTestRun, TheHudDumpDrawsTheFireGroupTableTheHeatBarAndTheRing) {
  test_support::TempFolder folder("flighttest_hud_armed_pictures_");
  ASSERT_TRUE(folder.Made());
  FlightTestOptions options = Options("at 1 tab 2\nat 2 group 5 1\nat 3 firegroup next\nat 4 end\n");
  options.prototype = "StandInShipHudArmed";
  options.travelOverlay = STANDIN_TRAVEL_OVERLAY;
  options.hud = true;
  options.uiSource = STANDIN_UI_SOURCE;
  options.hudDump = folder.Path();
  FlightTestResult result;
  std::string log, error;
  ASSERT_TRUE(RunFlightTest(options, &result, &log, &error)) << error << "\n" << log;
  // The heat level the right panel was sent last, from its value tree.
  std::ifstream tree(folder.PathOf("InternalDataPanel.txt"));
  std::string line;
  double heat = -1.0;
  while (std::getline(tree, line)) {
    if (line.rfind("SetHeat = [", 0) == 0) heat = std::stod(line.substr(std::strlen("SetHeat = [")));
  }
  ASSERT_GT(heat, 0.05);
  ASSERT_LT(heat, 0.95);
  const uint32_t heatEnd = 60 + static_cast<uint32_t>(std::lround(200.0 * heat));
  struct Colour {
    int r, g, b;
  };
  const Colour panel{12, 18, 24}, column{0x30, 0x40, 0x60}, cell{0x80, 0xC0, 0xFF}, bar{0xE0, 0x80, 0x20},
      mark{0x80, 0xFF, 0x80};
  const struct {
    const char* what;
    const char* picture;
    uint32_t x, y;
    Colour colour;
  } points[] = {
      {"the heading row has no cells", "InternalDataPanel", 460, 70, panel},
      {"the repeater triggers in group 1", "InternalDataPanel", 460, 94, cell},
      {"... and in group 2, over its active column", "InternalDataPanel", 500, 94, cell},
      {"no third group", "InternalDataPanel", 540, 94, panel},
      {"group 2's column is active", "InternalDataPanel", 484, 150, column},
      {"group 1's column is not", "InternalDataPanel", 444, 150, panel},
      {"the heat bar starts", "InternalDataPanel", 62, 164, bar},
      {"... and ends at the heat level", "InternalDataPanel", heatEnd - 2, 164, bar},
      {"... not beyond it", "InternalDataPanel", heatEnd + 2, 164, panel},
      {"the ring's one weapon", "HUDRing", 340, 62, mark},
      {"no second weapon", "HUDRing", 374, 76, panel},
  };
  std::map<std::string, std::vector<uint8_t>> pictures;
  for (const char* name : {"InternalDataPanel", "HUDRing"}) {
    uint32_t width = 0, height = 0;
    pictures[name] = ReadRgbaPngFile(folder.PathOf(std::string(name) + ".png"), &width, &height);
    ASSERT_EQ(pictures[name].size(), size_t{1280} * 720 * 4) << name;
  }
  for (const auto& at : points) {
    SCOPED_TRACE(at.what);
    const uint8_t* p = &pictures[at.picture][(size_t{at.y} * 1280 + at.x) * 4];
    EXPECT_NEAR(p[0], at.colour.r, 2);
    EXPECT_NEAR(p[1], at.colour.g, 2);
    EXPECT_NEAR(p[2], at.colour.b, 2);
  }
  // The group number "2" is drawn at 60, 54 in the 5 x 7 font.
  const std::vector<uint8_t>& ring = pictures["HUDRing"];
  uint32_t lit = 0;
  for (uint32_t y = 50; y < 80; ++y) {
    for (uint32_t x = 56; x < 90; ++x) lit += ring[(size_t{y} * 1280 + x) * 4] > 0x80 ? 1u : 0u;
  }
  EXPECT_GT(lit, 10u);
}

// The weapon ring on the armed status ship, read from the movies as the
// panels sent them: the repeater (slot 5) introduced to the ring, in group
// 0 from the start; the page's cell beyond the last group adds group 1
// with it; moving there with the hardpoints stowed shows "stowed" (14) for
// the 5 s of the fire group timer, then nothing (0); deployed it shows 3;
// the trigger held, it works (12) at 5 rounds a second through its clip,
// is busy (4) for the 2 s reload and works on, its read-out counting the
// clip and the store; let go, it is ready (3). A HUD that reads no module
// status, ticks no ring or never hears the page's cell, or a weapon that
// the fire groups never trigger, shows none of these.
TEST_F(FlightTestRun, TheRingShowsTheArmedShipsFireGroupHardpointStatesAndRounds) {
  FlightTestOptions options = Options(
      "at 1 tab 2\nat 2 group 5 1\nat 3 firegroup next\nat 9 hardpoints on\nat 11 fire on\nat 15.5 fire off\n"
      "at 16.5 end\n");
  options.prototype = "StandInShipHudArmed";
  options.travelOverlay = STANDIN_TRAVEL_OVERLAY;
  options.hud = true;
  options.uiSource = STANDIN_UI_SOURCE;
  options.hudCalls = {"HUDRing.SetWeapons", "HUDRing.UpdateWeapons", "HUDRing.UpdateWeaponAmmos",
                      "HUDRing.SetCurrentFiregroup", "InternalDataPanel.SetFireGroups"};
  FlightTestResult result;
  std::string log, error;
  ASSERT_TRUE(RunFlightTest(options, &result, &log, &error)) << error << "\n" << log;
  // Each call with its frame's time.
  std::vector<std::pair<double, std::string>> calls;
  for (const std::string& line : result.hudCalls) {
    const size_t time = line.find(' ') + 1, call = line.find(' ', time) + 1;
    calls.emplace_back(std::stod(line.substr(time, call - time)), line.substr(call));
  }
  // The first time at or after `from` a call was taken (-1: never).
  auto first = [&](const std::string& call, double from = 0.0) {
    for (const auto& [t, text] : calls) {
      if (t >= from && text == call) return t;
    }
    return -1.0;
  };
  auto state = [](int32_t s) {
    return "HUDRing.UpdateWeapons [[{state: " + std::to_string(s) + ", side: 1, range: 0, id: 5}], -, -]";
  };
  auto rounds = [](const char* prop, const char* text) {
    return std::string("HUDRing.UpdateWeaponAmmos [[{id: 5, ammoType: 2, ammoProp: ") + prop + ", ammoString: \"" +
           text + "\"}], -, -]";
  };
  EXPECT_GE(first("HUDRing.SetWeapons [[{id: 5, moduleItemId: 1435933262, deployDuration: 1.6, retractDuration: 0.7, "
                  "weaponType: 3}], -, -]"),
            0.0);
  EXPECT_GE(first("InternalDataPanel.SetFireGroups [[{type: 0, label: \"$INT_PANEL_firegroup_projectile_weapons;\"}, "
                  "{type: 1, slotIndex: 5, moduleItemId: 1435933262, groups: [1], slotSize: 2}], -, -]"),
            1.0);
  EXPECT_GE(first("InternalDataPanel.SetFireGroups [[{type: 0, label: \"$INT_PANEL_firegroup_projectile_weapons;\"}, "
                  "{type: 1, slotIndex: 5, moduleItemId: 1435933262, groups: [1, 1], slotSize: 2}], -, -]"),
            2.0);
  // Hidden in group 0 while stowed, before the move.
  EXPECT_GE(first(state(0)), 0.0);
  EXPECT_LT(first(state(0)), 1.0);
  const double moved = first("HUDRing.SetCurrentFiregroup [2, false]");
  EXPECT_GE(moved, 3.0);
  EXPECT_LT(moved, 3.2 + kModuleRigFrame);
  const double stowed = first(state(14));
  EXPECT_EQ(stowed, moved);
  EXPECT_NEAR(first(state(0), stowed) - stowed, 5.0, 0.1);
  const double deployed = first(state(3));
  EXPECT_GT(deployed, 9.0);
  EXPECT_LT(deployed, 9.5);
  // The full clip until the trigger, then one round a fifth of a second.
  EXPECT_GE(first(rounds("1", "&10/60")), 0.0);
  const double working = first(state(12));
  EXPECT_GT(working, 11.0);
  EXPECT_LT(working, 11.2 + kModuleRigFrame);
  EXPECT_EQ(first(rounds("0.9", "&9/60")), working);
  EXPECT_NEAR(first(rounds("0.5", "&5/60")) - working, 0.8, 0.02);
  const double busy = first(state(4));
  EXPECT_NEAR(busy - working, 1.8, 0.02);
  EXPECT_EQ(first(rounds("0", "&0/60")), busy);
  const double again = first(state(12), busy);
  EXPECT_NEAR(again - busy, 2.0, 0.05);
  EXPECT_EQ(first(rounds("0.9", "&9/50")), again);
  const double ready = first(state(3), again);
  EXPECT_GT(ready, 15.5);
  EXPECT_LT(ready, 15.7 + kModuleRigFrame);
  // The hud line keeps the ring's latest states and read-outs.
  ASSERT_FALSE(result.hud.empty());
  EXPECT_NE(result.hud.back().find(" firegroup 2 weapons 1 ring [{state: 3, side: 1, range: 0, id: 5}] ammo [{id: 5, "
                                   "ammoType: 2, ammoProp: 0.6, ammoString: \"&6/50\"}] "),
            std::string::npos)
      << result.hud.back();
}

// The cockpit's gunsight panel draws the weapons panel's markers: the
// repeater, aimed (fire at will), hands its range marker to the shared
// kind-0 boresight marker (the second of the three the panel registers
// first) at once, stowed; deployed it also wants its lead marker (kind 15),
// and both show its state; while it fires both go every frame (state 12,
// hit); let go, both show it ready again. The hud line counts the
// numbers held of the gunsight's two pools and those in view.
TEST_F(FlightTestRun, TheGunsightShowsTheAimedRepeatersLeadAndBoresightMarkers) {
  FlightTestOptions options =
      Options("at 1 weaponmode 5 3\nat 2 hardpoints on\nat 4 fire on\nat 5 fire off\nat 6 end\n");
  options.prototype = "StandInShipHudArmed";
  options.travelOverlay = STANDIN_TRAVEL_OVERLAY;
  options.hud = true;
  options.uiSource = STANDIN_UI_SOURCE;
  options.hudCalls = {"StandInGunsight.AddIndicatorsList", "StandInGunsight.UpdateIndicatorsList"};
  FlightTestResult result;
  std::string log, error;
  ASSERT_TRUE(RunFlightTest(options, &result, &log, &error)) << error << "\n" << log;
  std::vector<std::pair<double, std::string>> calls;
  for (const std::string& line : result.hudCalls) {
    const size_t time = line.find(' ') + 1, call = line.find(' ', time) + 1;
    calls.emplace_back(std::stod(line.substr(time, call - time)), line.substr(call));
  }
  auto first = [&](const std::string& call, double from = 0.0) {
    for (const auto& [t, text] : calls) {
      if (t >= from && text == call) return t;
    }
    return -1.0;
  };
  const std::string update = "StandInGunsight.UpdateIndicatorsList ";
  auto marker = [](int32_t uid, int32_t state, bool hit) {
    return "{uid: " + std::to_string(uid) + ", state: " + std::to_string(state) +
           ", percent: 0, hit: " + (hit ? "true" : "false") + "}";
  };
  // Aimed while stowed: the boresight marker alone.
  const double aimed = first(update + "[[" + marker(1, 0, false) + "]]");
  EXPECT_GT(aimed, 1.0);
  EXPECT_LT(aimed, 1.2 + kModuleRigFrame);
  // Deployed: the lead marker's number, asked for alone.
  int32_t lead = -1;
  double deployed = -1.0;
  const std::string asked = "StandInGunsight.AddIndicatorsList [[{uid: ";
  for (const auto& [t, text] : calls) {
    if (text.rfind(asked, 0) == 0 && text.size() > asked.size() &&
        text.compare(text.size() - 13, 13, ", type: 15}]]") == 0) {
      lead = std::stoi(text.substr(asked.size()));
      deployed = t;
      break;
    }
  }
  ASSERT_NE(lead, -1) << "no lead marker asked for";
  EXPECT_GT(deployed, 2.0);
  EXPECT_LT(deployed, 2.5);
  auto both = [&](int32_t state, bool hit) {
    return update + "[[" + marker(lead, state, hit) + ", " + marker(1, state, hit) + "]]";
  };
  EXPECT_EQ(first(both(3, false)), deployed);
  // Firing: both markers every frame until the trigger is let go.
  const double working = first(both(12, true));
  EXPECT_GT(working, 4.0);
  EXPECT_LT(working, 4.2 + kModuleRigFrame);
  double last = working;
  uint32_t frames = 0;
  for (const auto& [t, text] : calls) {
    if (t <= working || t >= 5.0 || text != both(12, true)) continue;
    EXPECT_LT(t - last, 1.5 / 60.0) << "a working marker missed the frame after " << last;
    last = t;
    ++frames;
  }
  EXPECT_GT(frames, 40u);
  const double ready = first(both(3, false), working);
  EXPECT_GT(ready, 5.0);
  EXPECT_LT(ready, 5.2 + kModuleRigFrame);
  ASSERT_FALSE(result.hud.empty());
  EXPECT_NE(result.hud.back().find(" markers 10+4 shown 2 "), std::string::npos) << result.hud.back();
}

// The target panel follows the targeting's scan of the chosen ship as the
// pilot holds it ahead: cleared, then set as being scanned; named with its
// rank after the 1 s of the first level, still being scanned; complete
// after the 3 s of the third (its faction known, and its legal class from
// its criminal record: clean, or wanted with a bounty on it), every update
// until then sent as a scan in progress. The pilot chooses it by the
// target ahead or the next target.
TEST_F(FlightTestRun, TheTargetPanelShowsTheScanOfTheTargetHeldAheadRiseAndComplete) {
  const struct {
    const char* name;
    const char* record;
    const char* choice;
    const char* legal;
    const char* legalClass;
  } rows[] = {
      {"clean, chosen ahead", "", "at 12 targeting ahead\n",
       "legalStatus: \"$INT_PANEL_status_crime_clean;\", scanInProgress: false, ", "legalStatusEnum: 2, "},
      {"wanted, chosen as the next", "at 0 bounty 1 250\n", "at 12 targeting next\n",
       "legalStatus: \"$INT_PANEL_status_crime_wanted;\", scanInProgress: false, ", "legalStatusEnum: 4, "},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    FlightTestOptions options = Options(std::string("at 0 contact 150 0 4100\nat 0 name 1 Kite\n") + row.record +
                                        "at 1 forward 1\n" + row.choice + "at 16 end\n");
    options.radar = true;
    options.travelOverlay = STANDIN_TRAVEL_OVERLAY;
    options.hud = true;
    options.uiSource = STANDIN_UI_SOURCE;
    options.hudCalls = {"GaugePanel.ClearTarget", "GaugePanel.SetTarget"};
    FlightTestResult result;
    std::string log, error;
    ASSERT_TRUE(RunFlightTest(options, &result, &log, &error)) << error << "\n" << log;
    struct Call {
      double t;
      std::string text;
    };
    std::vector<Call> calls;
    for (const std::string& line : result.hudCalls) {
      const size_t time = line.find(' ') + 1, call = line.find(' ', time) + 1;
      calls.push_back({std::stod(line.substr(time, call - time)), line.substr(call)});
    }
    const auto has = [](const Call& c, const char* text) { return c.text.find(text) != std::string::npos; };
    // The panel is cleared as the HUD starts, then again when the pilot
    // chooses the target.
    size_t cleared = 0;
    while (cleared < calls.size() &&
           !(calls[cleared].t >= 12.0 && calls[cleared].text == "GaugePanel.ClearTarget []")) {
      ++cleared;
    }
    ASSERT_LT(cleared + 1, calls.size());
    const double chosen = calls[cleared].t;
    // Within a fifth of a second, by the HUD's next target step (the HUD
    // starts with the ship, which waits a frame for its rig to be built).
    EXPECT_GE(chosen, 12.0);
    EXPECT_LT(chosen, 12.21);
    const Call& first = calls[cleared + 1];
    EXPECT_EQ(first.t, chosen);
    EXPECT_TRUE(has(first, "name: \"$TARGET_PANEL_scan_in_progress;\", ")) << first.text;
    EXPECT_TRUE(has(first, "scanInProgress: true, ")) << first.text;
    const Call* named = nullptr;
    const Call* complete = nullptr;
    for (size_t i = cleared + 1; i < calls.size() && complete == nullptr; ++i) {
      if (named == nullptr && has(calls[i], "name: \"&Kite\", ")) named = &calls[i];
      if (has(calls[i], "scanInProgress: false, ")) {
        complete = &calls[i];
      } else {
        EXPECT_TRUE(has(calls[i], "scanInProgress: true, ")) << calls[i].t << " " << calls[i].text;
      }
    }
    ASSERT_NE(named, nullptr);
    EXPECT_NEAR(named->t - chosen, 1.0, 0.05);
    EXPECT_TRUE(has(*named, "rankString: \"$Rank_Type1_0;\", rankIndex: 0, ")) << named->text;
    EXPECT_TRUE(has(*named, "faction: \"$TARGET_PANEL_scan_in_progress;\"")) << named->text;
    ASSERT_NE(complete, nullptr);
    EXPECT_NEAR(complete->t - chosen, 3.0, 0.05);
    EXPECT_TRUE(has(*complete, "name: \"&Kite\", ")) << complete->text;
    EXPECT_TRUE(has(*complete, row.legal)) << complete->text;
    EXPECT_TRUE(has(*complete, row.legalClass)) << complete->text;
    EXPECT_TRUE(has(*complete, "faction: \"$faction_none;\"")) << complete->text;
    // Known, it stays complete.
    EXPECT_TRUE(has(calls.back(), "scanInProgress: false, ")) << calls.back().text;
  }
}

// A load line that puts nothing in a hold says so: a ship without a hold,
// an item the database does not know, more units than the rack holds
// still fill what is free.
TEST_F(FlightTestRun, LoadLinesSayWhenNothingWentIntoTheHold) {
  struct Case {
    const char* prototype;
    const char* item;
    bool refused;
  };
  const Case cases[] = {
      {"StandInShipCruise", "Silver", true},
      {"StandInShipHudStatus", "NoSuchCommodity", true},
      {"StandInShipHudStatus", "Silver", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.prototype) + " " + c.item);
    FlightTestOptions options = Options(std::string("at 0.5 load 20 ") + c.item + "\nat 1.5 end\n");
    options.prototype = c.prototype;
    options.travelOverlay = STANDIN_TRAVEL_OVERLAY;
    options.shipRecord = true;
    FlightTestResult result;
    std::string log, error;
    ASSERT_TRUE(RunFlightTest(options, &result, &log, &error)) << error << "\n" << log;
    const std::string said = std::string("flighttest: no units of \"") + c.item + "\" went into the hold";
    EXPECT_EQ(log.find(said) != std::string::npos, c.refused) << log;
    ASSERT_EQ(result.shipRecord.size(), 2u);
    EXPECT_NE(result.shipRecord[0].find(c.refused ? " cargo 0 " : " cargo 16 "), std::string::npos)
        << result.shipRecord[0];
  }
}

TEST_F(FlightTestRun, TurnsFollowTheDemandsAndTheHeavyShipIsSlower) {
  FlightTestOptions options = Options("at 0 forward 1\nat 1 yaw 1\nat 4 yaw 0\nat 4 roll -1\nat 6 roll 0\nat 12 end\n");
  options.prototype = "StandInShipHeavy";
  FlightTestResult result;
  std::string log, error;
  ASSERT_TRUE(RunFlightTest(options, &result, &log, &error)) << error << "\n" << log;
  EXPECT_EQ(result.live, "Ship 'StandInShipHeavy' live: mass 408, MaxSpeed 160, assist on");
  EXPECT_FALSE(result.nonFinite);
  // Yawing right at up to its 8 deg/s; the nose has left the z axis.
  EXPECT_GT(At(result, 4.0).turnRates[1], 1.0f);
  EXPECT_LE(At(result, 4.0).turnRates[1], 8.0f * 1.001f);
  EXPECT_GT(std::fabs(At(result, 4.0).forward[0]), 0.05f);
  // Rolling the other way, then assist stops the turn.
  EXPECT_LT(At(result, 6.0).turnRates[2], -1.0f);
  EXPECT_NEAR(At(result, 12.0).turnRates[2], 0.0f, 0.5f);
  EXPECT_LE(result.fastest, 160.0f * 1.0001f);
}

// A docking flight: coming down on the pad too fast, the ship is granted
// its pad and passes through it without touching down; a ship without the
// docking components is reported.
TEST_F(FlightTestRun, ATooFastDescentNeverTouchesDownAndAShipThatCannotDockIsReported) {
  FlightTestOptions options = Options("at 0 station 20\nat 1 dock\nat 2 gear down\nat 3 vertical -0.1\nat 8 end\n");
  FlightTestResult result;
  std::string log, error;
  ASSERT_TRUE(RunFlightTest(options, &result, &log, &error)) << error << "\n" << log;
  bool approached = false;
  bool below = false;
  for (const std::string& line : result.dock) {
    EXPECT_EQ(line.find("Settling"), std::string::npos) << line;
    EXPECT_EQ(line.find("touchdown"), std::string::npos) << line;
    if (line.find("Approaching pad 0") != std::string::npos) approached = true;
    // Through the pad at some 22 m/s, five metres a second over the limit.
    float speed = 0.0f, x = 0.0f, y = 0.0f, z = 0.0f;
    double t = 0.0;
    if (std::sscanf(line.c_str(), "dock %lf approach landing speed %f pad-space %f %f %f", &t, &speed, &x, &y, &z) ==
            5 &&
        y < 0.0f) {
      below = true;
      EXPECT_LT(speed, -5.0f) << line;
    }
  }
  EXPECT_TRUE(approached);
  EXPECT_TRUE(below);

  options.prototype = "StandInShipHeavy";
  FlightTestResult heavy;
  EXPECT_FALSE(RunFlightTest(options, &heavy, &log, &error));
  EXPECT_EQ(error, "the ship has no docking component");
}

TEST_F(FlightTestRun, ABoostTakesTheShipPastItsTopSpeedAndItComesBackUnderIt) {
  const FlightTestOptions options = Options("at 0 forward 1\nat 15 boost\nat 45 end\n");
  FlightTestResult result;
  std::string log, error;
  ASSERT_TRUE(RunFlightTest(options, &result, &log, &error)) << error << "\n" << log;
  EXPECT_FALSE(result.nonFinite);
  // 0.5 s of charge, 3 s of boost at up to 350 m/s, 5 s of cool-down.
  EXPECT_EQ(At(result, 15.0).boostState, 0);
  EXPECT_EQ(At(result, 16.0).boostState, 2);
  EXPECT_EQ(At(result, 19.0).boostState, 3);
  EXPECT_EQ(At(result, 24.0).boostState, 0);
  EXPECT_GT(result.fastest, 300.0f);
  EXPECT_EQ(At(result, 18.0).ofMaxSpeed, 1.0f);  // never above 1, boosting or not
  EXPECT_LE(result.fastest, 350.0f * 1.0001f);
  // Back at its top speed, never faster, long after the boost.
  EXPECT_NEAR(At(result, 45.0).speed, 220.0f, 2.2f);
  EXPECT_LE(At(result, 45.0).speed, 220.0f * 1.0001f);
}

TEST_F(FlightTestRun, AnUnknownPrototypeIsReported) {
  FlightTestOptions options = Options("at 1 end\n");
  options.prototype = "NoSuchShip";
  FlightTestResult result;
  std::string log, error;
  EXPECT_FALSE(RunFlightTest(options, &result, &log, &error));
  EXPECT_EQ(error, "the ships overlay has no \"NoSuchShip\" prototype");
}

// The radar over a ship at rest with its sensors module: a contact 1.5 km
// ahead is listed and drawn as one resolved cube once a ping has run, one
// 4.5 km ahead (beyond the sensors' 4 km) never is; the pilot's presses
// step the range up to the last step, a press past it changes nothing, and
// one press steps it back down. Without the radar the radar's lines are
// refused.
TEST_F(FlightTestRun, TheRadarListsTheShipsInItsRangeAndStepsItsRangeAtThePilotsPresses) {
  FlightTestOptions options = Options(
      "at 0 contact 0 0 1500\nat 0 contact 0 0 4500\nat 2 range up\nat 3 range up\nat 4 range up\n"
      "at 5 range up\nat 6 range down\nat 8 end\n");
  options.radar = true;
  FlightTestResult result;
  std::string log, error;
  ASSERT_TRUE(RunFlightTest(options, &result, &log, &error)) << error << "\n" << log;
  EXPECT_NEAR(result.mass, 59.3f, 1e-3f);  // 58 t and the 1.3 t sensors
  ASSERT_EQ(result.radar.size(), 8u);      // every second from 1 to 8
  const auto line = [&](int second) {
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "radar %d.000 ", second);
    for (const std::string& l : result.radar) {
      if (l.rfind(prefix, 0) == 0) return l.substr(std::strlen(prefix));
    }
    return std::string("(none)");
  };
  const std::string one =
      "contacts 1 hostile 0 held 0 incoming 0 step %d range %d shown 1 armed 0 entries 1 markers 0 "
      "symbols 1/0/0/0 stalks 1 silhouettes 1 brackets 0 rocks 0 bodies 0 spheres 0 textures 7 lock -";
  const struct {
    int second;
    int step;
    int range;
  } expected[] = {{2, 0, 1000}, {3, 1, 2000}, {4, 2, 3000}, {5, 3, 4000}, {6, 3, 4000}, {8, 2, 3000}};
  for (const auto& e : expected) {
    char text[256];
    std::snprintf(text, sizeof text, one.c_str(), e.step, e.range);
    EXPECT_EQ(line(e.second), text) << e.second;
  }
  EXPECT_NE(log.find("log: Radar: 1 contacts (0 hostile), range 3000 m\n"), std::string::npos) << log;

  options.radar = false;
  EXPECT_FALSE(RunFlightTest(options, &result, &log, &error));
  EXPECT_EQ(error,
            "contact, canister, range, target, targeting, bounty, armed, hostile, gone and name lines need the radar "
            "(--radar; contact, hostile and gone lines also go with a carrier line)");
}

// The homing rack of "StandInShipHoming" (its module the combat set's)
// builds its seekers' lock on the pilot's target over the lock time (3 s)
// only while the hardpoints are deployed: the lock holds once complete;
// stowed, the rack stops building and the weapon keeps the state it had
// (the lock activity's stop leaves it); a target let go takes the lock
// with it. A contact 1.5 km dead ahead of the ship at rest; "lock" is the
// first weapon's level and hold.
TEST_F(FlightTestRun, TheHomingRackLocksOnThePilotsTargetOnlyWhileDeployed) {
  const struct {
    const char* name;
    const char* lines;
    std::vector<std::pair<int, const char*>> locks;  // second, "lock ..."
  } rows[] = {
      {"deployed and targeted",
       "at 1 hardpoints on\nat 2 target 1\n",
       {{2, "0.000 0"}, {3, "0.333 0"}, {4, "0.667 0"}, {6, "1.000 1"}, {8, "1.000 1"}}},
      {"stowed before the lock completes",
       "at 1 hardpoints on\nat 2 target 1\nat 4 hardpoints off\n",
       {{3, "0.333 0"}, {6, "0.667 0"}, {8, "0.667 0"}}},
      {"target let go once locked",
       "at 1 hardpoints on\nat 2 target 1\nat 6 target none\n",
       {{6, "1.000 1"}, {7, "0.000 0"}}},
      {"targeted, never deployed", "at 1 hardpoints off\nat 2 target 1\n", {{4, "0.000 0"}, {8, "0.000 0"}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    FlightTestOptions options = Options(std::string("at 0 contact 0 0 1500\n") + row.lines + "at 8 end\n");
    options.radar = true;
    options.prototype = "StandInShipHoming";
    options.weaponsOverlay = STANDIN_COMBAT_OVERLAY;
    FlightTestResult result;
    std::string log, error;
    ASSERT_TRUE(RunFlightTest(options, &result, &log, &error)) << error << "\n" << log;
    for (const auto& [second, lock] : row.locks) {
      char prefix[32];
      std::snprintf(prefix, sizeof prefix, "radar %d.000 ", second);
      const auto line = std::find_if(result.radar.begin(), result.radar.end(),
                                     [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
      ASSERT_NE(line, result.radar.end()) << second;
      EXPECT_EQ(line->substr(line->find(" lock ") + 6), lock) << *line;
    }
  }
}

// The ships set's heavy ship and the travel set's flown ships fly on
// their items' kinematic rigs: the hull body is the collision model the
// item root's shared hull pack holds. An item root whose hull pack holds
// no hulls (another pack in its place, so that the ship's item is still
// found; without the file no item is found, whatever the rig) leaves the
// rig without a body, and the ship never goes live, its physics waiting
// on the rig.
TEST_F(FlightTestRun, TheFlownShipsFlyOnTheirRigsHullBodies) {
  test_support::TempFolder folder("flight_no_hulls_");
  ASSERT_FALSE(folder.Path().empty());
  std::filesystem::copy(STANDIN_ITEMS_DATA, folder.Path(), std::filesystem::copy_options::recursive);
  std::filesystem::copy_file(folder.Path() + "/Win32/StandInModels.ovl", folder.Path() + "/Win32/StandInShipHulls.ovl",
                             std::filesystem::copy_options::overwrite_existing);
  const struct {
    const char* prototype;
    bool travel;  // of the travel set
    const char* live;
  } ships[] = {
      {"StandInShipHeavy", false, "Ship 'StandInShipHeavy' live: mass 408, MaxSpeed 160, assist on"},
      {"StandInShipScoop", true, "Ship 'StandInShipScoop' live: mass 50.5, MaxSpeed 220, assist on"},
      {"StandInShipHudStatus", true, "Ship 'StandInShipHudStatus' live: mass 56.5, MaxSpeed 220, assist on"},
      {"StandInShipHudArmed", true, "Ship 'StandInShipHudArmed' live: mass 58.5, MaxSpeed 220, assist on"},
      {"StandInShipHudScoop", true, "Ship 'StandInShipHudScoop' live: mass 57.5, MaxSpeed 220, assist on"},
      {"StandInShipShielded", true, "Ship 'StandInShipShielded' live: mass 56, MaxSpeed 220, assist on"},
      {"StandInShipJump", true, "Ship 'StandInShipJump' live: mass 58, MaxSpeed 220, assist on"},
  };
  for (const auto& ship : ships) {
    for (const bool hulls : {true, false}) {
      SCOPED_TRACE(std::string(ship.prototype) + (hulls ? " with" : " without") + " the hulls");
      FlightTestOptions options = Options("at 0 forward 1\nat 2 end\n");
      options.prototype = ship.prototype;
      if (ship.travel) options.travelOverlay = STANDIN_TRAVEL_OVERLAY;
      if (!hulls) options.itemsRoot = folder.Path();
      FlightTestResult result;
      std::string log, error;
      EXPECT_EQ(RunFlightTest(options, &result, &log, &error), hulls) << error;
      if (hulls) {
        EXPECT_EQ(result.live, ship.live);
      } else {
        EXPECT_NE(error.find("the objects did not go live"), std::string::npos) << error;
        EXPECT_NE(error.find("IKinematicRig"), std::string::npos) << error;
      }
    }
  }
}

// The radar's pictures over the radar flight: at 2 s the near, neutral
// ship and the range indicator at the first step's end of its arc; at 20 s
// also the far ship, at war, in the hostile red, and the indicator moved to
// the second step (a third of its arc). Each picture is noted in a line.
// The plane draws its item's textures, whose level sets have loaded.
TEST_F(FlightTestRun, TheRadarsPicturesShowTheRangeIndicatorOnItsArcAndTheHostileShipInRed) {
  FlightTestOptions options = Options(
      "at 0 contact -200 0 1500\nat 0 contact 300 0 5000\nat 0 hostile 2\nat 1 forward 1\nat 3 range up\n"
      "at 5 range up\nat 9 range down\nat 20 end\n");
  options.radar = true;
  options.radarPngAt = {2.0, 20.0};
  test_support::TempFolder folder("flight_radar_png_");
  ASSERT_FALSE(folder.Path().empty());
  options.radarPngFolder = folder.Path();
  FlightTestResult result;
  std::string log, error;
  ASSERT_TRUE(RunFlightTest(options, &result, &log, &error)) << error << "\n" << log;
  const struct {
    const char* file;
    float angle;  // the range indicator's, radians
    bool hostile;
  } cases[] = {{"radar_2.png", 4.35f, false}, {"radar_20.png", 4.35f + 0.705f / 3.0f, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_NE(std::find(result.radar.begin(), result.radar.end(), std::string("radar png ") + c.file),
              result.radar.end());
    uint32_t width = 0, height = 0;
    const std::vector<uint8_t> rgba = ReadRgbaPngFile(folder.Path() + "/" + c.file, &width, &height);
    ASSERT_EQ(width, 512u);
    ASSERT_EQ(height, 512u);
    // The indicator's colour (0.78, 0.43, 0) x 8 as the picture shows it
    // (c / (1 + c)); its columns' middle at cos(angle) x 0.8 x 0.5 x 2.5
    // across.
    uint32_t first = width, last = 0, red = 0;
    for (uint32_t i = 0; i < width * height; ++i) {
      const uint8_t* p = &rgba[4 * size_t{i}];
      if (std::abs(p[0] - 220) <= 2 && std::abs(p[1] - 198) <= 2 && p[2] == 0) {
        first = std::min(first, i % width);
        last = std::max(last, i % width);
      }
      // Red well above the plane's textures beneath (their red stays
      // within 25 of their green).
      if (p[0] > p[1] + 50 && p[0] > p[2] + 80) ++red;
    }
    ASSERT_LT(first, width) << "no range indicator";
    const float centre = (std::cos(c.angle) * 0.8f * 0.5f * 2.5f + 1.0f) * 0.5f * 512.0f;
    EXPECT_NEAR((first + last) * 0.5f, centre, 3.0f);
    EXPECT_EQ(red != 0, c.hostile) << red << " red pixels";
  }
}

// The stand-in ship's frame shift drive: a press at rest charges, but the
// full charge waits until the ship flies where it points at half its top
// speed; then it departs and, 5 s later, asks the flow for the cruise
// intro. A press while charging cancels.
TEST_F(FlightTestRun, TheStandInShipChargesWaitsForSpeedAndDepartsForSupercruise) {
  const FlightTestOptions options =
      Options("at 1 supercruise\nat 2 supercruise\nat 3 supercruise\nat 10 forward 1\nat 25 end\n");
  FlightTestResult result;
  std::string log, error;
  ASSERT_TRUE(RunFlightTest(options, &result, &log, &error)) << error << "\n" << log;
  EXPECT_FALSE(result.nonFinite);
  EXPECT_EQ(At(result, 1.0).driveState, 2);
  EXPECT_EQ(At(result, 2.0).driveState, 3);  // charging, kind 1
  EXPECT_EQ(At(result, 2.0).jumpKind, 1);
  EXPECT_GT(At(result, 2.0).charge, 0.15f);
  EXPECT_LT(At(result, 2.0).charge, 0.25f);
  // The second press cancelled it, the third charged again: full after
  // 5 s, but at rest the ship waits.
  EXPECT_EQ(At(result, 9.0).driveState, 3);
  EXPECT_EQ(At(result, 9.0).charge, 1.0f);
  // Half of 220 m/s comes within a few seconds of full thrust.
  double departed = -1.0;
  for (const FlightSample& s : result.samples) {
    if (departed < 0.0 && s.driveState == 4) departed = s.t;
  }
  ASSERT_GT(departed, 10.0);
  EXPECT_LT(departed, 15.0);
  EXPECT_EQ(At(result, 25.0).driveState, 4);
  ASSERT_EQ(result.flowCalls.size(), 4u) << log;
  EXPECT_EQ(result.flowCalls[0], "1.000 prepare CruiseIntroLocation");
  EXPECT_EQ(result.flowCalls[1], "2.000 cancel");
  EXPECT_EQ(result.flowCalls[2], "3.000 prepare CruiseIntroLocation");
  const double intro = std::stod(result.flowCalls[3]);
  EXPECT_EQ(result.flowCalls[3].substr(result.flowCalls[3].find(' ')), " event PrepareForCruiseIntro");
  EXPECT_GT(intro, departed - 1.0 + 4.9);
  EXPECT_LT(intro, departed + 5.1);
}

// The cruising ship of the travel set, short of "Piazzi Station" and
// facing it with its record selected, asks to drop at 3 s. In the drop band
// (20 km) it drops at the station: the exit lies 12 km outside the
// station's 20 km capture sphere. Far out of the band (0.02 AU) it drops
// where it is. Both leave through "CruiseOutroLocation", and the flow is
// asked for the outro after 0.75 s.
TEST_F(FlightTestRun, TheCruisingShipDropsAtPiazziStationOrWhereItIs) {
  const struct {
    const char* start;
    const char* post;
    bool inBand;
    double exitFromStation;  // metres
  } cases[] = {
      {"20km", "3.000 0 $CruiseTargetDropOut;", true, 32000.0},
      {"0.02au", "3.000 0 $CruiseDropOut;", false, 0.02 * 149598000000.0 + 12000.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    FlightTestOptions options = Options(std::string("at 0 near ") + c.start +
                                        " Piazzi Station\nat 0.5 select Piazzi Station\nat 1 forward 1\n"
                                        "at 3 drop\nat 5 end\n");
    options.prototype = "StandInShipCruise";
    options.travelOverlay = STANDIN_TRAVEL_OVERLAY;
    FlightTestResult result;
    std::string log, error;
    ASSERT_TRUE(RunFlightTest(options, &result, &log, &error)) << error << "\n" << log;
    EXPECT_FALSE(result.nonFinite);
    EXPECT_NE(log.find("SystemLocations: "), std::string::npos) << log;
    // Cruising with the drop conditions measured against the station,
    // then exiting after the request.
    const FlightSample& before = At(result, 2.0);
    EXPECT_EQ(before.cruiseState, 1);
    EXPECT_EQ(before.inDropRange, c.inBand);
    EXPECT_TRUE(before.slowEnough);
    EXPECT_TRUE(before.aligned);
    EXPECT_NEAR(before.targetDistance, options.script[0].distance, 1e-6 * options.script[0].distance + 20.0);
    EXPECT_GT(before.speedC, 0.0);
    EXPECT_LE(before.speedC, before.topSpeedC);
    EXPECT_EQ(At(result, 4.0).cruiseState, 2);

    ASSERT_EQ(result.posts.size(), 1u);
    EXPECT_EQ(result.posts[0], c.post);
    ASSERT_EQ(result.flowCalls.size(), 8u) << log;
    EXPECT_EQ(result.flowCalls[0].substr(0, 36), "0.500 select \"Piazzi Station\" record");
    EXPECT_EQ(result.flowCalls[1], "3.000 cancel transition");
    EXPECT_EQ(result.flowCalls[2], "3.000 prepare 1 CruiseOutroLocation");
    EXPECT_EQ(result.flowCalls[3], "3.000 start 1");
    const std::string enter = result.flowCalls[4];
    ASSERT_EQ(enter.substr(0, 14), "3.000 enter 1 ");
    EXPECT_NEAR(std::stod(enter.substr(14)), c.exitFromStation, 1e-6 * c.exitFromStation + 50.0) << enter;
    EXPECT_EQ(enter.substr(enter.find(" m from ")), " m from \"Piazzi Station\"");
    EXPECT_EQ(result.flowCalls[5], "3.000 emergency 0");
    EXPECT_EQ(result.flowCalls[6], "3.000 exit distance 12000");
    EXPECT_EQ(result.flowCalls[7].substr(result.flowCalls[7].find(' ')), " event PrepareForCruiseOutro");
    const double outro = std::stod(result.flowCalls[7]);
    EXPECT_GT(outro, 3.75);
    EXPECT_LT(outro, 3.8);
  }
}

// A computer-controlled ship of the set interdicts the cruising ship from
// 2 km behind; the victim closes its throttle at 4 s and submits 4 s later:
// the interdictor wins at once, and the victim leaves supercruise normally
// (no emergency) at the exit its interdictor reported.
TEST_F(FlightTestRun, AnInterdictedShipThatSubmitsDropsNormally) {
  FlightTestOptions options = Options(
      "at 0 near 0.02au Piazzi Station\nat 0.5 select Piazzi Station\nat 1 forward 1\nat 2 interdict 2km\n"
      "at 4 forward 0\nat 12 end\n");
  options.prototype = "StandInShipCruise";
  options.travelOverlay = STANDIN_TRAVEL_OVERLAY;
  FlightTestResult result;
  std::string log, error;
  ASSERT_TRUE(RunFlightTest(options, &result, &log, &error)) << error << "\n" << log;
  EXPECT_FALSE(result.nonFinite);
  EXPECT_EQ(At(result, 2.0).interdicted, 0);
  EXPECT_EQ(At(result, 3.0).interdicted, 1);
  EXPECT_EQ(At(result, 3.0).cruiseState, 1);
  EXPECT_EQ(At(result, 12.0).interdicted, 0);
  EXPECT_EQ(At(result, 12.0).cruiseState, 2);

  ASSERT_EQ(result.posts.size(), 3u) << log;
  EXPECT_EQ(result.posts[0].substr(result.posts[0].find(' ')), " 1 $Interdiction_BeingInterdicted;");
  EXPECT_EQ(result.posts[1], "4.000 1 $Interdiction_BeginningToSubmit;");
  EXPECT_EQ(result.posts[2].substr(result.posts[2].find(' ')), " 1 $Interdiction_Submitted;");
  const double submitted = std::stod(result.posts[2]);
  EXPECT_GE(submitted, 8.0);
  EXPECT_LT(submitted, 8.1);

  std::vector<std::string> calls;
  for (const std::string& call : result.flowCalls) calls.push_back(call.substr(call.find(' ') + 1));
  ASSERT_EQ(calls.size(), 9u) << log;
  EXPECT_EQ(calls[1], "interdictor made");
  EXPECT_EQ(calls[2], "interdiction begins");
  EXPECT_EQ(calls[3], "cancel transition");
  EXPECT_EQ(calls[4], "prepare 1 CruiseOutroLocation");
  EXPECT_EQ(calls[5], "start 1");
  EXPECT_EQ(calls[6].substr(0, 8), "enter 1 ");
  EXPECT_EQ(calls[7], "emergency 0");
  EXPECT_EQ(calls[8], "event PrepareForCruiseOutro");
  EXPECT_GE(std::stod(result.flowCalls[3]), submitted);
}

TEST_F(FlightTestRun, StartsAndJumpsTheToolCannotMakeAreReported) {
  const struct {
    const char* script;
    bool travel;
    const char* error;
  } cases[] = {
      {"at 0 near 20km Nowhere Station\nat 1 end\n", true, "\"Sol\" has no \"Nowhere Station\""},
      {"at 1 jump Sol\nat 2 end\n", false, "a jump needs the travel set (--travel)"},
      {"at 1 jump Nowhere\nat 2 end\n", true, "\"Nowhere\": the tool makes only \"Sol\" to jump to"},
      {"at 1 hyperspace\nat 2 end\n", false, "the drive's jumps need the travel set (--travel)"},
      {"at 1 plot Nowhere\nat 2 end\n", true, "\"Nowhere\": not another system of the stand-in galaxy"},
      {"at 0 toward Sol\nat 2 end\n", true, "\"Sol\": not another system of the stand-in galaxy"},
      // The location's own stations: near a body, not beside a station of
      // the flight's own.
      {"at 0 stations 20km\nat 1 end\n", false, "the location's stations need a start place near a body (a near line)"},
      {"at 0 near 1.4km Piazzi Station\nat 0 station 1km StandInStation\nat 0 stations 20km\nat 1 end\n", false,
       "a flight has a station of its own or the location's stations, not both"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    FlightTestOptions options = Options(c.script);
    options.prototype = "StandInShipCruise";
    if (c.travel) options.travelOverlay = STANDIN_TRAVEL_OVERLAY;
    options.stationsOverlay = STANDIN_STATIONS_OVERLAY;
    FlightTestResult result;
    std::string log, error;
    EXPECT_FALSE(RunFlightTest(options, &result, &log, &error));
    EXPECT_EQ(error, c.error);
  }
}

// The location makes the stations of the generated "Sol" within its spawn
// distance of the start place: "Piazzi Station" 19 km off is made from the
// station set's prototype its body names, under the body's station id;
// 21 km off it is not made, and the flight says so.
TEST_F(FlightTestRun, TheLocationMakesTheStationsWithinItsSpawnDistance) {
  const struct {
    const char* script;
    bool made;
  } cases[] = {{"at 0 near 19km Piazzi Station\nat 0 stations 20km\nat 1 end\n", true},
               {"at 0 near 21km Piazzi Station\nat 0 stations 20km\nat 1 end\n", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    FlightTestOptions options = Options(c.script);
    options.stationsOverlay = STANDIN_STATIONS_OVERLAY;
    FlightTestResult result;
    std::string log, error;
    ASSERT_EQ(RunFlightTest(options, &result, &log, &error), c.made) << error;
    if (!c.made) {
      EXPECT_EQ(error, "the location made no station within 20000 m");
      continue;
    }
    ASSERT_GE(result.dock.size(), 2u);
    EXPECT_NE(result.dock[0].find(" location made StandInStation for \"Piazzi Station\", id 1801"), std::string::npos)
        << result.dock[0];
    EXPECT_NE(result.dock[1].find(" station StandInStation live: pads 6, the location's manager lists 1"),
              std::string::npos)
        << result.dock[1];
  }
}

// The pilot jumps to "Sol" while cruising: the stand-in web API on
// loopback is told the commander and the system, and the tunnel's scenery
// flies until the jump settles. With the shipped replies the arrival is
// placed outside the main star: 1.65 of its radius out along a random
// direction and 0.1 AU back along the arrival's tilted axis, so between
// 0.1 AU less and more than 1.65 radii from the centre. A busy server's
// 503 "Busy" becomes the flow's disconnect of type 5, after the request's
// two retries 3 flown seconds apart; nothing is placed.
TEST_F(FlightTestRun, AJumpArrivesNearTheMainStarOrIsRefusedByABusyServer) {
  const double au = 149598000000.0;
  const double solRadius = 6.957e8;
  const struct {
    const char* fixtures;
    const char* settled;  // the call after "tunnel in"
    double earliest;      // the flown time it comes at, at least
  } cases[] = {
      {"", "arrive ", 1.0},
      {"/busy", "disconnect 5 Hyperspace. Reason: Busy", 7.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settled);
    FlightTestOptions options = Options("at 0 near 20km Piazzi Station\nat 1 jump Sol\nat 2 end\n");
    options.prototype = "StandInShipCruise";
    options.travelOverlay = STANDIN_TRAVEL_OVERLAY;
    options.webapiFixtures = std::string(STANDIN_WEBAPI_FIXTURES) + c.fixtures;
    FlightTestResult result;
    std::string log, error;
    ASSERT_TRUE(RunFlightTest(options, &result, &log, &error)) << error << "\n" << log;
    EXPECT_FALSE(result.nonFinite);
    ASSERT_EQ(result.flowCalls.size(), 4u) << log;
    EXPECT_EQ(result.flowCalls[0], "1.000 jump \"Sol\" sent");
    EXPECT_EQ(result.flowCalls[1], "1.000 tunnel in");
    const std::string& settled = result.flowCalls[2];
    const size_t space = settled.find(' ');
    EXPECT_GE(std::stod(settled), c.earliest);
    EXPECT_EQ(settled.substr(space + 1, std::strlen(c.settled)), c.settled);
    if (settled.find(" arrive ") != std::string::npos) {
      const double metres = std::stod(settled.substr(space + 8));
      EXPECT_GT(metres, 0.1 * au - 1.65 * solRadius) << settled;
      EXPECT_LT(metres, 0.1 * au + 1.65 * solRadius) << settled;
      EXPECT_EQ(settled.substr(settled.find(" m from ")), " m from \"Sol\"");
    }
    const std::string& out = result.flowCalls[3];
    EXPECT_EQ(out.substr(0, space), settled.substr(0, space)) << "stopped as it settles";
    EXPECT_EQ(out.substr(space + 1, 11), "tunnel out,");
    EXPECT_GT(std::stoi(out.substr(space + 13)), 0) << out;
  }
}

// Scooping at "Sol" from half a tank: while the scoop is on the tank fills
// and the star heats and wears the ship; ten seconds after the last
// scooping frame the tank's fuel goes to the web API once, as the form the
// server received. With the scoop off the star still heats the ship, but
// the tank keeps its level and nothing is reported.
TEST_F(FlightTestRun, AScoopingShipFillsItsTankAndReportsTheFuelOnceTenSecondsLater) {
  const struct {
    const char* script;
    bool scoops;
  } cases[] = {
      {"at 0 near 1000000km Sol\nat 0 fuel 0.5\nat 0.5 scoop on\nat 5 scoop off\nat 17 end\n", true},
      {"at 0 near 1000000km Sol\nat 0 fuel 0.5\nat 0 scoop off\nat 17 end\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    FlightTestOptions options = Options(c.script);
    options.prototype = "StandInShipScoop";
    options.travelOverlay = STANDIN_TRAVEL_OVERLAY;
    options.webapiFixtures = STANDIN_WEBAPI_FIXTURES;
    FlightTestResult result;
    std::string log, error;
    ASSERT_TRUE(RunFlightTest(options, &result, &log, &error)) << error << "\n" << log;
    EXPECT_FALSE(result.nonFinite);
    ASSERT_GE(result.samples.size(), 17u);
    for (size_t i = 1; i < result.samples.size(); ++i) {
      const FlightSample& before = result.samples[i - 1];
      const FlightSample& s = result.samples[i];
      SCOPED_TRACE(s.t);
      EXPECT_TRUE(s.star);
      EXPECT_GT(s.starRatio, 0.0f);
      EXPECT_LT(s.starRatio, 10.0f) << "inside the heat band";
      EXPECT_GT(s.heat, before.heat);
      if (before.wear < 1.0f) {
        EXPECT_GT(s.wear, before.wear);
      }
      if (i >= 2) {
        const bool scooping = c.scoops && s.t <= 5.0;
        EXPECT_EQ(s.scooping, scooping ? 1 : 0);
        if (scooping) {
          EXPECT_GT(s.fuel, before.fuel);
        } else {
          EXPECT_FLOAT_EQ(s.fuel, before.fuel);
        }
      }
    }
    const float fuel = result.samples.back().fuel;
    if (!c.scoops) {
      EXPECT_FLOAT_EQ(fuel, 4.0f) << "half of the 8-unit tank";
      EXPECT_TRUE(result.web.empty()) << result.web.front();
      continue;
    }
    EXPECT_GT(fuel, 4.5f);
    std::string web;
    for (const std::string& line : result.web) web += line + "\n";
    ASSERT_EQ(result.web.size(), 2u) << web;
    double sentAt = 0.0, after = 0.0;
    ASSERT_EQ(std::sscanf(result.web[0].c_str(), "%lf sent, %lf s after the last scooping frame", &sentAt, &after), 2)
        << result.web[0];
    EXPECT_GT(after, 9.9);
    EXPECT_LT(after, 10.1);
    EXPECT_GT(sentAt, 14.9);
    EXPECT_LT(sentAt, 15.1);
    const std::string& put = result.web[1];
    const size_t form = put.find(" PUT 1.5/vantor/fuel/set cmdrId=42&fuelQty=");
    ASSERT_NE(form, std::string::npos) << put;
    float quantity = 0.0f, delta = 0.0f;
    ASSERT_EQ(std::sscanf(put.c_str() + form, " PUT 1.5/vantor/fuel/set cmdrId=42&fuelQty=%f&fuelDelta=%f", &quantity,
                          &delta),
              2)
        << put;
    EXPECT_NEAR(quantity, fuel, 1e-4f);
    // The change since the scoop went live with a full tank.
    EXPECT_NEAR(delta, fuel - 8.0f, 1e-4f);
  }
}

// The stand-in station's layouts, from the station set's prototype and the
// item set's module records: the start module at the root with its
// "Beacon" fitting (the only fitting its filter passes), hull modules on
// each other's "!Front" up to the drawn target, and the second ring's end
// module on "!AttachFront1" within its size limit (the dock, never the
// larger spire).
TEST_F(FlightTestRun, TheStandInStationsLayoutsFollowTheirModuleRecords) {
  FlightTestOptions options = Options("at 1 end\n");
  options.stationsOverlay = STANDIN_STATIONS_OVERLAY;
  std::string text, error;
  ASSERT_TRUE(DescribeStationLayouts(options, "StandInStation", {1, 2, 3}, &text, &error)) << error;
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  size_t at = 0;
  for (const uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    ASSERT_LT(at, lines.size()) << text;
    uint32_t readSeed = 0, target = 0, modules = 0, hull = 0, next = 0;
    ASSERT_EQ(std::sscanf(lines[at].c_str(), "station StandInStation seed %u: target %u, modules %u, hull %u, next %u",
                          &readSeed, &target, &modules, &hull, &next),
              5)
        << lines[at];
    EXPECT_EQ(readSeed, seed);
    EXPECT_TRUE(target == 3 || target == 4) << "minimum 3, exclusive maximum 5";
    EXPECT_EQ(hull, target);
    EXPECT_LT(next, 10000u);
    ASSERT_LE(at + 1 + modules, lines.size()) << text;
    EXPECT_EQ(lines[at + 1], "  StandInStationCore");
    EXPECT_EQ(lines[at + 2], "    !AttachPoint0 StandInStationBeacon");
    uint32_t chain = 0;
    for (size_t i = at + 1; i < at + 1 + modules; ++i) {
      const std::string& line = lines[i];
      if (line.find("!Front ") != std::string::npos) ++chain;
      if (line.find("StandInStationRingB") != std::string::npos) {
        const size_t indent = line.find_first_not_of(' ');
        ASSERT_LT(i + 1, at + 1 + modules);
        EXPECT_EQ(lines[i + 1], std::string(indent + 2, ' ') + "!AttachFront1 StandInStationDock");
      }
      if (line.find("StandInStationRingA") != std::string::npos) {
        const std::string fitting = lines[i + 1].substr(lines[i + 1].find_first_not_of(' '));
        EXPECT_TRUE(fitting == "!AttachPoint0 StandInStationBeacon" || fitting == "!AttachPoint0 StandInStationMast")
            << fitting;
      }
    }
    EXPECT_EQ(chain, target - 1) << "middle modules and the end, each on its parent's front";
    at += 1 + modules;
  }
  EXPECT_EQ(at, lines.size()) << text;

  EXPECT_FALSE(DescribeStationLayouts(options, "Nowhere", {1}, &text, &error));
  EXPECT_EQ(error, "no prototype 'Nowhere'");
  EXPECT_FALSE(DescribeStationLayouts(options, "StationModuleBase", {1}, &text, &error));
  EXPECT_EQ(error, "'StationModuleBase' has no ModularStationLayoutComponent");
}

// The stand-in station's docking controller as its components read the
// built set: six pads on two lanes of three nodes each (the first node the
// lane's start), each pad's route its own two waypoints, the entrance
// between its two nodes, the docking radius the farthest pad (pad 3, 429.4
// m from the entrance axis) plus the 20 m margin; the pads hung on their
// nodes and registered with their footprints, the smallest first (40 x 20
// before 60 x 30 and 30 x 60, which do not order against each other); the
// light ships asking at once get one small pad each, the heavy ones the
// 60 x 30 and 30 x 60 pads in size order; the pads show allocated and
// occupied through their machines and a hangar pad moves; the entrance
// clears one
// direction at a time (a docking ship waits while a launch is queued
// without priority, the launch waits while a ship is inside); the
// controller joins the station's list and the manager above it, is the
// nearest within 20000 m of its first lane's first waypoint only, and
// leaves the manager when it goes.
TEST_F(FlightTestRun, TheStandInStationsDockingControllerReadsItsBayAndRigNodes) {
  FlightTestOptions options = Options("at 1 end\n");
  options.stationsOverlay = STANDIN_STATIONS_OVERLAY;
  std::string text, error;
  ASSERT_TRUE(DescribeStationBay(options, "StandInStation", &text, &error)) << error;
  // The candidate lines, whose classes come shuffled, are checked below.
  const auto candidates = [&text](const std::string& ship) {
    const std::string key = "  candidates " + ship + ":";
    const size_t at = text.find(key);
    return at == std::string::npos ? std::string("?")
                                   : text.substr(at + key.size(), text.find('\n', at) - at - key.size());
  };
  const std::string light = candidates("StandInShipLight"), heavy = candidates("StandInShipHeavy");
  const std::string grantKey = "  requests: StandInShipLight granted pad ";
  const size_t grants = text.find(grantKey);
  const std::string lightGrants =
      grants == std::string::npos ? std::string("?") : text.substr(grants + grantKey.size(), 33);
  // Each pad once the granted pads are given to their ships, the first
  // light ship has landed and pad 0, the first with a hangar, was sent
  // into it (its station has no live anchor, so it teleports there, its
  // owner warned once by the state's IndependentPadMoveImminent).
  const char firstLight = lightGrants[0];
  std::string padStates;
  for (const char pad : std::string("012345")) {
    const std::string name = "  StandInPad" + std::to_string(pad - '0' + 1) + ": ";
    const std::string hangar = pad == '0'   ? "StateTeleport_Inside_Hangar -> "
                               : pad == '3' ? "Ready for landing -> "
                                            : "NoHangarPresent";
    const char* state = pad == firstLight          ? "occupied, State_Occupied -> , "
                        : pad == '4' || pad == '5' ? "available, State_Available -> , "
                                                   : "allocated, State_Allocated -> , ";
    const std::string warned = pad == '0' ? ", owner warned 1" : pad == '4' || pad == '5' ? "" : ", owner warned 0";
    padStates += name + state + hangar + warned + "\n";
  }
  EXPECT_EQ(text,
            "bay StandInStation: pads 6, lanes 2, entrance yes at (0.0, 0.0, -350.0), docking radius 449.4 m, value 1, "
            "flag 0, fully ready yes\n"
            "  lane 0: start (0.0, 0.0, -1000.0), waypoints 2, length 350.0 m, inner yes, door 1, flag 0\n"
            "  lane 1: start (0.0, 40.0, -1000.0), waypoints 2, length 350.0 m, inner yes, door 2, flag 1\n"
            "  StandInPad1 pad 0: lane 0, waypoints 2, length 131.5 m, usable, available 40 x 20, hangar\n"
            "  StandInPad2 pad 1: lane 0, waypoints 2, length 53.9 m, usable, available 60 x 30\n"
            "  StandInPad3 pad 2: lane 0, waypoints 2, length 131.5 m, usable, available 30 x 60\n"
            "  StandInPad4 pad 3: lane 1, waypoints 2, length 283.7 m, usable, available 40 x 20, hangar\n"
            "  StandInPad5 pad 4: lane 1, waypoints 2, length 257.1 m, usable, available 60 x 30\n"
            "  StandInPad6 pad 5: lane 1, waypoints 2, length 283.7 m, usable, available 30 x 60\n"
            "  by size: 0 3 1 2 4 5, first available 0\n"
            "  candidates StandInShipLight:" +
                light +
                "\n"
                "  candidates StandInShipHeavy:" +
                heavy +
                "\n"
                "  requests: StandInShipLight granted pad " +
                lightGrants + ", StandInShipHeavy granted pad 1, StandInShipHeavy granted pad 2\n" + padStates +
                "  traffic tickets: docking [0 1] passage [], launch [] passage [], cleared 0- 1- -1-\n"
                "  traffic both ask: docking [0 1] passage [0], launch [] passage [], cleared 0+ 1- -1-\n"
                "  traffic launch asks: docking [1] passage [0], launch [2] passage [], cleared 0+ 1- 2-\n"
                "  traffic first landed: docking [1] passage [], launch [2] passage [2], cleared -1- 1- 2+\n"
                "  traffic launched: docking [1] passage [1], launch [] passage [], cleared -1- 1+ -1-\n"
                "  list: controllers 1, manager 1, with a free pad yes, nearest at 19999 m yes, nearest at 20000 m no\n"
                "  gone: manager 0\n");
  // The light ships asked at once and were granted the two 40 x 20 pads,
  // one each.
  EXPECT_TRUE(lightGrants == "0, StandInShipLight granted pad 3" || lightGrants == "3, StandInShipLight granted pad 0")
      << lightGrants;
  // The light ship (15 x 18) fits every pad, the two 40 x 20 ones first in
  // either order; the heavy one (28 x 45) only the 60 x 30 pads (turned)
  // and the 30 x 60 ones. Those do not order against each other, so each
  // starts a size class of its own and keeps its place.
  const std::vector<std::string> firstPair = {" 0 3 1 2 4 5", " 3 0 1 2 4 5"};
  EXPECT_NE(std::find(firstPair.begin(), firstPair.end(), light), firstPair.end()) << light;
  EXPECT_EQ(heavy, " 1 2 4 5");
  EXPECT_FALSE(DescribeStationBay(options, "Nowhere", &text, &error));
  EXPECT_EQ(error, "no prototype 'Nowhere'");
}

}  // namespace
