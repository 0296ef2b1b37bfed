/*
 * Blurs a cube map on the CPU by turning its texels into spherical-harmonic coefficients, damping
 * the higher bands and evaluating the result per output texel. Begin prepares the tables, resets
 * the join state and queues one task per face. A task projects its face into a cascade, then meets
 * the others at an atomic count, where the last to arrive adds the face sets into summed_ and
 * signals the event. The tasks then read summed_ together and write separate faces. An abort
 * shortens the loops but does not skip the join.
 */
#include "engine/postfx/envmap_sh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "src/core/jobs/task_thread_pool.h"

namespace {

constexpr float kFourPi = 12.566371f;
constexpr float kSqrt2 = 1.4142135f;
// The smallest distance from the z axis the basis divides by.
constexpr float kMinAxisDistance = 1.1920929e-7f;  // 2^-23
constexpr float kKernelCutoff = 0.05f;

const CubeFaceFrame kCubeFaces[6] = {
    {{1, 1, 1}, {0, 0, -2}, {0, -2, 0}},   // +X
    {{-1, 1, -1}, {0, 0, 2}, {0, -2, 0}},  // -X
    {{-1, 1, -1}, {2, 0, 0}, {0, 0, 2}},   // +Y
    {{-1, -1, 1}, {2, 0, 0}, {0, 0, -2}},  // -Y
    {{-1, 1, 1}, {2, 0, 0}, {0, -2, 0}},   // +Z
    {{1, 1, -1}, {-2, 0, 0}, {0, -2, 0}},  // -Z
};

bool Aborted(const std::atomic<int32_t>& state) { return state.load(std::memory_order_relaxed) == kSHFilterAborted; }

// The centre directions of texels (row, column .. column + 3) of a face of
// edge w, one lane each.
void TexelDirections4(uint32_t face, uint32_t edge, uint32_t row, uint32_t column, oVector4* x, oVector4* y,
                      oVector4* z) {
  const CubeFaceFrame& frame = CubeFace(face);
  const float inv = 1.0f / static_cast<float>(edge);
  const float v = (static_cast<float>(row) + 0.5f) * inv;
  // For edge 4 and column 0 the lanes are 0.125, 0.375, 0.625 and 0.875. Spare lanes of a last,
  // partial group point past the face, and callers ignore them.
  const oVector4 u((static_cast<float>(column) + 0.5f) * inv, (static_cast<float>(column) + 1.5f) * inv,
                   (static_cast<float>(column) + 2.5f) * inv, (static_cast<float>(column) + 3.5f) * inv);
  *x = oVector4::Splat(frame.base[0] + v * frame.v[0]) + u * oVector4::Splat(frame.u[0]);
  *y = oVector4::Splat(frame.base[1] + v * frame.v[1]) + u * oVector4::Splat(frame.u[1]);
  *z = oVector4::Splat(frame.base[2] + v * frame.v[2]) + u * oVector4::Splat(frame.u[2]);
}

uint16_t ReadHalf(const uint8_t* p) {
  uint16_t h;
  std::memcpy(&h, p, 2);
  return h;
}

}  // namespace

const CubeFaceFrame& CubeFace(uint32_t face) { return kCubeFaces[std::min<uint32_t>(face, 5)]; }

// The lambda gives the signed solid angle between the face centre and a corner, and the four
// corners combine by inclusion and exclusion. For a whole face each term adds pi/6, making 2 pi/3,
// a sixth of the sphere.
float TexelSolidAngle(float x0, float y0, float x1, float y1) {
  auto area = [](float x, float y) { return std::atan2(x * y, std::sqrt(x * x + y * y + 1.0f)); };
  return area(x0, y0) - area(x0, y1) - area(x1, y0) + area(x1, y1);
}

