// IReactionTable: the reaction query offered to the generator. Implemented
// by ReactionTable; read-only, any thread once ready (the generator is the
// caller's).
#pragma once

#include <vector>

class MersenneTwister;
struct Reaction;

class IReactionTable {
 public:
  static constexpr const char* kInterfaceName = "IReactionTable";
  virtual ~IReactionTable() = default;
  virtual bool IsReady() const = 0;                                                                            // 3
  virtual void ReactionsAt(std::vector<const Reaction*>* out, float x, MersenneTwister& generator) const = 0;  // 4
};
