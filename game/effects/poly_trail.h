// Poly trails: ribbons left behind a moving emitter. A trail keeps a
// history of points sampled from its emitter's position while it moves;
// points age and drift until they expire.
//   PolyTrailCreateParams  the creation record (92 bytes of 32-bit floats),
//                          checked when read;
//   PolyTrail              one trail: its flags, parameters, emitter and
//                          the nine per-point arrays;
//   IPolyTrailService      how other components create and release trails;
//   PolyTrailRenderer      the component side that owns the trails of its
//                          part of the world: the live trails its owners
//                          drive and the fading trails it ages itself until
//                          no segment is left, registered each frame with
//                          the poly trail fragment renderer of every scene.
//
// Threads: the trail lists have no lock; they change only through the
// service and the component's passes, which run one at a time.
// Bad input: a creation record that is short, holds a value that is not
// finite, or a spawn interval or lifetime not above 0 is refused: the log
// says "PolyTrailCreateParams '<name>': <reason>" and no trail is made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "src/core/text/string.h"

class PolyTrailFragmentRenderer;
class ReadinessReporter;
struct PolyTrailScene;

namespace poly_trail {

struct Vec {
  float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
};

// A rigid transform as four rows: three axes and the translation.
struct Rows {
  Vec axis[3] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  Vec translation = {0, 0, 0, 1};
};

// Position times the rows (x, y, z of the point; fourth value 1).
Vec Transform(const Rows& rows, const Vec& p);
// The inverse of a rigid transform applied to a position.
Vec InverseTransform(const Rows& rows, const Vec& p);

}  // namespace poly_trail

struct PolyTrailCreateParams {
  static constexpr size_t kBytes = 92;

  float interval = 0.0f;
  float turnAngle = 0.0f;  // degrees
  float lifetime = 0.0f;
  float sizeA[2] = {};
  float sizeB[2] = {};
  float jitterA = 0.0f;
  float jitterB = 0.0f;
  float startScale = 0.0f;
  float endScale = 0.0f;
  float newColour[3] = {};
  float endColour[3] = {};
  float driftScale = 0.0f;
  float driftDamping = 0.0f;

  // Reads the record; false with the reason logged (under the name) when
  // it is refused.
  static bool Read(const void* bytes, size_t size, const char* name, PolyTrailCreateParams* out);
};

// The random values behind the size jitter (the component looks it up on
// its owner).
class IPolyTrailRandom {
 public:
  // A value in [low, high].
  virtual float Uniform(float low, float high) = 0;

 protected:
  ~IPolyTrailRandom() = default;
};

class PolyTrail {
 public:
  static constexpr float kOffsetLimit = 10.0f;
  static constexpr float kForeshortening = 0.5f;
  static constexpr float kSpawnDistanceFactor = 1.5f;
  static constexpr float kBlendStep = 0.1f;
  static constexpr float kEpsilon = 1.1920929e-7f;

  using Vec = poly_trail::Vec;

  PolyTrail(PolyTrailFragmentRenderer* renderer, IPolyTrailRandom* random, uint32_t creator, const oStringA& name,
            const PolyTrailCreateParams& params);
  virtual ~PolyTrail() = default;

  void Update(float dt, bool force);
  void AddPoint(const Vec& position, float birth, const Vec& owner, const Vec size[2], const Vec& velocity,
                const Vec& spawn, bool force);
  void JitterSizes();
  void ShiftFrame(const poly_trail::Rows& rows);
  // Empties the nine per-point arrays.
  void ClearPoints();

  // The recorded positions as drawn: the positions, or for a local-space
  // trail their world positions in the scratch array.
  const std::vector<Vec>& DrawPositions();
  // The emitter position while the head flag is set or there are no
  // points, else the last recorded position; in world axes.
  Vec HeadPosition() const;

  uint32_t PointCount() const { return static_cast<uint32_t>(position.size()); }

  PolyTrailFragmentRenderer* renderer;
  IPolyTrailRandom* random;
  uint8_t visible = 1;
  uint8_t notRegistered = 1;
  uint8_t emitting = 1;
  uint8_t ageing = 1;
  uint8_t drifting = 1;
  uint32_t creator;
  oStringA name;

