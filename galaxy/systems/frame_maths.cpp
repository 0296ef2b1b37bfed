#include "galaxy/systems/frame_maths.h"

#include <immintrin.h>

#include <atomic>
#include <cmath>

#include "galaxy/systems/body_frame_location.h"

namespace frame_maths {
namespace {

oVector3d RowTimes(const double row[4], const oMatrix44d& m) {
  return {row[0] * m.rows[0][0] + row[1] * m.rows[1][0] + row[2] * m.rows[2][0],
          row[0] * m.rows[0][1] + row[1] * m.rows[1][1] + row[2] * m.rows[2][1],
          row[0] * m.rows[0][2] + row[1] * m.rows[1][2] + row[2] * m.rows[2][2]};
}

// v x M^T: the dot products of v with M's rows.
oVector3d RowTimesTransposed(const oVector3d& v, const oMatrix44d& m) {
  return {v.x * m.rows[0][0] + v.y * m.rows[0][1] + v.z * m.rows[0][2],
          v.x * m.rows[1][0] + v.y * m.rows[1][1] + v.z * m.rows[1][2],
          v.x * m.rows[2][0] + v.y * m.rows[2][1] + v.z * m.rows[2][2]};
}

void SetRow(oMatrix44d* m, int i, const oVector3d& v) {
  m->rows[i][0] = v.x;
  m->rows[i][1] = v.y;
  m->rows[i][2] = v.z;
  m->rows[i][3] = i == 3 ? 1.0 : 0.0;
}

oVector3d Row(const oMatrix44d& m, int i) { return {m.rows[i][0], m.rows[i][1], m.rows[i][2]}; }

}  // namespace

namespace detail {

oMatrix44d MultiplyTwoLanes(const oMatrix44d& a, const oMatrix44d& b) {
  // Two columns a step: each lane sums a row's products in the order the
  // scalar form does ((x m0 + y m1) + z m2, then + the origin), with no
  // fused steps, so every value is bit for bit the scalar one. The fourth
  // lane's value is put in place of its sum before the row is stored, so
  // each row is written by two whole stores.
  const __m128d b0[2] = {_mm_loadu_pd(&b.rows[0][0]), _mm_loadu_pd(&b.rows[0][2])};
  const __m128d b1[2] = {_mm_loadu_pd(&b.rows[1][0]), _mm_loadu_pd(&b.rows[1][2])};
  const __m128d b2[2] = {_mm_loadu_pd(&b.rows[2][0]), _mm_loadu_pd(&b.rows[2][2])};
  const __m128d origin[2] = {_mm_loadu_pd(&b.rows[3][0]), _mm_set_sd(b.rows[3][2])};
  const __m128d fourth[2] = {_mm_setzero_pd(), _mm_set_pd(1.0, 0.0)};
  oMatrix44d r;
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) {
    const __m128d x = _mm_set1_pd(a.rows[i][0]);
    const __m128d y = _mm_set1_pd(a.rows[i][1]);
    const __m128d z = _mm_set1_pd(a.rows[i][2]);
    __m128d sum[2];
    for (int half = 0; half < 2; ++half) {
      sum[half] = _mm_add_pd(_mm_add_pd(_mm_mul_pd(x, b0[half]), _mm_mul_pd(y, b1[half])), _mm_mul_pd(z, b2[half]));
      if (i == 3) sum[half] = _mm_add_pd(sum[half], origin[half]);
    }
    _mm_storeu_pd(&r.rows[i][0], sum[0]);
    _mm_storeu_pd(&r.rows[i][2], _mm_move_sd(fourth[i == 3 ? 1 : 0], sum[1]));
  }
  return r;
}

// The same sums a whole row a step: separate multiplies and adds in the
// same order (this file is built without contraction, and the target has
// no fused steps), so each lane rounds as the two-lane form's does. The
// fourth lane, which sums whatever the fourth columns hold, is replaced
// by 0 or 1 before the store.
__attribute__((target("avx"))) oMatrix44d MultiplyFourLanes(const oMatrix44d& a, const oMatrix44d& b) {
  const __m256d b0 = _mm256_loadu_pd(b.rows[0]);
  const __m256d b1 = _mm256_loadu_pd(b.rows[1]);
  const __m256d b2 = _mm256_loadu_pd(b.rows[2]);
  const __m256d origin = _mm256_loadu_pd(b.rows[3]);
  const __m256d fourth[2] = {_mm256_setzero_pd(), _mm256_set_pd(1.0, 0.0, 0.0, 0.0)};
  oMatrix44d r;
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) {
    const __m256d x = _mm256_broadcast_sd(&a.rows[i][0]);
    const __m256d y = _mm256_broadcast_sd(&a.rows[i][1]);
    const __m256d z = _mm256_broadcast_sd(&a.rows[i][2]);
    __m256d sum = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(x, b0), _mm256_mul_pd(y, b1)), _mm256_mul_pd(z, b2));
    if (i == 3) sum = _mm256_add_pd(sum, origin);
    _mm256_storeu_pd(r.rows[i], _mm256_blend_pd(sum, fourth[i == 3 ? 1 : 0], 0x8));
  }
  return r;
}

