// WideFloatPowers: one base raised to many powers. Pow and PowFixed give
// exactly WideFloat::Pow's and WideFloat::PowFixed's bits for the base; its
// mantissa's logarithm and the whole powers PowFixed multiplies out are
// formed once, when made. WideFloat::Pow and PowFixed take EulerEPowers()
// for the base EulerE (the generator's exponentials) by themselves.
//
// Immutable once made: safe to share between threads; EulerEPowers() is made
// on first use, on any thread.
#pragma once

#include <cstdint>

#include "galaxy/generator/wide_float.h"

class WideFloatPowers {
 public:
  explicit WideFloatPowers(const WideFloat& base);

  const WideFloat& Base() const { return base_; }
  // WideFloat::PowFixed(Base(), y).
  WideFloat PowFixed(int32_t y) const;
  // WideFloat::Pow(Base(), y).
  WideFloat Pow(const WideFloat& y) const;

 private:
  // A magnitude of 8.24 is at most 2^31: PowFixed multiplies at most 127 times.
  static constexpr uint32_t kWholePowers = 128;

  WideFloat base_;
  int32_t lnMantissa_;
  WideFloat whole_[kWholePowers];
};

// The powers of EulerE.
const WideFloatPowers& EulerEPowers();
