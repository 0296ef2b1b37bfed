// TestComet: a comet on a hyperbolic orbit (eccentricity above 1) that the
// star-system test advances with the shown system. Advance moves the mean
// anomaly on by the time step, solves e sinh H - H = M for the hyperbolic
// anomaly H by Halley's method and gives the radius and, when asked, the
// position in the orbit frame.
//
// The solve starts at H = 20 (M > 0) or -20 and stops when a step falls
// below 0.001. When H stops being finite or more steps than the budget were
// taken, the budget drops tenfold (100, 10, 1) and H restarts 10 further
// out for each restart; when the budget reaches 0 the last H is kept (a
// mean anomaly that is not finite, from a period of 0, ends there).
//
// The thread that runs the test.
#pragma once

#include <cstdint>

#include "src/core/maths/matrix_double.h"

struct TestComet {
  // Hyperbolic anomaly of M for eccentricity e; restarts (0 to 2) when
  // asked.
  static double SolveHyperbolicAnomaly(double e, double M, uint32_t* restarts = nullptr);

  // Advances by dt seconds; writes the position into out (its origin row,
  // the orbit frame's rotation and origin applied) when given.
  void Advance(double dt, oMatrix44d* out);

  double eccentricity = 2.0;
  double semiMajorAxis = -1.0;  // r = a (1 - e^2) / (1 + e cos v)
  double period = 1.0;          // seconds
  double meanAnomaly = 0.0;
  double hyperbolicAnomaly = 0.0;
  double cosTrueAnomaly = 1.0;
  double radius = 0.0;
  oMatrix44d frame = oMatrix44d::Identity();
  uint32_t lastRestarts = 0;
};
