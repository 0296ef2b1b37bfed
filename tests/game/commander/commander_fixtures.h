// Small texts of the commander tests: a complete ship element, a complete
// commander document around it (its parts replaceable), a recording
// failure sink and a blob made from raw payload words with a good checksum.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/commander/failure_sink.h"
#include "src/core/text/checksum.h"

namespace commander_test {

// Health and wear count in millionths: the hull's 750000 is three quarters, and the load tests
// look for that number in the ship state they upload. The empty secondary and Hardpoint2 elements
// stand for slots with nothing in them. The hull name is also checked by the document tests, so a
// change to either value has to be made there too.
inline std::string ShipElement() {
  return "<currentShip><name>StandInShipLight</name><excess>5</excess><value><unloaned>1200</unloaned></value>"
         "<id>3</id><health><hull>750000</hull><shield>1000000</shield></health>"
         "<wear><game>0</game><dirt>125000</dirt><fade>0</fade><tear>0</tear></wear>"
         "<firegroups><g><primary><w>1</w></primary><secondary/></g></firegroups>"
         "<firegroupSelected>0</firegroupSelected>"
         "<modules><Hardpoint1><module><name>Laser</name><id>11</id><value>900</value><excess>0</excess>"
         "<on>1</on><priority>2</priority><health>500000</health><ammo><clip>12</clip></ammo></module>"
         "</Hardpoint1><Hardpoint2/></modules>"
         "<fixedModules><Armour><module><name>Plates</name><id>12</id><value>0</value><health>1000000</health>"
         "</module></Armour></fixedModules>"
         "<cargo><l><commodity>gold</commodity><qty>3</qty><owner>9</owner><value>100</value>"
         "<mission>77</mission></l></cargo>"
         "<capacitors><c><energy>1000000</energy><pips>2</pips></c><c><energy>0</energy><pips>4</pips></c>"
         "</capacitors><cockpitBreached>0</cockpitBreached><oxygenRemaining>300000</oxygenRemaining>"
         "<fuel><capacity>16</capacity><lvl>8</lvl></fuel><reserve><lvl>0.5</lvl></reserve>"
         "<radarRangeSelection>1</radarRangeSelection><weaponMode>2</weaponMode>"
         "<refinery><buckets><item><type>gold</type><level>7</level></item></buckets></refinery>"
         "</currentShip>";
}

// The children of "commander" in the order of the document; tests replace
// or drop one by its element name.
inline std::vector<std::pair<std::string, std::string>> CommanderParts(const std::string& save) {
  // The first string of each pair is the lookup name for With and Without, and only the second
  // reaches the document, so the two must agree. Several values are chosen to show a rule: the
  // last system equals the current one while their keys differ (88 and 77), one permit exceeds 16
  // bits, the ranks mix upper and lower case, and the second ship has only a name. The save text
  // is inserted as it is, so an empty string gives an empty element, not a missing one.
  return {
      {"id", "<id>42</id>"},
      {"name", "<name>5354414E442D494E2050494C4F54</name>"},
      {"alive", "<alive>true</alive>"},
      {"inDanger", "<inDanger>false</inDanger>"},
      {"credits", "<credits>1000</credits>"},
      {"debt", "<debt>-5</debt>"},
      {"currentShip", ShipElement()},
      {"currentSystem", "<currentSystem>123456</currentSystem>"},
      {"currentSystemKey", "<currentSystemKey>77</currentSystemKey>"},
      {"docked", "<docked>1</docked>"},
      {"lastMarket", "<lastMarket>3228</lastMarket>"},
      {"lastSystem", "<lastSystem>123456</lastSystem>"},
      {"lastSystemKey", "<lastSystemKey>88</lastSystemKey>"},
      {"bounties",
       "<bounties><b><faction_id>5</faction_id><value>300</value><active>1</active></b>"
       "<b><faction_id>6</faction_id><value>20</value><active>0</active></b></bounties>"},
      {"fines",
       "<fines><f><faction_id>5</faction_id><value>40</value><active>1</active><expires>999</expires></f></fines>"},
      {"rank", "<rank><Combat>2</Combat><trade>3</trade><EXPLORE>4</EXPLORE><other>9</other></rank>"},
      {"ships",
       "<ships><s><name>Spare</name><lastMarketId>10</lastMarketId><id>8</id>"
       "<lastSystemAddress>99</lastSystemAddress></s><s><name>Other</name></s></ships>"},
      {"systemHyperspacePermits", "<systemHyperspacePermits><p>65537</p><p>2</p></systemHyperspacePermits>"},
      {"regionHyperspacePermits", "<regionHyperspacePermits><p>9</p></regionHyperspacePermits>"},
      {"stats", "<stats>kills=3</stats>"},
      {"startupState", "<startupState>4</startupState>"},
      {"saveFormat", "<saveFormat>7936</saveFormat>"},
      {"save", "<save>" + save + "</save>"},
  };
}

// Puts the constants beside the commander, inside the same reply. The default text repeats
// LoanRate and holds one value that is no number, to show how the reader treats both; an empty
// string leaves the element out altogether.
inline std::string Document(const std::vector<std::pair<std::string, std::string>>& parts,
                            const std::string& constants =
                                "<constants><LoanRate>0.5</LoanRate><Bad>x1</Bad><LoanRate>0.25</LoanRate>"
                                "</constants>") {
  std::string text = "<reply><commander>";
  // Keeps the order of the parts and joins their texts without escaping, so each part has to be
  // well-formed XML by itself unless a test wants it broken.
  for (const auto& part : parts) text += part.second;
  return text + "</commander>" + constants + "</reply>";
}

// Works on its own copy, so the caller's list stays whole. A name that is not in the list changes
// nothing and raises no error, so a misspelt one yields the full document.
inline std::vector<std::pair<std::string, std::string>> Without(std::vector<std::pair<std::string, std::string>> parts,
                                                                const std::string& name) {
  for (auto it = parts.begin(); it != parts.end(); ++it) {
    if (it->first == name) {
      // Erasing invalidates the iterator, so the loop has to end here.
      parts.erase(it);
      break;
    }
  }
  return parts;
}

// Swaps the whole element text, tags included, and keeps its place and lookup name, so calls can
// be chained. It cannot add: a name dropped by Without beforehand is not found and stays out.
inline std::vector<std::pair<std::string, std::string>> With(std::vector<std::pair<std::string, std::string>> parts,
                                                             const std::string& name, const std::string& element) {
  for (auto& part : parts) {
    if (part.first == name) part.second = element;
  }
  return parts;
}

// Keeps both kinds of report in one list, in the order they came, so a test can check the count as
// well as the texts. Each text is copied and may go away after the call.
class RecordingSink final : public FailureSink {
 public:
  // The text must not be null, because a std::string is built from it.
  void Report(uint32_t code, const char* text) override { reports.emplace_back(code, text); }
  void ReportString(uint32_t code, const oStringA& text) override { reports.emplace_back(code, text.Text()); }
  std::vector<std::pair<uint32_t, std::string>> reports;
};

// The hexadecimal text of payload bytes followed by their checksum.
inline std::string BlobOf(const std::vector<uint8_t>& payload) {
  // A copy is extended, so the checksum below still covers the payload alone and not its own
  // bytes.
  std::vector<uint8_t> bytes = payload;
  const uint32_t crc = Crc32Update(payload.data(), payload.size(), 0);
  // Lowest byte first: a checksum of 0x11223344 is appended as 44 33 22 11.
  for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<uint8_t>(crc >> (8 * b)));
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (uint8_t byte : bytes) {
    // High half first, in capitals, so the byte 0xA7 becomes "A7". A payload of n bytes gives 2 *
    // (n + 4) characters.
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

}  // namespace commander_test
