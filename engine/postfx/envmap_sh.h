// The CPU half of the hybrid environment-map filter: the blurry mips of a
// cube are made by projecting the cube onto real spherical harmonics and
// evaluating the projection convolved with a zonal kernel per mip.
//
// Six tasks, one per cube face, run on a pool of six threads (SHFaceTasks):
// each projects its input face (half-float RGBA texels) with exact texel
// solid angles into a pairwise cascade of partial sums, the sixth task to
// finish sums the six face sets, and then every task writes its own face of
// each CPU mip from the summed set convolved with that mip's kernel.
//
// Harmonic layout: band l, order m in [-l, l]; a set of n bands holds n x n
// RGB coefficients (4 floats, the fourth carried along), (l, m >= 0) at
// l(l+1) + m and (l, -m) at l(l+1) - m.
//
// Cube faces are numbered +X, -X, +Y, -Y, +Z, -Z; the (unnormalised)
// direction of the face point with texture coordinates (u, v) in [0, 1] is
// base + u U + v V of the face's frame.
//
// Threads: the tables and kernels are built before the tasks start and only
// read while they run; each task reads only its own input face and writes
// only its own face of each output mip. The abort word is written by the
// owner and polled by the tasks.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "src/core/maths/vector.h"
#include "src/core/platform/thread.h"

class TaskThreadPool;

struct CubeFaceFrame {
  float base[3];
  float u[3];
  float v[3];
};

// Face 0..5 (a face above 5 gives face 5's frame).
const CubeFaceFrame& CubeFace(uint32_t face);
constexpr uint32_t OppositeCubeFace(uint32_t face) { return face ^ 1u; }

// The exact solid angle of the rectangle [x0, x1] x [y0, y1] of face
// coordinates (faces span -1 to 1).
float TexelSolidAngle(float x0, float y0, float x1, float y1);

// Half floats as the filter reads and writes them: denormals read as zero;
// a stored component is clamped at zero, rounded to nearest even, stored as
// zero below 2^-14 and as the largest finite half above it.
float SHHalfToFloat(uint16_t half);
uint16_t SHFloatToHalf(float value);

struct SHCoefficientSet {
  uint32_t bands = 0;
  std::vector<oVector4> coefficients;  // bands x bands

  SHCoefficientSet() = default;
  explicit SHCoefficientSet(uint32_t bandCount)
      : bands(bandCount), coefficients(bandCount * bandCount, oVector4::Zero()) {}
  static uint32_t Index(int32_t l, int32_t m) { return static_cast<uint32_t>(l * (l + 1) + m); }
  void Zero();
  // Component-wise sum of a set of the same band count.
  void Add(const SHCoefficientSet& other);
};

struct SHZonalKernel {
  uint32_t bands = 0;
  std::vector<float> weights;
};

// Band l's weight of a zonal Gaussian of width s: exp(-l l / (2 s)), over
// the bands whose weight is at least 0.05.
SHZonalKernel MakeZonalKernel(float s);
// The kernels of the CPU mips first..count-1 of a cube of `count` mips:
// s = 2^(10 (1 - m / count) + 1) / 4.
std::vector<SHZonalKernel> BuildKernels(uint32_t firstCpuMip, uint32_t mipCount);
// A set of min(set bands, kernel bands) bands: coefficient (l, m) times the
// kernel's weight of band l.
SHCoefficientSet ConvolveSH(const SHCoefficientSet& set, const SHZonalKernel& kernel);

constexpr uint32_t kSHBandLimit = 25;

// F(i, k) = i!/k! for 0 <= k <= i < 2 x band limit, as the running product
// i (i - 1) ... (k + 1) in single precision.
class SHFactorialTable {
 public:
  SHFactorialTable();
  float Get(uint32_t i, uint32_t k) const { return values_[i * (i + 1) / 2 + k]; }

 private:
  std::vector<float> values_;
};

// K(l, m) = sqrt((2l + 1) / (F(l + m, l - m) x 4 pi)) for l below the band
// limit and 0 <= m <= l.
class SHNormalisationTable {
 public:
  explicit SHNormalisationTable(const SHFactorialTable& factorials);
  float Get(uint32_t l, uint32_t m) const { return values_[l * (l + 1) / 2 + m]; }

 private:
  std::vector<float> values_;
};

// Y(l, m) of four directions (lanes) for bands 0..bands-1 into out[bands^2].
void EvaluateSHBasis4(const SHNormalisationTable& norms, uint32_t bands, oVector4 x, oVector4 y, oVector4 z,
                      oVector4* out);

