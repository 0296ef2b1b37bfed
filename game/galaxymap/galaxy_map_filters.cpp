/*
 * Holds the galaxy map's two filter slots, 0 for colour and 1 for size, and turns them into a size
 * and colour for each star. ReadSettings checks a data record and builds one ramp per filter kind,
 * and RebuildLists numbers the factions, governments and economies. Store saves a chosen filter to
 * the player's options and to the slot's record, BuildFilterRow reads the options back for the
 * interface, and StyleOf combines records, ramps and system data. The bit numbers from
 * RebuildLists tie these together: each serves as mask bit and palette index, so masks must be
 * made from the current lists.
 */
#include "game/galaxymap/galaxy_map_filters.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/activities/activity.h"
#include "engine/replication/object_log.h"
#include "engine/ui/ui_data_builders.h"
#include "galaxy/generatordata/system_meta_data.h"
#include "galaxy/model/economy_names.h"
#include "galaxy/sectors/system_request.h"
#include "game/interfaces/faction_registry.h"
#include "game/interfaces/player_options.h"

namespace {

constexpr float kByteScale = 0.003921569f;  // 1 / 255
// Converts a star's stored radius to the unit of the maximum size: a radius of 65536 becomes 2.0.
constexpr float kSizeUnit = 1.0f / 32768.0f;
// An economy id not listed here gets no entry, so CategoryOf puts its systems in category 0.
constexpr uint32_t kEconomyIds[] = {1, 2, 3, 4, 5, 6, 7, 8, 12, 20};

// Indexed by filter kind, as are the labels below. These keys are also the option groups
// BuildFilterRow reads, so they must match the group names written out in Store.
const char* const kFilterKeys[GalaxyMapFilters::kRampCount] = {"",        "population",  "faction",  "government",
                                                               "economy", "exploration", "tradeData"};
const char* const kFilterLabels[GalaxyMapFilters::kRampCount] = {
    "$GALAXY_MAP_FILTER_none;",       "$GALAXY_MAP_FILTER_population;", "$GALAXY_MAP_FILTER_faction;",
    "$GALAXY_MAP_FILTER_government;", "$GALAXY_MAP_FILTER_economy;",    "$GALAXY_MAP_FILTER_exploration;",
    "$GALAXY_MAP_FILTER_trade;"};

bool Finite(const float* values, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i)
    if (!std::isfinite(values[i])) return false;
  return true;
}

void Rgb1(const float* rgb, float (&out)[4]) {
  out[0] = rgb[0];
  out[1] = rgb[1];
  out[2] = rgb[2];
  out[3] = 1.0f;
}

// Bits from 32 up read as unset, because shifting a 32-bit value that far is undefined.
bool Bit(uint32_t mask, uint32_t bit) { return bit < 32 && ((mask >> bit) & 1u) != 0; }

