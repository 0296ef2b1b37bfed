// The geometry of the IK target solve: the circle where two spheres meet,
// the line where two planes meet, a circle's crossings with a plane and its
// point closest to another, the two-bone knee solve built from them, and
// aiming a model-space bone matrix at a point.
//
// Threads: pure functions.
#pragma once

#include <cstdint>

#include "engine/animation/anim_ik_chain.h"
#include "engine/animation/anim_maths.h"

struct omAnimCircle {
  float centre[3];
  float axis[3];  // unit
  float radius;
};

// {unit normal, distance}: the points X with normal . X = distance.
struct omAnimPlane {
  float normal[3];
  float distance;
};

// The circle where the sphere about a with radius ra meets the sphere about
// b with radius rb; false when they do not meet in one. Spheres with one
// centre meet in the circle {a, (0, 0, 1), ra} when their radii agree.
bool omAnimSphereIntersection(const float a[3], float ra, const float b[3], float rb, omAnimCircle* out);
// The line where two planes meet, through the point of it nearest the
// origin along its own direction; false when they are parallel.
bool omAnimPlaneLine(const omAnimPlane& p, const omAnimPlane& q, float point[3], float direction[3]);
// The points where the circle crosses the plane: 0, 1 or 2 of them.
uint32_t omAnimCirclePlane(const omAnimCircle& circle, const omAnimPlane& plane, float points[2][3]);
// The point of the circle closest to k.
void omAnimCircleClosest(const omAnimCircle& circle, const float k[3], float out[3]);

// The knee of a two-bone chain from root r to target t with segment lengths
// upper and lower: t itself when out of reach; else on the circle of
// possible knees, where the hint plane (normal hint->plane x, y, z,
// distance hint->value) crosses it (of two crossings the one bending the
// chain against the normal), or without a hint or a crossing the point
// closest to the current knee k.
void omAnimKneeSolve(const float r[3], const float t[3], float upper, float lower, const float k[3],
                     const IKChainHint* hint, float out[3]);

// Turns the rotation rows of the model-space matrix m by weight's share of
// the angle that brings the local axis (in m's rotation) onto the direction
// from m's position to p; the position row stays, with w 1. Angles up to
// 0.001 leave m unchanged.
void omAnimAimMatrix(omAnimMatrix& m, const float p[3], const float axis[3], float weight);