bool HasFourLanes() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx");
}

}  // namespace detail

namespace {

using ProductForm = oMatrix44d (*)(const oMatrix44d&, const oMatrix44d&);

oMatrix44d PickProductForm(const oMatrix44d& a, const oMatrix44d& b);

// The form the CPU runs best, picked on the first product; until then the
// picker, so a product made before static initialisation ends is sound.
std::atomic<ProductForm> productForm{&PickProductForm};

oMatrix44d PickProductForm(const oMatrix44d& a, const oMatrix44d& b) {
  const ProductForm form = detail::HasFourLanes() ? &detail::MultiplyFourLanes : &detail::MultiplyTwoLanes;
  productForm.store(form, std::memory_order_relaxed);
  return form(a, b);
}

}  // namespace

oMatrix44d Multiply(const oMatrix44d& a, const oMatrix44d& b) {
  return productForm.load(std::memory_order_relaxed)(a, b);
}

oMatrix44d RelativeTo(const oMatrix44d& a, const oMatrix44d& b) {
  oMatrix44d r;
  for (int i = 0; i < 3; ++i) SetRow(&r, i, RowTimesTransposed(Row(a, i), b));
  const oVector3d d = {a.rows[3][0] - b.rows[3][0], a.rows[3][1] - b.rows[3][1], a.rows[3][2] - b.rows[3][2]};
  SetRow(&r, 3, RowTimesTransposed(d, b));
  return r;
}

oMatrix44d InverseRigid(const oMatrix44d& a) {
  oMatrix44d r;
  for (int i = 0; i < 3; ++i) SetRow(&r, i, {a.rows[0][i], a.rows[1][i], a.rows[2][i]});
  const oVector3d o = RowTimesTransposed({-a.rows[3][0], -a.rows[3][1], -a.rows[3][2]}, a);
  SetRow(&r, 3, o);
  return r;
}

oVector3d InverseTransformPoint(const oMatrix44d& a, const oVector3d& p) {
  return RowTimesTransposed({p.x - a.rows[3][0], p.y - a.rows[3][1], p.z - a.rows[3][2]}, a);
}

oMatrix44d RotationProduct(const oMatrix44d& a, const oMatrix44d& b) {
  oMatrix44d r;
  for (int i = 0; i < 3; ++i) SetRow(&r, i, RowTimes(a.rows[i], b));
  SetRow(&r, 3, {0.0, 0.0, 0.0});
  r.rows[3][3] = 1.0;
  return r;
}

oMatrix44d Translation(const oVector3d& origin) {
  oMatrix44d r = oMatrix44d::Identity();
  r.rows[3][0] = origin.x;
  r.rows[3][1] = origin.y;
  r.rows[3][2] = origin.z;
  return r;
}

bool IsFinite(const oMatrix44d& a) { return IsFiniteTransformD(a); }

oMatrix44 SingleFrame(const oMatrix44d& a) {
  oMatrix44 m;
  for (int r = 0; r < 3; ++r) {
    m.rows[r] = oVector4(static_cast<float>(a.rows[r][0]), static_cast<float>(a.rows[r][1]),
                         static_cast<float>(a.rows[r][2]), 0.0f);
  }
  m.translation = oVector4(static_cast<float>(a.rows[3][0]), static_cast<float>(a.rows[3][1]),
                           static_cast<float>(a.rows[3][2]), 1.0f);
  return m;
}

oMatrix44d DoubleFrame(const oMatrix44& m) {
  oMatrix44d out = oMatrix44d::Identity();
  for (int row = 0; row < 4; ++row) {
    const oVector4 r = row < 3 ? m.rows[row] : m.translation;
    out.rows[row][0] = r.x();
    out.rows[row][1] = r.y();
    out.rows[row][2] = r.z();
    out.rows[row][3] = row < 3 ? 0.0 : 1.0;
  }
  return out;
}

}  // namespace frame_maths
