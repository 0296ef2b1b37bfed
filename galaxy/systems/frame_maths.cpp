#include "galaxy/systems/frame_maths.h"

#include <cmath>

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

oMatrix44d Multiply(const oMatrix44d& a, const oMatrix44d& b) {
  oMatrix44d r;
  for (int i = 0; i < 3; ++i) SetRow(&r, i, RowTimes(a.rows[i], b));
  oVector3d o = RowTimes(a.rows[3], b);
  SetRow(&r, 3, {o.x + b.rows[3][0], o.y + b.rows[3][1], o.z + b.rows[3][2]});
  return r;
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

bool IsFinite(const oMatrix44d& a) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 3; ++j) {
      if (!std::isfinite(a.rows[i][j])) return false;
    }
  }
  return true;
}

}  // namespace frame_maths