  float interval;
  float turnThreshold;
  float lifetime;
  float sizeA[2];
  float sizeB[2];
  float jitterRangeA;
  float jitterRangeB;
  float startScale;
  float endScale;
  Vec newColour;
  Vec endColour;
  float driftScale;
  float driftDamping;
  float offsetLimit = kOffsetLimit;
  float foreshortening = kForeshortening;
  Vec defaultSize[2] = {{1, 1, 1, 1}, {1, 1, 1, 1}};
  float spawnDistanceFactor = kSpawnDistanceFactor;
  float blendStep = kBlendStep;

  uint8_t jitter = 1;
  float largestSize;
  float age = 0.0f;
  float spawnTimer = 0.0f;

  Vec emitterPosition;
  Vec emitterVelocity;
  uint8_t head = 1;
  Vec ownerValue = {1, 0, 0, 0};
  float jitteredA[2];
  float jitteredB[2];

  // The nine per-point arrays, all of one length; the size record takes two
  // elements per point.
  std::vector<Vec> position;
  std::vector<Vec> scratch;
  std::vector<float> birth;
  std::vector<float> segmentLength;
  std::vector<Vec> owner;
  std::vector<Vec> size;
  std::vector<float> blend;
  std::vector<Vec> velocity;
  std::vector<Vec> spawnPosition;

  Vec boundsMin;
  Vec boundsMax;
  uint8_t localSpace = 0;
  poly_trail::Rows localToWorld;
  // Moves at every update, frame shift and clear: a view entry whose trail
  // kept its count (and whose camera stayed) only copies its vertices.
  uint32_t changes = 0;

 private:
  void RemoveFirstPoint();
};

class IPolyTrailService {
 public:
  static constexpr const char* kInterfaceName = "IPolyTrailService";

  // Null when the record is refused.
  virtual PolyTrail* CreateTrail(uint32_t creator, const oStringA& name, const PolyTrailCreateParams& params) = 0;
  virtual void DestroyTrail(PolyTrail* trail, bool fade) = 0;
  virtual void DestroyAll() = 0;
  virtual void ClearAllPoints() = 0;

 protected:
  ~IPolyTrailService() = default;
};

class PolyTrailRenderer final : public IPolyTrailService {
 public:
  PolyTrailRenderer(PolyTrailFragmentRenderer* renderer, IPolyTrailRandom* random);
  ~PolyTrailRenderer();
  PolyTrailRenderer(const PolyTrailRenderer&) = delete;
  PolyTrailRenderer& operator=(const PolyTrailRenderer&) = delete;

  PolyTrail* CreateTrail(uint32_t creator, const oStringA& name, const PolyTrailCreateParams& params) override;
  void DestroyTrail(PolyTrail* trail, bool fade) override;
  void DestroyAll() override;
  void ClearAllPoints() override;
  void UnregisterTrail(PolyTrail* trail);
  // The fragment renderer of a pipeline, for a service made before it: every
  // trail is drawn by it from now on, once the scene passes register it.
  // Null when it went with its pipeline: it is forgotten untouched and the
  // trails are drawn nowhere until the next.
  void SetFragments(PolyTrailFragmentRenderer* renderer);
  PolyTrailFragmentRenderer* Fragments() const { return renderer_; }

  // Frame-time pass: ages every fading trail twice and drops those left
  // with at most one point.
  void UpdateFading(float dt);
  // Scene pass: registers every fading trail with the scene.
  void RegisterFading(PolyTrailScene* scene);
  // Transform pass: moves every trail with the frame of reference.
  void ShiftFrame(const poly_trail::Rows& rows);
  // Shutdown readiness: waits while owners hold live trails, then drops
  // the rest.
  bool ShutdownReady(ReadinessReporter& reporter);

  const std::vector<PolyTrail*>& LiveTrails() const { return polyTrails_; }
  const std::vector<PolyTrail*>& FadingTrails() const { return fading_; }

 private:
  PolyTrailFragmentRenderer* renderer_;
  IPolyTrailRandom* random_;
  std::vector<PolyTrail*> polyTrails_;
  std::vector<PolyTrail*> fading_;
};
