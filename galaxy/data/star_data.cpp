/*
 * Validates a loaded star catalogue in place, finds records by cell, name or catalogue
 * designation, and converts numbers to pronounceable names and back. Bind comes first and proves
 * the bounds and sort orders that the lookups use unchecked. PrepareNameTables must then run
 * before any name is spelt or parsed, because it rewrites the weights in the image as running
 * sums, which Encode and DecodeWord read as ranges. Record lookups need only Bind. A mutex guards
 * the list of prepared roots, the one piece of state kept outside the image.
 */
#include "galaxy/data/star_data.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "galaxy/data/density_grid.h"
#include "galaxy/model/fixed_point.h"

namespace {

// Rows are tried in table order and the first match decides. `list` selects both the sorted list
// and the kind of key that DesignationKey builds.
struct CatalogueRow {
  const char* longName;
  const char* shortName;
  uint32_t list;  // 0 Hipparcos, 1 Henry Draper, 2 Gliese
};
const CatalogueRow kCatalogueNameTable[3] = {{"Hipparcos", "HIP", 0}, {"Henry Draper", "HD", 1}, {"Gliese", "GL", 2}};

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Folds ASCII letters only and compares bytes as unsigned, so the order does not depend on locale
// and bytes above 127 sort last. Bind checks list order with this comparison and the searches use
// it too, so a change here must suit the stored lists.
int CompareNoCaseN(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = static_cast<unsigned char>(Fold(a[i]));
    const unsigned char y = static_cast<unsigned char>(Fold(b[i]));
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
  return 0;
}

// Bound roots whose name tables are prepared (one preparation per binding).
std::mutex gPreparedLock;
// Built on first use, so static initialisation order does not matter. Callers hold gPreparedLock
// while they use the returned list.
std::vector<const StarData*>& Prepared() {
  static std::vector<const StarData*> prepared;
  return prepared;
}

// A zero-terminated text wholly inside the image.
bool TextInImage(const char* text, const ImageSpan& image) {
  if (!image.Holds(text, 1)) return false;
  // The search for the terminator stops at the image's end, so an unterminated last text is
  // refused without reading past it.
  const size_t room = image.size - static_cast<size_t>(reinterpret_cast<const uint8_t*>(text) - image.begin);
  return std::memchr(text, 0, room) != nullptr;
}

template <class T>
bool ArrayInImage(const T* items, uint64_t count, const ImageSpan& image) {
  // An empty array passes whatever its pointer is, so callers must not dereference it without
  // looking at the count.
  if (count == 0) return true;
  return image.Holds(items, count * sizeof(T)) && IsAlignedTo(items, alignof(T));
}

bool RecordTextsValid(const SectorStar& record, const ImageSpan& image) {
  if (!record.name.IsNull() && !TextInImage(record.name.Get(), image)) return false;
  if (!record.gliese.IsNull() && !TextInImage(record.gliese.Get(), image)) return false;
  return true;
}

// The sort key of a record in designation list `list`.
const char* DesignationKey(const SectorStar& record, uint32_t list, char* buffer, size_t size) {
  // Gliese keys point into the image while the numeric ones live in the caller's buffer and last
  // only until it is reused. Numbers are compared as decimal text, so "1000" sorts before "999".
  // Sixteen bytes hold the ten digits of the largest 32-bit value.
  if (list == 2) return record.gliese.IsNull() ? "" : record.gliese.Get();
  std::snprintf(buffer, size, "%u", list == 0 ? record.hipparcos : record.henryDraper);
  return buffer;
}

const char* NameKey(const SectorStar& record) { return record.name.IsNull() ? "" : record.name.Get(); }

// Matches when the whole catalogue name has been consumed, and sets `rest` just behind it; no
// blank is needed, so "HIP123" works. With `completion`, text that ends early matches too, leaving
// `rest` at its terminator: "hipp" matches "Hipparcos", and empty text matches every name.
bool MatchesCataloguePrefix(const char* text, const char* name, bool completion, const char** rest) {
  size_t i = 0;
  while (text[i] != 0 && name[i] != 0) {
    if (Fold(text[i]) != Fold(name[i])) return false;
    ++i;
  }
  if (name[i] == 0 || (completion && text[i] == 0)) {
    *rest = text + i;
    return true;
  }
  return false;
}

const char* SkipBlanks(const char* text) {
  while (*text == ' ') ++text;
  return text;
}

// The last running sum is the total, so this holds only after PrepareNameTables. Bind guarantees
// at least one entry.
uint32_t Total(const NamePartTable& table) { return table.entries.Get()[table.count - 1].weight; }

}  // namespace

