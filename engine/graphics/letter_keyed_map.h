// LetterKeyedMap: the kerning table of the 3D text fonts. An ordered map
// from a 17-bit key to an advance adjustment, plus a global offset added to
// every answer, and a second map from one character to a value. Key =
// (second << 8) | first | (flag << 16), both characters folded to lower
// case when they are "A" to "Z"; a key whose first character is 0 holds the
// default for a second character.
//
// Threads: filled and read by its owner's thread. Bad input: the kerning
// description comes with the font data: null lists count as empty, pair
// texts of other than one or two characters and character texts of other
// than one character are skipped, null texts too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

struct KerningPair {
  const char* text;  // "AV" (a pair) or "V" (the default for a second character)
  float value;       // flag 0
  float flaggedValue;
};

struct KerningCharacter {
  const char* text;
  float value;
};

struct KerningDescription {
  float offset = 0.0f;
  const KerningPair* pairs = nullptr;
  uint32_t pairCount = 0;
  const KerningCharacter* characters = nullptr;
  uint32_t characterCount = 0;
};

class LetterKeyedMap {
 public:
  static constexpr uint32_t kFlagBit = 0x10000;

  static uint8_t Fold(uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + 32) : c; }
  static uint32_t Key(uint8_t first, uint8_t second, uint32_t flag) {
    return (uint32_t{Fold(second)} << 8) | Fold(first) | (flag != 0 ? kFlagBit : 0);
  }

  // Stores the offset, empties and refills both maps from the description.
  void Fill(const KerningDescription& description);
  void Clear();
  // The pair's value, else the second character's default (0 when absent),
  // plus the offset.
  float Kerning(uint8_t first, uint8_t second, uint32_t flag) const;
  // The folded character's value, or null.
  const float* CharacterValue(uint8_t c) const;

  float offset() const { return offset_; }
  size_t PairCount() const { return pairs_.size(); }
  size_t CharacterCount() const { return characters_.size(); }

 private:
  float offset_ = 0.0f;
  std::map<uint32_t, float> pairs_;
  std::map<uint8_t, float> characters_;
};
