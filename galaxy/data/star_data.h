// StarData: the star catalogue and name tables ("StarData", type "StarData",
// tag "sdbx", version 1) as the root record lies in a loaded image, and the
// operations on it: the catalogue stars of a cell, name and designation
// search and completion, and the procedural words of sector and object names.
//
// Bind checks a loaded image before anything reads it: every slot, list and
// text inside the image and terminated (the named-star list's names too), counts x sizes in 64 bits, eight cell
// tables of at least one bucket each, every record at its table's level and
// bucket, the name and designation lists sorted, name tables A to C of at
// least two entries, D and E of at least one, every part weight positive after
// the clamps, word counts 1 to 3. A root that fails gives null and a message.
//
// PrepareNameTables rewrites the name tables in place once per binding (a
// second call does nothing); it runs on the binding thread before anything
// spells a name. After that every operation reads the root only and may run
// on any thread at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "galaxy/model/sector_star.h"
#include "galaxy/model/system_address.h"
#include "src/core/containers/array.h"
#include "src/core/memory/ptr32.h"
#include "src/core/text/string.h"

struct CatalogueBucket {
  Ptr32<SectorStar> records;  // `count` records, 80 bytes each
  uint32_t count;
};
struct CatalogueCellTable {
  Ptr32<CatalogueBucket> buckets;
  uint32_t count;
};
struct CatalogueRecordList {
  Ptr32<Ptr32<SectorStar>> items;
  uint32_t count;
};
struct NamePartEntry {
  Ptr32<const char> text;
  uint32_t weight;  // cumulative after PrepareNameTables
};
struct NamePartTable {
  Ptr32<NamePartEntry> entries;
  uint32_t count;
};
struct WordCountEntry {
  uint32_t words;   // 1 to 3
  uint32_t weight;  // cumulative after PrepareNameTables
};
struct WordCountTable {
  Ptr32<WordCountEntry> entries;
  uint32_t count;
};

// A record of the catalogue's list of named stars (16 bytes): the star's
// position in 1/32 LY from the corner of the cell grid and its name (null:
// none).
struct CatalogueNamedStar {
  int32_t position[3];
  Ptr32<const char> name;
};
static_assert(sizeof(CatalogueNamedStar) == 16, "CatalogueNamedStar mirrors the 16-byte record");

// The cell's first catalogue record, the end of its bucket and the cell.
struct CatalogueCellEntries {
  SectorStar* first = nullptr;
  SectorStar* end = nullptr;
  uint64_t cell = 0;
};

struct StarData {
  enum NamePart { kStarts, kInnerConsonants, kInnerVowels, kFinalConsonants, kFinalVowels };
  static constexpr uint32_t kCellTableCount = 8;
  static constexpr uint32_t kVersion = 1;

  int32_t reference[3];  // reference position, 1/32 LY
  Ptr32<CatalogueCellTable> cellTables;
  uint32_t cellTableCount;
  CatalogueRecordList byName;
  CatalogueRecordList byHipparcos;
  CatalogueRecordList byHenryDraper;
  CatalogueRecordList byGliese;
  Ptr32<uint8_t> entries16;  // named stars, CatalogueNamedStar each
  uint32_t entries16Count;
  NamePartTable parts[5];  // A to E
  uint32_t header6;
  uint32_t header7;
  WordCountTable wordCounts[4];  // name classes 3, 2, 1, 0
  float header5;
  int32_t header3;
  int32_t header4;

  static StarData* Bind(void* image, size_t size, oStringA* error);
  // Once per binding: clamps and accumulates the weights. False when this
  // binding was prepared already (nothing changes).
  bool PrepareNameTables();

  CatalogueCellEntries FindCellEntries(SystemAddress cell) const;
  // Whether a record of a bucket belongs to the cell (its address masked to
  // its own level's cell bits).
  static bool RecordInCell(const SectorStar& record, SystemAddress cell);
  SystemAddress FindByName(const char* text, bool includeCompanions) const;
  SystemAddress FindCatalogueDesignation(const char* text) const;
  void CompleteNames(const char* prefix, oArray<oStringA>* names) const;
  void CompleteCatalogueDesignations(const char* text, oArray<oStringA>* names) const;

  void EncodeWord(uint32_t value, oStringA* word) const;
  void EncodeWord(uint64_t value, oStringA* word) const;
  uint32_t DecodeWord(const char* text, uint32_t length) const;
  oStringA SectorName(uint32_t number) const;
  uint32_t ParseSectorName(const char* text, uint32_t length) const;
  oStringA NameFromNumber(uint64_t number) const;
  oStringA NameFromNumberInClass(uint64_t number, uint32_t nameClass) const;

 private:
  template <class Word>
  void Encode(Word value, oStringA* word) const;
  oStringA SpellWords(uint64_t number, uint32_t words) const;
};
static_assert(sizeof(StarData) == 152, "StarData mirrors the 152-byte root record");
static_assert(offsetof(StarData, byName) == 20 && offsetof(StarData, entries16) == 52 &&
                  offsetof(StarData, parts) == 60 && offsetof(StarData, header6) == 100 &&
                  offsetof(StarData, wordCounts) == 108 && offsetof(StarData, header5) == 140,
              "StarData field offsets");

// A number of the same bit length as v, a bijection on each bit length; 0
// for 0.
uint64_t PermuteBitLength(uint64_t v);
// a, e, i, o, u in either case; every other byte (y included) is a consonant.
bool IsNameVowel(char c);
// Case-insensitive comparison folding only A to Z.
int CompareNoCase(const char* a, const char* b);
