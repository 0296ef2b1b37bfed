/*
 * Parses the name-part tables from tab-separated text and writes the star data block: star records
 * hashed into buckets by level, sorted lookup lists, named stars, name parts and word counts. The
 * records are written first and their offsets remembered, because the lookup lists point at those
 * records instead of copying them. Each section fills its own pointer and count slots in the root,
 * which is reserved at the start.
 */
#include "tools/standin_galaxy/star_data_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "galaxy/data/star_data.h"
#include "galaxy/model/fixed_point.h"

namespace standin {

// The output is reset at the start and filled line by line, so after a failure it may hold the
// lines read up to then.
bool ParseNameTables(const std::string& text, NameTablesSource* source, std::string* error) {
  *source = NameTablesSource();
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Counted before comments and blank lines are skipped, so messages give the line's true
    // position in the text, starting at 1.
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::stringstream cells(line);
    std::string cell;
    while (std::getline(cells, cell, '\t')) fields.push_back(cell);
    // Returns false so that a caller can set the message and leave in one statement.
    auto bad = [&](const char* what) {
      *error = "line " + std::to_string(number) + ": " + what;
      return false;
    };
    auto number_of = [](const std::string& s, uint32_t* value) {
      char* end = nullptr;
      // The whole field must be decimal and at most 0xFFFFFF. A text such as "-1" wraps to the
      // largest unsigned value and so fails the limit.
      const unsigned long v = std::strtoul(s.c_str(), &end, 10);
      if (s.empty() || *end != '\0' || v > 0xFFFFFFu) return false;
      *value = static_cast<uint32_t>(v);
      return true;
    };
    // Tested before the table letters, since "words" would fail the one-letter check. A line with
    // words, 2, 3 and 5 adds three words with weight 5 to class 2. A weight of 0 is accepted here
    // but refused for parts.
    if (fields.size() == 4 && fields[0] == "words") {
      uint32_t nameClass, words, weight;
      if (!number_of(fields[1], &nameClass) || nameClass > 3 || !number_of(fields[2], &words) || words < 1 ||
          words > 3 || !number_of(fields[3], &weight)) {
        return bad("expected words, a class 0 to 3, a word count 1 to 3 and a weight");
      }
      source->wordCounts[nameClass].push_back({words, weight});
      continue;
    }
    if (fields.empty() || fields[0].size() != 1 || fields[0][0] < 'A' || fields[0][0] > 'E') {
      return bad("expected a table A to E or words");
    }
    const uint32_t table = static_cast<uint32_t>(fields[0][0] - 'A');
    uint32_t weight = 1;
    // Tables D and E take no weight column, and their parts keep weight 1. Tables A to C need all
    // three fields.
    const bool final = table >= 3;
    if (fields.size() != (final ? 2u : 3u) || fields[1].empty() || (!final && !number_of(fields[2], &weight)) ||
        weight == 0) {
      return bad(final ? "expected a table and a text" : "expected a table, a text and a positive weight");
    }
    source->parts[table].push_back({fields[1], weight});
  }
  // Checked once all lines are read, as tables may come in any order: A to C need at least two
  // parts, D and E one.
  for (uint32_t t = 0; t < 5; ++t) {
    if (source->parts[t].size() < (t < 3 ? 2u : 1u)) {
      *error = std::string("table ") + static_cast<char>('A' + t) + " has too few parts";
      return false;
    }
  }
  return true;
}

