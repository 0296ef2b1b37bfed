/*
 * Validates a name record in its memory block and then builds names from it. CheckNpcNameData must
 * pass before GenerateNpcName is called, because the generator follows slots and counts without
 * testing their bounds. Generation finds the key's group, picks a pattern by weight, draws four
 * words and hands them to FillNamePattern. Nothing is kept between calls apart from the state of
 * the caller's random service.
 */
#include "game/ai_groups/npc_name_data.h"

#include <cmath>
#include <cstring>
#include <string>

#include "engine/objects/random_service.h"

using resource_checks::ArrayInside;
using resource_checks::NameInside;
using resource_checks::RootInside;

namespace {

// A null slot or a text that ends inside the block.
bool OptionalName(Ptr32<const char> slot, ResourceBlock block) { return slot.IsNull() || NameInside(slot, block); }

// Equal without regard to the case of A to Z.
bool EqualNoCase(const char* a, const char* b) {
  // Folding only A to Z by hand keeps the result independent of the locale. When one text is
  // shorter, its terminator differs from the other's character, so neither is read past its end.
  for (;; ++a, ++b) {
    const char x = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a - 'A' + 'a') : *a;
    const char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b - 'A' + 'a') : *b;
    if (x != y) return false;
    if (x == '\0') return true;
  }
}

// The first list with a matching name wins, unlike the pattern groups, where the last one does.
const NpcWordList* FindList(const NpcNameData& data, const char* name) {
  if (name == nullptr) return nullptr;
  const NpcWordList* lists = data.lists.Get();
  for (uint32_t i = 0; i < data.listCount && lists != nullptr; ++i) {
    const char* listName = lists[i].name.Get();
    if (listName != nullptr && EqualNoCase(listName, name)) return &lists[i];
  }
  return nullptr;
}

const char* DrawWord(const NpcNameData& data, Ptr32<const char> listName, RandomService& random) {
  const NpcWordList* list = FindList(data, listName.Get());
  // An empty list has no word to draw (an index below 0 words).
  if (list == nullptr || list->count == 0 || list->words.Get() == nullptr) return nullptr;
  // The cast keeps its value because the check refuses counts above INT32_MAX.
  const int32_t index = random.IntRange(0, static_cast<int32_t>(list->count));
  return list->words.Get()[index].Get();
}

}  // namespace

const char* CheckNpcNameData(const void* record, ResourceBlock block) {
  // The checks run from the outside in: the record before its fields are read, each array before
  // its elements, each text before use. Moving a read ahead of its check could touch memory
  // outside the block.
  if (!RootInside(record, sizeof(NpcNameData), block)) return "the record lies outside its block";
  const auto& data = *static_cast<const NpcNameData*>(record);
  if (data.listCount > INT32_MAX || !ArrayInside(data.lists, data.listCount, block)) {
    return "word lists outside the block";
  }
  const NpcWordList* lists = data.lists.Get();
  for (uint32_t i = 0; i < data.listCount; ++i) {
    if (!NameInside(lists[i].name, block)) return "a word list's name does not end inside the block";
    if (lists[i].count > INT32_MAX || !ArrayInside(lists[i].words, lists[i].count, block)) {
      return "words outside the block";
    }
    const Ptr32<const char>* words = lists[i].words.Get();
    for (uint32_t w = 0; w < lists[i].count; ++w) {
      if (!NameInside(words[w], block)) return "a word does not end inside the block";
    }
  }
  if (!ArrayInside(data.groups, data.groupCount, block)) return "pattern groups outside the block";
  const NpcPatternGroup* groups = data.groups.Get();
  for (uint32_t g = 0; g < data.groupCount; ++g) {
    if (!NameInside(groups[g].key, block)) return "a pattern group's key does not end inside the block";
    if (!ArrayInside(groups[g].patterns, groups[g].count, block)) return "patterns outside the block";
    const NpcNamePattern* patterns = groups[g].patterns.Get();
    for (uint32_t p = 0; p < groups[g].count; ++p) {
      const NpcNamePattern& pattern = patterns[p];
      if (!NameInside(pattern.format, block)) return "a pattern's format does not end inside the block";
      // These slots may be null, which DrawWord later treats as a place without a word.
      if (!OptionalName(pattern.firstList, block) || !OptionalName(pattern.thirdList, block) ||
          !OptionalName(pattern.fourthList, block)) {
        return "a pattern's list name does not end inside the block";
      }
      if (!std::isfinite(pattern.weight)) return "a pattern's weight is not finite";
    }
  }
  return nullptr;
}

oStringA FillNamePattern(const char* format, const char* const words[4]) {
  std::string out;
  int placed = 0;
  for (const char* c = format; c != nullptr && *c != '\0'; ++c) {
    // Looking at c[1] stays inside the text, since c[0] is not the terminator.
    if (c[0] == '%' && c[1] == 's' && placed < 4) {
      if (const char* word = words[placed]) out += word;
      // A null word uses up its place too, so later words do not slide forward: "%s %s-%s" with
      // "A", null, "B" gives "A -B".
      ++placed;
      ++c;
      continue;
    }
    out.push_back(*c);
  }
  return oStringA(out.c_str());
}

bool GenerateNpcName(const NpcNameData& data, const char* key, RandomService& random, oStringA* name) {
  if (key == nullptr || name == nullptr) return false;
  const NpcPatternGroup* groups = data.groups.Get();
  const NpcPatternGroup* group = nullptr;
  for (uint32_t g = 0; g < data.groupCount && groups != nullptr; ++g) {
    const char* groupKey = groups[g].key.Get();
    // The search goes on after a match so that a later group with the same key replaces an earlier
    // one.
    if (groupKey != nullptr && std::strcmp(groupKey, key) == 0) group = &groups[g];
  }
  if (group == nullptr || group->count == 0 || group->patterns.Get() == nullptr) return false;
  const NpcNamePattern* patterns = group->patterns.Get();
  float sum = 0.0f;
  for (uint32_t p = 0; p < group->count; ++p) sum += patterns[p].weight;
  float d = random.FloatRange(0.0f, sum);
  const NpcNamePattern* chosen = nullptr;
  for (uint32_t p = 0; p < group->count; ++p) {
    // With weights 1, 2, 1 the sum is 4. A draw of 2.5 gives d = 2.5, 1.5, -0.5 at the three
    // patterns, so the second is the last candidate and wins.
    if (d >= 0.0f) chosen = &patterns[p];
    d -= patterns[p].weight;
  }
  if (chosen == nullptr) return false;
  const char* words[4];
  // The first two draws are independent and may give the same word. A missing list takes no draw,
  // so the order and number of draws here decide which names a given random sequence yields.
  words[0] = DrawWord(data, chosen->firstList, random);
  words[1] = DrawWord(data, chosen->firstList, random);
  words[2] = DrawWord(data, chosen->thirdList, random);
  words[3] = DrawWord(data, chosen->fourthList, random);
  *name = FillNamePattern(chosen->format.Get(), words);
  return true;
}
