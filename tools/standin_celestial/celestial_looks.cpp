/*
 * Builds the override, mapping and star records from a folder's text sources and gives each
 * component a view of bytes that the records list owns, so that list must last as long as the
 * components read them; it stops at the first source or record refused.
 */
#include "tools/standin_celestial/celestial_looks.h"

#include <cstring>

namespace standin_celestial {

PlacedRecord::PlacedRecord(const BlockBuilder& block) {
  const std::vector<uint8_t> resolved = ResolveInPlace(block);
  // Rounds up to whole words: 9 bytes take 3 words, while size stays 9.
  words.resize((resolved.size() + 3) / 4);
  if (!resolved.empty()) std::memcpy(words.data(), resolved.data(), resolved.size());
  size = static_cast<uint32_t>(resolved.size());
}

bool LookData::Load(const std::string& folder, std::string* error) {
  CelestialSources sources;
  if (!ReadSources(folder, &sources, error)) return false;
  records.push_back(std::make_unique<PlacedRecord>(BuildOverrideList(sources.overrides)));
  if (!overrides.AddList("StandInOverrides", records.back()->View(), kRootOffset)) {
    *error = "the stand-in planet overrides were refused";
    return false;
  }
  records.push_back(std::make_unique<PlacedRecord>(BuildMapping(sources.mapping)));
  if (!mapping.AddMapping("StandInMapping", records.back()->View(), kRootOffset)) {
    *error = "the stand-in planet mapping was refused";
    return false;
  }
  // Looked up before any star is built, because Default may come after stars that borrow its
  // values.
  const StarSource* defaults = nullptr;
  for (const auto& star : sources.stars) {
    if (star.name == "Default") defaults = &star;
  }
  for (const auto& star : sources.stars) {
    records.push_back(std::make_unique<PlacedRecord>(BuildStar(star, defaults)));
    if (!stars.AddStar(star.name.c_str(), records.back()->View(), kRootOffset)) {
      *error = "the stand-in star '" + star.name + "' was refused";
      return false;
    }
  }
  starSources = sources.stars;
  return true;
}

}  // namespace standin_celestial
