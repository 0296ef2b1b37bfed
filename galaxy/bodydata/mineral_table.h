// MineralTable: the materials the rocks of one ring class are made of, by
// weight, with the lowest and highest amount a rock carries; and
// MineralPair, the two materials and amounts one rock carries and hands to
// whoever mines it.
//
// A rock's pair is made the same every time from its 32-bit seed: a KISS
// state seeded from it picks both materials by weight and draws both
// amounts log-uniformly between the lowest and highest amount, split
// between them (the first takes 40 % to 80 %). The same material drawn
// twice gives one material with the whole amount.
//
// Any thread for tables and pairs the caller owns; Grant draws from the
// process-wide KISS generator (the main thread's). Bad input: a table with
// no positive total weight picks no material (0); a lowest amount of 0 or
// below gives amounts that are not numbers, which Grant hands nobody.
#pragma once

#include <cstdint>
#include <vector>

#include "src/core/text/symbol.h"

class KissRandom;

// Who takes a mined rock's minerals: the material's name (its item is
// looked up by that name) and the yield.
class IMineralReceiver {
 public:
  virtual void ReceiveMineral(const char* materialName, float yield) = 0;

 protected:
  ~IMineralReceiver() = default;
};

struct MineralPair {
  oSymbol materialA;
  oSymbol materialB;
  float amountA = 0.0f;
  float amountB = 0.0f;

  // Yields below this are not handed out.
  static constexpr float kSmallestYield = 0.001f;

  // For each set material, a yield of 0.5 to 1 times its amount from the
  // process-wide generator, handed to the receiver when at least 0.001.
  void Grant(IMineralReceiver* receiver) const;
};

class MineralTable {
 public:
  struct Entry {
    oSymbol material;
    float weight = 0.0f;
  };

  MineralTable() = default;
  MineralTable(std::vector<Entry> entries, float lowest, float highest);

  // The material under KISS() x total weight, walking the entries in order;
  // 0 when the total is not positive or no entry is reached.
  oSymbol Pick(KissRandom* kiss) const;
  // The rock's pair from its seed.
  void MakePair(int32_t seed, MineralPair* pair) const;

  const std::vector<Entry>& Entries() const { return entries_; }
  float TotalWeight() const { return total_; }
  float Lowest() const { return lowest_; }
  float Highest() const { return highest_; }

 private:
  std::vector<Entry> entries_;
  float total_ = 0.0f;
  float lowest_ = 0.0f;
  float highest_ = 0.0f;
};