bool IsNameVowel(char c) {
  const char f = Fold(c);
  return f == 'a' || f == 'e' || f == 'i' || f == 'o' || f == 'u';
}

int CompareNoCase(const char* a, const char* b) { return CompareNoCaseN(a, b, SIZE_MAX); }

// Takes a writable image because PrepareNameTables later changes the weights inside it.
StarData* StarData::Bind(void* image, size_t size, oStringA* error) {
  auto fail = [error](const char* what) -> StarData* {
    if (error) error->Format("star data: %s", what);
    return nullptr;
  };
  const ImageSpan span{static_cast<const uint8_t*>(image), size};
  if (image == nullptr || size < sizeof(StarData)) return fail("image smaller than the root");
  if (!IsAlignedTo(image, 8)) return fail("image not aligned");
  StarData* root = static_cast<StarData*>(image);

  if (root->cellTableCount != kCellTableCount) return fail("not eight cell tables");
  const CatalogueCellTable* tables = root->cellTables.Get();
  if (!ArrayInImage(tables, kCellTableCount, span)) return fail("cell tables outside the image");
  for (uint32_t level = 0; level < kCellTableCount; ++level) {
    const CatalogueCellTable& table = tables[level];
    if (table.count == 0) return fail("a cell table without buckets");
    const CatalogueBucket* buckets = table.buckets.Get();
    if (!ArrayInImage(buckets, table.count, span)) return fail("buckets outside the image");
    for (uint32_t b = 0; b < table.count; ++b) {
      const SectorStar* records = buckets[b].records.Get();
      if (buckets[b].count != 0 && records == nullptr) return fail("bucket records outside the arena");
      if (!ArrayInImage(records, buckets[b].count, span)) return fail("bucket records outside the image");
      for (uint32_t r = 0; r < buckets[b].count; ++r) {
        const SectorStar& record = records[r];
        const SystemAddress address = record.Address();
        if (address.CellLevel() != level) return fail("a record in the cell table of another level");
        // FindCellEntries uses the same hash and modulus and looks in one bucket only, so a record
        // filed elsewhere could not be found.
        if (WangHash64To32(address.CellPart().Value()) % table.count != b) return fail("a record in the wrong bucket");
        if (!RecordTextsValid(record, span)) return fail("a record's text outside the image or not terminated");
      }
    }
  }

  const CatalogueRecordList* lists[4] = {&root->byName, &root->byHipparcos, &root->byHenryDraper, &root->byGliese};
  for (uint32_t l = 0; l < 4; ++l) {
    const CatalogueRecordList& list = *lists[l];
    const Ptr32<SectorStar>* items = list.items.Get();
    if (list.count != 0 && items == nullptr) return fail("a list outside the arena");
    if (!ArrayInImage(items, list.count, span)) return fail("a list outside the image");
    const char* previous = nullptr;
    // Two buffers take turns so that `previous` still holds its text while the next numeric key is
    // printed.
    char buffers[2][16];
    for (uint32_t i = 0; i < list.count; ++i) {
      const SectorStar* record = items[i].Get();
      if (!ArrayInImage(record, 1, span) || record == nullptr) return fail("a list entry outside the image");
      if (!RecordTextsValid(*record, span)) return fail("a record's text outside the image or not terminated");
      if ((l == 0 && record->name.IsNull()) || (l == 3 && record->gliese.IsNull())) {
        return fail("a listed record without its name or designation");
      }
      const char* key = l == 0 ? NameKey(*record) : DesignationKey(*record, l - 1, buffers[i & 1], 16);
      // Equal neighbours are allowed. The binary searches depend on this order.
      if (previous != nullptr && CompareNoCase(previous, key) > 0) return fail("a list out of order");
      previous = key;
    }
  }
  if (root->entries16Count != 0 && !span.Holds(root->entries16.Get(), uint64_t{root->entries16Count} * 16)) {
    return fail("16-byte records outside the image");
  }
  for (uint32_t i = 0; i < root->entries16Count; ++i) {
    CatalogueNamedStar named;
    // Copied out because the 16-byte records are checked for bounds but not for alignment.
    std::memcpy(&named, root->entries16.Get() + uint64_t{i} * 16, sizeof(named));
    if (!named.name.IsNull() && !TextInImage(named.name.Get(), span)) {
      return fail("a named star's name outside the image or not terminated");
    }
  }

  for (uint32_t p = 0; p < 5; ++p) {
    const NamePartTable& table = root->parts[p];
    // The starting and inner tables need two entries of non-zero weight so that every entry is
    // narrower than the total. With a single entry Encode would map a value to itself and never
    // shrink it.
    if (table.count < (p < kFinalConsonants ? 2u : 1u)) return fail("a name part table with too few entries");
    const NamePartEntry* entries = table.entries.Get();
    if (!ArrayInImage(entries, table.count, span) || entries == nullptr) return fail("name parts outside the image");
    uint64_t sum = 0;
    for (uint32_t i = 0; i < table.count; ++i) {
      if (!TextInImage(entries[i].text.Get(), span)) return fail("a name part outside the image or not terminated");
      if (p < kFinalConsonants && entries[i].weight == 0) return fail("a name part of weight 0");
      sum += entries[i].weight;
    }
    // Keeps the running sums of PrepareNameTables within their 32-bit fields.
    if (sum > 0xFFFFFFFFu) return fail("name part weights beyond 32 bits");
  }
  for (uint32_t c = 0; c < 4; ++c) {
    const WordCountTable& table = root->wordCounts[c];
    const WordCountEntry* entries = table.entries.Get();
    if (table.count != 0 && (entries == nullptr || !ArrayInImage(entries, table.count, span))) {
      return fail("word counts outside the image");
    }
    uint64_t sum = 0;
    for (uint32_t i = 0; i < table.count; ++i) {
      // SpellWords has room for three words and divides by the word count, so neither 0 nor 4 may
      // get through.
      if (entries[i].words < 1 || entries[i].words > 3) return fail("a word count outside 1 to 3");
      sum += entries[i].weight;
    }
    if (sum > 0xFFFFFFFFu) return fail("word count weights beyond 32 bits");
  }

  // Forgets an earlier preparation at this address, so that a new image loaded into the same
  // memory has its own weights summed.
  std::lock_guard<std::mutex> guard(gPreparedLock);
  std::vector<const StarData*>& prepared = Prepared();
  for (size_t i = 0; i < prepared.size(); ++i) {
    if (prepared[i] == root) {
      prepared.erase(prepared.begin() + static_cast<ptrdiff_t>(i));
      break;
    }
  }
  return root;
}

