// Response curves: small value objects that shape a parameter in the unit
// range, kept by their callers in their own records and called every frame.
// They allocate nothing and keep nothing but their parameters; all
// arithmetic is in 32-bit floats unless said otherwise.
//
//   BezierResponseCurve  a cubic Bézier from (x0, y0) to (x1, y1) whose
//                        handles run along the given slopes for the given
//                        lengths; Evaluate(x) solves x(t) = x for t in
//                        [0, 1], EvaluateInverse(y) solves y(t) = y
//   ResponseRamp         scale * x + offset, clamped to [0, 1]
//   ResponseExponent     x raised to e^k (for x >= 0)
//   ResponsePower        the inverse of y = x^p
//   ResponseSCurve       y = 1 / (1 + b e^(-a tan(pi (u - 0.5)))) over u in
//                        [0.0001, 0.999], and its inverse (1 above 0.999)
//   SolveCubicInUnitInterval  a root of a t^3 + b t^2 + c t + d in [0, 1]
//                        (within 0.001 of the interval, clamped into it)
//
// Negative inputs of the exponent and power curves and y <= 0 of the
// S-curve follow the floating-point results of their formulas. Any thread.
#pragma once

struct BezierCurveParams {
  float x0, y0, slope0, length0;
  float x1, y1, slope1, length1;
};
static_assert(sizeof(BezierCurveParams) == 32);

class BezierResponseCurve {
 public:
  BezierResponseCurve() = default;
  // Copies and derives when params is not null.
  explicit BezierResponseCurve(const BezierCurveParams* params);
  void Set(const BezierCurveParams* params);

  float Evaluate(float x) const;
  // False (x untouched) when y(t) = y has no root in the unit interval.
  bool EvaluateInverse(float y, float* x) const;

  struct Point {
    float x, y;
  };
  const BezierCurveParams& Params() const { return params_; }
  const Point* ControlPoints() const { return points_; }

 private:
  void Derive();

  BezierCurveParams params_{};
  Point points_[4] = {};
  float a3_ = 0.0f, a2_ = 0.0f, a1_ = 0.0f;
};

class ResponseRamp {
 public:
  void Set(float scale, float offset) {
    scale_ = scale;
    offset_ = offset;
  }
  float Evaluate(float x) const;
  float EvaluateInverse(float y) const;

 private:
  float scale_ = 1.0f;
  float offset_ = 0.0f;
};

class ResponseExponent {
 public:
  void Set(float k) { k_ = k; }
  float Apply(float x) const;

 private:
  float k_ = 0.0f;
};

class ResponsePower {
 public:
  void Set(float p) { p_ = p; }
  float EvaluateInverse(float y) const;

 private:
  float p_ = 1.0f;
};

class ResponseSCurve {
 public:
  void Set(float a, float b) {
    a_ = a;
    b_ = b;
  }
  // The forward curve, x clamped to [0.0001, 0.999].
  float Evaluate(float x) const;
  float EvaluateInverse(float y) const;

 private:
  float a_ = 1.0f;
  float b_ = 1.0f;
};

// -((-v)^(1/3)) for negative v, else v^(1/3), with the exponent the double
// nearest the float 1/3.
float SignedCubeRoot(float v);
bool SolveCubicInUnitInterval(float a, float b, float c, float d, float* t);
