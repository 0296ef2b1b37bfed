// The galaxy map's star field for one view: every star the octree holds
// around the focus, walked through the view's planes, becomes a sprite
// (near or far by the renderer's near limit, or a black-hole sprite), with
// the dimmer companions of a multiple star, a stalk and plane markers to
// the focus plane, jump-range marks, a label candidate and an entry of the
// nearby stars. Stars fade in at 5 a second from the fade value the octree
// gave them; the alpha of a star the walk does not reach is 0. Once both
// walks are done the label candidates go to the map's labels and the
// nearby stars to the map's sound.
//
// A star's companion count is its record's byte 77; its size field is its
// radius (2^-15 units).
//
// Threads: the renderer's view pass; the octree walks hold its lock shared.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "galaxy/model/sector_star.h"
#include "galaxy/sectors/system_request.h"
#include "game/galaxymap/galaxy_map_labels.h"
#include "game/galaxymap/star_field_rules.h"
#include "src/core/maths/vector.h"

class FrustumPlanes;
class GalaxyOctree;
class IAudioGalaxyMap;
class IGalaxyMapUI;
class IKilnstar;
class StarSystem;

namespace star_field {

// What the map's interface makes of a star: its size (the first of three)
// and its colour.
struct StarStyle {
  float size[3] = {0.0f, 0.0f, 0.0f};
  oVector4 colour = oVector4(1.0f, 1.0f, 1.0f, 1.0f);
};

// The renderer's values the star field reads.
struct StarFieldValues {
  float frameTime = 0.0f;
  float nearLimit = 0.0f;  // squared light years
  float starFactor = 1.0f;
  float kind41Factor = 0.3f;
  SizeRamp ramp;
  std::array<uint16_t, 16> colourTable{};  // high and low byte: two colour indices
  uint8_t extra[2] = {0, 0};
  const std::unordered_map<uint32_t, uint8_t>* classColours = nullptr;
  const std::unordered_map<uint32_t, uint8_t>* kindColours = nullptr;
  oVector4 axes[2] = {oVector4(1, 0, 0, 0), oVector4(0, 1, 0, 0)};
  float stalkColour[3] = {1.0f, 1.0f, 1.0f};
  float stalkIntensity = 1.0f;
  float stalkWidth = 1.0f;
  oVector4 jumpColour = oVector4(1, 1, 1, 1);
};

// The view and the map's state this frame.
struct StarFieldView {
  oVector4 camera = oVector4::Zero();
  oVector4 focus = oVector4::Zero();
  float cameraDistance = 0.0f;
  bool schematic = false;
  bool withoutUi = false;
  bool blackHoles = true;  // the view's permissions
  bool stars = true;
  bool planeMarkers = false;
  bool navigationMarkers = false;
  bool infoPopupShown = false;
  uint64_t selected = 0, pointed = 0, highlighted = 0;  // system addresses
  bool pointedResolved = false;
  oVector4 pointedPosition = oVector4::Zero();
  float jumpRange = 0.0f;
  float nearbyRadius = 0.0f;
};

// The neighbours the star field asks.
class IStarFieldQueries {
 public:
  // The star's counted reference (empty when the caller holds none) and
  // its record.
  virtual StarStyle Style(const SystemRequestRef& request, const SectorStar& star, bool selected, bool pointed) = 0;
  virtual bool IsExcluded(SystemAddress star) = 0;
  virtual bool IsIncluded(SystemAddress star) = 0;
  virtual float FadeFactor(oVector4 p) = 0;
  virtual bool InMarkerRegion(oVector4 p) = 0;
  // Null filter: false for both.
  virtual bool HasRouteFilter() = 0;
  virtual bool OnRoute(SystemAddress star) = 0;
  virtual float LabelWeight(float distance) = 0;