// Fills a ramp from a definition; false (the ramp untouched) when the
// definition does not hold together.
bool FillRamp(const ActivityDataSpan& data, const FilterRampDefinition& d, FilterRamp* ramp, const char** why) {
  // Covers the three low and high size pairs in one run of six floats.
  if (!Finite(&d.sizes[0][0], 6) || !Finite(d.low, 3) || !Finite(d.high, 3)) {
    *why = "a value that is not finite";
    return false;
  }
  const float* palette = nullptr;
  if (d.paletteCount != 0) {
    // The byte count is worked out in 64 bits so that a huge entry count cannot wrap to a small
    // one and pass the bounds check.
    palette = static_cast<const float*>(
        ActivityDataAt(data, d.palette, uint64_t{d.paletteCount} * 3u * sizeof(float), alignof(float)));
    if (palette == nullptr) {
      *why = "a palette outside its data";
      return false;
    }
    if (!Finite(palette, d.paletteCount * 3u)) {
      *why = "a palette colour that is not finite";
      return false;
    }
  }
  const FilterRampNamedEntry* names = nullptr;
  if (d.nameCount != 0) {
    names = static_cast<const FilterRampNamedEntry*>(ActivityDataAt(
        data, d.names, uint64_t{d.nameCount} * sizeof(FilterRampNamedEntry), alignof(FilterRampNamedEntry)));
    if (names == nullptr) {
      *why = "named entries outside their data";
      return false;
    }
    // Checking each text here lets the loop that fills the named values use it without a null
    // test.
    for (uint32_t i = 0; i < d.nameCount; ++i) {
      if (ActivityDataTextAt(data, names[i].name) == nullptr || !std::isfinite(names[i].value)) {
        *why = "a named entry whose text or value is unreadable";
        return false;
      }
    }
  }
  // Everything is gathered in a local ramp and moved out at the end, so a failure on the way
  // cannot leave the caller's ramp half filled.
  FilterRamp built;
  built.logarithmic = d.logarithmic != 0;
  for (int i = 0; i < 3; ++i) {
    built.base[i] = d.sizes[i][0];
    // Sizes are kept as a start and a span, so that a fraction t gives base + t * scale. A pair of
    // 2 and 6 is stored as 2 and 4, and t 0.5 gives 4.
    built.scale[i] = d.sizes[i][1] - d.sizes[i][0];
  }
  // Two finite ends can still have an infinite difference, for example -3e38 and 3e38.
  if (!Finite(built.scale, 3)) {
    *why = "a size range too wide for a float";
    return false;
  }
  Rgb1(d.low, built.low);
  Rgb1(d.high, built.high);
  built.palette.reserve(d.paletteCount);
  for (uint32_t i = 0; i < d.paletteCount; ++i)
    built.palette.push_back({palette[3 * i], palette[3 * i + 1], palette[3 * i + 2], 1.0f});
  // A name listed twice keeps its later value.
  for (uint32_t i = 0; i < d.nameCount; ++i) built.named[ActivityDataTextAt(data, names[i].name)] = names[i].value;
  *ramp = std::move(built);
  return true;
}

// Builds a text token from prefix, name and closing semicolon: "$economy_" with the name X gives
// "$economy_X;".
oStringA Wrapped(const char* prefix, const oStringA& name) {
  oStringA text(prefix);
  text += name;
  text += ";";
  return text;
}

}  // namespace

// Wraps round when there are more categories than colours: entry 7 of a three-colour palette is
// colour 1. An empty palette gives the low colour for each entry, which also avoids a remainder by
// 0.
void FilterRamp::PaletteColour(uint32_t i, float (&out)[4]) const {
  const float* c = palette.empty() ? low : palette[i % palette.size()].data();
  for (int k = 0; k < 4; ++k) out[k] = c[k];
}

// Gives each ramp the default definition first, then replaces those with a definition of their
// own. A bad definition is noted and skipped while the rest still apply, so false means that
// something was left out, not that the ramps are unusable. Notes go to the object log and, when
// given, to the caller's list.
bool GalaxyMapFilters::BuildRamps(const ActivityDataSpan& data, const FilterRampDefinition& defaultDefinition,
                                  const FilterRampDefinition* definitions, uint32_t count,
                                  std::vector<oStringA>* notes) {
  bool whole = true;
  auto note = [&](const char* what, int32_t index) {
    char text[160];
    std::snprintf(text, sizeof text, "GalaxyMapUI: ramp definition %d skipped (%s)", static_cast<int>(index), what);
    ObjectLogFormat(1, "%s", text);
    if (notes != nullptr) notes->emplace_back(text);
    whole = false;
  };
  FilterRamp base;
  const char* why = nullptr;
  // If the default definition fails, base stays a newly constructed ramp and the others are still
  // built on it.
  if (!FillRamp(data, defaultDefinition, &base, &why)) note(why, defaultDefinition.index);
  for (FilterRamp& ramp : ramps_) ramp = base;
  for (uint32_t i = 0; definitions != nullptr && i < count; ++i) {
    const FilterRampDefinition& d = definitions[i];
    // The index comes from data and is used to address the ramps, so it is checked as a signed
    // number at both ends.
    if (d.index < 0 || d.index >= static_cast<int32_t>(kRampCount)) {
      note("an index outside the seven ramps", d.index);
      continue;
    }
    // When two valid definitions share an index the later one wins; if the later one fails, the
    // earlier one stays.
    if (!FillRamp(data, d, &ramps_[d.index], &why)) note(why, d.index);
  }
  return whole;
}

