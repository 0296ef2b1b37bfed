/*
 * Reads a flight script, one "at <seconds> <command> ..." per line, into a list of ScriptLine
 * records in time order. ParseFlightScript splits each line into words, checks the time, and walks
 * one long chain of commands; the matching branch checks its words and fills the record's shared
 * fields (value, channel, distance, body, points), whose meaning depends on the kind. ReadNumber
 * and ReadDistance do the number checks, and Rest rebuilds names that contain spaces. The first
 * bad line ends the parse with its line number and a reason.
 */
#include "tools/flighttest/flight_script.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <sstream>

#include "game/interfaces/ship_control.h"

namespace flighttest {

namespace {

// The whole word must be a finite number: "5m" fails on the trailing letter, and "inf", "nan" and
// an overflowing "1e999" fail the finite test. On failure *out keeps its old value, so callers can
// preset a default that their own range test refuses.
bool ReadNumber(const std::string& word, double* out) {
  if (word.empty()) return false;
  char* end = nullptr;
  const double value = std::strtod(word.c_str(), &end);
  if (end == nullptr || *end != '\0' || !std::isfinite(value)) return false;
  *out = value;
  return true;
}

// A distance in metres, or with "km" or "au" after the number.
bool ReadDistance(const std::string& word, double* out) {
  // The unit is part of the word: "2km" gives 2000 and "0.5au" gives 74799000000, while "2 km"
  // arrives as two words.
  struct Unit {
    const char* suffix;
    double metres;
  };
  constexpr Unit kUnits[] = {{"au", 149598000000.0}, {"km", 1000.0}};
  for (const Unit& unit : kUnits) {
    const size_t length = std::strlen(unit.suffix);
    // The word must be longer than the suffix, so a bare "km" falls through to ReadNumber and
    // fails there.
    if (word.size() > length && word.compare(word.size() - length, length, unit.suffix) == 0) {
      double value = 0.0;
      if (!ReadNumber(word.substr(0, word.size() - length), &value)) return false;
      *out = value * unit.metres;
      return true;
    }
  }
  return ReadNumber(word, out);
}

// The words from `first` on, joined by single spaces.
std::string Rest(const std::vector<std::string>& words, size_t first) {
  // Words were split on any whitespace, so a run of spaces or tabs inside a name comes back as one
  // space.
  std::string joined;
  for (size_t i = first; i < words.size(); ++i) joined += (joined.empty() ? "" : " ") + words[i];
  return joined;
}

// A command word and the ship control demand channel it sets. A new axis needs just a row here,
// since the parser looks the command up in the table.
struct DemandName {
  const char* name;
  int32_t channel;
};
constexpr DemandName kDemands[] = {
    {"forward", IShipControl::kDemandForward}, {"lateral", IShipControl::kDemandRight},
    {"vertical", IShipControl::kDemandUp},     {"pitch", IShipControl::kDemandPitch},
    {"yaw", IShipControl::kDemandYaw},         {"roll", IShipControl::kDemandRoll},
};

}  // namespace

// Returns true with every command line in *out, or false with the reason in *error. After a
// failure *out still holds the lines read before the bad one, so callers must go by the result.
// Empty text is a valid script with no lines.
bool ParseFlightScript(const std::string& text, std::vector<ScriptLine>* out, std::string* error) {
  out->clear();
  std::istringstream lines(text);
  std::string line;
  double last = 0.0;
  // The counter moves in the loop header, so blank and comment lines count too and the number in
  // an error matches the line in the text.
  for (int number = 1; std::getline(lines, line); ++number) {
    // A '#' starts a comment anywhere in the line, even inside a word, so no name in a script can
    // contain one.
    const size_t comment = line.find('#');
    if (comment != std::string::npos) line.resize(comment);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    // Gives false so that each check can report and leave in one statement.
    auto fail = [&](const std::string& why) {
      *error = "line " + std::to_string(number) + ": " + why;
      return false;
    };
    // A fresh record for each line. Branches fill just the fields they need, and some count on
    // value and channel starting at 0.
    ScriptLine parsed;
    if (w.size() < 3 || w[0] != "at") return fail("expected \"at <seconds> <command>\"");
    if (!ReadNumber(w[1], &parsed.at) || parsed.at < 0.0) return fail("\"" + w[1] + "\" is not a time");
    // Equal times pass, so several commands can share one moment; they keep the order of the text.
    if (parsed.at < last) return fail("the time goes backwards");
    last = parsed.at;
    const std::string& command = w[2];
    double value = 0.0;
    bool known = false;
    // The six demands share one form: "at 2.5 yaw -0.5" becomes kDemand with the yaw channel and
    // value -0.5.
    for (const DemandName& demand : kDemands) {
      if (command != demand.name) continue;
      known = true;
      if (w.size() != 4 || !ReadNumber(w[3], &value) || value < -1.0 || value > 1.0) {
        return fail(command + " takes one demand in -1..1");
      }
      parsed.kind = ScriptLine::kDemand;
      parsed.channel = demand.channel;
      parsed.value = static_cast<float>(value);
    }
    // Empty on purpose: a demand is already parsed, and this branch keeps it from running down the
    // chain to "unknown command".
    if (known) {
    } else if (command == "assist") {
      if (w.size() != 4 || (w[3] != "on" && w[3] != "off")) return fail("assist takes on or off");
      parsed.kind = ScriptLine::kAssist;
      parsed.value = w[3] == "on" ? 1.0f : 0.0f;
    } else if (command == "dock" && w.size() == 4 && w[3] == "both") {
      parsed.kind = ScriptLine::kDock;
      parsed.value = 1.0f;
    } else if (command == "boost" || command == "end" || command == "supercruise" || command == "drop" ||
               command == "dock" || command == "launch") {
      if (w.size() != 3) return fail(command + " takes nothing");
      // Supercruise is the fallthrough of this choice, so a command added to the condition above
      // needs its own arm here, or it would parse as kSupercruise.
      parsed.kind = command == "boost"    ? ScriptLine::kBoost
                    : command == "end"    ? ScriptLine::kEnd
                    : command == "drop"   ? ScriptLine::kDrop
                    : command == "dock"   ? ScriptLine::kDock
                    : command == "launch" ? ScriptLine::kLaunch
                                          : ScriptLine::kSupercruise;
    } else if (command == "gear") {
      if (w.size() != 4 || (w[3] != "down" && w[3] != "up")) return fail("gear takes down or up");
      parsed.kind = ScriptLine::kGear;
      parsed.value = w[3] == "down" ? 1.0f : 0.0f;
    } else if (command == "welcome") {
      if (w.size() != 4 || (w[3] != "on" && w[3] != "off")) return fail("welcome takes on or off");
      parsed.kind = ScriptLine::kWelcome;
      parsed.value = w[3] == "on" ? 1.0f : 0.0f;
    } else if (command == "scoop") {
      if (w.size() != 4 || (w[3] != "on" && w[3] != "off")) return fail("scoop takes on or off");
      parsed.kind = ScriptLine::kScoop;
      parsed.value = w[3] == "on" ? 1.0f : 0.0f;
    } else if (command == "fuel") {
      char* end = nullptr;
      // A missing level becomes -1 and leaves end null, so the test below refuses it. Writing the
      // range as a negated "inside" test also refuses NaN, which strtof accepts.
      const float level = w.size() == 4 ? std::strtof(w[3].c_str(), &end) : -1.0f;
      if (w.size() != 4 || end == nullptr || *end != '\0' || !(level >= 0.0f && level <= 1.0f)) {
        return fail("fuel takes one tank level 0..1");
      }
      parsed.kind = ScriptLine::kFuel;
      parsed.value = level;
    } else if (command == "station") {
      // Commands that describe how the flight starts are refused at any later time, even when the
      // rest of the line is right.
      if (parsed.at != 0.0) return fail("station is a start place, at 0 only");
      if ((w.size() != 4 && w.size() != 5) || !ReadDistance(w[3], &parsed.distance) || !(parsed.distance > 0.0)) {
        return fail("station takes one distance above 0 and at most one prototype");
      }
      parsed.kind = ScriptLine::kStation;
      // Without the fifth word body stays empty, which is how a station without a named prototype
      // is told apart.
      if (w.size() == 5) parsed.body = w[4];
    } else if (command == "stations") {
      if (parsed.at != 0.0) return fail("stations is how the location starts, at 0 only");
      if (w.size() != 4 || !ReadDistance(w[3], &parsed.distance) || !(parsed.distance > 0.0)) {
        return fail("stations takes one distance above 0");
      }
      parsed.kind = ScriptLine::kStations;
    } else if (command == "hangar") {
      const char* const requests[] = {"launch", "raise", "lower"};
      parsed.kind = ScriptLine::kHangar;
      for (int i = 0; i < 3; ++i) {
        // The request is stored as its place in the list plus 2: launch 2, raise 3, lower 4.
        // Reordering the list would change what each word requests.
        if (w.size() == 4 && w[3] == requests[i]) parsed.value = static_cast<float>(2 + i);
      }
      // None of the requests is 0, so a value still at 0 means that no word matched or that the
      // word count was wrong.
      if (parsed.value == 0.0f) return fail("hangar takes lower, raise or launch");
    } else if (command == "reboot" || command == "glitch") {
      if (w.size() != 3) return fail(command + " takes nothing");
      parsed.kind = ScriptLine::kScreens;
      // Both screen commands share one kind: value 0 is a reboot and 1 a glitch.
      parsed.value = command == "reboot" ? 0.0f : 1.0f;
    } else if (command == "arrival") {
      if (parsed.at != 0.0) return fail("arrival is how the flight starts, at 0 only");
      if (w.size() != 3) return fail("arrival takes nothing");
      parsed.kind = ScriptLine::kArrival;
    } else if (command == "intro") {
      if (parsed.at != 0.0) return fail("intro names the supercruise form from the start, at 0 only");
      if (w.size() != 4) return fail("intro takes one prototype name");
      parsed.kind = ScriptLine::kIntro;
      parsed.body = w[3];
    } else if (command == "near") {
      if (parsed.at != 0.0) return fail("near is a start place, at 0 only");
      // The distance comes first because the body name may have several words: "near 300km Moon A"
      // gives 300000 and "Moon A".
      if (w.size() < 5 || !ReadDistance(w[3], &parsed.distance) || !(parsed.distance > 0.0)) {
        return fail("near takes a distance above 0 and a body name");
      }
      parsed.kind = ScriptLine::kNear;
      parsed.body = Rest(w, 4);
    } else if (command == "capship") {
      if (w.size() != 4 || !ReadDistance(w[3], &parsed.distance) || !(parsed.distance > 0.0)) {
        return fail("capship takes one distance above 0");
      }
      parsed.kind = ScriptLine::kCapShip;
    } else if (command == "hit") {
      static const char* const kKinds[] = {"kinetic",         "thermic",   "explosive",
                                           "electromagnetic", "radiation", "chemical"};
      // The damage kind travels as its index in the list above, so the order of that list is part
      // of the result. The size test in the loop keeps w[3] from being read when the line is
      // short.
      int32_t kind = -1;
      for (int32_t k = 0; k < 6 && w.size() > 3; ++k) {
        if (w[3] == kKinds[k]) kind = k;
      }
      char* end = nullptr;
      const double amount = w.size() > 4 ? std::strtod(w[4].c_str(), &end) : 0.0;
      const bool amountRead = end != nullptr && *end == '\0' && std::isfinite(amount) && amount > 0.0;
      const bool sideRead = w.size() > 5 && (w[5] == "front" || w[5] == "rear");
      const bool tailRead = w.size() == 6 || (w.size() == 7 && w[6] == "bypass");
      // All parts are checked before one shared message. "at 5 hit thermic 20 rear bypass" passes
      // with seven words and gives channel 1, value 20, body "rear" and bypass set.
      if (kind < 0 || !amountRead || !sideRead || !tailRead) {
        return fail("hit takes a damage kind, an amount above 0, front or rear, and bypass or nothing");
      }
      parsed.kind = ScriptLine::kHit;
      parsed.channel = kind;
      parsed.value = static_cast<float>(amount);
      parsed.body = w[5];
      parsed.bypass = w.size() == 7;
    } else if (command == "objective") {
      if (w.size() != 4 || w[3] != "destroyed") return fail("objective takes destroyed");
      parsed.kind = ScriptLine::kObjective;
    } else if (command == "interdict") {
      if (w.size() != 4 || !ReadDistance(w[3], &parsed.distance) || !(parsed.distance > 0.0)) {
        return fail("interdict takes one distance above 0");
      }
      parsed.kind = ScriptLine::kInterdict;
    } else if (command == "patrol") {
      // ReadDistance tests the number before it applies the unit, so "1e300au" passes there and
      // comes out infinite; the finite test here turns it away.
      if (w.size() != 4 || !ReadDistance(w[3], &parsed.distance) || !(parsed.distance > 0.0) ||
          !std::isfinite(parsed.distance)) {
        return fail("patrol takes one orbit radius above 0");
      }
      parsed.kind = ScriptLine::kPatrol;
    } else if (command == "range") {
      if (w.size() != 4 || (w[3] != "up" && w[3] != "down")) return fail("range takes up or down");
      parsed.kind = ScriptLine::kRange;
      parsed.value = w[3] == "up" ? 1.0f : 0.0f;
    } else if (command == "tab") {
      double tab = -1.0;
      // The range test must come before the whole-number test, because converting a double that
      // does not fit an int is undefined. With 2.5 the conversion gives 2, which differs, so
      // fractions are refused.
      if (w.size() != 4 || !ReadNumber(w[3], &tab) || !(tab >= 0.0 && tab <= 5.0) || tab != static_cast<int>(tab)) {
        return fail("tab takes one tab number 0..5");
      }
      parsed.kind = ScriptLine::kTab;
      parsed.value = static_cast<float>(tab);
    } else if (command == "external") {
      // external <0..6>: the left panel's tab shown (6 the missions tab).
      double tab = -1.0;
      // One more tab than "tab" accepts, so the two limits must be kept apart.
      if (w.size() != 4 || !ReadNumber(w[3], &tab) || !(tab >= 0.0 && tab <= 6.0) || tab != static_cast<int>(tab)) {
        return fail("external takes one tab number 0..6");
      }
      parsed.kind = ScriptLine::kExternal;
      parsed.value = static_cast<float>(tab);
    } else if (command == "choose") {
      double row = -1.0;
      // The same order of tests as for "tab": read, range, then whole. The -1 preset is never used
      // as a row, since a failed read already ends the line.
      if (w.size() != 4 || !ReadNumber(w[3], &row) || !(row >= 0.0 && row <= 255.0) || row != static_cast<int>(row)) {
        return fail("choose takes one row number 0..255");
      }
      parsed.kind = ScriptLine::kChoose;
      parsed.value = static_cast<float>(row);
    } else if (command == "page") {
      double step = 0.0;
      // The step is signed, so "page -2" is valid and gives value -2.
      if (w.size() != 4 || !ReadNumber(w[3], &step) || !(step >= -9.0 && step <= 9.0) ||
          step != static_cast<int>(step)) {
        return fail("page takes one step -9..9");
      }
      parsed.kind = ScriptLine::kPage;
      parsed.value = static_cast<float>(step);
    } else if (command == "fire") {
      if (w.size() != 4 || (w[3] != "on" && w[3] != "off")) return fail("fire takes on or off");
      parsed.kind = ScriptLine::kFire;
      parsed.value = w[3] == "on" ? 1.0f : 0.0f;
    } else if (command == "firegroup") {
      // Value holds the direction, 1 for next and 0 for previous, and not a group number; "group"
      // below is the command that names one.
      if (w.size() != 4 || (w[3] != "next" && w[3] != "previous")) return fail("firegroup takes next or previous");
      parsed.kind = ScriptLine::kFireGroup;
      parsed.value = w[3] == "next" ? 1.0f : 0.0f;
    } else if (command == "group") {
      // group <slot> <group>: a cell of the fire groups page.
      double slot = -1.0, group = -1.0;
      // Two numbers share the record: the slot goes to channel and the fire group to value, so
      // "group 3 1" gives channel 3 and value 1.
      if (w.size() != 5 || !ReadNumber(w[3], &slot) || !ReadNumber(w[4], &group) || !(slot >= 0.0 && slot <= 127.0) ||
          slot != static_cast<int>(slot) || !(group >= 0.0 && group <= 8.0) || group != static_cast<int>(group)) {
        return fail("group takes a slot 0..127 and a fire group 0..8");
      }
      parsed.kind = ScriptLine::kGroup;
      parsed.channel = static_cast<int32_t>(slot);
      parsed.value = static_cast<float>(group);
    } else if (command == "brightness") {
      double level = -1.0;
      // A level may be a fraction, so unlike the row and tab numbers it has no whole-number test.
      if (w.size() != 4 || !ReadNumber(w[3], &level) || !(level >= 0.0 && level <= 1.0)) {
        return fail("brightness takes one level 0..1");
      }
      parsed.kind = ScriptLine::kBrightness;
      parsed.value = static_cast<float>(level);
    } else if (command == "slider") {
      double row = -1.0;
      // The row goes to channel because value is taken by the direction, 1 for up and 0 for down.
      if (w.size() != 5 || !ReadNumber(w[3], &row) || !(row >= 0.0 && row <= 255.0) || row != static_cast<int>(row) ||
          (w[4] != "up" && w[4] != "down")) {
        return fail("slider takes a row 0..255 and up or down");
      }
      parsed.kind = ScriptLine::kSlider;
      parsed.channel = static_cast<int32_t>(row);
      parsed.value = w[4] == "up" ? 1.0f : 0.0f;
    } else if (command == "weaponmode") {
      // weaponmode <slot> <mode>: the weapon of the slot's module.
      double slot = -1.0, mode = -1.0;
      // Laid out like "group": slot in channel, mode in value, both whole numbers.
      if (w.size() != 5 || !ReadNumber(w[3], &slot) || !ReadNumber(w[4], &mode) || !(slot >= 0.0 && slot <= 127.0) ||
          slot != static_cast<int>(slot) || !(mode >= 0.0 && mode <= 4.0) || mode != static_cast<int>(mode)) {
        return fail("weaponmode takes a slot 0..127 and a weapon mode 0..4");
      }
      parsed.kind = ScriptLine::kWeaponMode;
      parsed.channel = static_cast<int32_t>(slot);
      parsed.value = static_cast<float>(mode);
    } else if (command == "load") {
      // load <count> <item>: units of a commodity into the ship's hold.
      double units = 0.0;
      // The item name is a single word here; a name with a space would make six words and be
      // refused.
      if (w.size() != 5 || !ReadNumber(w[3], &units) || !(units >= 1.0 && units <= 1000.0) ||
          units != static_cast<int>(units)) {
        return fail("load takes a count 1..1000 and an item name");
      }
      parsed.kind = ScriptLine::kLoad;
      parsed.value = static_cast<float>(units);
      parsed.body = w[4];
    } else if (command == "pips") {
      // pips weapons|engines|systems: one pip to that store; pips reset:
      // the three shared equally again.
      static const char* const kStores[] = {"weapons", "engines", "systems"};
      // Starts at -2 because -1 already means reset. The stores are 0 weapons, 1 engines and 2
      // systems, so -2 after the loop means that nothing matched.
      int32_t store = -2;
      if (w.size() == 4) {
        if (w[3] == "reset") store = -1;
        for (int32_t i = 0; i < 3; ++i) {
          if (w[3] == kStores[i]) store = i;
        }
      }
      if (store == -2) return fail("pips takes weapons, engines, systems or reset");
      parsed.kind = ScriptLine::kPips;
      parsed.channel = store;
    } else if (command == "contact") {
      // A place is three plain numbers: ReadNumber knows no units, so "2km" is refused as a
      // coordinate. All three may be 0.
      if (w.size() != 6) return fail("contact takes a place of three numbers");
      for (size_t i = 3; i < 6; ++i) {
        double coordinate = 0.0;
        if (!ReadNumber(w[i], &coordinate)) return fail("contact takes a place of three numbers");
        parsed.points.push_back(coordinate);
      }
      parsed.kind = ScriptLine::kContact;
    } else if (command == "canister") {
      // canister <item> <x> <y> <z>: a cargo canister holding one unit of
      // the item at a place in the ship's frame; it counts as a contact
      // line for target lines.
      if (w.size() != 7) return fail("canister takes an item name and a place of three numbers");
      // The coordinates start one word later than for "contact", because the item name comes
      // first; points still ends up with exactly three entries.
      for (size_t i = 4; i < 7; ++i) {
        double coordinate = 0.0;
        if (!ReadNumber(w[i], &coordinate)) return fail("canister takes an item name and a place of three numbers");
        parsed.points.push_back(coordinate);
      }
      parsed.kind = ScriptLine::kCanister;
      parsed.body = w[3];
    } else if (command == "target") {
      // target <n>|none: the pilot's target, the ship of the n-th contact
      // line (from 1), or none.
      double index = 0.0;
      const bool none = w.size() == 4 && w[3] == "none";
      // With "none" the number is not read at all and channel becomes 0, which no contact can have
      // because the numbers start at 1.
      if (w.size() != 4 || (!none && (!ReadNumber(w[3], &index) || !(index >= 1.0 && index <= 64.0) ||
                                      index != static_cast<int>(index)))) {
        return fail("target takes a contact number 1..64 or none");
      }
      parsed.kind = ScriptLine::kTarget;
      parsed.channel = none ? 0 : static_cast<int32_t>(index);
    } else if (command == "targeting") {
      // targeting <request>: the control block's targeting requests, in
      // their order there.
      int32_t request = -1;
      // The index in kTargetingRequests is what the record carries, so the order of that table
      // matters. The word count is tested in the loop condition, before w[3] is touched.
      for (int32_t i = 0; w.size() == 4 && i < static_cast<int32_t>(std::size(kTargetingRequests)); ++i) {
        if (w[3] == kTargetingRequests[i]) request = i;
      }
      if (request < 0) {
        // This list is written out by hand beside the table, so a new request has to be added in
        // both places.
        return fail(
            "targeting takes ahead, nearest-hostile, next, previous, subsystem-ahead, next-subsystem, "
            "previous-subsystem, next-hostile or previous-hostile");
      }
      parsed.kind = ScriptLine::kTargeting;
      parsed.channel = request;
    } else if (command == "name") {
      // name <n> <text>: the n-th contact's ship name.
      double index = 0.0;
      // At least five words, as everything after the number is the name: "name 2 Red Star" gives
      // channel 2 and body "Red Star".
      if (w.size() < 5 || !ReadNumber(w[3], &index) || !(index >= 1.0 && index <= 64.0) ||
          index != static_cast<int>(index)) {
        return fail("name takes a contact number 1..64 and a name");
      }
      parsed.kind = ScriptLine::kName;
      parsed.channel = static_cast<int32_t>(index);
      parsed.body = Rest(w, 4);
    } else if (command == "bounty") {
      // bounty <n> <credits>: a bounty on the n-th contact.
      double index = 0.0;
      double credits = 0.0;
      // The upper limit is the largest 32-bit unsigned value. Wholeness is tested with floor here,
      // since credits this large would not fit the int conversion used for the contact number.
      if (w.size() != 5 || !ReadNumber(w[3], &index) || !(index >= 1.0 && index <= 64.0) ||
          index != static_cast<int>(index) || !ReadNumber(w[4], &credits) || !(credits >= 1.0) ||
          !(credits <= 4294967295.0) || credits != std::floor(credits)) {
        return fail("bounty takes a contact number 1..64 and whole credits 1..4294967295");
      }
      parsed.kind = ScriptLine::kBounty;
      parsed.channel = static_cast<int32_t>(index);
      // Credits go in the double field: a float cannot hold every whole number above 16777216, so
      // a bounty of 16777217 would lose a credit in value.
      parsed.distance = credits;
    } else if (command == "hostile") {
      // hostile <n>: the n-th contact at war with every ship.
      double index = 0.0;
      if (w.size() != 4 || !ReadNumber(w[3], &index) || !(index >= 1.0 && index <= 64.0) ||
          index != static_cast<int>(index)) {
        return fail("hostile takes a contact number 1..64");
      }
      parsed.kind = ScriptLine::kHostile;
      parsed.channel = static_cast<int32_t>(index);
    } else if (command == "gone") {
      // gone <n>: the n-th contact's object killed.
      double index = 0.0;
      if (w.size() != 4 || !ReadNumber(w[3], &index) || !(index >= 1.0 && index <= 64.0) ||
          index != static_cast<int>(index)) {
        return fail("gone takes a contact number 1..64");
      }
      parsed.kind = ScriptLine::kGone;
      parsed.channel = static_cast<int32_t>(index);
    } else if (command == "armed") {
      // armed <n> on|off: the n-th contact's hardpoints.
      double index = 0.0;
      // The contact number takes channel, which leaves value free for the on or off state.
      if (w.size() != 5 || !ReadNumber(w[3], &index) || !(index >= 1.0 && index <= 64.0) ||
          index != static_cast<int>(index) || (w[4] != "on" && w[4] != "off")) {
        return fail("armed takes a contact number 1..64 and on or off");
      }
      parsed.kind = ScriptLine::kArmed;
      parsed.channel = static_cast<int32_t>(index);
      parsed.value = w[4] == "on" ? 1.0f : 0.0f;
    } else if (command == "attack" && w.size() == 4 && w[3] == "back") {
      // attack back: the opponent of an earlier attack attacks the ship.
      parsed.kind = ScriptLine::kAttack;
      parsed.channel = 1;
    } else if (command == "flee" || command == "attack" || command == "formation") {
      // flee <x> <y> <z>: the direction to flee in; attack <x> <y> <z>: where
      // the opponent stands; formation <x> <y> <z>: the offset from the
      // leader. None may be all 0.
      const std::string wants = command + " takes " +
                                (command == "flee"     ? "a direction"
                                 : command == "attack" ? "a place"
                                                       : "an offset") +
                                " of three numbers, not all 0" +
                                (command == "attack" ? ", then facing or nothing" : "");
      // attack <x> <y> <z> facing: the opponent turned to face the ship.
      const bool facing = command == "attack" && w.size() == 7 && w[6] == "facing";
      // Six words are a plain direction, place or offset. A seventh passes just for "attack", and
      // just as "facing"; value 1 then records it.
      if (w.size() != 6 && !facing) return fail(wants);
      parsed.value = facing ? 1.0f : 0.0f;
      double length = 0.0;
      for (size_t i = 3; i < 6; ++i) {
        double coordinate = 0.0;
        if (!ReadNumber(w[i], &coordinate) || !std::isfinite(coordinate)) return fail(wants);
        parsed.points.push_back(coordinate);
        // Sums the squares to find a vector with no length. It is a squared length, so it serves
        // the test against 0 and is no distance; coordinates as tiny as 1e-200 square to 0 and are
        // refused too.
        length += coordinate * coordinate;
      }
      if (!(length > 0.0)) return fail(wants);
      parsed.kind = command == "flee"     ? ScriptLine::kFlee
                    : command == "attack" ? ScriptLine::kAttack
                                          : ScriptLine::kFormation;
    } else if (command == "pirate" || command == "carrier") {
      // pirate|carrier <x> <y> <z>: the pirate (or the carrier group) that
      // far from where the ship is.
      const std::string wants = command + " takes a place of three numbers";
      if (w.size() != 6) return fail(wants.c_str());
      for (size_t i = 3; i < 6; ++i) {
        double coordinate = 0.0;
        if (!ReadNumber(w[i], &coordinate) || !std::isfinite(coordinate)) return fail(wants.c_str());
        parsed.points.push_back(coordinate);
      }
      // Unlike "flee" and "attack", a place of all zeros is accepted for both commands: it is an
      // offset that may be nothing.
      parsed.kind = command == "pirate" ? ScriptLine::kPirate : ScriptLine::kCarrier;
    } else if (command == "wing") {
      // wing <x> <y> <z>: a second AI ship that far from where the ship
      // started.
      if (w.size() != 6) return fail("wing takes a place of three numbers");
      for (size_t i = 3; i < 6; ++i) {
        double coordinate = 0.0;
        if (!ReadNumber(w[i], &coordinate) || !std::isfinite(coordinate)) {
          return fail("wing takes a place of three numbers");
        }
        parsed.points.push_back(coordinate);
      }
      parsed.kind = ScriptLine::kWing;
    } else if (command == "cruise") {
      // cruise <x> <y> <z> <arrival>: a place that far from where the ship
      // started, reached within the arrival distance (metres).
      const char* wants = "cruise takes a place of three numbers, not all 0, and an arrival distance";
      if (w.size() != 7) return fail(wants);
      double length = 0.0;
      for (size_t i = 3; i < 6; ++i) {
        double coordinate = 0.0;
        if (!ReadNumber(w[i], &coordinate) || !std::isfinite(coordinate)) return fail(wants);
        parsed.points.push_back(coordinate);
        length += coordinate * coordinate;
      }
      // The arrival distance goes through ReadNumber, so "5km" is refused and metres are meant. An
      // arrival distance of 0 is allowed, but a place of all zeros is not.
      if (!(length > 0.0) || !ReadNumber(w[6], &parsed.distance) || !(parsed.distance >= 0.0) ||
          !std::isfinite(parsed.distance)) {
        return fail(wants);
      }
      parsed.kind = ScriptLine::kCruise;
    } else if (command == "route") {
      // route <dwell> then one or more points, three numbers each.
      double dwell = 0.0;
      // Four words come before the points, so the rest must be a multiple of three and at least
      // three. "at 0 route 5 0 0 100 50 0 100" has ten words: a dwell of 5 and two points.
      if (w.size() < 7 || (w.size() - 4) % 3 != 0 || !ReadNumber(w[3], &dwell) || !(dwell >= 0.0) ||
          !std::isfinite(dwell)) {
        return fail("route takes a dwell time and points of three numbers");
      }
      for (size_t i = 4; i < w.size(); ++i) {
        double coordinate = 0.0;
        if (!ReadNumber(w[i], &coordinate) || !std::isfinite(coordinate)) {
          return fail("route takes a dwell time and points of three numbers");
        }
        // The points are stored flat, x, y, z after one another, so a reader must step through
        // them in threes.
        parsed.points.push_back(coordinate);
      }
      parsed.value = static_cast<float>(dwell);
      parsed.kind = ScriptLine::kRoute;
    } else if (command == "hyperspace") {
      if (w.size() != 3) return fail("hyperspace takes nothing");
      parsed.kind = ScriptLine::kHyperspace;
    } else if (command == "hardpoints" || command == "drive" || command == "lifesupport" || command == "cargoscoop") {
      // cargoscoop on|off: the pilot's demand to lower the cargo scoop.
      if (w.size() != 4 || (w[3] != "on" && w[3] != "off")) return fail(command + " takes on or off");
      // Four on/off switches share this branch, and hardpoints is the fallthrough of the choice; a
      // command added to the condition needs an arm of its own.
      parsed.kind = command == "drive"         ? ScriptLine::kDrive
                    : command == "lifesupport" ? ScriptLine::kLifeSupport
                    : command == "cargoscoop"  ? ScriptLine::kCargoScoop
                                               : ScriptLine::kHardpoints;
      parsed.value = w[3] == "on" ? 1.0f : 0.0f;
    } else if (command == "toward") {
      if (parsed.at != 0.0) return fail("toward is how the ship starts, at 0 only");
      if (w.size() < 4) return fail("toward takes a system name");
      parsed.kind = ScriptLine::kToward;
      parsed.body = Rest(w, 3);
    } else if (command == "plot") {
      if (w.size() < 4) return fail("plot takes a system name or none");
      parsed.kind = ScriptLine::kPlot;
      // "none" gets no special treatment here: it is stored as the text, and the user of the
      // record has to compare for it.
      parsed.body = Rest(w, 3);
    } else if (command == "select" || command == "jump") {
      if (w.size() < 4) return fail(command + (command == "jump" ? " takes a system name" : " takes a body name"));
      parsed.kind = command == "jump" ? ScriptLine::kJump : ScriptLine::kSelect;
      parsed.body = Rest(w, 3);
    } else if (command == "press" || command == "hold" || command == "release") {
      if (w.size() != 4) return fail(command + " takes one control name");
      parsed.kind = ScriptLine::kPress;
      // "press" and "hold" give identical records with value 1, and "release" gives 0, so nothing
      // later can tell the first two apart.
      parsed.value = command == "release" ? 0.0f : 1.0f;
      parsed.body = w[3];
    } else if (command == "axis") {
      double axis = 0.0;
      // The preset 0 would pass the limit, but a word that is no number stops the test before the
      // limit is reached.
      if (w.size() != 5 || !ReadNumber(w[4], &axis) || !(std::fabs(axis) <= 1.0)) {
        return fail("axis takes a control name and a value -1..1");
      }
      parsed.kind = ScriptLine::kAxis;
      parsed.value = static_cast<float>(axis);
      parsed.body = w[3];
    } else if (command == "head") {
      double yaw = 0.0, pitch = 0.0;
      if (w.size() != 5 || !ReadNumber(w[3], &yaw) || !ReadNumber(w[4], &pitch) || !(std::fabs(yaw) <= 3.2) ||
          !(std::fabs(pitch) <= 1.6)) {
        return fail("head takes a yaw -3.2..3.2 and a pitch -1.6..1.6 (radians)");
      }
      parsed.kind = ScriptLine::kHead;
      parsed.value = static_cast<float>(yaw);
      // The record has a single float value, which the yaw takes, so the pitch in radians rides in
      // distance.
      parsed.distance = pitch;
    } else if (command == "ambient") {
      // ambient <population> <security> lawful|lawless [<state>]: how the
      // system is described before the ship goes live.
      const char* wants = "ambient takes a population, a security 0..100, lawful or lawless and a state";
      if (parsed.at != 0.0) return fail("ambient is how the system is, at 0 only");
      double population = 0.0;
      double security = 0.0;
      // The state may be left out, hence six or seven words. The population must be whole and
      // below 1.8e19, so it fits an unsigned 64-bit integer; security may have a fraction.
      if (w.size() < 6 || w.size() > 7 || !ReadNumber(w[3], &population) || !(population >= 0.0) ||
          !(population < 1.8e19) || population != std::floor(population) || !ReadNumber(w[4], &security) ||
          !(security >= 0.0 && security <= 100.0) || (w[5] != "lawful" && w[5] != "lawless")) {
        return fail(wants);
      }
      parsed.kind = ScriptLine::kAmbient;
      // Kept in the double field, which holds whole numbers exactly up to 2^53; larger populations
      // are rounded to the nearest double.
      parsed.distance = population;
      parsed.value = static_cast<float>(security);
      parsed.channel = w[5] == "lawless" ? 1 : 0;
      if (w.size() == 7) parsed.body = w[6];
    } else if (command == "offence") {
      double kind = 0.0;
      const char* wants = "offence takes a kind 0..31, an amount 0 or more and witnessed or unwitnessed";
      // The kind is limited to 0..31 before its conversion to an integer. The amount may be a
      // fraction or 0.
      if (w.size() != 6 || !ReadNumber(w[3], &kind) || kind != std::floor(kind) || kind < 0.0 || kind > 31.0 ||
          !ReadNumber(w[4], &value) || !(value >= 0.0) || !std::isfinite(value) ||
          (w[5] != "witnessed" && w[5] != "unwitnessed")) {
        return fail(wants);
      }
      parsed.kind = ScriptLine::kOffence;
      parsed.channel = static_cast<int32_t>(kind);
      parsed.value = static_cast<float>(value);
      // Used as a flag here, 1 for witnessed and 0 for unwitnessed, since channel holds the kind
      // and value the amount.
      parsed.distance = w[5] == "witnessed" ? 1.0 : 0.0;
    } else if (command == "traffic") {
      if (parsed.at != 0.0) return fail("traffic is how the location is, at 0 only");
      if (w.size() != 4) return fail("traffic takes the keeper's prototype");
      parsed.kind = ScriptLine::kTraffic;
      parsed.body = w[3];
    } else if (command == "fault" || command == "repair") {
      // A repair takes exactly the class name, so the word loop below runs for faults alone. A
      // fault may also come without words and then has empty points.
      if (w.size() < 4 || (command == "repair" && w.size() != 4)) {
        return fail(command == "fault" ? "fault takes a class name and the words of its record"
                                       : "repair takes a class name");
      }
      if (w.size() > 4 + 31) return fail("fault takes at most 31 words");
      parsed.kind = command == "fault" ? ScriptLine::kFault : ScriptLine::kRepair;
      parsed.body = w[3];
      for (size_t i = 4; i < w.size(); ++i) {
        double word = 0.0;
        if (!ReadNumber(w[i], &word) || !std::isfinite(word)) return fail("fault word \"" + w[i] + "\" is no number");
        // The spelling decides the type, not the value: "2" is an integer, while "2.0" and "1e3"
        // are floats. An integer must be written without a point or exponent.
        const bool isFloat = w[i].find_first_of(".eE") != std::string::npos;
        if (!isFloat && (word != std::floor(word) || word < -2147483648.0 || word > 2147483647.0)) {
          return fail("fault word \"" + w[i] + "\" is no 32-bit integer");
        }
        // Channel is a bit mask of the float words, bit 0 for the first: words 3, 0.5 and 7 give
        // mask 2. With at most 31 words the highest bit used is 30, so the mask never turns
        // negative.
        if (isFloat) parsed.channel |= static_cast<int32_t>(1u << (i - 4));
        parsed.points.push_back(word);
      }
    } else if (command == "sensors") {
      if (w.size() != 4 || (w[3] != "on" && w[3] != "off")) return fail("sensors takes on or off");
      parsed.kind = ScriptLine::kSensors;
      parsed.value = w[3] == "on" ? 1.0f : 0.0f;
    } else if (command == "refuel") {
      if (w.size() > 4 || (w.size() == 4 && w[3] != "accept" && w[3] != "decline")) {
        return fail("refuel takes nothing, accept or decline");
      }
      parsed.kind = ScriptLine::kRefuel;
      // Three states in one value: -1 for a bare "refuel", 1 for accept and 0 for decline.
      parsed.value = w.size() == 3 ? -1.0f : w[3] == "accept" ? 1.0f : 0.0f;
    } else if (command == "disturb") {
      // Plain comparisons are enough for this range, because ReadNumber has already refused NaN
      // and infinity.
      if (w.size() != 4 || !ReadNumber(w[3], &value) || value < 0.0 || value > 1.0) {
        return fail("disturb takes one level in 0..1");
      }
      parsed.kind = ScriptLine::kDisturb;
      parsed.value = static_cast<float>(value);
    } else {
      // Also reached by a misspelt command; the match is exact, so "Yaw" ends up here as well.
      return fail("unknown command \"" + command + "\"");
    }
    // Reached only when a branch accepted the line, so no half-filled record gets into the list.
    out->push_back(parsed);
  }
  return true;
}

}  // namespace flighttest
