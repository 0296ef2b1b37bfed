/*
 * Permutes a number, moves its low bits into a decimal suffix for classes 1 to 3, and has StarData
 * spell what remains as words.
 */
#include "galaxy/data/galaxy_model_queries.h"

oStringA GalaxyModelQueries::FormatGeneratedName(uint64_t number, uint32_t nameClass) const {
  uint64_t v = PermuteBitLength(number);
  struct Suffix {
    uint64_t mask;
    uint64_t first;
    uint32_t shift;
  };
  // The suffix ranges adjoin without overlapping, 1 to 128, 129 to 16512 and 16513 to 1065088, so
  // the suffix alone tells the class.
  static const Suffix kSuffixes[4] = {{0, 0, 0}, {0x7F, 1, 7}, {0x3FFF, 129, 14}, {0xFFFFF, 16513, 20}};
  oStringA suffix;
  if (nameClass >= 1 && nameClass <= 3) {
    const Suffix& s = kSuffixes[nameClass];
    suffix.Format(" %llu", static_cast<unsigned long long>((v & s.mask) + s.first));
    v >>= s.shift;
  }
  oStringA name = stars_->NameFromNumberInClass(v, nameClass);
  name.Append(suffix);
  return name;
}