 protected:
  ~IStarFieldQueries() = default;
};

struct StarSprite {
  oVector4 position;
  float size;
  uint8_t indices[4];
  oVector4 colour;
};

// A marker model instance: position and a colour of signed normalised
// 16-bit values.
struct MarkerEntry {
  float position[3];
  int16_t colour[4];
};
static_assert(sizeof(MarkerEntry) == 20, "a marker instance is 20 bytes");

struct Stalk {
  oVector4 from, to;
  float colour[3];
  float intensity;
  float width;
};

// A star that may get a name label: the request its octree entry holds
// (not counted again: the entry keeps it while the octree is not rebuilt,
// and the labels count a reference to each star they keep) and its score
// as the name's alpha. The list is the names the labels are handed.
using LabelCandidate = IGalaxyMapLabels::StarName;

// What one view's star field fills.
struct StarFieldBatches {
  std::vector<StarSprite> nearStars, farStars, blackHoles;
  std::vector<MarkerEntry> markers[3];  // plane markers: ordinary, listed; jump-range marks
  std::vector<Stalk> stalks;
  std::vector<LabelCandidate> labels;
  NearbyStars nearby;
  uint32_t drawn = 0;
  std::vector<Companion> scratch;
  // Empties every list; 300 label candidates reserved.
  void Begin();
};

// A star's style as the map's interface gives it (GetStarStyle with the
// two flags). Without an interface, or when it gives no style, the size
// stays 0 and the star is not drawn.
StarStyle InterfaceStyle(const IGalaxyMapUI* ui, const SystemRequestRef& request, bool selected, bool pointed);

// One star of the walk: the kind filter, exclusion, style, fade, the
// view's fade, size and colour, the sprites, stalk and markers, jump mark,
// label candidate and nearby entry. `request` is the star's reference
// (handed to the style); `fade` persists; `alpha` is set.
void DrawStar(const SystemRequestRef& request, const SectorStar& star, oVector4 p, float* fade, float* alpha,
              const StarFieldValues& values, const StarFieldView& view, IStarFieldQueries& queries,
              StarFieldBatches* out);

// What the renderer sets for the further stars of a loaded system: the
// scale of its display weight and the display separation's gain and
// limits (light years), the mix of a body's two colours.
struct SystemBodyValues {
  float weightScale = 0.2f;
  float offsetGain = 0.0f, offsetMin = 0.0f, offsetMax = 0.0f;
  float colourMix = 0.11f;
};
// A light year's reciprocal in metres (9.4605284e15 m a light year).
inline constexpr double kPerLightYearMetres = 1.05702341e-16;

// The further stars of a loaded system drawn around its catalogue star at
// `anchor` (nothing in the schematic view, nor before the system is ready):
// every star body but the primary, and but the first body met before the
// primary that has the catalogue star's kind, class and subclass (it is
// that star), becomes a near sprite. Its brightness is the catalogue
// star's style size x the star factor x the weight factor (weight /
// scale, within [0, 1]); its colour indices as a catalogue star's, its
// colour its kind and class colours mixed; it stands off the anchor along
// its direction from the primary by its distance in light years x the
// gain (within the limits) x the weight factor; its size is 0.75 x the
// brightness.
void DrawSystemBodies(const StarSystem& system, const SectorStar& star, oVector4 anchor, float styleSize, float weight,
                      bool schematic, const StarFieldValues& values, const SystemBodyValues& bodies,
                      IKilnstar& separations, StarFieldBatches* out);

// The loaded systems (star system -> display weight) whose further stars a
// view's star field draws, and the service that places their bodies.
struct LoadedSystems {
  const std::unordered_map<const StarSystem*, float>* weights = nullptr;
  SystemBodyValues values;
  IKilnstar* separations = nullptr;
};

// Who takes a view's label candidates and nearby stars (either may be
// null).
struct StarFieldReceivers {
  IGalaxyMapLabels* labels = nullptr;
  IAudioGalaxyMap* audio = nullptr;
};
// The end of a view's star field: the label candidates, in walk order, to
// the labels as star names, the nearby stars to the sound; both lists are
// emptied, also for a receiver that is missing. The candidates' stars are
// the octree's: hand them over before the octree is rebuilt.
void HandOver(StarFieldBatches* out, const StarFieldReceivers& receivers);

// Both walks of a view: every entry's alpha cleared, then the entries the
// planes do not put outside drawn in walk order; then, where the view
// allows stars, the further stars of every loaded system (in the map's
// order) around its catalogue star, with that star's style (neither
// selected nor pointed). With receivers, the view's label candidates and
// nearby stars are handed over last (HandOver), the octree's lock still
// held shared, so no rebuild drops a candidate's star before the labels
// have counted the ones they keep; without, they stay in the batches,
// their stars valid until the octree is next rebuilt.
void DrawStars(GalaxyOctree& octree, const FrustumPlanes& planes, const StarFieldValues& values,
               const StarFieldView& view, IStarFieldQueries& queries, StarFieldBatches* out,
               const LoadedSystems* loaded = nullptr, const StarFieldReceivers* receivers = nullptr);

}  // namespace star_field
