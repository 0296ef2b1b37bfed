// The ship voice's words: the "ShipVoice" resource ("shipv") and the
// catalogue the ship voice builds from it when it becomes active. The
// resource names weighted sound lists (alternative events for one phrase),
// threshold tables (a value range split into bands, each with its own sound
// list), callouts made of lines (delay, priority, expiry, what interrupts
// and what cancels them) and eight binding groups that tell the built-in
// triggers which callout each plays.
//
// Bad input: ShipVoiceCheck checks a whole resource block before anything
// reads it; a slot outside the block, a count past it, a name without its
// terminator, a band without a sound list or a direction other than 0, 1
// or 2 refuses the resource whole with "ShipVoice '<name>': <reason>".
//
// Game thread.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "src/core/memory/ptr32.h"
#include "src/core/text/string.h"

// ---- The resource ----

struct ShipVoiceRoot {
  uint32_t unread;
  uint32_t items;  // item name symbols
  uint32_t itemCount;
  uint32_t sounds;    // ShipVoiceSoundRecord
  uint32_t callouts;  // ShipVoiceCalloutRecord
  uint32_t bindings;  // ShipVoiceBindingRecord
};
static_assert(sizeof(ShipVoiceRoot) == 24);

struct ShipVoiceSoundRecord {
  uint32_t lists;
  uint32_t listCount;
  uint32_t tables;
  uint32_t tableCount;
};

struct ShipVoiceSoundListDef {
  uint32_t name;
  uint32_t entries;
  uint32_t entryCount;
};
static_assert(sizeof(ShipVoiceSoundListDef) == 12);

struct ShipVoiceSoundEntryDef {
  float weight;
  uint32_t event;
};

struct ShipVoiceTableDef {
  uint32_t name;
  uint32_t direction;
  uint32_t bands;
  uint32_t bandCount;
};
static_assert(sizeof(ShipVoiceTableDef) == 16);

struct ShipVoiceBandDef {
  float threshold;
  uint32_t list;  // ShipVoiceSoundListDef
};

struct ShipVoiceCalloutRecord {
  uint32_t callouts;
  uint32_t calloutCount;
};

struct ShipVoiceCalloutDef {
  uint32_t name;
  uint32_t lines;
  uint32_t lineCount;
};
static_assert(sizeof(ShipVoiceCalloutDef) == 12);

struct ShipVoiceLineDef {
  uint32_t sound;  // a sound list or threshold table name
  float delay;
  float priority;
  float expiry;
  uint32_t persistent;
  uint32_t interruptedBy;  // name slots
  uint32_t interruptedByCount;
  uint32_t cancels;  // name slots
  uint32_t cancelsCount;
  uint32_t spare;
};
static_assert(sizeof(ShipVoiceLineDef) == 40);

// Eight slot arrays of callout names.
struct ShipVoiceBindingRecord {
  uint32_t groups[8];
};

constexpr uint32_t kShipVoiceBindingSlots[8] = {22, 3, 3, 5, 5, 3, 8, 4};

struct ShipVoiceCheck {
  static constexpr const char* kTypeName = "ShipVoice";
  // Checks the resource at `root` inside the arena block [blockOffset,
  // blockOffset + blockBytes). False with the reason when refused.
  static bool Check(uint32_t root, uint32_t blockOffset, uint32_t blockBytes, std::string* reason);
};

// ---- The catalogue ----

// DJB2 over the name's bytes as signed 8-bit values; the id form folds
// "A" to "Z" to lower case first.
uint32_t ShipVoiceNameHash(const char* name);
uint32_t ShipVoiceNameId(const char* name);

struct ShipVoiceSound {
  oStringA event;
  float weight = 0.0f;
};

struct ShipVoiceSoundList {
  std::vector<ShipVoiceSound> entries;  // highest weight first
  float totalWeight = 0.0f;
  uint32_t id = 0;
};

struct ShipVoiceBand {
  float threshold = 0.0f;
  ShipVoiceSoundList list;
  uint32_t id = 0;  // of the band's sound list name
};

struct ShipVoiceThresholdTable {
  enum Direction : uint32_t { kIncreasing = 0, kDecreasing = 1, kUndefined = 2 };
  std::vector<ShipVoiceBand> bands;
  uint32_t direction = kUndefined;
  float first = 0.0f;
  float last = 0.0f;
  uint32_t id = 0;
};

struct VoiceLine {
  float delay = 0.0f;
  float priority = 0.0f;
  float expiry = 0.0f;
  bool persistent = false;
  bool spare = false;
  std::vector<uint32_t> interruptedBy;
  std::vector<uint32_t> cancels;
  // What the line says: a sound list (lines of simple callouts) or a
  // threshold table.
  const ShipVoiceSoundList* list = nullptr;
  const ShipVoiceThresholdTable* table = nullptr;
};

struct ShipVoiceSimpleCallout {
  std::vector<VoiceLine> lines;
};

struct ShipVoiceThresholdCallout {
  VoiceLine line;
};

class ShipVoiceCatalogue {
 public:
  // Builds from a checked resource (ShipVoiceCheck passed); replaces what
  // was built before.
  void Build(const ShipVoiceRoot* root);
  void Clear();

  const ShipVoiceSoundList* FindSoundList(const char* name) const;
  const ShipVoiceThresholdTable* FindThresholdTable(const char* name) const;
  const ShipVoiceSimpleCallout* FindSimpleCallout(const char* name) const;
  const ShipVoiceThresholdCallout* FindThresholdCallout(const char* name) const;

  // A weighted random event of the list (empty for a list without entries).
  static oStringA PickEvent(const ShipVoiceSoundList& list);
  // The band the value falls in, or null.
  static const ShipVoiceBand* FindBand(const ShipVoiceThresholdTable& table, float value);

  size_t SoundListCount() const { return lists_.size(); }
  size_t SimpleCalloutCount() const { return simpleMap_.size(); }
  size_t ThresholdCalloutCount() const { return thresholdMap_.size(); }

 private:
  VoiceLine MakeLine(const ShipVoiceLineDef& def) const;

  std::vector<ShipVoiceSoundList> lists_;
  std::vector<ShipVoiceThresholdTable> tables_;
  std::vector<ShipVoiceSimpleCallout> simple_;
  std::vector<ShipVoiceThresholdCallout> threshold_;
  std::unordered_map<std::string, const ShipVoiceSoundList*> listMap_;
  std::unordered_map<std::string, const ShipVoiceThresholdTable*> tableMap_;
  std::unordered_map<std::string, const ShipVoiceSimpleCallout*> simpleMap_;
  std::unordered_map<std::string, const ShipVoiceThresholdCallout*> thresholdMap_;
};