// Runs once per binding: a second pass would sum weights that are already sums. False means that
// the root was already marked.
bool StarData::PrepareNameTables() {
  {
    std::lock_guard<std::mutex> guard(gPreparedLock);
    for (const StarData* done : Prepared()) {
      if (done == this) return false;
    }
    Prepared().push_back(this);
  }
  const uint32_t countD = parts[kFinalConsonants].count;
  const uint32_t countE = parts[kFinalVowels].count;
  // Caps on a single part's weight. Once Encode's quotient is 0, the value left is below the
  // chosen weight; keeping that weight within the number of final parts that can follow lets the
  // word end there.
  const uint32_t clamps[3] = {countD < countE ? countD : countE, countE, countD};
  for (uint32_t p = 0; p < 3; ++p) {
    NamePartEntry* entries = parts[p].entries.Get();
    uint32_t sum = 0;
    for (uint32_t i = 0; i < parts[p].count; ++i) {
      // With a cap of 30, weights 5, 40 and 3 become the running sums 5, 35 and 38.
      sum += entries[i].weight < clamps[p] ? entries[i].weight : clamps[p];
      entries[i].weight = sum;
    }
  }
  for (uint32_t p = kFinalConsonants; p <= kFinalVowels; ++p) {
    NamePartEntry* entries = parts[p].entries.Get();
    // Gives every final part a range of width 1, so that its value is simply its index, as
    // Encode's direct lookup assumes.
    for (uint32_t i = 0; i < parts[p].count; ++i) entries[i].weight = i + 1;
  }
  // Word counts are summed without a cap, since NameFromNumberInClass only compares against them.
  for (WordCountTable& table : wordCounts) {
    WordCountEntry* entries = table.entries.Get();
    uint32_t sum = 0;
    for (uint32_t i = 0; i < table.count; ++i) {
      sum += entries[i].weight;
      entries[i].weight = sum;
    }
  }
  return true;
}

