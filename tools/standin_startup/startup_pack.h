// Writers of start-up resource files: raw-block resources (one block per
// item, its pointer slots relocated inside the block) laid out as the
// start-up tables of engine/startup_resources, and whole overlays of them.
// Build-time tools and tests; any thread, no shared state.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One block with its 32-bit pointer slots (slot offset -> target offset).
struct StartupBlock {
  std::vector<uint8_t> bytes;
  std::vector<std::pair<uint32_t, uint32_t>> slots;

  uint32_t AddWord(uint32_t value);
  uint32_t AddWord64(uint64_t value);
  // Appends a NUL-terminated string; answers its offset.
  uint32_t AddString(const std::string& text);
  void SetWord(uint32_t at, uint32_t value);
  void Point(uint32_t slot, uint32_t target) { slots.emplace_back(slot, target); }
};

// One resource of an overlay: its item name, its type and its block.
struct StartupItem {
  std::string name;
  std::string group;     // "Project"
  std::string typeName;  // "Main"
  std::string tag;       // "main"
  uint32_t version = 1;
  StartupBlock block;
  // Load steps after the block: {argument, bytes}, read by the item's
  // handler in order (none for raw-block items).
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> steps;
  // Auxiliary files of the item: {name, bytes}, written beside the overlay
  // under the names the resource layer resolves them by.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> auxFiles;
};

namespace StartupPack {
// The "Main" table: {count, pairs} and the pairs' strings.
StartupBlock MainList(const std::vector<std::pair<std::string, std::string>>& pairs);
// "ModuleDefaultPrototypes": {count, records} of {u64 key, name, 0}.
StartupBlock ModuleDefaults(const std::vector<std::pair<uint64_t, std::string>>& records);
// "ChatterTable": {count, records} of 28 bytes named by their first word.
StartupBlock Chatter(const std::vector<std::string>& recordNames);
// One category of a chatter table: its name, the chance of speaking, the
// most uses (0: no limit), its line keys, the least seconds between two of
// its lines and whether it ignores the table's gap.
struct StartupChatterCategory {
  std::string name;
  float probability = 1.0f;
  uint32_t maximumUses = 0;
  std::vector<std::string> lines;
  float minimumInterval = 0.0f;
  bool ignoreGap = false;
};
// "ChatterTable" with its categories: {count, records, gap in seconds},
// the 28-byte records {name, probability, most uses, lines, line count,
// least interval, ignore-gap byte}, each category's list of line slots and
// the texts.
StartupBlock ChatterCategories(const std::vector<StartupChatterCategory>& categories, float gap);
// The stand-in chatter table "chatterstandin" (kind "ChatterTable", tag
// "chatter") of the start-up set's global overlay.
StartupItem StandInChatter();
// The stand-in chatter tables of the computer pilots, one for each role's
// table name ("chattergeneric<role>": bounty hunter, police, pirate,
// trader, smuggler, miner, military, commuter) and "ChatterGenericPolice"
// of the arriving police: each with the categories the pilots' behaviours
// and duties speak in, its line keys "<table>_<category>_1" and "_2".
std::vector<StartupItem> StandInAIChatter();
// "PhysicsSurfacesDatabase": {count, records} of {i16 id, u16 value, name, 0, 0}.
StartupBlock Surfaces(const std::vector<std::pair<int16_t, uint16_t>>& keys);

// The "Main" item of a language list.
StartupItem MainItem(const std::vector<std::pair<std::string, std::string>>& pairs);

// "LocalisedString" items (group "Project", tag "locstr") from a strings
// document: <Strings><String key="KEY">text</String>...</Strings>, texts in
// UTF-8 kept byte for byte. Each block is {entry slot, entry byte count} and
// the entry. False with a reason for a malformed document, a string without
// a key, a key given twice or a text of more than 32,767 characters.
bool LocalisedStrings(const std::string& xml, std::vector<StartupItem>* out, std::string* error);

// The items of a sound bank document (tools/soundbankwriter): an
// "AudioBank" item (its info block, then the image unless the bank is
// loaded by name; the image, or the image and the media file, as
// auxiliary files) and, with external files, an "ExternSource" item with
// its group file. False with a reason for a document that does not read.
bool SoundBankItems(const std::string& xml, std::string* overlay, std::vector<StartupItem>* out, std::string* error);

// The file name (no folder) of an item's auxiliary file beside the overlay
// written at base: "<file title>_<item>_<tag>_<aux name>.aux", lower case.
std::string AuxFileName(const std::string& base, const StartupItem& item, const std::string& auxName);

// Writes items as one packed resource file at base + ".ovl" (the folders
// must exist), and the items' auxiliary files beside it. False with a
// reason in *error.
bool WriteOverlay(const std::string& base, const std::vector<StartupItem>& items, std::string* error);
}  // namespace StartupPack
