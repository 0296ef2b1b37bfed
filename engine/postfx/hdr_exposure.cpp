/*
 * Derives exposure from log-luminance texels. AdaptExposure bins them once, copies the counts to
 * each mode, reshapes counts under ceilings, moves the adapted luminance and finally reads the
 * statistics and the map from the selected mode. The steps pass data through members, so their
 * order matters: BuildMeasuredHistogram sets the world range and bin width the later steps use,
 * and RedistributedCeiling needs mode 0 already evaluated. Binning works in natural logs, while
 * the resulting statistics are linear. LuminanceRing stands apart and just rotates slot numbers.
 */
#include "engine/postfx/hdr_exposure.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace HighDynamicRange {

namespace {

const float kLn255 = std::log(255.0f);
const float kLnHalf = std::log(0.5f);

// Sums in 64 bits, as 256 counts of 32 bits could together exceed an int32_t.
int64_t Total(const int32_t counts[kBins]) {
  int64_t t = 0;
  for (uint32_t i = 0; i < kBins; ++i) t += counts[i];
  return t;
}

// The pitch is in bytes and may include padding, so the step is made on a byte pointer.
const float* Row(const float* texels, uint32_t pitch, uint32_t y) {
  return reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(texels) + uint64_t{pitch} * y);
}

}  // namespace

const float ExposureState::kDisplayMax = std::log(255.0f);
const float ExposureState::kDisplayMin = std::log(0.5f);

// Plain integer division: a side below 4 gives 0, which the caller has to handle.
ImageSize QuarterSize(uint32_t width, uint32_t height) { return {width / 4, height / 4}; }

ImageSize LuminanceImageSize(uint32_t width, uint32_t height) {
  // 1920 x 1080 gives 120 x 67, whereas a width of 32 would give 2 and is raised to 4.
  return {std::max(width / 16, 4u), std::max(height / 16, 4u)};
}

void SampleOffsets(uint32_t width, uint32_t height, float offsets[8]) {
  const float w = static_cast<float>(std::max(width, 1u));
  const float h = static_cast<float>(std::max(height, 1u));
  for (uint32_t y = 0; y < 2; ++y) {
    for (uint32_t x = 0; x < 2; ++x) {
      // In texels the pairs are (-1.5, -1.5), (-0.5, -1.5), (-1.5, -0.5) and (-0.5, -0.5);
      // dividing by the size turns them into texture coordinates. A size of 0 counts as 1 to avoid
      // a division by zero.
      offsets[2 * (2 * y + x)] = (static_cast<float>(x) - 1.5f) / w;
      offsets[2 * (2 * y + x) + 1] = (static_cast<float>(y) - 1.5f) / h;
    }
  }
}

namespace {

// The curve by the log10 of the luminance.
float ThresholdOfLog10(float x) {
  // A NaN fails each comparison below and would otherwise fall through to the last segment.
  if (std::isnan(x)) return 1e-6f;
  // Also takes the minus infinity that log10 gives for a luminance of 0. The cut keeps the base of
  // the next segment's pow positive, as 0.405x + 1.6 reaches zero near -3.95.
  if (x < -3.94f) return -2.86f;
  if (x < -1.44f) return std::pow(0.405f * x + 1.6f, 2.18f) - 2.86f;
  if (x < -0.0184f) return x - 0.395f;
  if (x < 1.9f) return std::pow(0.249f * x + 0.65f, 2.7f) - 0.72f;
  return x - 1.255f;
}

}  // namespace

float ThresholdVersusIntensity(float luminance) { return ThresholdOfLog10(std::log10(luminance)); }

ExposureState::ExposureState() {
  worldMax_ = std::log(1e6f);
  worldMin_ = std::log(1e-4f);
  binWidth_ = (worldMax_ - worldMin_) / 256.0f;
  worldMaxLinear_ = 1e6f;
  worldMinLinear_ = 1e-4f;
}

