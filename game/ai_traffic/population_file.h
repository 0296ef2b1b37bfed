// The "MaintainShipPopulationFile" resource ("Project", tag "maint"): an
// array of ShipPopulationEntry records (68 bytes each), each with its
// weighted ShipPopulationChoices (20 bytes each) and the customisation
// records given to every ship and to the ships of one choice. The records
// are used in place, their slots relocated by the loader.
//
// A file is checked as it loads (CheckPopulationFile): the record and its
// arrays lie inside the block (sizes summed in 64 bits); the group name and
// every choice's model name are texts that end inside it, the limit tag and
// the role text too when they are given; each customisation record's first
// word lies inside it; the ellipsoid, the clearance, the interval and the
// weights are finite. A refused file is logged and never handed out.
#pragma once

#include <cstdint>

#include "game/ai_groups/checked_resource_type.h"
#include "src/core/memory/ptr32.h"

struct ShipPopulationChoice {
  Ptr32<const char> model;
  uint32_t shipCount;
  float weight;
  Ptr32<const Ptr32<const uint32_t>> customisations;
  uint32_t customisationCount;
};
static_assert(sizeof(ShipPopulationChoice) == 20, "a population choice is 20 bytes");

struct ShipPopulationEntry {
  Ptr32<const char> groupName;
  int32_t basePopulation;
  int32_t randomPopulation;
  int32_t spawnsPerCycle;
  Ptr32<const char> limitTag;
  float ellipsoid[3];
  float clearance;
  float interval;
  uint8_t startDelayed;
  uint8_t unread0[3];
  Ptr32<const char> role;
  uint8_t hyperspaceArrival;
  uint8_t unread1[3];
  Ptr32<const Ptr32<const uint32_t>> customisations;
  uint32_t customisationCount;
  Ptr32<const ShipPopulationChoice> choices;
  uint32_t choiceCount;
};
static_assert(sizeof(ShipPopulationEntry) == 68, "a population entry is 68 bytes");

struct ShipPopulationFile {
  Ptr32<const ShipPopulationEntry> entries;
  uint16_t count;
  uint16_t unread;
};
static_assert(sizeof(ShipPopulationFile) == 8, "the population file record is 8 bytes");

// Null when the file passes, else the reason.
const char* CheckPopulationFile(const void* record, ResourceBlock block);
// One entry and what it names, as the file's check takes it.
const char* CheckPopulationEntry(const ShipPopulationEntry& entry, ResourceBlock block);

class PopulationFileType final : public CheckedResourceType {
 public:
  static constexpr const char* kTypeName = "MaintainShipPopulationFile";
  static constexpr const char* kTag = "maint";
  PopulationFileType() : CheckedResourceType(kTypeName, kTag) {}

 protected:
  const char* Check(const void* record, ResourceBlock block) const override {
    return CheckPopulationFile(record, block);
  }
};
