/*
 * Builds two sorted lookup tables from a font's kerning lists and answers from them without regard
 * to letter case. Fill and the lookups fold characters the same way, so "AV" and "av" share one
 * entry and the later one wins.
 */
#include "engine/graphics/letter_keyed_map.h"

#include <cstring>

void LetterKeyedMap::Fill(const KerningDescription& description) {
  offset_ = description.offset;
  pairs_.clear();
  if (description.pairs != nullptr) {
    for (uint32_t i = 0; i < description.pairCount; ++i) {
      const KerningPair& pair = description.pairs[i];
      if (pair.text == nullptr) continue;
      const size_t length = std::strlen(pair.text);
      if (length != 1 && length != 2) continue;
      const uint8_t a = static_cast<uint8_t>(pair.text[0]);
      // "AV" gives 0x7661 ("v" high, "a" low); "V" alone gives 0x7600, the default's key.
      const uint32_t key = length == 2 ? Key(a, static_cast<uint8_t>(pair.text[1]), 0) : (uint32_t{Fold(a)} << 8);
      pairs_[key] = pair.value;
      pairs_[key + kFlagBit] = pair.flaggedValue;
    }
  }
  characters_.clear();
  if (description.characters != nullptr) {
    for (uint32_t i = 0; i < description.characterCount; ++i) {
      const KerningCharacter& entry = description.characters[i];
      if (entry.text == nullptr || entry.text[0] == 0 || entry.text[1] != 0) continue;
      characters_[Fold(static_cast<uint8_t>(entry.text[0]))] = entry.value;
    }
  }
}

void LetterKeyedMap::Clear() {
  pairs_.clear();
  characters_.clear();
}

float LetterKeyedMap::Kerning(uint8_t first, uint8_t second, uint32_t flag) const {
  const uint32_t key = Key(first, second, flag);
  if (const auto found = pairs_.find(key); found != pairs_.end()) return found->second + offset_;
  // Masking the low byte drops the first character but keeps the flag: 0x17661 falls back to
  // 0x17600.
  const auto fallback = pairs_.find(key & ~uint32_t{0xFF});
  return (fallback != pairs_.end() ? fallback->second : 0.0f) + offset_;
}

const float* LetterKeyedMap::CharacterValue(uint8_t c) const {
  const auto found = characters_.find(Fold(c));
  // The pointer goes straight into the map, so the next Fill or Clear ends its life.
  return found != characters_.end() ? &found->second : nullptr;
}