// The solid angles of one quadrant of a face of edge e: an H x H table
// (H = e/2), entry [i H + j] the rectangle x in [j/H, (j+1)/H], y in
// [i/H, (i+1)/H]; below edge 2 one entry, the whole face.
class SolidAngleTable {
 public:
  explicit SolidAngleTable(uint32_t edge);
  uint32_t Quadrant() const { return half_; }
  // The solid angle of texel (row, column) of a face of the table's edge.
  float At(uint32_t row, uint32_t column) const;
  const std::vector<float>& Entries() const { return entries_; }

 private:
  uint32_t half_;
  std::vector<float> entries_;
};

// A pairwise cascade of partial sums: L levels of one band count; each
// group lands in level 0 and moves up like a counter's carries, so sums of
// similar size are added. The last level is the result after Flush.
class SHCascadeAccumulator {
 public:
  SHCascadeAccumulator(uint32_t bands, uint32_t levels);
  SHCoefficientSet& Level0() { return levels_[0]; }
  // After a group has been accumulated into level 0.
  void Add();
  void Flush();
  SHCoefficientSet TakeResult() { return std::move(levels_.back()); }
  uint32_t LevelCount() const { return static_cast<uint32_t>(levels_.size()); }
  bool Occupied(uint32_t level) const { return occupied_[level] != 0; }

 private:
  void MoveUp(uint32_t level);

  std::vector<SHCoefficientSet> levels_;
  std::vector<uint8_t> occupied_;
};

// round(log2(x)) for x >= 1.
uint32_t RoundedLog2(double x);

// One face's mapped texels: half-float RGBA, `pitch` bytes a row.
struct SHFaceMapping {
  uint8_t* data = nullptr;
  uint32_t pitch = 0;
  uint32_t edge = 0;
};

// The filter state word's abort value.
constexpr int32_t kSHFilterAborted = 4;

// Projects face `face` onto level 0 of the cascade, adding each group of
// four texels of a row and moving it up the cascade; stops at once when the
// abort word holds the abort value.
void ProjectFace(SHCascadeAccumulator& cascade, const SHNormalisationTable& norms, const SolidAngleTable& angles,
                 const SHFaceMapping& input, uint32_t face, const std::atomic<int32_t>& state);
// Writes face `face` of edge output.edge from the set.
void EvaluateFaceMip(const SHCoefficientSet& set, const SHNormalisationTable& norms, const SHFaceMapping& output,
                     uint32_t face, const std::atomic<int32_t>& state);

// The six face tasks of one filtering job and the tables they read.
class SHFaceTasks {
 public:
  static constexpr uint32_t kFaces = 6;
  static constexpr uint32_t kFirstCpuMip = 3;
  static constexpr uint32_t kMipCount = 8;

  SHFaceTasks();
  ~SHFaceTasks();
  SHFaceTasks(const SHFaceTasks&) = delete;
  SHFaceTasks& operator=(const SHFaceTasks&) = delete;

  // The mapped input faces and, per CPU mip (kFirstCpuMip.. in order), the
  // mapped output faces; an empty mapping is skipped.
  void SetInput(uint32_t face, const SHFaceMapping& mapping) { inputs_[face] = mapping; }
  void SetOutput(uint32_t mip, uint32_t face, const SHFaceMapping& mapping);
  // Builds the missing solid-angle tables for the larger of outputEdge and
  // the input edge and starts the six tasks.
  void Begin(uint32_t outputEdge);
  // Asks running tasks to stop (they still join).
  void Abort() { state_.store(kSHFilterAborted, std::memory_order_relaxed); }
  // Waits until every task has finished.
  void WaitIdle();
  // Whether a task of the job is still running.
  bool Running() const;

  const std::vector<SHZonalKernel>& Kernels() const { return kernels_; }
  const SHCoefficientSet& Summed() const { return summed_; }
  uint32_t SolidAngleTableCount() const { return static_cast<uint32_t>(angles_.size()); }
  // Levels of the cascade a face of input edge w0 uses.
  static uint32_t CascadeLevels(uint32_t inputEdge) {
    return RoundedLog2(6.0 * static_cast<double>(inputEdge) * static_cast<double>(inputEdge));
  }

 private:
  struct Task {
    SHFaceTasks* core;
    uint32_t face;
  };
  static void RunTask(void* argument);
  void RunFaceTask(uint32_t face);
  void PrepareSolidAngleTables(uint32_t edge);

  SHNormalisationTable norms_;
  std::vector<SHZonalKernel> kernels_;
  std::vector<std::unique_ptr<SolidAngleTable>> angles_;  // edge 2^index
  SHFaceMapping inputs_[kFaces];
  SHFaceMapping outputs_[kMipCount][kFaces];
  std::unique_ptr<SHCoefficientSet> faceSets_[kFaces];
  SHCoefficientSet summed_;
  std::atomic<int32_t> joined_{0};
  std::atomic<int32_t> state_{0};
  oEvent summedReady_{true};
  Task tasks_[kFaces];
  std::unique_ptr<TaskThreadPool> pool_;
};
