// GalaxyMapFilters: how the galaxy map colours, sizes and hides its stars by
// a property of their systems (population, controlling faction, government,
// economy, exploration data, trade data). The map UI component holds one:
// it keeps the seven colour ramps built from the component's settings, the
// faction, government and economy lists of the filter panel, the colour and
// size filter records (slots 0 and 1), the rows the filter panel shows and
// the style of every star the map draws. The chosen filters and their ticked
// categories live in the player options, so they survive a restart.
//
// Game thread (the map UI's handlers and the renderer's star pass).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/activities/activity_owner.h"
#include "engine/ui/ui_value.h"
#include "game/interfaces/faction_record.h"
#include "src/core/text/string.h"

class IFactionRegistry;
class IPlayerOptions;
class SystemRequestRef;
struct SectorStar;
struct SystemMetaData;

// One ramp definition of the map UI's settings (72 bytes): the ramp index,
// the logarithmic flag, three (minimum, maximum) size pairs, the low and
// high colours (RGB), the palette (RGB triples) and the named entries, the
// last two as arena slots with their counts.
struct FilterRampDefinition {
  int32_t index;
  int32_t logarithmic;
  float sizes[3][2];
  float low[3];
  float high[3];
  uint32_t palette;
  uint32_t paletteCount;
  uint32_t names;
  uint32_t nameCount;
};
static_assert(sizeof(FilterRampDefinition) == 72, "a ramp definition is 72 bytes");

// The map UI component's settings record (88 bytes; with its tables inside
// the component's data): the population the population filter's range
// ends at, the star radius (solar radii) at which the other size filters
// reach the top of their ramp, the default ramp definition, and an arena
// slot and count of the listed ramp definitions (72 bytes each).
struct FilterSettingsRecord {
  float maximumPopulation;
  float maximumSize;
  FilterRampDefinition defaults;
  uint32_t definitions;
  uint32_t definitionCount;
};
static_assert(sizeof(FilterSettingsRecord) == 88, "the filter settings record is 88 bytes");

// A named entry of a ramp definition: a text slot and its value.
struct FilterRampNamedEntry {
  uint32_t name;
  float value;
};
static_assert(sizeof(FilterRampNamedEntry) == 8, "a named ramp entry is 8 bytes");

