#include "galaxy/bodydata/mineral_table.h"

#include <cmath>
#include <utility>

#include "src/core/serialisation/random.h"

void MineralPair::Grant(IMineralReceiver* receiver) const {
  if (receiver == nullptr) return;
  const std::pair<const oSymbol*, float> materials[2] = {{&materialA, amountA}, {&materialB, amountB}};
  for (const auto& [material, amount] : materials) {
    const float yield = RandomFloatRange(0.5f, 1.0f) * amount;
    if (!(yield >= kSmallestYield) || material->IsEmpty() || !material->IsValid()) continue;
    receiver->ReceiveMineral(material->Text(), yield);
  }
}

MineralTable::MineralTable(std::vector<Entry> entries, float lowest, float highest)
    : entries_(std::move(entries)), lowest_(lowest), highest_(highest) {
  for (const Entry& e : entries_) total_ += e.weight;
}

oSymbol MineralTable::Pick(KissRandom* kiss) const {
  if (!(total_ > 0.0f)) return oSymbol();
  float a = kiss->NextFloat() * total_;
  for (const Entry& e : entries_) {
    if (e.weight > a) return e.material;
    a -= e.weight;
  }
  return oSymbol();
}

void MineralTable::MakePair(int32_t seed, MineralPair* pair) const {
  // Each word is the seed plus its constant, or the constant where that
  // sum is 0.
  KissRandom kiss;
  kiss.Seed(static_cast<uint32_t>(seed));
  const float split = (kiss.NextFloat() + 1.0f) * 0.4f;
  pair->materialA = Pick(&kiss);
  pair->materialB = Pick(&kiss);
  // A range that is not positive (a table of no minerals has 0 to 0) would
  // make 0 x (0 / 0)^k, not a number: such a rock carries nothing. The
  // draws are made all the same.
  const float drawA = kiss.NextFloat();
  const float drawB = kiss.NextFloat();
  const bool range = lowest_ > 0.0f && highest_ > 0.0f && std::isfinite(highest_ / lowest_);
  const float ratio = range ? highest_ / lowest_ : 1.0f;
  pair->amountA = range ? lowest_ * std::pow(ratio, drawA) * split : 0.0f;
  pair->amountB = range ? lowest_ * std::pow(ratio, drawB) * (1.0f - split) : 0.0f;
  if (pair->materialB == pair->materialA) {
    pair->amountA += pair->amountB;
    pair->amountB = 0.0f;
    pair->materialB = oSymbol();
  }
}