bool StarData::RecordInCell(const SectorStar& record, SystemAddress cell) {
  return record.Address().CellPart() == cell;
}

// `cell` must be a bare cell address, because it is hashed and compared whole with each record's
// cell part. The range returned runs from the first match to the bucket's end and may include
// records of other cells that share the bucket. No match gives an empty result.
CatalogueCellEntries StarData::FindCellEntries(SystemAddress cell) const {
  const CatalogueCellTable& table = cellTables.Get()[cell.CellLevel()];
  const CatalogueBucket& bucket = table.buckets.Get()[WangHash64To32(cell.Value()) % table.count];
  SectorStar* records = bucket.records.Get();
  for (uint32_t i = 0; i < bucket.count; ++i) {
    if (RecordInCell(records[i], cell)) return {records + i, records + bucket.count, cell.Value()};
  }
  return {};
}

// Finds the first entry not less than the text, so among equal names only the first is considered.
// An unknown name, or a companion when those are not wanted, gives a default address.
SystemAddress StarData::FindByName(const char* text, bool includeCompanions) const {
  const Ptr32<SectorStar>* items = byName.items.Get();
  uint32_t lo = 0, hi = byName.count;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (CompareNoCase(NameKey(*items[mid].Get()), text) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo == byName.count) return SystemAddress();
  const SectorStar& record = *items[lo].Get();
  if (CompareNoCase(NameKey(record), text) != 0) return SystemAddress();
  if (!includeCompanions && record.primaryId != -1) return SystemAddress();
  return record.Address();
}

