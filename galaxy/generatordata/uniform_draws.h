// UniformDraws: uniform draws in [lo, hi) from a generation job's random
// source, for the planet models that draw in a fixed order; UniformDrawsOf
// adapts any source with `uint32_t Next()`. One instance belongs to one job
// thread.
#pragma once

#include "galaxy/generator/random_draws.h"
#include "galaxy/generator/wide_float.h"

class UniformDraws {
 public:
  virtual ~UniformDraws() = default;
  virtual WideFloat Between(const WideFloat& lo, const WideFloat& hi) = 0;
};

template <class Random>
class UniformDrawsOf final : public UniformDraws {
 public:
  explicit UniformDrawsOf(Random& random) : random_(random) {}
  WideFloat Between(const WideFloat& lo, const WideFloat& hi) override { return RandomBetween(random_, lo, hi); }

 private:
  Random& random_;
};
