/*
 * Loads reaction records and answers which of them run at a value. Build walks the items of one
 * file, and VisitReaction checks and decodes a matching one into the list that ReactionsAt scans.
 * The pointers ReactionsAt hands out aim into that list, so it must not grow while they are in
 * use.
 */
#include "galaxy/generatordata/reaction_table.h"

#include <strings.h>

// 27 high bits and 26 high bits join into one integer below 2^53, so the quotient stays below 1.
// Two statements fix which output supplies the high part.
double MersenneTwisterNextDouble(MersenneTwister& generator) {
  const uint32_t a = generator.Next() >> 5;
  const uint32_t b = generator.Next() >> 6;
  return (a * 67108864.0 + b) * (1.0 / 9007199254740992.0);
}

void ReactionTable::Build(const LoadedPackedFile& file, std::vector<oStringA>* notes) {
  for (uint32_t i = 0; i < file.ItemCount(); ++i) {
    const LoadedPackedFile::Item& item = file.ItemAt(i);
    if (strcasecmp(item.tag.Text(), kTag) != 0) continue;
    VisitReaction(item.name.Text(), file.View(item), item.dataOffset, item.dataSize, notes);
  }
  ready_ = true;
}

void ReactionTable::VisitReaction(const char* name, const RecordView& contents, uint32_t offset, uint32_t size,
                                  std::vector<oStringA>* notes) {
  if (size < Reaction::kRecordSize || !contents.Holds(offset, Reaction::kRecordSize)) {
    if (notes != nullptr)
      notes->push_back(oStringA::FromFormat("Reaction \"%s\" skipped: record outside its file", name));
    return;
  }
  Reaction reaction;
  reaction.name.AssignCString(name);
  reaction.low = contents.F32(offset);
  reaction.high = contents.F32(offset + 4);
  reaction.probability = contents.F32(offset + 32);
  list_.push_back(reaction);
}

void ReactionTable::ReactionsAt(std::vector<const Reaction*>* out, float x, MersenneTwister& generator) const {
  for (const Reaction& reaction : list_) {
    // Written as a negation so that a NaN bound or x is also skipped.
    if (!(reaction.low < x && x < reaction.high)) continue;
    if (reaction.probability == 1.0f ||
        static_cast<double>(reaction.probability) > MersenneTwisterNextDouble(generator)) {
      out->push_back(&reaction);
    }
  }
}
