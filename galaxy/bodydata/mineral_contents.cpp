/*
 * Turns a rock's 64-bit key and its composition into a list of minerals with amounts. The
 * composition picks a fixed table, the key is hashed into the generator's seed, and one draw per
 * row sets that mineral's amount, so the result can be made again instead of stored. The key also
 * holds the rock's system, whose depletion byte sets the remaining share; the drawn amounts
 * themselves are not scaled by it here.
 */
#include "galaxy/bodydata/mineral_contents.h"

#include "src/core/serialisation/random.h"
#include "src/core/text/string.h"

namespace {

// The body id in the top 9 bits of a rock's key; the rest is its system.
constexpr uint64_t kSystemMask = (uint64_t{1} << 55) - 1;
// More than the 7 rows of the longest table, so filling the candidates does not reallocate.
constexpr size_t kCandidateRoom = 10;

// Every minimum is half its maximum.
const std::vector<MineralContents::Row> kRocky = {
    {"Gallite", 0.0008646779f * 0.5f, 0.0008646779f}, {"Coltan", 0.001160766f * 0.5f, 0.001160766f},
    {"Uraninite", 0.001722653f * 0.5f, 0.001722653f}, {"Lepidolite", 0.00249066f * 0.5f, 0.00249066f},
    {"Cobalt", 0.002134472f * 0.5f, 0.002134472f},    {"Rutile", 0.004115226f * 0.5f, 0.004115226f},
    {"Bauxite", 0.007407407f * 0.5f, 0.007407407f},
};
const std::vector<MineralContents::Row> kMetalRich = {
    {"Silver", 0.0003660322f * 0.5f, 0.0003660322f}, {"Bertrandite", 0.0006795787f * 0.5f, 0.0006795787f},
    {"Indite", 0.0007671653f * 0.5f, 0.0007671653f}, {"Gallite", 0.0008646779f * 0.5f, 0.0008646779f},
    {"Coltan", 0.001160766f * 0.5f, 0.001160766f},   {"Uraninite", 0.001722653f * 0.5f, 0.001722653f},
    {"Lepidolite", 0.00249066f * 0.5f, 0.00249066f},
};
const std::vector<MineralContents::Row> kMetallic = {
    {"Platinum", 0.000101595f * 0.5f, 0.000101595f},      {"Palladium", 0.0001405185f * 0.5f, 0.0001405185f},
    {"Gold", 0.0001939112f * 0.5f, 0.0001939112f},        {"Silver", 0.0003660322f * 0.5f, 0.0003660322f},
    {"Bertrandite", 0.0006795787f * 0.5f, 0.0006795787f}, {"Indite", 0.0007671653f * 0.5f, 0.0007671653f},
    {"Gallite", 0.0008646779f * 0.5f, 0.0008646779f},
};
const std::vector<MineralContents::Row> kNone;

}  // namespace

const std::vector<MineralContents::Row>& MineralContents::RowsOf(int32_t composition) {
  switch (composition) {
    case 1:
      return kRocky;
    case 2:
      return kMetalRich;
    case 3:
      return kMetallic;
    default:
      return kNone;
  }
}

// Shifts, xors and one multiplication mix the key's high bits down into the low 32 that are
// returned. Unsigned arithmetic wraps, so overflow is part of the mix; changing a step would give
// existing rocks other contents.
uint32_t MineralContents::HashKey(uint64_t key) {
  uint64_t k = key;
  k = ~k + (k << 18);
  k = k ^ (k >> 31);
  k = k * 21;
  k = k ^ (k >> 11);
  k = k + (k << 6);
  k = k ^ (k >> 22);
  return static_cast<uint32_t>(k);
}

MineralContents MineralContents::Generate(uint64_t key, int32_t composition, const ISystemStateRecords* states) {
  MineralContents contents;
  const std::vector<Row>& rows = RowsOf(composition);
  std::vector<MineralEntry> candidates;
  candidates.reserve(kCandidateRoom);
  for (const Row& row : rows) candidates.push_back({oSymbol(oStringA(row.name)), 0.0f});
  uint8_t depletion = 0;
  contents.share = 0.1f;
  // Without a service or a record the system counts as untouched. A depletion byte of 51 gives 1 -
  // 51 / 255 = 0.8, and 255 gives 0.
  contents.remaining = states != nullptr && states->GetDepletion(SystemAddress(key & kSystemMask), &depletion)
                           ? 1.0f - static_cast<float>(depletion) / 255.0f
                           : 1.0f;
  KissRandom random;
  random.Seed(HashKey(key));
  contents.total = 0.0f;
  contents.entries.reserve(candidates.size());
  // Draws go to the rows in table order, so inserting or moving a row changes the amounts existing
  // keys give from that row on.
  for (size_t i = 0; i < candidates.size(); ++i) {
    const long double r = random.NextUnit();
    const float amount = rows[i].minimum + static_cast<float>(r * (rows[i].maximum - rows[i].minimum));
    contents.entries.push_back({candidates[i].name, amount});
    contents.total += amount;
  }
  return contents;
}