void ExposureState::BuildMeasuredHistogram(const float* texels, uint32_t width, uint32_t height, uint32_t pitch) {
  std::memset(measured_, 0, sizeof(measured_));
  flags_ = 0;
  // An empty image leaves the counts at zero but keeps the world range of the previous call.
  if (texels == nullptr || width == 0 || height == 0) return;
  double sum = 0.0, squares = 0.0;
  for (uint32_t y = 0; y < height; ++y) {
    const float* row = Row(texels, pitch, y);
    for (uint32_t x = 0; x < width; ++x) {
      if (!std::isfinite(row[x])) continue;
      sum += row[x];
      squares += double{row[x]} * row[x];
    }
  }
  const double n = static_cast<double>(width) * height;
  const double mean = sum / n;
  double variance = n > 1.0 ? (squares - n * mean * mean) / (n - 1.0) : 0.0;
  // Rounding can push the variance of a nearly flat image slightly below zero, which sqrt would
  // turn into NaN.
  if (variance < 0.0) variance = 0.0;
  float deviation = static_cast<float>(std::sqrt(variance));
  // The floor keeps a flat image from collapsing the range to zero width, and the negated test
  // catches NaN too. With a mean of 0 and sampleWidth 2 the range becomes -0.02 to 0.02.
  if (!(deviation > 0.01f)) deviation = 0.01f;
  worldMax_ = static_cast<float>(mean) + sampleWidth * deviation;
  worldMin_ = static_cast<float>(mean) - sampleWidth * deviation;
  // Dividing by about 255 instead of 256 puts a texel at worldMax_ near index 255, inside the
  // histogram, rather than at 256 where it would be flagged as above range.
  binWidth_ = (worldMax_ - worldMin_) * 0.00392157f;
  worldMaxLinear_ = std::exp(worldMax_);
  worldMinLinear_ = std::exp(worldMin_);
  for (uint32_t y = 0; y < height; ++y) {
    const float* row = Row(texels, pitch, y);
    for (uint32_t x = 0; x < width; ++x) {
      // The index is compared as a float before it becomes an integer, so
      // non-finite and far-off texels never reach a conversion that
      // cannot hold them; truncation toward zero keeps (-1, 0) in bin 0.
      const float q = (row[x] - worldMin_) / binWidth_;
      if (!std::isfinite(q) || q <= -1.0f) {
        flags_ |= kBelowRange;
      } else if (q >= static_cast<float>(kBins)) {
        flags_ |= kAboveRange;
      } else {
        ++measured_[static_cast<int32_t>(q)];
      }
    }
  }
}

void ExposureState::EvaluateMode(uint32_t mode) {
  if (mode >= kModes) return;
  // The minimum of 1 makes an empty histogram give zeros instead of 0/0; its remapped values are
  // then all ln 0.5.
  const int64_t total = std::max<int64_t>(Total(modes_.counts[mode]), 1);
  float running = 0.0f;
  for (uint32_t i = 0; i < kBins; ++i) {
    const float n = static_cast<float>(modes_.counts[mode][i]) / static_cast<float>(total);
    modes_.normalised[mode][i] = n;
    running = i == 0 ? n : running + n;
    modes_.cumulative[mode][i] = running;
    // Stretches the cumulative share over the display's log range: 0 gives -0.69, 0.5 gives 2.42
    // and 1 gives 5.54.
    modes_.remapped[mode][i] = running * (kLn255 - kLnHalf) + kLnHalf;
  }
}

// Edits counts in place, even when it returns false; the caller then skips EvaluateMode, so that
// mode keeps the measured curves.
bool ExposureState::LinearCeiling(int32_t counts[kBins]) const {
  const int64_t first = Total(counts);
  if (first == 0) return false;
  const int64_t tolerance = static_cast<int64_t>(0.025 * static_cast<double>(first));
  int64_t total = first;
  int64_t trimmings = 0;
  do {
    // At this count the remapped curve climbs by one bin width per bin, so display contrast does
    // not exceed world contrast, apart from the rounding up. With 1000 texels and a bin width of
    // 0.02, 20 / 6.234 is 3.2 and the ceiling is 4.
    const int64_t ceiling =
        static_cast<int64_t>(std::ceil(static_cast<double>(total) * binWidth_ / static_cast<double>(kLn255 - kLnHalf)));
    trimmings = 0;
    for (uint32_t i = 0; i < kBins; ++i) {
      if (counts[i] > ceiling) {
        trimmings += counts[i] - ceiling;
        counts[i] = static_cast<int32_t>(ceiling);
      }
    }
    total = Total(counts);
    if (total == 0) return false;
  } while (trimmings > 0 && trimmings <= tolerance && total >= tolerance);
  return total > 0;
}

void ExposureState::RedistributedCeiling(int32_t counts[kBins]) {
  const int64_t total = Total(counts);
  const float range = worldMax_ - worldMin_;
  const int64_t base =
      static_cast<int64_t>(static_cast<double>(total) / 256.0 * range / static_cast<double>(kLn255 - kLnHalf));
  for (uint32_t i = 0; i < kBins; ++i) {
    // The bin's log10 comes from its natural log, not from the luminance.
    const float ln = worldMin_ + static_cast<float>(i) * range / 256.0f;
    const float lw = std::exp(ln);
    const float dl = std::pow(10.0f, ThresholdOfLog10(ln * 0.4342944819f));
    threshold_[i] = dl;
    thresholdOverLum_[i] = dl / lw;
    const double c = std::ceil(0.28 / static_cast<double>(thresholdOverLum_[i]) * static_cast<double>(base));
    // The range is checked before the cast, because converting a double that does not fit an
    // int32_t is undefined; NaN ends up as 0.
    ceilings_[i] = c > 0.0 && c < 2147483647.0 ? static_cast<int32_t>(c) : (c > 0.0 ? 2147483647 : 0);
  }
  int64_t excess = 0;
  for (uint32_t i = 0; i < kBins; ++i) {
    if (counts[i] > ceilings_[i]) {
      excess += counts[i] - ceilings_[i];
      counts[i] = ceilings_[i];
    }
  }
  for (uint32_t k = 0; k < kBins && excess > 0; ++k) {
    // The share is taken from the excess still left, so low bins are served first, and each
    // addition is limited to that bin's ceiling.
    const int64_t share =
        static_cast<int64_t>(std::ceil(static_cast<double>(modes_.normalised[kMeasured][k]) * excess));
    const int64_t add = std::min<int64_t>(share, ceilings_[k]);
    counts[k] += static_cast<int32_t>(add);
    excess -= add;
  }
  if (excess > 0) {
    for (uint32_t k = 0; k < kBins; ++k) {
      // What remains is spread evenly, which keeps the total unchanged: an excess of 600 adds 2 to
      // each bin and 1 more to the first 88.
      counts[k] += static_cast<int32_t>(excess / 256 + (static_cast<int64_t>(k) < excess % 256 ? 1 : 0));
    }
  }
}

