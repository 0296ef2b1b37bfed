// The map's nebula pass: each volume nebula is one instance of a box item
// whose effect ray-marches a 3D texture through a transfer function. The
// pass sorts the visible nebulae (or takes the renderer's prepared list),
// gives the single high-resolution volume to the nearest big nebula (or to
// the one covering the most pixels), draws the others at low resolution
// back to front on each side of the galactic plane, adds name labels and
// hands the dark nebulae on.
//
// The renderer's side (its volume sets and name map, the fragments and box
// items, the view, the player options, the octree walk) is reached through
// INebulaPassHost. Renderer's drawing thread only; no lock is taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "galaxy/generatordata/nebula_names_interface.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

namespace nebula_volumes {

// A nearest nebula covering more rows of the viewport than this gets the
// high-resolution volume.
inline constexpr float kBigNebulaPixels = 200.0f;

// Class bytes: 0 to 3 volume nebulae, 4 dark nebula, 5 no entry.
inline constexpr uint8_t kDarkNebulaClass = 4;
inline constexpr uint8_t kMissingClass = 5;

struct Nebula {
  oVector4 position = oVector4::Zero();  // map frame, light years
  uint32_t sizeField = 0;                // 2^-15 light years
  uint8_t classByte = kMissingClass;
  uint64_t identity = 0;
  uint32_t catalogueKey = 0;
  std::string name;  // display name
};

// What the system metadata gives for a nebula (its INebulaNames record).
using NameRecord = NebulaNameRecord;

// The metadata's key of a nebula: class, catalogue key, address.
NebulaBodyKey BodyKeyOf(const Nebula& nebula);

struct NebulaLabel {
  oVector4 position = oVector4::Zero();
  std::string name;
  float alpha = 0.0f;
};

// The "GalaxyMap" graphics entry's values for the current quality.
struct NebulaPassSettings {
  uint32_t lowResSamples = 0;    // "LowResSamplesCount"
  uint32_t highResSamples = 0;   // "HighResSamplesCount"
  uint32_t nebulaLimit = 0;      // "NebulasCount"
  uint32_t backgroundLimit = 0;  // "NebulasInBackgroundCount"
};

enum class VolumeSet { kA, kB };  // high- and low-resolution volumes
enum class Fragment { kA, kB };   // camera's side of the plane, beyond it
enum class NameChoice { kHigh, kLow };

// The view the pass draws; the camera in the map frame.
struct NebulaView {
  oVector4 camera = oVector4::Zero();
  uint32_t viewMode = 0;
  bool backgroundMode = false;
};

// What the nebula sort needs of the renderer: the name records and the
// volume-distance map with the near limit.
class INebulaSortHost {
 public:
  // The nebula's name record; null when the metadata has none.
  virtual const NameRecord* NameRecordOf(const Nebula& nebula) = 0;
  // A volume name's smallest squared camera distance (inserted when new),
  // and the renderer's near limit.
  virtual void NoteVolumeDistance(const std::string& name, float distance2) = 0;
  virtual void SetNearLimit(float distance2) = 0;

 protected:
  ~INebulaSortHost() = default;
};

class INebulaPassHost : public INebulaSortHost {
 public:
  // The nebulae of every class in the loaded cells the view's frustum
  // reaches (the octree walk).
  virtual std::vector<Nebula> VisibleNebulae() = 0;
  // The prepared list, nearest first, with the index K of the nebula that
  // covers the most pixels and the plane-side count S.
  virtual const std::vector<Nebula>& PreparedList(size_t* mostPixels, size_t* planeSide) = 0;
  // A volume name's entry index in its set; -1 when it is not in the map.
  virtual int32_t VolumeIndex(const std::string& name) = 0;
  virtual bool HasVolumeTexture(VolumeSet set, int32_t index) = 0;
  // Asks for the named volumes in the set; true when all are ready.
  virtual bool MakeVolumesReady(VolumeSet set, const std::vector<std::string>& names) = 0;
  // The "GalaxyMapView" render view: field of view in degrees and
  // viewport height in pixels; false when there is no such view.
  virtual bool MapViewLens(float* fovDegrees, float* viewportHeight) = 0;
  // Sets the fragment's sample count and the entry's textures, rebuilds
  // its binding and appends {world, inverse} to the entry's box item of
  // that side.
  virtual void AppendInstance(VolumeSet set, int32_t index, Fragment fragment, uint32_t samples, const oMatrix44& world,
                              const oMatrix44& inverse) = 0;
  // Player option 8, "NebulaNames".
  virtual bool NebulaNamesShown() = 0;
  virtual bool InsideView(oVector4 position) = 0;
  // The dark nebulae go to the dark-nebula pass.
  virtual void DrawDarkNebulae(const std::vector<Nebula>& dark) = 0;

 protected:
  ~INebulaPassHost() = default;
};

// The drawn size in light years.
float DisplaySize(const Nebula& nebula, bool backgroundMode, uint32_t viewMode);
// position -+ the raw size field x 2^-15.
void NebulaBox(const Nebula& nebula, oVector4* minimum, oVector4* maximum);
// 2 asin(clamp(radius / distance, -1, 1)) / fov; a distance not above 0
// gives FLT_MAX / fov.
float AngularSizeOverFov(oVector4 position, oVector4 camera, float radius, float fovRadians);
// How many leading nebulae of a list sorted nearest first lie on the
// camera's side of the plane.
size_t PlaneSideCount(float cameraY, const std::vector<Nebula>& sorted);
// Euler angles (heading, pitch, roll): the name record's when its key is
// the nebula's, else drawn from the nebula's class and identity.
oVector4 OrientationAngles(const Nebula& nebula, const NameRecord* record);
// Rotation x uniform scale, translated to the position.
oMatrix44 NebulaWorld(oVector4 euler, float size, oVector4 position);

// Stable sort by squared camera distance, nearest first; notes each volume
// name's smallest distance and sets the near limit to the first nebula's.
void SortNebulaeByDistance(std::vector<Nebula>& nebulae, oVector4 camera, INebulaSortHost& host);

class NebulaPass {
 public:
  NebulaPass(INebulaPassHost& host, const NebulaPassSettings& settings) : host_(host), settings_(settings) {}

  // The whole pass for one view.
  void DrawNebulae(const NebulaView& view, std::vector<NebulaLabel>& labels);

 private:
  struct Run {
    VolumeSet set;
    Fragment fragment;
    NameChoice name;
    uint32_t samples;
  };
  void DrawVisibleList(const NebulaView& view, const std::vector<Nebula>& list, std::vector<NebulaLabel>& labels);
  void DrawPreparedList(const NebulaView& view, std::vector<NebulaLabel>& labels);
  void DrawOne(const NebulaView& view, const Nebula& nebula, const Run& run, std::vector<NebulaLabel>& labels);
  void DrawBackward(const NebulaView& view, const std::vector<Nebula>& list, size_t first, size_t last, const Run& run,
                    std::vector<NebulaLabel>& labels);

  INebulaPassHost& host_;
  NebulaPassSettings settings_;
};

}  // namespace nebula_volumes