struct FilterRamp {
  bool logarithmic = false;
  float base[3] = {0.0f, 0.0f, 0.0f};
  float scale[3] = {0.0f, 0.0f, 0.0f};
  float low[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float high[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  std::vector<std::array<float, 4>> palette;
  std::map<std::string, float> named;

  // Entry i modulo the count; the low colour for an empty palette.
  void PaletteColour(uint32_t i, float (&out)[4]) const;
};

// The record of one filter slot (0 colour, 1 size).
struct FilterRecord {
  uint32_t kind = 0;
  float minimum = 0.0f;
  float maximum = 1e-5f;
  float range = 1e-5f;
  uint32_t mask = 0;
};

// What the star style asks of the map about a system beyond its star and
// metadata: the distance from the route origin, the exploration offers and
// the trade data of the player.
class IStarStyleSources {
 public:
  // The system's metadata; null counts as government 1, economy 1,
  // population 0 and no faction.
  virtual const SystemMetaData* MetaDataOf(const SystemRequestRef& system) const = 0;
  // Light years from the view's route origin.
  virtual float DistanceFromRouteOrigin(const SystemRequestRef& system) const = 0;
  // The survey client's offer list is complete and holds the address.
  virtual bool HasExplorationOffer(const SystemRequestRef& system) const = 0;
  // Whether the player's object has the trade-route data interface, and
  // whether the system's trade data is owned.
  virtual bool HasTradeRouteData() const = 0;
  virtual bool OwnsTradeData(const SystemRequestRef& system) const = 0;

 protected:
  ~IStarStyleSources() = default;
};

class GalaxyMapFilters {
 public:
  static constexpr uint32_t kRampCount = 7;
  static constexpr uint32_t kSlotCount = 2;
  static constexpr float kMinimumRange = 1e-5f;
  // Systems this far or farther count as out of range for the data filters.
  static constexpr float kDataRange = 20.0f;

  enum Kind : uint32_t {
    kNone = 0,
    kPopulation = 1,
    kFaction = 2,
    kGovernment = 3,
    kEconomy = 4,
    kExploration = 5,
    kTradeData = 6,
  };

  // A value of an enum filter: its mask bit (its category) and the name of
  // its ticked flag in the player options.
  struct ListEntry {
    uint32_t bit = 0;
    oStringA name;
  };

  // The settings of the map UI component that the filters read.
  struct Settings {
    float maximumPopulation = 0.0f;
    float maximumSize = 1.0f;
  };

  GalaxyMapFilters() = default;

  // Builds the seven ramps: each starts from the default definition, then
  // every listed definition rebuilds the ramp of its index. Palettes and
  // names are read from the arena only when they lie inside `data`. A
  // definition with an index outside 0-6, a non-finite value, or a palette
  // or name list outside the data is skipped (noted once each). False when
  // any was skipped; the ramps built stay.
  bool BuildRamps(const ActivityDataSpan& data, const FilterRampDefinition& defaultDefinition,
                  const FilterRampDefinition* definitions, uint32_t count, std::vector<oStringA>* notes);
  // Reads the component's settings record from `data` (its first 88
  // bytes) and builds the ramps from its definitions. A record shorter than
  // 88 bytes, or whose maximum population is not a finite number of 0 or
  // more, or whose maximum size is not a finite number above 0, is refused
  // whole (settings and ramps untouched); listed definitions that do not
  // lie inside `data` are skipped and the ramps built from the default
  // alone. Every refusal or skip is logged and noted once. False when
  // anything was refused or skipped.
  bool ReadSettings(const ActivityDataSpan& data, std::vector<oStringA>* notes);
  const FilterRamp& Ramp(uint32_t index) const { return ramps_[index < kRampCount ? index : 0]; }

  void SetSettings(const Settings& settings) { settings_ = settings; }
  const Settings& GetSettings() const { return settings_; }

  // The faction list ("None" for the id pair -1/-1 as index 0, then every
  // listed faction from 1 in the registry's order), governments 1-14 and
  // economies 1-8, 12 and 20. A null registry leaves only "None".
  void RebuildLists(const IFactionRegistry* factions);
  const std::vector<std::pair<FactionID, ListEntry>>& Factions() const { return factions_; }
  const std::map<uint32_t, ListEntry>& Governments() const { return governments_; }
  const std::map<uint32_t, ListEntry>& Economies() const { return economies_; }

  // The filter operations: slot 0 sets the colour filter (option 10), slot 1
  // the size filter (option 11); the ticked categories or the population
  // range go to the visibility options, which are then saved. Other slots
  // are ignored.
  void SetFilter(IPlayerOptions* options, uint32_t slot, uint32_t kind);
  void SetFilterMask(IPlayerOptions* options, uint32_t slot, uint32_t kind, uint32_t mask);
  void SetFilterRange(IPlayerOptions* options, uint32_t slot, uint32_t kind, float minimum, float maximum);
  const FilterRecord& Record(uint32_t slot) const { return records_[slot < kSlotCount ? slot : 0]; }

  // The filter panel's row of filter i (any index above 6 is the none row).
  UIValueRef BuildFilterRow(uint32_t index, const IPlayerOptions* options) const;

  // The style of a star: three size components and an RGBA colour. With
  // "RealisticView" (option 9) set both filters act as filter 0. A category
  // whose bit is clear hides the star (size 0) and leaves `colour` as given.
  // `colourMix` is the renderer's body colour mix.
  void GetStarStyle(const SystemRequestRef& system, const IPlayerOptions* options, const IStarStyleSources& sources,
                    float colourMix, float (&size)[3], float (&colour)[4]) const;
  // The same for a star record and its two colours (0xAARRGGBB) given
  // apart from the system; null for a system without a star record.
  void StyleOf(const SystemRequestRef& system, const SectorStar* star, uint32_t starColour, uint32_t classColour,
               const IPlayerOptions* options, const IStarStyleSources& sources, float colourMix, float (&size)[3],
               float (&colour)[4]) const;

  // The category of a system under an enum filter (2-6).
  uint32_t CategoryOf(uint32_t kind, const SystemRequestRef& system, const IStarStyleSources& sources) const;

 private:
  void Store(IPlayerOptions* options, uint32_t slot, uint32_t kind, float minimum, float maximum, uint32_t mask);

  FilterRamp ramps_[kRampCount];
  Settings settings_;
  FilterRecord records_[kSlotCount];
  std::vector<std::pair<FactionID, ListEntry>> factions_;
  std::map<uint32_t, ListEntry> governments_;
  std::map<uint32_t, ListEntry> economies_;
};