void ExposureState::Adapt() {
  totalTime_ += deltaTime;
  if (reset) {
    current_ = adaptedFrom_ = adaptTo_ = kResetLuminance;
    // Time keeps counting during a reset, but the target is not looked at; the first step
    // afterwards starts from kResetLuminance.
    return;
  }
  const float target = lumAvg_;
  // A new target restarts the curve from the present value. A non-finite one is ignored and the
  // old target stays in force.
  if (target != adaptTo_ && std::isfinite(target)) {
    adaptTo_ = target;
    adaptedFrom_ = current_;
    timeAdapted_ = totalTime_;
  }
  // On the step where the target changes the elapsed time is 0, and the floor of 0.01 still moves
  // the value by 1 - exp(-0.125), about 12 percent. With an unchanged target, 1/30 s later the
  // share is about 34 percent.
  const float t = std::max(totalTime_ - timeAdapted_, 0.01f);
  // In double: after a far start (the first target is the initial 5e5) a
  // float sum would stay a whole step of the start's precision off.
  const double share = 1.0 - std::exp(-12.5 * static_cast<double>(t));
  current_ = static_cast<float>(adaptedFrom_ + share * (static_cast<double>(adaptTo_) - adaptedFrom_));
}

void ExposureState::UpdateLuminanceMap() {
  const uint32_t m = SelectedMode();
  int32_t found[3] = {-1, -1, -1};
  const float percentiles[3] = {percentileLow, percentileHigh, percentileMiddle};
  for (uint32_t p = 0; p < 3; ++p) {
    for (uint32_t i = 0; i < kBins; ++i) {
      // The comparison is strict: for cumulative values 0.2, 0.5, 0.8 the 0.5 percentile picks bin
      // 2. If no bin qualifies, as in an empty histogram, the index stays -1.
      if (modes_.cumulative[m][i] > percentiles[p]) {
        found[p] = static_cast<int32_t>(i);
        break;
      }
    }
  }
  const float b = (worldMax_ - worldMin_) / 256.0f;
  lumMin_ = std::exp(worldMin_ + static_cast<float>(found[0]) * b);
  lumMax_ = std::exp(worldMin_ + static_cast<float>(found[1]) * b);
  lumAvg_ = std::exp(worldMin_ + static_cast<float>(found[2]) * b);
  std::memcpy(lumMap_, modes_.remapped[m], sizeof(lumMap_));
}

void ExposureState::AdaptExposure(const float* texels, uint32_t width, uint32_t height, uint32_t pitch) {
  BuildMeasuredHistogram(texels, width, height, pitch);
  for (uint32_t m = 0; m < kModes; ++m) std::memcpy(modes_.counts[m], measured_, sizeof(measured_));
  EvaluateMode(kMeasured);
  for (uint32_t m = 1; m < kModes; ++m) {
    // Starting from mode 0's curves gives each mode usable values even if it is not evaluated
    // below.
    std::memcpy(modes_.normalised[m], modes_.normalised[0], sizeof(modes_.normalised[0]));
    std::memcpy(modes_.cumulative[m], modes_.cumulative[0], sizeof(modes_.cumulative[0]));
    std::memcpy(modes_.remapped[m], modes_.remapped[0], sizeof(modes_.remapped[0]));
  }
  RedistributedCeiling(modes_.counts[kAdjustedRedistributedCeiling]);
  EvaluateMode(kAdjustedRedistributedCeiling);
  if (histogramMode == kAdjustedLinearCeiling && LinearCeiling(modes_.counts[kAdjustedLinearCeiling])) {
    EvaluateMode(kAdjustedLinearCeiling);
  }
  // Adapt runs before the statistics are renewed, so its target is the lumAvg_ of the previous
  // call; swapping the two would change the response.
  Adapt();
  UpdateLuminanceMap();
}

// From slots {0, 1, 2} the turns give {2, 0, 1}, {1, 2, 0} and {0, 1, 2}. The third returns true,
// and image 2 is then slot 2, the one drawn after the first turn.
bool LuminanceRing::Advance() {
  filled_ = std::min(filled_ + 1, 3u);
  const uint32_t oldest = slots_[2];
  slots_[2] = slots_[1];
  slots_[1] = slots_[0];
  slots_[0] = oldest;
  return filled_ == 3;
}

}  // namespace HighDynamicRange