// Refuses the record as a whole when it is too short or one of its two maxima is bad, leaving the
// present settings and ramps as they were. Past that point it always rebuilds the ramps, and false
// then means that one or more definitions were skipped.
bool GalaxyMapFilters::ReadSettings(const ActivityDataSpan& data, std::vector<oStringA>* notes) {
  auto note = [notes](const char* text) {
    ObjectLogFormat(1, "%s", text);
    if (notes != nullptr) notes->emplace_back(text);
  };
  char text[160];
  if (data.start == nullptr || data.bytes < sizeof(FilterSettingsRecord)) {
    std::snprintf(text, sizeof text, "GalaxyMapUI: a settings record of %zu bytes refused (%zu needed)",
                  data.start == nullptr ? size_t{0} : data.bytes, sizeof(FilterSettingsRecord));
    note(text);
    return false;
  }
  FilterSettingsRecord record;
  // Copied out so that the fields can be read whatever the alignment of the data.
  std::memcpy(&record, data.start, sizeof record);
  if (!std::isfinite(record.maximumPopulation) || record.maximumPopulation < 0.0f) {
    note("GalaxyMapUI: settings refused (a maximum population that is not a finite number of 0 or more)");
    return false;
  }
  // Must be above 0 because StyleOf divides by it. The population maximum may be 0, since it only
  // limits the range offered in the row.
  if (!std::isfinite(record.maximumSize) || !(record.maximumSize > 0.0f)) {
    note("GalaxyMapUI: settings refused (a maximum size that is not a finite number above 0)");
    return false;
  }
  settings_.maximumPopulation = record.maximumPopulation;
  settings_.maximumSize = record.maximumSize;
  const FilterRampDefinition* listed = nullptr;
  bool whole = true;
  if (record.definitionCount != 0) {
    listed = static_cast<const FilterRampDefinition*>(
        ActivityDataAt(data, record.definitions, uint64_t{record.definitionCount} * sizeof(FilterRampDefinition),
                       alignof(FilterRampDefinition)));
    // A list outside the data is treated as an empty one, so the seven ramps still get the default
    // definition.
    if (listed == nullptr) {
      std::snprintf(text, sizeof text, "GalaxyMapUI: %u ramp definitions skipped (they lie outside the settings)",
                    record.definitionCount);
      note(text);
      whole = false;
    }
  }
  // Called before the results are combined, so the ramps are built even when the list was already
  // found bad.
  const bool built = BuildRamps(data, record.defaults, listed, listed != nullptr ? record.definitionCount : 0u, notes);
  return whole && built;
}

// Starts again from empty lists, so it can be called whenever the factions change. Faction bits
// follow the order of the registry's list and can differ after a rebuild, while governments and
// economies use their id as the bit.
void GalaxyMapFilters::RebuildLists(const IFactionRegistry* factions) {
  factions_.clear();
  governments_.clear();
  economies_.clear();
  // Takes bit 0, the category CategoryOf also gives to a faction that is not in the list.
  factions_.push_back({kFactionIdNone, ListEntry{0, oStringA("None")}});
  if (factions != nullptr) {
    std::vector<FactionRecordWeak> listed;
    factions->GetListed(listed);
    for (const FactionRecordWeak& weak : listed) {
      const FactionRecordRef record = weak.lock();
      // A faction may have gone or been unlisted since the list was made. Skipped ones use up no
      // bit, so the numbers stay without gaps.
      if (!record || !record->listed) continue;
      // The size is read before the entry is added, so with "None" at 0 the first faction gets bit
      // 1 and the next bit 2.
      factions_.push_back({record->id, ListEntry{static_cast<uint32_t>(factions_.size()), record->name}});
    }
  }
  for (uint32_t id = 1; id <= 14; ++id)
    governments_[id] = ListEntry{id, Wrapped("$government_", GetGovernmentName(static_cast<int32_t>(id)))};
  for (uint32_t id : kEconomyIds)
    economies_[id] = ListEntry{id, Wrapped("$economy_", GetEconomyName(static_cast<int32_t>(id)))};
}

