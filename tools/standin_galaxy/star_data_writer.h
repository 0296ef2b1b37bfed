// Writes a star catalogue and name tables root ("StarData") into a block:
// catalogue records bucketed by level and cell hash, the name and
// designation lists sorted, the list of named stars (every named record in
// catalogue order), the name part and word-count tables as given.
// Used by the stand-in galaxy tool and by tests; single-threaded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "galaxy/model/sector_star.h"
#include "tools/standin_generator_data/pack_writer.h"

namespace standin {

// One catalogue record: the record's plain fields (its text slots are
// ignored) and its texts.
struct CatalogueStar {
  SectorStar record{};
  std::string name;    // empty: none
  std::string gliese;  // empty: none
};

struct NameTablesSource {
  struct Part {
    std::string text;
    uint32_t weight;
  };
  struct WordCount {
    uint32_t words;
    uint32_t weight;
  };
  std::vector<Part> parts[5];            // A to E
  std::vector<WordCount> wordCounts[4];  // by name class 0 to 3
};

// Reads name_parts.tsv (see the file). False with a message naming the line.
bool ParseNameTables(const std::string& text, NameTablesSource* source, std::string* error);
bool ReadNameTables(const std::string& path, NameTablesSource* source, std::string* error);

struct StarDataLayout {
  int32_t reference[3] = {0, 0, 0};
  uint32_t bucketsPerLevel = 64;
};

// Writes the root (aligned to 16) and everything it points at; returns the
// root's offset.
uint32_t WriteStarData(const std::vector<CatalogueStar>& stars, const NameTablesSource& names,
                       const StarDataLayout& layout, BlockBuilder* block);

}  // namespace standin
