/*
 * Rebuilds a transform's rotation rows as an orthonormal frame by two cross products, copies the
 * translation and marks the derived values stale.
 */
#include "src/core/maths/render_transform.h"

#include <cmath>

namespace {

void Cross(const float* a, const float* b, float* out) {
  // The locals allow out to be the same array as a or b.
  const float x = a[1] * b[2] - a[2] * b[1];
  const float y = a[2] * b[0] - a[0] * b[2];
  const float z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

void Normalise(float* v) {
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  for (int i = 0; i < 3; ++i) v[i] /= length;
}

}  // namespace

void maths::RenderTransform::SetOrthonormalFrom(const maths::RenderTransform& source) {
  float z[3] = {source.rows[2][0], source.rows[2][1], source.rows[2][2]};
  Normalise(z);
  float x[3];
  Cross(source.rows[1], source.rows[2], x);
  Normalise(x);
  float y[3];
  Cross(z, x, y);
  // Everything is read from the source before the first write, so a transform can be its own
  // source.
  const float translation[4] = {source.rows[3][0], source.rows[3][1], source.rows[3][2], source.rows[3][3]};
  for (int i = 0; i < 3; ++i) {
    rows[0][i] = x[i];
    rows[1][i] = y[i];
    rows[2][i] = z[i];
  }
  rows[0][3] = rows[1][3] = rows[2][3] = 0.0f;
  for (int i = 0; i < 4; ++i) rows[3][i] = translation[i];
  flags |= kDerivedStale;
}