// Shared by the three setters. It writes the choice to the options, if there are any, and then to
// the slot's record, which is what StyleOf reads. Without options the filter still takes effect
// but is not saved.
void GalaxyMapFilters::Store(IPlayerOptions* options, uint32_t slot, uint32_t kind, float minimum, float maximum,
                             uint32_t mask) {
  // Only the colour and the size slot exist.
  if (slot >= kSlotCount) return;
  if (options != nullptr) {
    options->SetMapOption(slot == 0 ? 10u : 11u, static_cast<int32_t>(kind));
    // Writes one flag per category, set or unset, so flags left from an earlier mask are
    // overwritten.
    auto flag = [&](const char* group, const oStringA& name, uint32_t bit) {
      options->SetVisibilityFlag(oStringA(group), name, Bit(mask, bit), false);
    };
    switch (kind) {
      case kPopulation:
        options->SetVisibilityValue(oStringA("population"), oStringA("min"), minimum, false);
        options->SetVisibilityValue(oStringA("population"), oStringA("max"), maximum, false);
        break;
      case kFaction:
        for (const auto& entry : factions_) flag("faction", entry.second.name, entry.second.bit);
        break;
      case kGovernment:
        for (const auto& entry : governments_) flag("government", entry.second.name, entry.second.bit);
        break;
      case kEconomy:
        for (const auto& entry : economies_) flag("economy", entry.second.name, entry.second.bit);
        break;
      case kExploration:
        flag("exploration", oStringA("noData"), 0);
        flag("exploration", oStringA("data"), 1);
        break;
      case kTradeData:
        flag("tradeData", oStringA("noData"), 0);
        flag("tradeData", oStringA("dataAvailable"), 1);
        flag("tradeData", oStringA("data"), 2);
        break;
      default:
        break;
    }
    // Saved once, after the kind and all its values are written.
    options->SaveOptions();
  }
  FilterRecord& record = records_[slot];
  record.kind = kind;
  record.minimum = minimum;
  record.maximum = maximum;
  // StyleOf divides by the range, so it is kept from being 0 or negative: a minimum and maximum
  // both at 5, or given in reverse, yield kMinimumRange.
  record.range = maximum - minimum > kMinimumRange ? maximum - minimum : kMinimumRange;
  record.mask = mask;
}

// Passes a mask of 0, which for a kind with categories stores each of its flags as unset.
void GalaxyMapFilters::SetFilter(IPlayerOptions* options, uint32_t slot, uint32_t kind) {
  Store(options, slot, kind, 0.0f, 1.0f, 0);
}

// The range of 0 to 1 is only a filler here, since kinds with categories are judged by the mask
// alone.
void GalaxyMapFilters::SetFilterMask(IPlayerOptions* options, uint32_t slot, uint32_t kind, uint32_t mask) {
  Store(options, slot, kind, 0.0f, 1.0f, mask);
}

void GalaxyMapFilters::SetFilterRange(IPlayerOptions* options, uint32_t slot, uint32_t kind, float minimum,
                                      float maximum) {
  Store(options, slot, kind, minimum, maximum, 0);
}

