// SweepMunitionPath: a flying munition's impact sweep, shared by the
// missile and mine movements. Run after the physics step on the machine
// with authority while the flight goes on: the first sweep records its
// start and casts nothing; later sweeps of an armed munition that moves
// cast a ray from that start to its position. Greebles that let shots pass,
// its launcher, its own body, munitions of the same launcher and pushed
// debris are flown through; anything else (world geometry included) is the impact: the
// munition takes its point, normal and surface, and a contact-fused one
// explodes (its third axis along the velocity) while any other
// self-destructs. The munition's update lists.
#pragma once

#include <cstdint>
#include <limits>

#include "src/core/maths/vector.h"

class ILocation;
class IMunition;
class IMunitionFuse;
namespace oPhysics {
class World;
}

// The no-position marker of a sweep that has not started.
inline oVector4 NoSweepStart() { return oVector4::Splat(std::numeric_limits<float>::quiet_NaN()); }

// True when the sweep found the impact (the flight has finished).
bool SweepMunitionPath(oVector4* start, float dt, oPhysics::World* world, IMunition* munition, IMunitionFuse* fuse,
                       const ILocation* location, bool contactFused);
