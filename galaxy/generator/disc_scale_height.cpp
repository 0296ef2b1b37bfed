/*
 * Takes the flaring power of a plain ratio in astronomical units and converts back to metres at
 * the end.
 */
#include "galaxy/generator/disc_scale_height.h"

#include "galaxy/generator/constants.h"

namespace disc_scale_height_detail {
// The power 1.25 as a signed 8.24 number.
constexpr int32_t kFlaringPower = 20971520;
}  // namespace disc_scale_height_detail

WideFloat DiscScaleHeight(const WideFloat& radius) {
  const WideFloat x = WideFloat::Divide(radius, AstronomicalUnit);
  // 1.25 x 2^24 is 20971520. At 16 AU the power is 32 and the height 1.056 AU.
  const WideFloat p = WideFloat::PowFixed(x, disc_scale_height_detail::kFlaringPower);
  const WideFloat y = WideFloat::Multiply(WideFloatLiterals::k0p033, p);
  return WideFloat::Multiply(y, AstronomicalUnit);
}