// Describes one filter for the interface: a plain group for none or an unknown index, a range for
// population, and a list of ticked values for the others. It shows what the options hold, not what
// the slot records hold.
UIValueRef GalaxyMapFilters::BuildFilterRow(uint32_t index, const IPlayerOptions* options) const {
  const int32_t uid = static_cast<int32_t>(index);
  if (index == kNone || index >= kRampCount) return UIData::MakeFilterGroup(uid, oStringA(kFilterLabels[0]));
  const oStringA label(kFilterLabels[index]);
  const oStringA key(kFilterKeys[index]);
  auto ticked = [&](const oStringA& name) {
    // A category with no stored flag, or no options at all, shows as ticked.
    return options != nullptr ? options->GetVisibilityFlag(key, name, true) : true;
  };

  if (index == kPopulation) {
    const FilterRamp& ramp = ramps_[kPopulation];
    const float max = settings_.maximumPopulation;
    // The fallback of -1 stands for nothing stored: a negative minimum becomes 0 and a negative
    // maximum becomes the settings' maximum.
    float currMin = options != nullptr ? options->GetVisibilityValue(key, oStringA("min"), -1.0f) : -1.0f;
    if (currMin < 0.0f) currMin = 0.0f;
    if (currMin > max) currMin = max;
    float currMax = options != nullptr ? options->GetVisibilityValue(key, oStringA("max"), -1.0f) : -1.0f;
    if (currMax < 0.0f) currMax = max;
    // The minimum is already within limits here, so raising the maximum to it stays within them
    // too. With a limit of 100, a stored minimum of 80 and maximum of 50 show as 80 to 80.
    if (currMax < currMin) currMax = currMin;
    if (currMax > max) currMax = max;
    return UIData::MakeScalarFilter(uid, label, 0.0f, max, ramp.logarithmic, ramp.low, ramp.high, currMin, currMax);
  }

  UIRef<UIValueArray> values = UIValueArray::Create();
  if (values.Get() == nullptr) return nullptr;
  const FilterRamp& ramp = ramps_[index];
  // The label is what the player sees and the flag name is the key in the options. They are the
  // same text for factions, governments and economies but differ for the data filters.
  auto add = [&](uint32_t valueUid, const oStringA& valueLabel, uint32_t paletteEntry, const oStringA& flagName) {
    float colour[4];
    ramp.PaletteColour(paletteEntry, colour);
    values->Append(UIData::MakeFilterValue(valueUid, valueLabel, colour, ticked(flagName)));
  };
  switch (index) {
    case kFaction:
      for (const auto& entry : factions_) add(entry.second.bit, entry.second.name, entry.second.bit, entry.second.name);
      break;
    case kGovernment:
      // The map's key can serve as the value's number because RebuildLists gives governments and
      // economies a bit equal to their id.
      for (const auto& entry : governments_) add(entry.first, entry.second.name, entry.first, entry.second.name);
      break;
    case kEconomy:
      for (const auto& entry : economies_) add(entry.first, entry.second.name, entry.first, entry.second.name);
      break;
    case kExploration:
      add(0, oStringA("$GALAXY_MAP_FILTER_value_no_data_available;"), 0, oStringA("noData"));
      add(1, oStringA("$GALAXY_MAP_FILTER_value_data_available;"), 1, oStringA("data"));
      break;
    // The flag names must be those Store writes, in the same order: 0 for no data, 1 for data
    // available, 2 for data owned.
    default:  // trade data
      add(0, oStringA("$GALAXY_MAP_FILTER_value_no_data_available;"), 0, oStringA("noData"));
      add(1, oStringA("$GALAXY_MAP_FILTER_value_data_available;"), 1, oStringA("dataAvailable"));
      add(2, oStringA("$GALAXY_MAP_FILTER_value_have_data;"), 2, oStringA("data"));
      break;
  }
  return UIData::MakeEnumFilter(uid, label, values);
}

// Returns the number that StyleOf tests in the colour mask and then uses as palette entry. A
// system without metadata counts as having no faction, government 1 and economy 1.
uint32_t GalaxyMapFilters::CategoryOf(uint32_t kind, const SystemRequestRef& system,
                                      const IStarStyleSources& sources) const {
  const SystemMetaData* meta = sources.MetaDataOf(system);
  const FactionID faction = meta != nullptr ? meta->faction : kFactionIdNone;
  const uint32_t government = meta != nullptr ? meta->government : 1u;
  const uint32_t economy = meta != nullptr ? meta->primaryEconomy : 1u;
  switch (kind) {
    case kFaction:
      for (const auto& entry : factions_)
        if (entry.first == faction) return entry.second.bit;
      return 0;
    case kGovernment: {
      const auto it = governments_.find(government);
      return it != governments_.end() ? it->second.bit : 0u;
    }
    case kEconomy: {
      const auto it = economies_.find(economy);
      return it != economies_.end() ? it->second.bit : 0u;
    }
    case kExploration:
      // Written as a negated comparison so that a distance that is not a number also counts as out
      // of range. Category 3 has no value in the filter row and no flag in the options.
      if (!(sources.DistanceFromRouteOrigin(system) < kDataRange)) return 3;
      return sources.HasExplorationOffer(system) ? 1u : 0u;
    case kTradeData:
      if (!(sources.DistanceFromRouteOrigin(system) < kDataRange)) return 3;
      // Economy 1 counts as having no trade data, which also covers a system without metadata.
      if (!sources.HasTradeRouteData() || economy == 1) return 0;
      return sources.OwnsTradeData(system) ? 2u : 1u;
    default:
      return 0;
  }
}

// Takes the star and its two colours from the request, with a null star for an empty one, and
// leaves the work to StyleOf.
void GalaxyMapFilters::GetStarStyle(const SystemRequestRef& system, const IPlayerOptions* options,
                                    const IStarStyleSources& sources, float colourMix, float (&size)[3],
                                    float (&colour)[4]) const {
  StyleOf(system, system ? system->Star() : nullptr, system.GetStarColour(), system.GetStarClassColour(), options,
          sources, colourMix, size, colour);
}

