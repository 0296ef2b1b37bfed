// The in-flight sky's per-view point layers: for every view a "SkyboxStars"
// layer (the skybox map's stars, one point group per direction octant, with
// the view's {drawn, visible} bytes per octant) and a "SkyboxLocalStars"
// layer (the current system's stars and planets seen from the camera).
// Layers are star sprite items made on a view's first use and kept under
// the view's key; each carries the two layer values of the sky renderer.
//
// Also here: what the sky is told of the frame's views, what it asks the
// current star system, the octants a view shows, and the ordering of local
// star candidates.
//
// Threads: the sky renderer's update pass.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "game/galaxymap/skybox_galaxy_rules.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

class FragmentScene;
class FrustumPlanes;
class StarSpriteItem;
struct SkyOctant;

namespace skybox_layers {

inline constexpr uint32_t kOctants = 8;
inline constexpr float kSizeThreshold = 0.00046491218f;

// A render view of the frame as the sky sees it.
struct SkyView {
  uint32_t key = 0;
  FragmentScene* scene = nullptr;
  bool enabled = false;     // the view's enable bit (the sky pass)
  bool skyboxStars = true;  // what the view's map pass record allows
  bool mainView = false;    // the render view named "MainView"
  oVector4 cameraPosition = oVector4::Zero();
  const FrustumPlanes* frustum = nullptr;
};

struct OctantFlags {
  uint8_t drawn = 0;
  uint8_t visible = 0;
};
using OctantTree = std::map<uint32_t, OctantFlags>;

// Whether an octant's box (the unit cube between the viewer and the
// octant's sign vector) is not wholly outside the frustum, the frustum
// taken into the frame whose rows are the galaxy orientation and whose
// position is the camera.
bool OctantVisible(const FrustumPlanes& frustum, const oMatrix33& orientation, oVector4 camera, oVector4 signs);

// A body of the current system as the sky reads it.
struct SkyBody {
  uint64_t address = 0;
  uint32_t type = 0;      // 1 star, 2 planet; others are not drawn
  uint32_t starKind = 0;  // 41 black hole, 42 supermassive black hole
  uint32_t colour = 0;    // ARGB
  float absoluteMagnitude = 0.0f;
  float radius = 0.0f;  // stars: metres; black holes: km (kind 41) or solar radii (42)
  float mass = 0.0f;    // solar masses
  bool hasSurfaceColour = false;
  uint32_t surfaceColour = 0;  // ARGB
};

// What the body knows for the brightness of a lit body.
struct LitBodyFacts {
  uint32_t type = 0;
  bool isStar = false;
  double sizeValue = 0.0;
  double distanceToPrimary = 0.0;
  double distanceToPlayer = 0.0;
  oVector4 position = oVector4::Zero();
};

// The current star system, seen from the camera and the player's ship.
class ISkySystem {
 public:
  // The system is generated (state 4).
  virtual bool IsGenerated() const = 0;
  virtual uint32_t BodyCount() const = 0;
  virtual const SkyBody& Body(uint32_t index) const = 0;
  // A camera frame for the body queries; false when there is none.
  virtual bool BeginCameraFrame() = 0;
  virtual void EndCameraFrame() = 0;
  // The body's position relative to the camera, its distance in metres
  // and, for planets, its brightness; false when it cannot be placed.
  virtual bool Query(uint64_t address, oVector4* position, double* distance, float* brightness) = 0;
  // The unit vector from one body to another; false without it.
  virtual bool Separation(uint64_t from, uint64_t to, oVector4* unit) = 0;
  virtual bool Describe(uint64_t address, LitBodyFacts* facts) = 0;

 protected:
  ~ISkySystem() = default;
};

// A candidate local star: its body, position relative to the camera and
// angular diameter (the sort key).
struct LocalStarCandidate {
  uint64_t address = 0;
  float radius = 0.0f;
  oVector4 position = oVector4::Zero();
  double key = 0.0;
};
// Largest key first: quicksort with a median-of-three pivot, insertion sort
// for runs of at most 15.
void SortCandidates(std::vector<LocalStarCandidate>& candidates);
// Shader records 0-2 from the first candidates (the rest inactive); answers
// the active count.
uint32_t FillLocalStarRecords(const std::vector<LocalStarCandidate>& sorted, float sizeTermAngleFactor,
                              std::vector<skybox_galaxy::LocalStarRecord>& records);

// The two per-view layer maps.
class SkyboxStarLayers {
 public:
  enum Kind : uint32_t { kStars = 0, kLocalStars = 1 };
  // Builds a layer's item for an effect with a number of point groups;
  // null while its material is not there.
  using ItemMaker = std::function<StarSpriteItem*(Kind kind, uint32_t groups)>;
  struct Layer {
    StarSpriteItem* item = nullptr;
    float values[2] = {1.0f, 1.0f};
  };

  SkyboxStarLayers() = default;
  ~SkyboxStarLayers() { Release(); }
  SkyboxStarLayers(const SkyboxStarLayers&) = delete;
  SkyboxStarLayers& operator=(const SkyboxStarLayers&) = delete;

  void SetMaker(ItemMaker maker) { maker_ = std::move(maker); }
  // The view's layer, made on its first use with the two values; null
  // when it cannot be made.
  Layer* GetOrCreate(Kind kind, uint32_t viewKey, const float values[2]);
  Layer* Find(Kind kind, uint32_t viewKey);
  const std::map<uint32_t, Layer>& Layers(Kind kind) const { return layers_[kind]; }
  OctantTree& Octants(uint32_t viewKey) { return octants_[viewKey]; }
  const std::map<uint32_t, OctantTree>& AllOctants() const { return octants_; }
  // Every "SkyboxStars" layer cleared and every octant of its view marked
  // not drawn.
  void ResetStars();
  // Each view of the source's layers made here when missing, filled from
  // the source's and given the two values; the octant bytes copied.
  void CopyFrom(const SkyboxStarLayers& source, const float values[2]);
  void Release();

 private:
  ItemMaker maker_;
  std::map<uint32_t, Layer> layers_[2];
  std::map<uint32_t, OctantTree> octants_;
};

}  // namespace skybox_layers