float SHHalfToFloat(uint16_t half) {
  const uint32_t exponent = (half >> 10) & 0x1Fu;
  const uint32_t mantissa = half & 0x3FFu;
  const uint32_t sign = static_cast<uint32_t>(half & 0x8000u) << 16;
  uint32_t bits;
  if (exponent == 0) {
    bits = sign;  // zero and denormals
  } else if (exponent == 31) {
    // A non-finite texel would spread through every sum: NaN reads as zero,
    // an infinity as the largest finite half.
    if (mantissa != 0) return 0.0f;
    bits = sign | (142u << 23) | (0x3FFu << 13);
  } else {
    // Adding 112 moves the exponent bias from 15 to 127, so 0x3C00 reads as 1.0.
    bits = sign | ((exponent + 112u) << 23) | (mantissa << 13);
  }
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

uint16_t SHFloatToHalf(float value) {
  if (!(value > 0.0f)) return 0;        // negatives, zero and NaN
  if (value < 6.1035156e-5f) return 0;  // below 2^-14
  if (value >= 65504.0f) return 0x7BFF;
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  const uint32_t exponent = (bits >> 23) - 112u;  // rebias 127 -> 15
  const uint32_t mantissa = bits & 0x7FFFFFu;
  uint32_t half = (exponent << 10) | (mantissa >> 13);
  const uint32_t rest = mantissa & 0x1FFFu;
  // Ties go to the even mantissa. A carry out of the mantissa runs into the exponent, as it
  // should: 0x3FFF rounds up to 0x4000, which is 2.0.
  if (rest > 0x1000u || (rest == 0x1000u && (half & 1u) != 0)) ++half;
  return static_cast<uint16_t>(std::min<uint32_t>(half, 0x7BFFu));
}

void SHCoefficientSet::Zero() { std::fill(coefficients.begin(), coefficients.end(), oVector4::Zero()); }

void SHCoefficientSet::Add(const SHCoefficientSet& other) {
  const size_t n = std::min(coefficients.size(), other.coefficients.size());
  for (size_t i = 0; i < n; ++i) coefficients[i] += other.coefficients[i];
}

// Solves exp(-l l / (2 s)) = 0.05 for the last band kept; the 1 counts band 0. For s = 16 the root
// is about 9.79, giving 10 bands.
SHZonalKernel MakeZonalKernel(float s) {
  SHZonalKernel kernel;
  kernel.bands = static_cast<uint32_t>(std::floor(std::sqrt(-2.0f * s * std::log(kKernelCutoff)))) + 1;
  kernel.weights.resize(kernel.bands);
  for (uint32_t l = 0; l < kernel.bands; ++l) {
    const float lf = static_cast<float>(l);
    kernel.weights[l] = std::exp(-lf * lf / (2.0f * s));
  }
  return kernel;
}

std::vector<SHZonalKernel> BuildKernels(uint32_t firstCpuMip, uint32_t mipCount) {
  std::vector<SHZonalKernel> kernels;
  for (uint32_t m = firstCpuMip; m < mipCount; ++m) {
    // With 8 mips, mip 3 gets power 7.25, s of about 38 and 16 bands; mip 7 gets power 2.25, s of
    // about 1.19 and 3 bands. The first kernel thus has the most bands, which RunFaceTask relies
    // on.
    const float power = 10.0f * (1.0f - static_cast<float>(m) / static_cast<float>(mipCount)) + 1.0f;
    kernels.push_back(MakeZonalKernel(std::exp2(power) / 4.0f));
  }
  return kernels;
}

SHCoefficientSet ConvolveSH(const SHCoefficientSet& set, const SHZonalKernel& kernel) {
  SHCoefficientSet out(std::min(set.bands, kernel.bands));
  for (int32_t l = 0; l < static_cast<int32_t>(out.bands); ++l) {
    const oVector4 w = oVector4::Splat(kernel.weights[l]);
    for (int32_t m = -l; m <= l; ++m) {
      const uint32_t i = SHCoefficientSet::Index(l, m);
      out.coefficients[i] = set.coefficients[i] * w;
    }
  }
  return out;
}

// Row i is filled from k = i downwards, one factor at a time: F(5, 5) = 1, F(5, 4) = 5, F(5, 3) =
// 20. The rows reach past the largest l + m, 48.
SHFactorialTable::SHFactorialTable() {
  const uint32_t rows = 2 * kSHBandLimit;
  values_.resize(rows * (rows + 1) / 2);
  for (uint32_t i = 0; i < rows; ++i) {
    float product = 1.0f;
    values_[i * (i + 1) / 2 + i] = product;
    for (uint32_t k = i; k-- > 0;) {
      product *= static_cast<float>(k + 1);
      values_[i * (i + 1) / 2 + k] = product;
    }
  }
}

SHNormalisationTable::SHNormalisationTable(const SHFactorialTable& factorials) {
  values_.resize(kSHBandLimit * (kSHBandLimit + 1) / 2);
  for (uint32_t l = 0; l < kSHBandLimit; ++l) {
    for (uint32_t m = 0; m <= l; ++m) {
      values_[l * (l + 1) / 2 + m] =
          std::sqrt(static_cast<float>(2 * l + 1) / (factorials.Get(l + m, l - m) * kFourPi));
    }
  }
}

// Runs the associated Legendre recurrence along l for one m at a time and gets cos(m phi) and
// sin(m phi) by angle addition. Directions may have any length but zero, and bands must not exceed
// the limit norms was built for.
void EvaluateSHBasis4(const SHNormalisationTable& norms, uint32_t bands, oVector4 x, oVector4 y, oVector4 z,
                      oVector4* out) {
  // On the z axis, as at the centre of a one-texel +Z face, this floor makes cosP and sinP 0
  // instead of NaN. sinT is 0 there, so terms with m > 0 vanish anyway.
  const oVector4 r = Max4(Sqrt4(x * x + y * y), oVector4::Splat(kMinAxisDistance));
  const oVector4 cosT = z / Sqrt4(x * x + y * y + z * z);
  const oVector4 cosP = x / r;
  const oVector4 sinP = y / r;
  const oVector4 sinT = Sqrt4(Max4(oVector4::Splat(1.0f) - cosT * cosT, oVector4::Zero()));
  oVector4 pmm = oVector4::Splat(1.0f);
  oVector4 cosM = oVector4::Splat(1.0f);
  oVector4 sinM = oVector4::Zero();
  for (uint32_t m = 0; m < bands; ++m) {
    if (m > 0) {
      pmm = pmm * oVector4::Splat(-static_cast<float>(2 * m - 1)) * sinT;
      // c is held apart because the next line still needs the old cosM.
      const oVector4 c = cosM * cosP - sinM * sinP;
      sinM = sinM * cosP + cosM * sinP;
      cosM = c;
    }
    const float sm = m == 0 ? 1.0f : kSqrt2;
    const int32_t mi = static_cast<int32_t>(m);
    oVector4 before = oVector4::Zero();  // P(l - 2, m)
    oVector4 last = pmm;                 // P(l - 1, m)
    for (uint32_t l = m; l < bands; ++l) {
      oVector4 p;
      if (l == m) {
        p = pmm;
      } else if (l == m + 1) {
        p = oVector4::Splat(static_cast<float>(2 * m + 1)) * cosT * pmm;
      } else {
        p = (oVector4::Splat(static_cast<float>(2 * l - 1)) * cosT * last -
             oVector4::Splat(static_cast<float>(l + m - 1)) * before) /
            oVector4::Splat(static_cast<float>(l - m));
      }
      if (l > m) {
        before = last;
        last = p;
      }
      const oVector4 scaled = oVector4::Splat(sm * norms.Get(l, m)) * p;
      const int32_t li = static_cast<int32_t>(l);
      out[SHCoefficientSet::Index(li, mi)] = scaled * cosM;
      // For m = 0 both orders share one index, and the sine part would overwrite the value with
      // zero.
      if (m > 0) out[SHCoefficientSet::Index(li, -mi)] = scaled * sinM;
    }
  }
}

// A face is symmetric about both axes, so one quadrant is enough. half_ is 0 below edge 2, which
// At tests for.
SolidAngleTable::SolidAngleTable(uint32_t edge) : half_(edge / 2) {
  if (edge < 2) {
    entries_.push_back(TexelSolidAngle(-1.0f, -1.0f, 1.0f, 1.0f));
    return;
  }
  entries_.resize(static_cast<size_t>(half_) * half_);
  const float h = static_cast<float>(half_);
  for (uint32_t i = 0; i < half_; ++i) {
    for (uint32_t j = 0; j < half_; ++j) {
      entries_[static_cast<size_t>(i) * half_ + j] =
          TexelSolidAngle(static_cast<float>(j) / h, static_cast<float>(i) / h, static_cast<float>(j + 1) / h,
                          static_cast<float>(i + 1) / h);
    }
  }
}

float SolidAngleTable::At(uint32_t row, uint32_t column) const {
  if (half_ == 0) return entries_[0];
  // Counts texels from the centre line: with half_ = 2, rows 0 to 3 fold to 1, 0, 0, 1. The clamps
  // below matter when a face is larger than its table, as when edge 5 uses the table for edge 4.
  auto fold = [this](uint32_t k) { return k < half_ ? half_ - k - 1 : k - half_; };
  const uint32_t i = std::min(fold(row), half_ - 1);
  const uint32_t j = std::min(fold(column), half_ - 1);
  return entries_[static_cast<size_t>(i) * half_ + j];
}

SHCascadeAccumulator::SHCascadeAccumulator(uint32_t bands, uint32_t levels)
    : levels_(std::max<uint32_t>(levels, 1), SHCoefficientSet(bands)), occupied_(levels_.size(), 0) {}

// Needs a level above. The target's flag must still show its state before the move, as it chooses
// between adding and copying. Clearing the source lets the next group accumulate with +=.
void SHCascadeAccumulator::MoveUp(uint32_t level) {
  SHCoefficientSet& from = levels_[level];
  SHCoefficientSet& to = levels_[level + 1];
  if (occupied_[level + 1] != 0) {
    to.Add(from);
  } else {
    to.coefficients = from.coefficients;
  }
  from.Zero();
}

// The flags count groups in binary. After three calls levels 0 and 1 are marked; the fourth group
// joins the third in level 0, and the sum carries through level 1 into level 2. The last level
// never carries, it keeps adding.
void SHCascadeAccumulator::Add() {
  const uint32_t last = LevelCount() - 1;
  uint32_t i = 0;
  while (i < last && occupied_[i] != 0) {
    occupied_[i] = 0;
    MoveUp(i);
    ++i;
  }
  occupied_[i] = 1;
}

// Moves unoccupied levels too, which is harmless because they hold zeros, so whatever is left
// below ends up in the last level.
void SHCascadeAccumulator::Flush() {
  const uint32_t last = LevelCount() - 1;
  for (uint32_t i = 0; i < last; ++i) {
    occupied_[i] = 0;
    MoveUp(i);
  }
  occupied_[last] = 1;
}

uint32_t RoundedLog2(double x) {
  if (!(x > 1.0)) return 0;
  return static_cast<uint32_t>(std::lround(std::log2(x)));
}

// Sums colour times solid angle times basis, a discrete integral over the face. After an abort the
// cascade holds a partial sum.
void ProjectFace(SHCascadeAccumulator& cascade, const SHNormalisationTable& norms, const SolidAngleTable& angles,
                 const SHFaceMapping& input, uint32_t face, const std::atomic<int32_t>& state) {
  const uint32_t w = input.edge;
  if (input.data == nullptr || w == 0) return;
  SHCoefficientSet& sum = cascade.Level0();
  const uint32_t bands = sum.bands;
  std::vector<oVector4> basis(static_cast<size_t>(bands) * bands);
  for (uint32_t row = 0; row < w; ++row) {
    if (Aborted(state)) return;
    const uint8_t* line = input.data + static_cast<size_t>(row) * input.pitch;
    for (uint32_t column = 0; column < w; column += 4) {
      if (Aborted(state)) return;
      // LoadFourTexels: each present texel's colour, clamped at zero and
      // weighted by its solid angle; missing texels are zero.
      oVector4 colour[4] = {oVector4::Zero(), oVector4::Zero(), oVector4::Zero(), oVector4::Zero()};
      for (uint32_t k = 0; k < 4 && column + k < w; ++k) {
        const uint8_t* t = line + static_cast<size_t>(column + k) * 8;
        const oVector4 c(SHHalfToFloat(ReadHalf(t)), SHHalfToFloat(ReadHalf(t + 2)), SHHalfToFloat(ReadHalf(t + 4)),
                         SHHalfToFloat(ReadHalf(t + 6)));
        colour[k] = Max4(c, oVector4::Zero()) * oVector4::Splat(angles.At(row, column + k));
      }
      oVector4 x, y, z;
      TexelDirections4(face, w, row, column, &x, &y, &z);
      EvaluateSHBasis4(norms, bands, x, y, z, basis.data());
      for (size_t i = 0; i < basis.size(); ++i) {
        const oVector4 b = basis[i];
        sum.coefficients[i] +=
            SplatX(b) * colour[0] + SplatY(b) * colour[1] + SplatZ(b) * colour[2] + SplatW(b) * colour[3];
      }
      cascade.Add();
    }
  }
}

// The solid angles already weight the projection, so nothing is divided here. A constant colour of
// 1 gives about 12.566 x 0.282 = 3.545 in coefficient (0, 0), band 0 has weight 1, and 3.545 x
// 0.282 returns 1.
void EvaluateFaceMip(const SHCoefficientSet& set, const SHNormalisationTable& norms, const SHFaceMapping& output,
                     uint32_t face, const std::atomic<int32_t>& state) {
  const uint32_t w = output.edge;
  if (output.data == nullptr || w == 0) return;
  const uint32_t bands = set.bands;
  std::vector<oVector4> basis(static_cast<size_t>(bands) * bands);
  for (uint32_t row = 0; row < w; ++row) {
    if (Aborted(state)) return;
    uint8_t* line = output.data + static_cast<size_t>(row) * output.pitch;
    for (uint32_t column = 0; column < w; column += 4) {
      if (Aborted(state)) return;
      oVector4 x, y, z;
      TexelDirections4(face, w, row, column, &x, &y, &z);
      EvaluateSHBasis4(norms, bands, x, y, z, basis.data());
      oVector4 colour[4] = {oVector4::Zero(), oVector4::Zero(), oVector4::Zero(), oVector4::Zero()};
      for (size_t i = 0; i < basis.size(); ++i) {
        const oVector4 b = basis[i];
        const oVector4 c = set.coefficients[i];
        colour[0] += c * SplatX(b);
        colour[1] += c * SplatY(b);
        colour[2] += c * SplatZ(b);
        colour[3] += c * SplatW(b);
      }
      // StoreFourTexels.
      for (uint32_t k = 0; k < 4 && column + k < w; ++k) {
        uint8_t* t = line + static_cast<size_t>(column + k) * 8;
        for (int c = 0; c < 4; ++c) {
          const uint16_t h = SHFloatToHalf(colour[k].Lane(c));
          std::memcpy(t + 2 * c, &h, 2);
        }
      }
    }
  }
}

// The pool needs a thread for every face: five tasks block until the sixth has summed, and with
// fewer threads that one could not start.
SHFaceTasks::SHFaceTasks()
    : norms_(SHFactorialTable()),
      kernels_(BuildKernels(kFirstCpuMip, kMipCount)),
      pool_(std::make_unique<TaskThreadPool>(static_cast<int32_t>(kFaces), 0)) {
  for (uint32_t f = 0; f < kFaces; ++f) tasks_[f] = Task{this, f};
}

SHFaceTasks::~SHFaceTasks() { WaitIdle(); }

void SHFaceTasks::SetOutput(uint32_t mip, uint32_t face, const SHFaceMapping& mapping) {
  if (mip >= kFirstCpuMip && mip < kMipCount && face < kFaces) outputs_[mip][face] = mapping;
}

// Table n serves edge 2^n, so edge 128 needs 8 tables. They are kept for later jobs. Growing the
// vector can move its storage, so no task may be running.
void SHFaceTasks::PrepareSolidAngleTables(uint32_t edge) {
  const uint32_t top = RoundedLog2(static_cast<double>(edge));
  while (angles_.size() <= top) angles_.push_back(std::make_unique<SolidAngleTable>(1u << angles_.size()));
}

// Set the mappings first, and let any earlier job finish. Shared state is reset before the first
// Run: with a join count left at six no task would see five, and nobody would sum.
void SHFaceTasks::Begin(uint32_t outputEdge) {
  state_.store(1, std::memory_order_relaxed);
  joined_.store(0, std::memory_order_relaxed);
  summedReady_.Reset();
  summed_ = SHCoefficientSet();
  PrepareSolidAngleTables(std::max(outputEdge, inputs_[0].edge));
  for (uint32_t f = 0; f < kFaces; ++f) pool_->Run(&SHFaceTasks::RunTask, &tasks_[f], kThreadPriorityCodeBelowNormal);
}

void SHFaceTasks::WaitIdle() {
  if (pool_ != nullptr) pool_->WaitIdle(-1.0f);
}

bool SHFaceTasks::Running() const { return pool_ != nullptr && pool_->BusyCount() > 0; }

void SHFaceTasks::RunTask(void* argument) {
  Task* task = static_cast<Task*>(argument);
  task->core->RunFaceTask(task->face);
}

void SHFaceTasks::RunFaceTask(uint32_t face) {
  const SHFaceMapping& input = inputs_[face];
  const uint32_t table = RoundedLog2(static_cast<double>(input.edge));
  // A face without data or a matching table adds nothing, but its task must still reach the join
  // or the others would wait for ever.
  if (input.data != nullptr && input.edge > 0 && !kernels_.empty() && table < angles_.size()) {
    // No kernel keeps more bands than the first, so projecting more would be wasted. Edge 128
    // gives round(log2(98304)) = 17 levels for its 128 x 32 = 4096 groups.
    SHCascadeAccumulator cascade(kernels_[0].bands, CascadeLevels(inputs_[0].edge));
    ProjectFace(cascade, norms_, *angles_[table], input, face, state_);
    cascade.Flush();
    faceSets_[face] = std::make_unique<SHCoefficientSet>(cascade.TakeResult());
  }
  // fetch_add returns the count before the add, so the last task sees 5. The acquire-release order
  // makes the other tasks' face sets visible to it.
  if (joined_.fetch_add(1, std::memory_order_acq_rel) == static_cast<int32_t>(kFaces) - 1) {
    SHCoefficientSet sum;
    for (uint32_t f = 0; f < kFaces; ++f) {
      if (faceSets_[f] == nullptr) continue;
      if (sum.bands == 0) {
        sum = *faceSets_[f];
      } else {
        sum.Add(*faceSets_[f]);
      }
    }
    summed_ = std::move(sum);
    summedReady_.Set();
  } else {
    summedReady_.Wait(kInfinite);
  }
  // Freed only after the join, because the summing task reads this set.
  faceSets_[face].reset();
  for (uint32_t m = kFirstCpuMip; m < kMipCount; ++m) {
    if (Aborted(state_)) return;
    const SHFaceMapping& output = outputs_[m][face];
    if (output.data == nullptr) continue;
    // kernels_[0] belongs to mip 3, hence the offset. An empty summed_ yields a face of zeros.
    const SHCoefficientSet convolved = ConvolveSH(summed_, kernels_[m - kFirstCpuMip]);
    EvaluateFaceMip(convolved, norms_, output, face, state_);
  }
}