// Works out the size from slot 1 first and the colour from slot 0 second. The order matters,
// because a system whose category is not ticked is hidden by setting the finished size back to 0.
void GalaxyMapFilters::StyleOf(const SystemRequestRef& system, const SectorStar* star, uint32_t starColour,
                               uint32_t classColour, const IPlayerOptions* options, const IStarStyleSources& sources,
                               float colourMix, float (&size)[3], float (&colour)[4]) const {
  // When this option is set, both slots are treated as kind 0, the one labelled none, without
  // changing the stored records.
  const bool realistic = options != nullptr && options->GetMapOption(9) != 0;
  const SystemMetaData* meta = sources.MetaDataOf(system);
  const float population = static_cast<float>(meta != nullptr ? meta->population : uint64_t{0});

  // Size.
  const FilterRecord& sizer = records_[1];
  const uint32_t sizeIndex = realistic ? 0u : sizer.kind;
  float t;
  if (sizeIndex == kPopulation) {
    // With a minimum of 1000 and a range of 4000, a population of 3000 gives 0.5, while 500 gives
    // a negative value and so a size of 0 below.
    t = (population - sizer.minimum) / sizer.range;
  } else if (star == nullptr || star->Kind() > 39) {
    // With no star to measure, or a kind above 39, the ramp's full size is used.
    t = 1.0f;
  } else {
    const float maxSize = settings_.maximumSize;
    float value = static_cast<float>(star->radius) * kSizeUnit;
    // Capping the value first keeps t at 1 or below: with a maximum size of 4, radii of 2 and 10
    // give 0.5 and 1.
    if (value > maxSize) value = maxSize;
    t = value / maxSize;
  }
  // Kinds other than population take t from the star's radius but still use their own ramp, so the
  // same star can differ in size between filters.
  const FilterRamp& sizeRamp = Ramp(sizeIndex);
  // Only a population under the minimum is meant to vanish; one above the maximum is held at the
  // largest size.
  if (t < 0.0f) {
    size[0] = size[1] = size[2] = 0.0f;
  } else {
    if (t > 1.0f) t = 1.0f;
    for (int i = 0; i < 3; ++i) size[i] = sizeRamp.base[i] + t * sizeRamp.scale[i];
  }

  // Colour.
  const FilterRecord& colourer = records_[0];
  const uint32_t colourIndex = realistic ? 0u : colourer.kind;
  if (colourIndex == kPopulation) {
    const FilterRamp& ramp = ramps_[kPopulation];
    const float u = (population - colourer.minimum) / colourer.range;
    // Low and high both have an alpha of 1, so the blend stays opaque.
    for (int i = 0; i < 4; ++i) colour[i] = ramp.low[i] + u * (ramp.high[i] - ramp.low[i]);
  } else if (colourIndex == kNone || colourIndex >= kRampCount) {
    if (star == nullptr) {
      // Opaque black stands in when there is no star to take a colour from.
      colour[0] = colour[1] = colour[2] = 0.0f;
      colour[3] = 1.0f;
    } else {
      // The star's two colours (0xAARRGGBB) mixed by the renderer's factor.
      const uint32_t first = starColour, second = classColour;
      // Picks out red, green, blue and alpha in the order of the output. With a mix of 0.25,
      // channel values of 200 and 100 blend to 175, or about 0.686 after scaling.
      const int shifts[4] = {16, 8, 0, 24};
      for (int i = 0; i < 4; ++i) {
        const float a = static_cast<float>((first >> shifts[i]) & 0xFFu);
        const float b = static_cast<float>((second >> shifts[i]) & 0xFFu);
        colour[i] = ((1.0f - colourMix) * a + colourMix * b) * kByteScale;
      }
    }
  } else {
    const uint32_t category = CategoryOf(colourIndex, system, sources);
    // A mask of 5 has bits 0 and 2 set, so category 2 is drawn in palette entry 2 and category 1
    // is hidden.
    if (Bit(colourer.mask, category)) {
      ramps_[colourIndex].PaletteColour(category, colour);
    } else {
      // Overrides whatever the size slot gave. The colour is not written in this case and keeps
      // the caller's values.
      size[0] = size[1] = size[2] = 0.0f;
    }
  }
}