namespace {

// The first entry of a designation list whose key is not less than `key`.
uint32_t LowerBound(const CatalogueRecordList& list, uint32_t which, const char* key) {
  const Ptr32<SectorStar>* items = list.items.Get();
  // One buffer is enough, as each key is used up by its comparison before the next is printed.
  char buffer[16];
  uint32_t lo = 0, hi = list.count;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (CompareNoCase(DesignationKey(*items[mid].Get(), which, buffer, sizeof(buffer)), key) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

}  // namespace

// "hd 48915" fails against "Henry Draper" at the second letter, matches "HD" and leaves "48915" to
// search for. The number must match as text, so leading zeros find nothing. Once a catalogue name
// matches, a miss in its list ends the search.
SystemAddress StarData::FindCatalogueDesignation(const char* text) const {
  const CatalogueRecordList* lists[3] = {&byHipparcos, &byHenryDraper, &byGliese};
  for (const CatalogueRow& row : kCatalogueNameTable) {
    const char* rest = nullptr;
    if (!MatchesCataloguePrefix(text, row.longName, false, &rest) &&
        !MatchesCataloguePrefix(text, row.shortName, false, &rest)) {
      continue;
    }
    rest = SkipBlanks(rest);
    const CatalogueRecordList& list = *lists[row.list];
    const uint32_t at = LowerBound(list, row.list, rest);
    if (at == list.count) return SystemAddress();
    char buffer[16];
    const SectorStar& record = *list.items.Get()[at].Get();
    if (CompareNoCase(DesignationKey(record, row.list, buffer, sizeof(buffer)), rest) != 0) return SystemAddress();
    return record.Address();
  }
  return SystemAddress();
}

void StarData::CompleteCatalogueDesignations(const char* text, oArray<oStringA>* names) const {
  const CatalogueRecordList* lists[3] = {&byHipparcos, &byHenryDraper, &byGliese};
  for (const CatalogueRow& row : kCatalogueNameTable) {
    const char* rest = nullptr;
    // Suggestions repeat the form that was matched, long or short. The long one is tried first, so
    // "hip" yields names beginning with "Hipparcos".
    const char* form = row.longName;
    if (!MatchesCataloguePrefix(text, row.longName, true, &rest)) {
      form = row.shortName;
      if (!MatchesCataloguePrefix(text, row.shortName, true, &rest)) continue;
    }
    rest = SkipBlanks(rest);
    const size_t n = std::strlen(rest);
    const CatalogueRecordList& list = *lists[row.list];
    char buffer[16];
    // Keys are sorted as text, so those sharing a prefix lie together and the loop can stop at the
    // first mismatch: "12" is followed by "120", "1200" and "121". An empty rest matches the whole
    // list.
    for (uint32_t i = LowerBound(list, row.list, rest); i < list.count; ++i) {
      const SectorStar& record = *list.items.Get()[i].Get();
      const char* key = DesignationKey(record, row.list, buffer, sizeof(buffer));
      if (CompareNoCaseN(key, rest, n) != 0) break;
      names->Append(row.list == 2
                        ? oStringA::FromFormat("%s %s", form, key)
                        : oStringA::FromFormat("%s %u", form, row.list == 0 ? record.hipparcos : record.henryDraper));
    }
    // Only the first matching catalogue is offered, so "h" completes to Hipparcos and not to Henry
    // Draper.
    return;
  }
}

void StarData::CompleteNames(const char* prefix, oArray<oStringA>* names) const {
  const size_t n = std::strlen(prefix);
  const Ptr32<SectorStar>* items = byName.items.Get();
  uint32_t lo = 0, hi = byName.count;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (CompareNoCase(NameKey(*items[mid].Get()), prefix) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  for (uint32_t i = lo; i < byName.count; ++i) {
    const SectorStar& record = *items[i].Get();
    if (CompareNoCaseN(NameKey(record), prefix, n) != 0) break;
    // Companions are passed over without ending the scan, since names with the prefix may follow
    // them.
    if (record.primaryId == -1) names->Append(oStringA(NameKey(record)));
  }
}

// Spells v by repeated division. The remainder selects a part by its range, and the quotient
// together with the offset inside that range becomes the next v. With running sums 5, 35 and 38, v
// = 100 gives r = 24 and q = 2, picks the entry covering 5 to 34 (width 30), and goes on with 2 x
// 30 + 19 = 79. The value never grows, so Word cannot overflow.
template <class Word>
void StarData::Encode(Word v, oStringA* word) const {
  const NamePartTable* table = &parts[kStarts];
  for (;;) {
    const NamePartEntry* entries = table->entries.Get();
    const Word total = Total(*table);
    const Word r = v % total;
    const Word q = v / total;
    // The entry i with cum(i - 1) <= r < cum(i), by halving steps from the
    // largest power of two not above the count.
    uint32_t step = 1;
    while (step * 2 <= table->count) step *= 2;
    // The last running sum exceeds r, so the search always ends on a valid entry.
    uint32_t i = 0;  // the answer lies in [i, count)
    for (; step != 0; step >>= 1) {
      if (i + step <= table->count && entries[i + step - 1].weight <= r) i += step;
    }
    const Word lo = i == 0 ? 0 : entries[i - 1].weight;
    const Word w = entries[i].weight - lo;
    const char* text = entries[i].text.Get();
    word->AppendCString(text);
    v = q * w + (r - lo);
    // Vowel and consonant parts alternate, which is what lets DecodeWord find the part boundaries
    // again. A value small enough to index the matching final table closes the word.
    if (IsNameVowel(text[0])) {
      if (v < parts[kFinalConsonants].count) {
        word->AppendCString(parts[kFinalConsonants].entries.Get()[v].text.Get());
        return;
      }
      table = &parts[kInnerConsonants];
    } else {
      if (v < parts[kFinalVowels].count) {
        word->AppendCString(parts[kFinalVowels].entries.Get()[v].text.Get());
        return;
      }
      table = &parts[kInnerVowels];
    }
  }
}

void StarData::EncodeWord(uint32_t value, oStringA* word) const { Encode<uint32_t>(value, word); }
void StarData::EncodeWord(uint64_t value, oStringA* word) const { Encode<uint64_t>(value, word); }

// Undoes Encode from the last part to the first, splitting the word where vowels and consonants
// change. An empty word or an unknown part gives 0, which callers cannot tell from a word that
// encodes 0.
uint32_t StarData::DecodeWord(const char* text, uint32_t length) const {
  if (length == 0) return 0;
  uint32_t end = length;
  const NamePartTable* table = IsNameVowel(text[end - 1]) ? &parts[kFinalVowels] : &parts[kFinalConsonants];
  uint32_t sum = 0;
  for (;;) {
    const bool vowel = IsNameVowel(text[end - 1]);
    uint32_t start = end - 1;
    while (start > 0 && IsNameVowel(text[start - 1]) == vowel) --start;
    // The run that begins the word comes from the starting table, whichever inner table was chosen
    // for it below.
    if (start == 0) table = &parts[kStarts];
    const uint32_t partLength = end - start;
    const NamePartEntry* entries = table->entries.Get();
    uint32_t found = table->count;
    for (uint32_t i = 0; i < table->count; ++i) {
      const char* candidate = entries[i].text.Get();
      // Lengths must agree first, or a part that merely begins like the run would match.
      if (std::strlen(candidate) == partLength && CompareNoCaseN(candidate, text + start, partLength) == 0) {
        found = i;
        break;
      }
    }
    if (found == table->count) return 0;
    const uint32_t lo = found == 0 ? 0 : entries[found - 1].weight;
    const uint32_t w = entries[found].weight - lo;
    if (w == 0) return 0;
    // Inverts one Encode step: with width 30, lower bound 5 and total 38, 79 gives 19 + 38 x 2 + 5
    // = 100.
    sum = (sum % w) + Total(*table) * (sum / w) + lo;
    if (start == 0) return sum;
    table = IsNameVowel(text[start - 1]) ? &parts[kInnerVowels] : &parts[kInnerConsonants];
    end = start;
  }
}

// Deals the bits out in turn: bit k goes to word k % words at position k / words. With two words,
// 6 (binary 110) becomes the values 2 and 1. `words` must be 1 to 3.
oStringA StarData::SpellWords(uint64_t number, uint32_t words) const {
  uint64_t values[3] = {0, 0, 0};
  for (uint32_t k = 0; k < 64; ++k) {
    if ((number >> k) & 1u) values[k % words] |= uint64_t{1} << (k / words);
  }
  oStringA name;
  for (uint32_t i = 0; i < words; ++i) {
    if (i != 0) name.AppendChar(' ');
    EncodeWord(values[i], &name);
  }
  return name;
}

oStringA StarData::SectorName(uint32_t number) const {
  const uint32_t maximum = number < 16384 ? 1 : 2;
  // The hash depends on the number alone, so a sector always gets the same word count. Numbers
  // below 16384 get one word, the others one or two.
  const uint32_t words = JenkinsHash32(number) % maximum + 1;
  uint32_t values[2] = {0, 0};
  for (uint32_t k = 0; k < 32; ++k) {
    if ((number >> k) & 1u) values[k % words] |= uint32_t{1} << (k / words);
  }
  oStringA name;
  for (uint32_t i = 0; i < words; ++i) {
    if (i != 0) name.AppendChar(' ');
    EncodeWord(values[i], &name);
  }
  return name;
}

// Splits at blanks, decodes each word and interleaves the bits again, so that the values 2 and 1
// give back 6. A result of 0 stands for failure.
uint32_t StarData::ParseSectorName(const char* text, uint32_t length) const {
  uint32_t values[2] = {0, 0};
  uint32_t words = 0;
  uint32_t start = 0;
  // The step at i == length acts as a closing blank, so the last word is decoded like the others.
  for (uint32_t i = 0; i <= length; ++i) {
    if (i < length && text[i] != ' ') continue;
    if (words == 2) return 0;  // three or more words
    values[words++] = DecodeWord(text + start, i - start);
    start = i + 1;
  }
  if ((values[0] | values[1]) == 0) return 0;
  uint32_t result = 0;
  for (uint32_t k = 0; k < 32; ++k) {
    const uint32_t bit = k / words;
    if (bit < 32 && ((values[k % words] >> bit) & 1u)) result |= uint32_t{1} << k;
  }
  return result;
}

namespace {
// Small numbers are held to fewer words, because dealing out their few bits would leave words with
// almost nothing to spell.
uint32_t MaximumWords(uint64_t v) { return v < (uint64_t{1} << 14) ? 1 : v < (uint64_t{1} << 21) ? 2 : 3; }
}  // namespace

oStringA StarData::NameFromNumber(uint64_t number) const {
  return SpellWords(number, WangHash64To32(number) % MaximumWords(number) + 1);
}

// The tables are stored in reverse order of class. Running sums 60, 90 and 100 for 1, 2 and 3
// words send 175 to 75, hence two words, but 175 is below 2^14 and is still spelt as one. A class
// above 3 or an empty table also gives one word.
oStringA StarData::NameFromNumberInClass(uint64_t number, uint32_t nameClass) const {
  uint32_t f = 1;
  if (nameClass < 4) {
    const WordCountTable& table = wordCounts[3 - nameClass];
    const WordCountEntry* entries = table.entries.Get();
    const uint32_t total = table.count == 0 ? 0 : entries[table.count - 1].weight;
    if (total != 0) {
      const uint64_t e = number % total;
      for (uint32_t i = 0; i < table.count; ++i) {
        if (e < entries[i].weight) {
          f = entries[i].words;
          break;
        }
      }
    }
  }
  const uint32_t maximum = MaximumWords(number);
  return SpellWords(number, f < maximum ? f : maximum);
}

// Shuffles numbers among those of the same bit length, so small numbers stay small and no two
// collide. The top bit is kept; the bits below it are multiplied by an odd constant, reversed and
// multiplied by another, each step reversible within the mask. The numbers 4, 5, 6 and 7 become 4,
// 6, 7 and 5.
uint64_t PermuteBitLength(uint64_t v) {
  if (v == 0) return 0;
  uint32_t bits = 64;
  while (((v >> (bits - 1)) & 1u) == 0) --bits;
  const uint64_t top = uint64_t{1} << (bits - 1);
  const uint64_t mask = top - 1;
  const uint64_t s = v * 0xB334B03507A678CDull;
  uint64_t r = 0;
  for (uint32_t k = 0; k + 1 < bits; ++k) {
    // Reversal brings the high product bits, which depend on all the lower ones, down to where the
    // second multiplication spreads them upwards.
    if ((s >> k) & 1u) r |= uint64_t{1} << (bits - 2 - k);
  }
  return top + ((r * 0x86DDF4E283DCB99Full) & mask);
}
