// IKilnstarSkyboxMap: the sky as seen from a centre in the galaxy, gathered
// over frames into octant lists of stars, black holes and named objects,
// with the outline sets the map draws. Its consumers test whether the named
// systems are requested and whether the sky is complete, move the centre,
// and take its lock around reading its lists.
//
// Threads: SetCentre and the flags on the map's update thread; the lock is
// recursive and may be taken from any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "src/core/maths/vector.h"

class GalaxyOctree;
// One of the eight direction octants and its sky records (the map's).
struct SkyOctant;

// An entry of the position list the map's description gives: a position in
// light years (map coordinates) and three words the description's author
// keeps with it.
struct SkyboxMapPosition {
  float x, y, z;
  uint32_t words[3];
};
static_assert(sizeof(SkyboxMapPosition) == 24, "a position entry is 24 bytes");

// A line of an outline set, map coordinates, colour white.
struct SkyOutlineLine {
  float start[3];
  float end[3];
  float colour[4];
};
static_assert(sizeof(SkyOutlineLine) == 40, "an outline line is 40 bytes");

struct SkyOutlineSet {
  uint32_t setId = 0;
  std::vector<SkyOutlineLine> lines;
};

class IKilnstarSkyboxMap {
 public:
  static constexpr const char* kInterfaceName = "IKilnstarSkyboxMap";
  // Moves the centre; a position within 1.1920929e-7 of the current one
  // does nothing unless forced.
  virtual void SetCentre(const oVector4& position, bool force) = 0;
  // The eight octants, indexed (x > 0) + 2 (y > 0) + 4 (z > 0) of a
  // direction; read their records under the lock.
  virtual const SkyOctant* Octants() const = 0;
  virtual bool IsSkyComplete() const = 0;
  // True once every named system has been requested.
  virtual bool AreNamesResolved() const = 0;
  virtual const SkyboxMapPosition* PositionsBegin() const = 0;
  virtual const SkyboxMapPosition* PositionsEnd() const = 0;
  virtual bool IsStopping() const = 0;
  // The octree the sky is gathered from.
  virtual GalaxyOctree* Octree() = 0;
  // Ignored while stopping; reads false while stopping.
  virtual void SetClientFlag(bool on) = 0;
  virtual bool ClientFlag() const = 0;
  virtual void GetBasis(oVector4 out[3]) const = 0;
  virtual void SetBasis(const oVector4 basis[3]) = 0;
  // The weight of a star's class colour against its kind colour (0.65).
  virtual float ColourMix() const = 0;
  // The outline sets whose stars are all resolved; read under the lock.
  virtual const std::vector<SkyOutlineSet>& ReadyOutlineSets() const = 0;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;

 protected:
  ~IKilnstarSkyboxMap() = default;
};
