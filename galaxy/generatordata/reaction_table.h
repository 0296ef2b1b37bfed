// ReactionTable: the reactions of the generator's data ("reaction"
// resources), kept in file order, and the query for the reactions that run at
// a value.
//
// Build runs once on the loading thread; ReactionsAt is read-only and may run
// on any thread with the caller's own generator. A record that does not fit
// inside its file is skipped with one note line.
#pragma once

#include <cstdint>
#include <vector>

#include "galaxy/generatordata/reaction_table_interface.h"
#include "src/core/resource/loaded_packed_file.h"
#include "src/core/serialisation/random.h"
#include "src/core/text/string.h"

struct Reaction {
  static constexpr uint32_t kRecordSize = 36;
  oStringA name;
  float low = 0;          // offset 0
  float high = 0;         // offset 4
  float probability = 0;  // offset 32
};

// The next double in [0, 1) of a Mersenne Twister: two outputs, 53 bits.
double MersenneTwisterNextDouble(MersenneTwister& generator);

class ReactionTable : public IReactionTable {
 public:
  static constexpr const char* kTag = "reaction";

  void Build(const LoadedPackedFile& file, std::vector<oStringA>* notes);
  void VisitReaction(const char* name, const RecordView& contents, uint32_t offset, uint32_t size,
                     std::vector<oStringA>* notes);

  // Appends, in list order, every reaction with low < x < high that passes
  // its probability: always when it is exactly 1 (no draw), otherwise when it
  // is above one draw of the generator.
  void ReactionsAt(std::vector<const Reaction*>* out, float x, MersenneTwister& generator) const override;
  bool IsReady() const override { return ready_; }
  void SetReady() { ready_ = true; }

  uint32_t Count() const { return static_cast<uint32_t>(list_.size()); }

 private:
  std::vector<Reaction> list_;
  bool ready_ = false;
};