bool ReadNameTables(const std::string& path, NameTablesSource* source, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot open " + path;
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  if (!ParseNameTables(text.str(), source, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

uint32_t WriteStarData(const std::vector<CatalogueStar>& stars, const NameTablesSource& names,
                       const StarDataLayout& layout, BlockBuilder* block) {
  const uint32_t root = block->Align(16);
  block->Reserve(sizeof(StarData));
  for (int i = 0; i < 3; ++i) block->PutU32(root + 4 * i, static_cast<uint32_t>(layout.reference[i]));

  // Records by level and bucket; a cell's records together, in catalogue order.
  struct Placed {
    uint32_t bucket;
    uint64_t cell;
    size_t index;
  };
  // Block offset of each star's record, by catalogue index. Filled while the buckets are written
  // and read by the texts and lists after them, so those must come later. A star's cell level must
  // be below kCellTableCount for it to get a record.
  std::vector<uint32_t> recordOffset(stars.size(), 0);
  const uint32_t tables = block->Align(8);
  block->Reserve(8 * StarData::kCellTableCount);
  block->PointAt(root + 12, tables);
  block->PutU32(root + 16, StarData::kCellTableCount);
  for (uint32_t level = 0; level < StarData::kCellTableCount; ++level) {
    std::vector<Placed> placed;
    for (size_t i = 0; i < stars.size(); ++i) {
      const SystemAddress address = stars[i].record.Address();
      if (address.CellLevel() != level) continue;
      const uint64_t cell = address.CellPart().Value();
      // The bucket is the cell's hash modulo the bucket count, so bucketsPerLevel must not be 0. A
      // reader has to use the same hash and count to find the cell.
      placed.push_back({WangHash64To32(cell) % layout.bucketsPerLevel, cell, i});
    }
    // Sorting by bucket, then cell, makes each bucket one run and each cell one run within it.
    // Stability is what keeps catalogue order inside a cell.
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
      return a.bucket != b.bucket ? a.bucket < b.bucket : a.cell < b.cell;
    });
    // Written for each level, even one without stars. The sizes reserved since the aligned table
    // are multiples of 8, so no new alignment is needed.
    const uint32_t buckets = block->Reserve(8 * layout.bucketsPerLevel);
    block->PointAt(tables + 8 * level, buckets);
    block->PutU32(tables + 8 * level + 4, layout.bucketsPerLevel);
    size_t k = 0;
    // One pass over the sorted list: `k` only moves forward. With stars in buckets 0, 0 and 2,
    // bucket 0 takes entries 0 and 1, bucket 1 none and bucket 2 entry 2.
    for (uint32_t b = 0; b < layout.bucketsPerLevel; ++b) {
      const size_t first = k;
      while (k < placed.size() && placed[k].bucket == b) ++k;
      if (k == first) continue;
      const uint32_t records = block->Align(8);
      block->Reserve(static_cast<uint32_t>(80 * (k - first)));
      block->PointAt(buckets + 8 * b, records);
      block->PutU32(buckets + 8 * b + 4, static_cast<uint32_t>(k - first));
      for (size_t j = first; j < k; ++j) {
        const uint32_t at = records + static_cast<uint32_t>(80 * (j - first));
        SectorStar record = stars[placed[j].index].record;
        // The text fields are cleared in the copy so that the raw 80 bytes carry no pointer from
        // the input. They are linked to text in the block later, at +8 and +20.
        record.name = nullptr;
        record.gliese = nullptr;
        uint8_t bytes[80];
        std::memcpy(bytes, &record, 80);
        for (uint32_t o = 0; o < 80; ++o) block->PutU8(at + o, bytes[o]);
        recordOffset[placed[j].index] = at;
      }
    }
  }
  for (size_t i = 0; i < stars.size(); ++i) {
    if (!stars[i].name.empty()) block->PointAtText(recordOffset[i] + 8, stars[i].name.c_str());
    if (!stars[i].gliese.empty()) block->PointAtText(recordOffset[i] + 20, stars[i].gliese.c_str());
  }

  // The four lists, sorted by their keys.
  auto writeList = [&](uint32_t slot, bool (*has)(const CatalogueStar&), std::string (*key)(const CatalogueStar&)) {
    std::vector<size_t> order;
    for (size_t i = 0; i < stars.size(); ++i) {
      if (has(stars[i])) order.push_back(i);
    }
    // Keys are compared as text, even the numbers, so 100 comes before 99. A search of these lists
    // must compare in the same way. Equal keys stay in catalogue order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return CompareNoCase(key(stars[a]).c_str(), key(stars[b]).c_str()) < 0;
    });
    // The count is stored before the early return, so an empty list still has its 0.
    block->PutU32(slot + 4, static_cast<uint32_t>(order.size()));
    if (order.empty()) return;
    const uint32_t items = block->Align(4);
    block->Reserve(static_cast<uint32_t>(4 * order.size()));
    block->PointAt(slot, items);
    // Each item points at the star's record in its bucket.
    for (size_t j = 0; j < order.size(); ++j)
      block->PointAt(items + static_cast<uint32_t>(4 * j), recordOffset[order[j]]);
  };
  writeList(
      root + 20, [](const CatalogueStar& s) { return !s.name.empty(); }, [](const CatalogueStar& s) { return s.name; });
  // A catalogue number of 0 means the star has none, so it is left out.
  writeList(
      root + 28, [](const CatalogueStar& s) { return s.record.hipparcos != 0; },
      [](const CatalogueStar& s) { return std::to_string(s.record.hipparcos); });
  writeList(
      root + 36, [](const CatalogueStar& s) { return s.record.henryDraper != 0; },
      [](const CatalogueStar& s) { return std::to_string(s.record.henryDraper); });
  writeList(
      root + 44, [](const CatalogueStar& s) { return !s.gliese.empty(); },
      [](const CatalogueStar& s) { return s.gliese; });

  // The named stars, in catalogue order: position in 1/32 LY and the name.
  std::vector<size_t> named;
  for (size_t i = 0; i < stars.size(); ++i) {
    if (!stars[i].name.empty()) named.push_back(i);
  }
  block->PutU32(root + 56, static_cast<uint32_t>(named.size()));
  if (!named.empty()) {
    const uint32_t list = block->Align(4);
    block->Reserve(static_cast<uint32_t>(16 * named.size()));
    block->PointAt(root + 52, list);
    for (size_t j = 0; j < named.size(); ++j) {
      const CatalogueStar& star = stars[named[j]];
      const SystemAddress address = star.record.Address();
      const uint32_t cell[3] = {address.FullX(), address.FullY(), address.FullZ()};
      const uint32_t at = list + static_cast<uint32_t>(16 * j);
      // The record's offsets are relative to its own cell, which may be larger than level 0. For
      // Sol, x is 4992 * 320 + (6 * 320 + 160) = 1599520, the same as 4998 * 320 + 160.
      for (int axis = 0; axis < 3; ++axis) {
        block->PutU32(at + 4 * axis,
                      cell[axis] * static_cast<uint32_t>(kUnitsPerLevel0Cell) + star.record.offsets[axis]);
      }
      block->PointAtText(at + 12, star.name.c_str());
    }
  }

  // The slots for tables A to E follow each other from root + 60, so E is at 92. There is no
  // branch for an empty table, because the parser demands at least one part in each.
  for (uint32_t t = 0; t < 5; ++t) {
    const std::vector<NameTablesSource::Part>& parts = names.parts[t];
    const uint32_t slot = root + 60 + 8 * t;
    block->PutU32(slot + 4, static_cast<uint32_t>(parts.size()));
    const uint32_t entries = block->Align(4);
    block->Reserve(static_cast<uint32_t>(8 * parts.size()));
    block->PointAt(slot, entries);
    for (size_t i = 0; i < parts.size(); ++i) {
      const uint32_t e = entries + static_cast<uint32_t>(8 * i);
      block->PointAtText(e, parts[i].text.c_str());
      block->PutU32(e + 4, parts[i].weight);
    }
  }
  for (uint32_t c = 0; c < 4; ++c) {
    const std::vector<NameTablesSource::WordCount>& counts = names.wordCounts[c];
    // Class 0 lands at root + 132 and class 3 at root + 108.
    const uint32_t slot = root + 108 + 8 * (3 - c);  // stored from class 3 down to class 0
    block->PutU32(slot + 4, static_cast<uint32_t>(counts.size()));
    // A class may have no word counts, as the parser does not require any; its count is then 0 and
    // no pointer is set.
    if (counts.empty()) continue;
    const uint32_t entries = block->Align(4);
    block->Reserve(static_cast<uint32_t>(8 * counts.size()));
    block->PointAt(slot, entries);
    for (size_t i = 0; i < counts.size(); ++i) {
      block->PutU32(entries + static_cast<uint32_t>(8 * i), counts[i].words);
      block->PutU32(entries + static_cast<uint32_t>(8 * i + 4), counts[i].weight);
    }
  }
  return root;
}

}  // namespace standin
