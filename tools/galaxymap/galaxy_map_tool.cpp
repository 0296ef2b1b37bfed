/*
 * Parses the command line, then runs the galaxy map or the in-flight sky without a client, on a
 * recording device, and prints what each frame held. Run picks the mode: client modes go straight
 * to their own functions, while the others share one start and stop of arena, symbols, UI values
 * and, save for the orrery, job workers. RunMap and RunSky each build a world, a chain of star
 * services and a device, step frames until loading settles or a limit ends it, then report and may
 * write a PNG. MapRun and SkyRun own those parts and fix the order of teardown.
 */
#include "tools/galaxymap/galaxy_map_tool.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <list>
#include <memory>

#include "engine/graphics/feature_levels.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/startup_resources/rendering_service.h"
#include "engine/ui/ui_value.h"
#include "galaxy/generatordata/nebula_names.h"
#include "galaxy/sectors/galaxy_sectors.h"
#include "galaxy/sectors/sector_cell_cache.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/sectors/system_names.h"
#include "galaxy/sectors/system_request_cache.h"
#include "galaxy/service/galactic_regions.h"
#include "galaxy/service/standin_galaxy_settings.h"
#include "game/galaxymap/galaxy_map_filters.h"
#include "game/galaxymap/galaxy_map_labels.h"
#include "game/galaxymap/galaxy_map_launcher.h"
#include "game/galaxymap/galaxy_map_renderer.h"
#include "game/galaxymap/galaxy_map_resources.h"
#include "game/galaxymap/galaxy_map_route_plotter.h"
#include "game/galaxymap/galaxy_map_ui_component.h"
#include "game/galaxymap/galaxy_octree.h"
#include "game/galaxymap/map_camera_controller.h"
#include "game/galaxymap/map_line_kernels.h"
#include "game/galaxymap/map_line_pass.h"
#include "game/galaxymap/map_name_labels.h"
#include "game/galaxymap/map_route_search.h"
#include "game/galaxymap/map_scene_submission.h"
#include "game/galaxymap/map_sprite_kernels.h"
#include "game/galaxymap/map_sprite_pass.h"
#include "game/galaxymap/map_view_fade.h"
#include "game/galaxymap/map_volume_kernels.h"
#include "game/galaxymap/map_volume_pass.h"
#include "game/galaxymap/massive_star_queue.h"
#include "game/galaxymap/nebula_volumes.h"
#include "game/galaxymap/octree_iterators.h"
#include "game/galaxymap/skybox_black_holes.h"
#include "game/galaxymap/skybox_map_component.h"
#include "game/galaxymap/skybox_map_queue.h"
#include "game/galaxymap/star_field_draw.h"
#include "game/interfaces/galaxy_map_camera.h"
#include "game/interfaces/galaxy_map_ui.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/map_visibility.h"
#include "game/items/item_database.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/file/path.h"
#include "src/core/jobs/job_masks.h"
#include "src/core/jobs/job_queue_provider.h"
#include "src/core/jobs/job_system.h"
#include "src/core/jobs/one_queue_provider.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/text/symbol.h"
#include "src/core/texture_resources/texture_resource_types.h"
#include "tools/galaxymap/galaxy_map_ui_client.h"
#include "tools/galaxymap/sky_layer_picture.h"
#include "tools/galaxymap/system_map_client.h"
#include "tools/galaxymap/system_map_dump.h"
#include "tools/galaxymap/trade_route_ui_client.h"
#include "tools/objectworld/object_world.h"
#include "tools/standin_galaxy/standin_world.h"
#include "tools/viewkit/png_picture.h"
#include "tools/viewkit/recording_display.h"

namespace galaxy_map_tool {

namespace {

// The first character must be a digit because strtoul would skip blanks and take a sign, turning
// "-1" into a huge number. The range is checked on the unsigned long before it is narrowed. The
// number is stored before the check for trailing text, so "12x" returns false with 12 already in
// *out; callers must not read *out after false.
bool ParseUnsigned(const char* text, uint32_t low, uint32_t high, uint32_t* out) {
  if (text == nullptr || *text < '0' || *text > '9') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (errno != 0 || end == text || value < low || value > high) return false;
  *out = static_cast<uint32_t>(value);
  return *end == '\0';
}

// Expects a non-null text; ParseArguments has checked its value before it calls. strtof also reads
// "inf" and "nan" and gives infinity for "1e99", which is why finiteness is tested as well as
// sign. Zero is refused along with negatives, and *out keeps its old value on a false return.
bool ParseLightYears(const char* text, float* out) {
  char* end = nullptr;
  const float d = std::strtof(text, &end);
  if (end == text || *end != '\0' || !std::isfinite(d) || d <= 0.0f) return false;
  *out = d;
  return true;
}

}  // namespace

// Splits at the first x: "1280x720" gives "1280" and "720", and "1280x720x2" fails because the
// second half still holds an x. The two sizes land in locals first, so neither output changes
// unless both halves are in range.
bool ParseSize(const char* text, uint32_t* width, uint32_t* height) {
  if (text == nullptr) return false;
  const char* x = std::strchr(text, 'x');
  if (x == nullptr) return false;
  const std::string first(text, x);
  uint32_t w = 0, h = 0;
  if (!ParseUnsigned(first.c_str(), 1, 8192, &w) || !ParseUnsigned(x + 1, 1, 8192, &h)) return false;
  *width = w;
  *height = h;
  return true;
}

// Works on a local Options and copies it to *out at the end, so a false return leaves *out as it
// was and sets *error. The loop handles one option at a time and the rules about which options go
// together run after it, so their order on the command line does not matter. A repeated option
// that takes a value keeps the last one given.
bool ParseArguments(int argc, const char* const* argv, Options* out, std::string* error) {
  Options options;
  // Remembers that --jump was present, since options.jump holds a number either way and cannot
  // tell where it came from.
  bool jumpGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    // This list is the gate for names. The chain below ends in a plain else that takes whatever is
    // left as --records, so a new option needs an entry here and a branch of its own, or its value
    // would end up as the records file.
    if (option != "--focus" && option != "--size" && option != "--frames" && option != "--distance" &&
        option != "--records" && option != "--route" && option != "--jump" && option != "--system" &&
        option != "--orrery" && option != "--png" && option != "--ui" && option != "--script" && option != "--sky" &&
        option != "--trade") {
      *error = "unknown option \"" + option + "\"";
      return false;
    }
    if (option == "--sky") {
      options.sky = true;
      continue;
    }
    if (option == "--orrery" || option == "--ui") {
      (option == "--ui" ? options.ui : options.orrery) = true;
      continue;
    }
    if (value == nullptr) {
      *error = option + " needs a value";
      return false;
    }
    // Steps over the value, whatever it looks like: "--focus --ui" makes "--ui" the system name
    // and does not switch the client on. The flags above continue before this point and take up
    // one argument.
    ++i;
    if (option == "--focus") {
      if (*value == '\0') {
        *error = "--focus needs a system name";
        return false;
      }
      options.focus = value;
    } else if (option == "--size") {
      if (!ParseSize(value, &options.width, &options.height)) {
        *error = std::string("--size wants WIDTHxHEIGHT (1 to 8192 each), not \"") + value + "\"";
        return false;
      }
    } else if (option == "--frames") {
      if (!ParseUnsigned(value, 1, kFrameLimit, &options.frames)) {
        *error = std::string("--frames wants 1 to ") + std::to_string(kFrameLimit) + ", not \"" + value + "\"";
        return false;
      }
    } else if (option == "--distance") {
      if (!ParseLightYears(value, &options.distance)) {
        *error = std::string("--distance wants a positive number of light years, not \"") + value + "\"";
        return false;
      }
    } else if (option == "--route") {
      if (*value == '\0') {
        *error = "--route needs a system name";
        return false;
      }
      options.route = value;
    } else if (option == "--system") {
      if (*value == '\0') {
        *error = "--system needs a system name";
        return false;
      }
      options.system = value;
    } else if (option == "--png") {
      if (*value == '\0') {
        *error = "--png needs a file name";
        return false;
      }
      options.png = value;
    } else if (option == "--script") {
      if (*value == '\0') {
        *error = "--script needs a file name";
        return false;
      }
      options.script = value;
    } else if (option == "--trade") {
      if (*value == '\0') {
        *error = "--trade needs a system name";
        return false;
      }
      options.trade = value;
    } else if (option == "--jump") {
      jumpGiven = true;
      if (!ParseLightYears(value, &options.jump)) {
        *error = std::string("--jump wants a positive number of light years, not \"") + value + "\"";
        return false;
      }
    } else {
      options.records = value;
    }
  }
  if (!options.png.empty() && options.orrery) {
    *error = "--png goes with --system, --trade, --ui or the map of --focus";
    return false;
  }
  // --trade needs no mention here: the next check makes it demand --ui, and --ui is refused by
  // this one.
  if (options.sky && (options.ui || options.orrery || !options.system.empty() || !options.route.empty() ||
                      !options.records.empty() || options.frames != 0)) {
    *error = "--sky goes with --focus, --size, --distance and --png only";
    return false;
  }
  if (!options.trade.empty() && (!options.ui || !options.script.empty() || !options.route.empty())) {
    *error = "--trade goes with --ui alone";
    return false;
  }
  if (!options.script.empty() && !options.ui) {
    *error = "--script goes with --ui";
    return false;
  }
  // In the client the ship's own drive gives the jump range.
  if (options.ui && jumpGiven) {
    *error = "--jump does not go with --ui: the ship's drive gives the range";
    return false;
  }
  *out = options;
  return true;
}

// Each plane is an outward normal n and a distance d, with a point p inside while n.p <= d. The
// camera's rows must be unit length, as near and far are measured along forward. The four side
// planes pass through the eye; a point x to the right and z ahead gives x - tx * z against the
// right one. With a 90 degree field and aspect 2, ty is 1 and tx is 2, so at depth 10 a point 20
// to the right gives 20 - 2 * 10 = 0 and lies on the edge.
FrustumPlanes ViewPlanes(const oMatrix44& camera, float fieldOfView, float aspect, float nearClip, float farClip) {
  const oVector4 right = camera.rows[0], up = camera.rows[1], forward = camera.rows[2];
  const oVector4 eye = camera.translation;
  const float ty = std::tan(0.5f * fieldOfView), tx = ty * aspect;
  // A plane through the eye with an outward normal n: n.p <= n.eye inside.
  auto side = [&eye](oVector4 n) {
    const oVector4 unit = Normalise3(n);
    return oVector4(unit.x(), unit.y(), unit.z(), Dot3f(unit, eye));
  };
  const oVector4 nearNormal = oVector4::Zero() - forward;
  FrustumPlanes planes;
  planes.SetCounts(6, 0);
  // The near plane faces backward, so its distance is negated: with the eye at the origin, forward
  // along +z and a near clip of 1, inside means -z <= -1, that is z >= 1.
  planes.planes[0] = oVector4(nearNormal.x(), nearNormal.y(), nearNormal.z(), -(Dot3f(forward, eye) + nearClip));
  planes.planes[1] = oVector4(forward.x(), forward.y(), forward.z(), Dot3f(forward, eye) + farClip);
  planes.planes[2] = side(right - forward * oVector4(tx, tx, tx, tx));
  planes.planes[3] = side(oVector4::Zero() - right - forward * oVector4(tx, tx, tx, tx));
  planes.planes[4] = side(up - forward * oVector4(ty, ty, ty, ty));
  planes.planes[5] = side(oVector4::Zero() - up - forward * oVector4(ty, ty, ty, ty));
  return planes;
}

namespace {

// The galaxy's density values at a cell, from the stand-in world's density
// model (the galaxy service's own rules).
class WorldSectors final : public IGalaxySectors {
 public:
  WorldSectors(const GalaxyDensityMap* density, SectorCellCache* cells) : density_(density), cells_(cells) {}
  // The density map works in integers with 32768 as one, so 16384 comes out as 0.5. A null density
  // map is an empty galaxy: this and the other density queries answer 0.
  float VolumeDensity(SystemAddress cell) const override {
    return density_ == nullptr ? 0.0f : static_cast<float>(density_->PopulationMapValue(cell)) / 32768.0f;
  }
  float SecondVolumeValue(SystemAddress cell) const override {
    return density_ == nullptr ? 0.0f : static_cast<float>(density_->VerticalFraction(cell)) / 32768.0f;
  }
  uint32_t SectorDensity(SystemAddress cell) const override {
    return density_ == nullptr ? 0u : density_->VerticalFraction(cell);
  }
  float StarProbability(SystemAddress cell) const override {
    // A probability may not pass 1, and a plane density above 32768 would: 40960 gives 1.25 and is
    // cut to 1.
    return density_ == nullptr ? 0.0f : std::min(1.0f, static_cast<float>(density_->PlaneDensity(cell)) / 32768.0f);
  }
  SectorCellCache* SectorCells() override { return cells_; }

 private:
  const GalaxyDensityMap* density_;
  SectorCellCache* cells_;
};

// The rendering service of the tool: the recording device, no fragment
// renderer.
class DeviceRendering final : public IRenderingService {
 public:
  explicit DeviceRendering(o3dDevice* device) : device_(device) {}
  bool IsReady() const override { return true; }
  bool LetsResourcesGo() const override { return true; }
  o3dDevice* GetDevice() const override { return device_; }

 private:
  o3dDevice* device_;
};

// The skybox map as the Milky Way layers' queue waits for it: the tool's
// sky has no named objects, so their names count as resolved; everything
// else is the unstarted skybox map's.
class NamesResolvedSky final : public IKilnstarSkyboxMap {
 public:
  explicit NamesResolvedSky(IKilnstarSkyboxMap& sky) : sky_(sky) {}
  void SetCentre(const oVector4& position, bool force) override { sky_.SetCentre(position, force); }
  const SkyOctant* Octants() const override { return sky_.Octants(); }
  bool IsSkyComplete() const override { return sky_.IsSkyComplete(); }
  bool AreNamesResolved() const override { return true; }
  const SkyboxMapPosition* PositionsBegin() const override { return sky_.PositionsBegin(); }
  const SkyboxMapPosition* PositionsEnd() const override { return sky_.PositionsEnd(); }
  bool IsStopping() const override { return sky_.IsStopping(); }
  GalaxyOctree* Octree() override { return sky_.Octree(); }
  void SetClientFlag(bool on) override { sky_.SetClientFlag(on); }
  bool ClientFlag() const override { return sky_.ClientFlag(); }
  void GetBasis(oVector4 out[3]) const override { sky_.GetBasis(out); }
  void SetBasis(const oVector4 basis[3]) override { sky_.SetBasis(basis); }
  float ColourMix() const override { return sky_.ColourMix(); }
  const std::vector<SkyOutlineSet>& ReadyOutlineSets() const override { return sky_.ReadyOutlineSets(); }
  void Lock() override { sky_.Lock(); }
  void Unlock() override { sky_.Unlock(); }

 private:
  // Borrowed: the wrapped sky has to outlive this object and the queue that was given it, which is
  // why MapRun resets layers, layerSky and sky in that order.
  IKilnstarSkyboxMap& sky_;
};

// The map camera held in one orbit state above the focus.
class OrbitCamera final : public IGalaxyMapCamera {
 public:
  explicit OrbitCamera(const MapCameraState& state) : state_(state) {}
  // Moves at once, with no flight: the next GetTransform already looks at the new focus, which
  // matches the three false answers about movement below.
  void FlyTo(const oVector4& point) override { state_.focus = point; }
  oVector4 CurrentFocus() const override { return state_.focus; }
  bool IsMoving() const override { return false; }
  bool IsFocusMoving() const override { return false; }
  bool IsTransitionRunning() const override { return false; }
  float SnapRadius() const override { return 0.0f; }
  bool GetTransform(oMatrix44* out) const override {
    *out = MapCameraController::Transform(state_);
    return true;
  }

 private:
  MapCameraState state_;
};

// The map's interface with the grid shown.
class GridShown final : public IGalaxyMapUI {
 public:
  void ClearStatus() override {}
  void SetStatusProgress(float) override {}
  void SetStatusTexts(const char*, const char*, int32_t) override {}
  void SetStatusTextsNotFound(const char*, const char*) override {}
  bool GetUiState(int32_t which) const override { return which == GalaxyMapRenderer::kShowGridOption; }
};

// What the map's labels were handed last: the star names and the grid's
// texts with their places.
class LabelSink final : public IGalaxyMapLabels {
 public:
  struct Grid {
    std::string text;
    float alpha;
    oVector4 position;
  };
  // A star name kept past the call, with its own reference.
  struct KeptName {
    SystemRequestRef star;
    float alpha;
  };
  // Replaces the former list, so what Stars() returns belongs to the last view drawn. Each entry
  // takes its own request reference, which lets NearLabels and WritePicture resolve the star long
  // after the call.
  void SetStarNames(const std::vector<StarName>& stars) override {
    stars_.clear();
    for (const StarName& s : stars) stars_.push_back({SystemRequestRef(s.star), s.alpha});
  }
  void SetRegionNames(const std::vector<RegionName>& regions) override { regions_ = regions; }
  void SetGridLabels(const UIValueRef& texts, const std::vector<oMatrix44>& placements) override {
    grid_.clear();
    const auto* list = dynamic_cast<const UIValueArray*>(texts.Get());
    // The texts and placements are parallel lists, and the loop ends with the shorter one. A value
    // that is not an array makes list null and leaves the grid texts empty; an element that is not
    // a data object is passed over without shifting the others, since placements are picked by the
    // same index.
    for (uint32_t i = 0; list != nullptr && i < list->Count() && i < placements.size(); ++i) {
      const auto* label = dynamic_cast<const UIDataObject*>(list->At(i).Get());
      if (label == nullptr) continue;
      grid_.push_back({label->FieldValue(0)->AsStringA().Text(), static_cast<float>(label->FieldValue(1)->AsDouble()),
                       placements[i].translation});
    }
  }
  void SetGridLabelPositions(const UIValueRef&, const std::vector<oVector4>&) override { grid_.clear(); }
  const std::vector<KeptName>& Stars() const { return stars_; }
  const std::vector<RegionName>& Regions() const { return regions_; }
  const std::vector<Grid>& GridLabels() const { return grid_; }

 private:
  std::vector<KeptName> stars_;
  std::vector<RegionName> regions_;
  std::vector<Grid> grid_;
};

// The base overlay's objects: its "GalaxyMap" prototype holds the map
// panels' settings, whose filters style the stars.
class BaseObjects final : public object_world::ObjectWorld {
 public:
  // The block of the prototype's component with the key; null when the
  // overlay did not load or the prototype has no such component.
  const uint8_t* ComponentBlock(const char* prototype, uint32_t key, uint32_t* bytes) {
    *bytes = 0;
    // Three things can be absent in turn: the source, the prototype, the component. Each lookup
    // passes null on to the next, so a single test at the end covers them. A component with no
    // data also gives null, with *bytes at 0. The pointer leads into the prototype's own data and
    // is not the caller's to free.
    const ObjectPrototype* found = source_ != nullptr ? source_->FindPrototype(oStringA(prototype)) : nullptr;
    const ObjectPrototype::ComponentEntry* entry = found != nullptr ? found->FindComponent(key) : nullptr;
    if (entry == nullptr) return nullptr;
    *bytes = entry->dataBytes;
    return entry->dataBytes != 0 ? entry->data.Get() : nullptr;
  }
};

// What the filters read beyond the star: no metadata (government and
// economy 1, population 0), no route origin (every system out of range),
// no exploration offers and no trade data.
class NoSources final : public IStarStyleSources {
 public:
  const SystemMetaData* MetaDataOf(const SystemRequestRef&) const override { return nullptr; }
  float DistanceFromRouteOrigin(const SystemRequestRef&) const override {
    return std::numeric_limits<float>::infinity();
  }
  bool HasExplorationOffer(const SystemRequestRef&) const override { return false; }
  bool HasTradeRouteData() const override { return false; }
  bool OwnsTradeData(const SystemRequestRef&) const override { return false; }
};

// The view's answers for each star: its style under the panels' filters
// as they open (no filter chosen: the star's own colour and its size along
// ramp 0), nothing excluded, the view's fade volume, no route filter, full
// label weight.
class ViewQueries final : public star_field::IStarFieldQueries {
 public:
  ViewQueries(const MapViewFade& fade, const GalaxyMapFilters& filters, float colourMix)
      : fade_(fade), filters_(filters), colourMix_(colourMix) {}
  star_field::StarStyle Style(const SystemRequestRef& request, const SectorStar& star, bool, bool) override {
    star_field::StarStyle style;
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // StyleOf writes into style.size and colour, and colour starts as opaque white for a channel
    // it leaves alone. The two flags of the call are not used, so a star looks the same whatever
    // they say.
    filters_.StyleOf(request, &star, request.GetStarColour(), request.GetStarClassColour(), nullptr, NoSources(),
                     colourMix_, style.size, colour);
    style.colour = oVector4(colour[0], colour[1], colour[2], colour[3]);
    return style;
  }
  bool IsExcluded(SystemAddress) override { return false; }
  bool IsIncluded(SystemAddress) override { return false; }
  // The fade is read through a reference at the moment of the question, so the answer belongs to
  // the view the renderer is drawing, not to the state at the time this object was made.
  float FadeFactor(oVector4 p) override { return fade_.FadeFactor(p); }
  bool InMarkerRegion(oVector4 p) override { return fade_.InMarkerRegion(p); }
  bool HasRouteFilter() override { return false; }
  bool OnRoute(SystemAddress) override { return false; }
  float LabelWeight(float) override { return 1.0f; }

 private:
  const MapViewFade& fade_;
  const GalaxyMapFilters& filters_;
  float colourMix_;
};

// The most turns of the resource queue a load may take (a hang guard).
constexpr int kLoadTurns = 2000;

// The resource queue served once.
void ProcessQueue() {
  if (ResourceManager* manager = ResourceManager::Get()) manager->ProcessQueue();
}

// The panels' filters from the base overlay's "GalaxyMap" prototype; false
// with the reason when the overlay, the prototype's panels or their
// settings cannot be read.
bool ReadPanelFilters(BaseObjects& objects, GalaxyMapFilters* filters, FILE* out, FILE* err) {
  // The steps depend on each other: the object world must run before a pack can mount, the mounted
  // overlay supplies the prototype, and the prototype the settings block. Each failure prints its
  // own reason, so a broken setup shows which link is absent. RunMap later asks the same objects
  // for the renderer's settings, so this has to have succeeded first.
  std::string error;
  if (!objects.Start(&error)) {
    std::fprintf(err, "galaxymap: the object world: %s\n", error.c_str());
    return false;
  }
  const int32_t state = objects.MountPack(STANDIN_BASE_OVERLAY);
  if (state != 2) {
    std::fprintf(err, "galaxymap: the base overlay \"%s.ovl\" did not load (state %d)\n", STANDIN_BASE_OVERLAY,
                 static_cast<int>(state));
    return false;
  }
  uint32_t bytes = 0;
  const uint8_t* block =
      objects.ComponentBlock(GalaxyMapLauncher::kPrototypeName, GalaxyMapUIComponent::kClassKey, &bytes);
  if (block == nullptr) {
    std::fprintf(err, "galaxymap: the base overlay's \"%s\" has no map panels (%s) with settings\n",
                 GalaxyMapLauncher::kPrototypeName, GalaxyMapUIComponent::kClassName);
    return false;
  }
  std::vector<oStringA> notes;
  if (!filters->ReadSettings(ActivityDataSpan{block, bytes}, &notes)) {
    std::fprintf(err, "galaxymap: the map panels' settings: %s\n", notes.empty() ? "refused" : notes.front().Text());
    return false;
  }
  // A ramp is a base and a scale, so its ends are base and base + scale: 0.5 and 1.5 print as 0.50
  // to 2.00.
  const FilterRamp& none = filters->Ramp(GalaxyMapFilters::kNone);
  std::fprintf(out,
               "star style: the filters of \"%s\": size %.2f to %.2f at radii up to %.2f, population up to %.6g, "
               "%u ramps\n",
               GalaxyMapLauncher::kPrototypeName, none.base[0], none.base[0] + none.scale[0],
               filters->GetSettings().maximumSize, filters->GetSettings().maximumPopulation,
               GalaxyMapFilters::kRampCount);
  return true;
}

struct NamedLabel {
  std::string name;
  float distance;
  float alpha;
};

// The labelled stars within `radius` LY of the focus, nearest first.
std::vector<NamedLabel> NearLabels(const std::vector<LabelSink::KeptName>& stars, oVector4 focus, float radius) {
  // Skips empty references and stars that do not resolve, as their position and name cannot be
  // read. The sort is stable, so stars at equal distance stay in the order the view handed them
  // over. RunMap uses radius 10 for the printed list and 1.0e9 for the records, which in practice
  // sets no limit.
  std::vector<NamedLabel> out;
  for (const LabelSink::KeptName& s : stars) {
    if (!s.star || !s.star.Resolve()) continue;
    const float d = Length3f(s.star.GetPosition() - focus);
    if (d <= radius) out.push_back({s.star.GetName().Text(), d, s.alpha});
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const NamedLabel& a, const NamedLabel& b) { return a.distance < b.distance; });
  return out;
}

// The route plotter's criteria with a stand-in drive of a fixed jump range
// (no drive is built yet): every accessible star may be used and a jump
// costs its length.
class StandInDriveCriteria final : public MapRouteCriteria {
 public:
  StandInDriveCriteria(SystemAccess* access, float jumpRange) : access_(access), jumpRange_(jumpRange) {}
  float JumpRange() override { return jumpRange_; }
  bool Accept(const SystemRequestRef& star) override { return access_->IsAccessible(star); }
  // Both costs are the straight length in light years, so the search prefers the shortest total
  // way, not the fewest jumps: three jumps adding up to 24 LY beat two adding up to 25. That a
  // step never costs less than 0 is also what makes the settled test in PlotRoute hold.
  void StepCost(const SystemRequestRef& from, const SystemRequestRef& to, float* cost, float* secondCost) override {
    *cost = *secondCost = Length3f(to.GetPosition() - from.GetPosition());
  }

 private:
  SystemAccess* access_;
  float jumpRange_;
};

// Plots the route from the origin to the destination with the plotter's
// search and writes the route and the map's route lines; false (with the
// reason on `err`) when no route reaches the destination.
bool PlotRoute(SystemRequestRef& origin, SystemAddress destination, const std::string& destinationName,
               const Options& options, SectorCellCache* cells, SystemAccess* access, IJobQueueProvider* queues,
               FILE* out, FILE* err, std::vector<RouteSegment>* lines) {
  // Runs a search of its own beside the map, with its own octree. Each frame updates that octree,
  // ticks the search once and looks at the destination. The loop ends when the destination is
  // settled, when the search has run dry or at kRouteFrameLimit; the last two report no route. The
  // lines are emptied first, so a failure leaves none behind.
  lines->clear();
  MapRouteSearch search(GalaxyOctreeServices{cells, access, queues, nullptr});
  if (!search.Bind()) {
    std::fprintf(err, "galaxymap: the route search has no job queue\n");
    return false;
  }
  StandInDriveCriteria criteria(access, options.jump);
  // The search reaches as far as the zoom suggests, up to a fixed cap, so a route that fails at a
  // small --distance may be found at a larger one.
  const float radius =
      std::min(GalaxyMapRoutePlotter::kMaxSearchRadius, GalaxyMapRoutePlotter::kZoomRadiusScale * options.distance);
  search.Start(origin, &criteria, radius);
  std::fprintf(out, "route search from \"%s\" to \"%s\": jump range %.2f LY, radius %.2f LY\n", options.focus.c_str(),
               destinationName.c_str(), options.jump, radius);
  bool settled = false;
  uint32_t frame = 0;
  while (frame < kRouteFrameLimit) {
    ++frame;
    search.Octree().UpdatePass(kFrameTime);
    search.Tick();
    // The lowest cost among the records still open is the boundary: a record below it can no
    // longer be improved, because a way through an open record costs at least that much. Those are
    // the settled ones.
    const float lowest = search.LowestOpenCost();
    size_t count = 0;
    search.ForEachRecord([&](const SystemRequestRef&, SystemAddress, float cost, float) {
      if (cost < lowest) ++count;
    });
    std::fprintf(out, "route frame %u: %zu reached, %zu settled\n", frame, search.RecordCount(), count);
    float cost = 0.0f;
    // Reaching the destination is not enough. If it was reached at 30 while a record is open at
    // 25, a last jump of 3 from there would make it 28, so the search goes on until nothing open
    // is as cheap. Stopping at the first arrival could print a longer route.
    if (search.Reached(destination, &cost) && cost < lowest) {
      settled = true;
      break;
    }
    // Nothing open once the search has begun: every reachable star is
    // settled and the destination is not among them.
    if (search.IsReady() && lowest == MapRouteSearch::kNoCost) break;
    // The sector jobs end before the next frame, so the number of frames a search takes does not
    // hang on the speed of the machine.
    search.Octree().WaitPending();
  }
  // A break skips the wait inside the loop, so jobs may still be running here.
  search.Octree().WaitPending();
  if (!settled) {
    std::fprintf(err, "galaxymap: no route from \"%s\" to \"%s\" at %.2f LY jumps within %.2f LY (%u frames)\n",
                 options.focus.c_str(), destinationName.c_str(), options.jump, radius, frame);
    return false;
  }
  std::list<SystemAddress> route;
  // WalkRoute follows the search's records to the destination, which the settled test has shown to
  // be there. The list includes both ends: five systems are four jumps.
  route_plotter::WalkRoute(search, destination, &route);
  std::fprintf(out, "route to \"%s\" settled after %u frames: %zu jumps\n", destinationName.c_str(), frame,
               route.size() - 1);
  SystemRequestRef previous;
  float total = 0.0f;
  uint32_t index = 0;
  for (SystemAddress address : route) {
    SystemRequestRef system = access->GetSystem(address);
    system.Resolve();
    // The origin has no predecessor and gets a leg of 0; after that previous holds the system of
    // the last turn, moved there once its name and position were printed.
    const float leg = previous ? Length3f(system.GetPosition() - previous.GetPosition()) : 0.0f;
    total += leg;
    std::fprintf(out, "route system %u \"%s\" at %.3f %.3f %.3f leg %.3f LY\n", index++, system.GetName().Text(),
                 system.GetPosition().x(), system.GetPosition().y(), system.GetPosition().z(), leg);
    previous = std::move(system);
  }
  // The map's route lines: a full tank, so the route is all within fuel and
  // so is the tree.
  const float fuel = std::numeric_limits<float>::max();
  route_plotter::Legs legs;
  route_plotter::AppendRouteSegments(route, *access, nullptr, fuel, lines, &legs);
  // The route's segments come first because they fill legs, which the tree's segments are then
  // built with.
  route_plotter::AppendTreeSegments(search, *access, fuel, legs, lines);
  size_t kinds[4] = {};
  // The mask keeps the index inside the four counters whatever the kind is: 5 & 3 is 1.
  for (const RouteSegment& line : *lines) ++kinds[line.kind & 3];
  std::fprintf(out, "route %.3f LY; route lines: plotted %zu, search tree %zu\n", total,
               kinds[RouteSegment::kRouteWithinFuel], kinds[RouteSegment::kSearchWithinFuel]);
  return true;
}

// One line per region name handed to the labels, in their order.
void WriteRegionNames(FILE* file, const char* prefix, const std::vector<IGalaxyMapLabels::RegionName>& regions,
                      oVector4 camera) {
  for (const IGalaxyMapLabels::RegionName& r : regions) {
    const oVector4 p(r.position[0], r.position[1], r.position[2], 0.0f);
    std::fprintf(file, "%s \"%s\" at %.3f %.3f %.3f, %.2f LY from the camera, alpha %.2f\n", prefix, r.name.Text(),
                 p.x(), p.y(), p.z(), Length3f(p - camera), r.alpha);
  }
}

// Writes one line per item with its kind at the front, list after list in a fixed order, so two
// runs can be compared as text. An empty list writes nothing. Nothing is sorted or filtered here:
// the order of the lines is that of the lists, and only the labels arrive already sorted by
// distance.
void WriteRecords(FILE* file, const star_field::StarFieldBatches& batches,
                  const std::vector<map_scene::GridSegment>& grid, const std::vector<NamedLabel>& labels,
                  const std::vector<LabelSink::Grid>& gridLabels,
                  const std::vector<IGalaxyMapLabels::RegionName>& regions, oVector4 camera,
                  const std::vector<RouteSegment>& routeLines, const GalaxyMapRenderer& renderer) {
  const struct {
    const char* kind;
    const std::vector<star_field::StarSprite>* sprites;
  } lists[] = {{"near", &batches.nearStars}, {"far", &batches.farStars}, {"blackhole", &batches.blackHoles}};
  for (const auto& list : lists) {
    for (const star_field::StarSprite& s : *list.sprites) {
      std::fprintf(file, "sprite %s %.4f %.4f %.4f size %.4f colour %.3f %.3f %.3f %.3f\n", list.kind, s.position.x(),
                   s.position.y(), s.position.z(), s.size, s.colour.x(), s.colour.y(), s.colour.z(), s.colour.w());
    }
  }
  for (const star_field::Stalk& s : batches.stalks) {
    std::fprintf(file, "stalk %.4f %.4f %.4f to %.4f %.4f %.4f\n", s.from.x(), s.from.y(), s.from.z(), s.to.x(),
                 s.to.y(), s.to.z());
  }
  for (const map_scene::GridSegment& g : grid) {
    std::fprintf(file, "grid %.3f %.3f %.3f to %.3f %.3f %.3f width %.4f\n", g.start.x(), g.start.y(), g.start.z(),
                 g.end.x(), g.end.y(), g.end.z(), g.width);
  }
  for (const NamedLabel& l : labels)
    std::fprintf(file, "label \"%s\" %.3f LY alpha %.3f\n", l.name.c_str(), l.distance, l.alpha);
  for (const LabelSink::Grid& g : gridLabels) {
    std::fprintf(file, "gridlabel \"%s\" alpha %.3f at %.3f %.3f %.3f\n", g.text.c_str(), g.alpha, g.position.x(),
                 g.position.y(), g.position.z());
  }
  WriteRegionNames(file, "regionlabel", regions, camera);
  for (const RouteSegment& r : routeLines) {
    std::fprintf(file, "routeline kind %d %.4f %.4f %.4f to %.4f %.4f %.4f\n", r.kind, r.from[0], r.from[1], r.from[2],
                 r.to[0], r.to[1], r.to[2]);
  }
  for (const milky_way::LayerSet set : {milky_way::LayerSet::kA, milky_way::LayerSet::kB}) {
    for (const milky_way::LayerPoint& p : renderer.MilkyWayPoints(set)) {
      std::fprintf(file, "milkyway %s %.2f %.2f %.2f alpha %.5f size %.3f radii %.1f %.1f blend %.1f\n",
                   set == milky_way::LayerSet::kA ? "A" : "B", p.position[0], p.position[1], p.position[2], p.alpha,
                   p.size, p.radius[0], p.radius[1], p.blendWidth);
    }
  }
}

// The job system's workers and queue for the octree's sector jobs.
struct Workers {
  static constexpr uint32_t kCount = 2;
  // The queue goes first, while its workers exist; then the mask is cleared so that nobody hands
  // work to threads about to end; then the system shuts down. started guards the last step, and it
  // is true as well when Start failed at the queue.
  ~Workers() {
    provider.reset();  // the last handle: destroys the queue
    gWorkerThreadsMask.store(0, std::memory_order_release);
    if (started) JobSystem::Shutdown();
  }
  bool Start() {
    // Asks for three, one more than the two workers started below. started is set at once, so the
    // destructor shuts the system down even if a later step fails.
    started = JobSystem::Init(kCount + 1);
    if (!started) return false;
    uint32_t mask = 0;
    // StartWorkers fills the mask of the threads it started, which is why the mask is published
    // and the queue made after it and not before.
    JobSystem::Instance()->StartWorkers(&mask, 0, kCount, nullptr);
    // The Milky Way layers' queue runs its jobs on these workers too.
    gWorkerThreadsMask.store(mask, std::memory_order_release);
    queue = JobSystem::Instance()->CreateQueueNamed("GalaxyMap tool queue", 16384, mask, 0);
    if (queue == nullptr) return false;
    provider = std::make_unique<OneQueueProvider>(queue);
    return true;
  }
  bool started = false;
  JobQueue* queue = nullptr;
  std::unique_ptr<OneQueueProvider> provider;
};

// Everything a run holds, released in reverse order.
struct MapRun {
  // First member, so destroyed last. The renderer is made over a settings block that lies in this
  // world's prototype data, and the block has to be there for as long as the renderer is.
  BaseObjects objects;
  GalaxyMapFilters filters;
  // The stand-in item set, which holds the renderer's package.
  std::unique_ptr<ItemDatabase> items;
  // This flag and textureTypes record what has been registered, so the destructor unregisters just
  // that after an early return.
  bool itemTypes = false;
  // The package's textures (the nebula volumes) load as texture resources.
  bool textureTypes = false;
  std::unique_ptr<standin::StandInWorld> world;
  std::unique_ptr<SectorCellCache> cells;
  std::unique_ptr<SystemNames> names;
  std::unique_ptr<SystemRequestCache> requests;
  std::unique_ptr<SystemAccess> access;
  std::unique_ptr<WorldSectors> sectors;
  RecordingDisplay display;
  std::unique_ptr<DeviceRendering> rendering;
  std::unique_ptr<SkyboxMapComponent> sky;
  std::unique_ptr<NamesResolvedSky> layerSky;
  std::unique_ptr<SkyboxMapQueue> layers;
  std::unique_ptr<MassiveStarQueue> massiveStars;
  // The volume names of the nebulae the map draws.
  StandInNebulaNames nebulaNames;
  // The map's graphics entry: the low quality's volume counts, sample
  // counts and nebula limits with the stand-in volumes' edges (64 and 32
  // texels), no Milky Way budget (the step bases kept) and the layers'
  // brightness and size unscaled.
  GalaxyMapLevel mapLevel = [] {
    GalaxyMapLevel level;
    level.lowResNebulasCount = 4;
    level.highResNebulasCount = 2;
    level.highResNebulaDimensions = 64;
    level.lowResNebulaDimensions = 32;
    level.lowResSamplesCount = 16;
    level.highResSamplesCount = 32;
    level.milkyWayInstancesCount = 0;
    level.localDustBrightness = 0.5f;
    level.milkywayInstancesBrightness = 1.0f;
    level.milkywayInstancesSize = 1.0f;
    level.nebulasCount = 8;
    level.nebulasInBackgroundCount = 4;
    return level;
  }();
  std::unique_ptr<GalaxyMapRenderer> renderer;

  ~MapRun() {
    // RunMap returns early on many failures, so a part may be absent here. The renderer goes
    // first, through deactivation and check 4, while the queues, items and device it was given
    // still stand. From there the order follows who points at whom: the layer queue before the
    // skies it reads, the items before their types, the device's users before display.Close(), and
    // the star services from access down to the world whose tables they read.
    if (renderer != nullptr) {
      ReadinessReporter reporter(false);
      renderer->OnDeactivated();
      renderer->ReadinessPhase4(reporter);
    }
    renderer.reset();
    massiveStars.reset();
    // Its jobs end before the records and the density queries go.
    layers.reset();
    layerSky.reset();
    if (items != nullptr) {
      // The items are torn down with the item and texture types still registered, and kLoadTurns
      // bounds how long that may take. Unregistering first would take away the types of things
      // that are still loaded.
      items->TearDownNow(kLoadTurns);
      items.reset();
    }
    if (itemTypes) UnregisterItemDatabaseTypes();
    if (textureTypes) UnregisterTextureResourceTypes();
    sky.reset();
    rendering.reset();
    display.Close();
    access.reset();
    requests.reset();
    names.reset();
    cells.reset();
    world.reset();
  }
};

// The stand-in item set's database, built; false with the reason when its
// overlays do not load or it holds no "GalaxyMapResources".
bool OpenItems(MapRun& run, FILE* err) {
  // Stored in the run at once, so ~MapRun unregisters the types even when a later step here fails.
  run.itemTypes = RegisterItemDatabaseTypes();
  if (!run.itemTypes) {
    std::fprintf(err, "galaxymap: the item types cannot be registered\n");
    return false;
  }
  oStringA root;
  NormalisePath(root, oStringA(STANDIN_ITEMS_DATA));
  run.items = std::make_unique<ItemDatabase>(root);
  run.items->LoadInstanceOverlays();
  // The overlays are loaded before the database is built, and kLoadTurns bounds the build. The
  // check after it looks for the renderer's item at once, so a set without it fails here with its
  // name and not later as a renderer that does not get ready.
  if (!run.items->BuildDatabaseNow(nullptr, kLoadTurns)) {
    std::fprintf(err, "galaxymap: the stand-in items under \"%s\" did not load\n", STANDIN_ITEMS_DATA);
    return false;
  }
  if (run.items->FindItem(GalaxyMapRenderer::kResourcesItem).IsEmpty()) {
    std::fprintf(err, "galaxymap: the stand-in items hold no \"%s\"\n", GalaxyMapRenderer::kResourcesItem);
    return false;
  }
  return true;
}

// Whether every star of a drawn kind that the view's walk reaches has faded
// in fully.
bool FadedIn(GalaxyOctree& octree, const FrustumPlanes& planes) {
  // Walks the view's points with the planes the view was drawn with. Entries without a star and
  // stars of kinds the star field does not draw are passed over, as they say nothing about the
  // picture. A view that holds no stars counts as faded in, so the caller also needs its own test
  // that the octree has nodes.
  for (OctreeEntryIterator<octree_walk::Points> it(octree, &planes); !it.Done(); it.Advance()) {
    const OctreePointEntry& entry = it.Current();
    const SectorStar* star = entry.request ? entry.request->Star() : nullptr;
    if (star != nullptr && star_field::DrawsKind(star->Kind()) && entry.phase < 1.0f) return false;
  }
  return true;
}

// Whether every Milky Way level record's data has been drawn (no job
// pending, no new data waiting).
bool LayersDrawn(SkyboxMapQueue& layers) {
  // A set without records gives null and is passed over. The acquire load goes with a job on
  // another thread publishing its record: whoever sees the published state also sees what was
  // written before it.
  for (milky_way::LayerRecord* r = layers.SetABegin(); r != nullptr && r < layers.SetAEnd(); ++r) {
    if (r->state.load(std::memory_order_acquire) != milky_way::kIdle) return false;
  }
  for (milky_way::LayerRecord* r = layers.SetBBegin(); r != nullptr && r < layers.SetBEnd(); ++r) {
    if (r->state.load(std::memory_order_acquire) != milky_way::kIdle) return false;
  }
  return true;
}

// Runs start check 1 for phase 1 and check 2 for any other number, and returns what the reporter
// collected, which may be empty. *ready is the verdict; the text just explains it. Each call makes
// a new reporter, so the reasons of earlier turns do not pile up.
std::string Readiness(GalaxyMapRenderer& renderer, int phase, bool* ready) {
  ReadinessReporter reporter(true);
  *ready = phase == 1 ? renderer.ReadinessPhase1(reporter) : renderer.ReadinessPhase2(reporter);
  return reporter.Text().IsEmpty() ? std::string() : std::string(reporter.Text().Text());
}

// The grid's lines in the picture: a dim blue, and the z-parallel line
// through the grid's centre (the 50th of its 198).
const oVector4 kGridColour(0.15f, 0.25f, 0.45f, 1.0f);
// The density the stand-in box effect ray-marches its volumes with.
constexpr float kNebulaDensity = 4.0f;
constexpr size_t kCentreGridLine = 49;

// The view's volume nebulae (the boxes of the renderer's volume entries,
// with the stand-in box effect's density), its grid and outline lines, then
// its star sprites (far, near, then black holes) drawn on the
// recording device's back buffer, cleared to black, with the map's
// stand-in star effect and the block of the near stars' fragment; the back
// buffer written as a PNG. It names the brightest labelled stars (the
// sprites at a labelled star's place with the largest size times alpha,
// the alpha the view's fade left them) with the pixel each projects to. False with the reason when the effect cannot be
// loaded or the picture cannot be read or written.
bool WritePicture(const Options& options, RecordingDisplay& display, const GalaxyMapRenderer& renderer,
                  const GalaxyMapRenderer::ViewDrawing& drawing, const std::vector<LabelSink::KeptName>& labels,
                  const oMatrix44& camera, oVector4 focus, FILE* out, FILE* err) {
  // Draws into the back buffer in three passes, volumes, lines, then sprites, reading it back once
  // after the volumes and once at the end. The batches are those of the last DrawView, and the
  // camera and clip distances repeat that view's, so the picture matches the counts printed for
  // the last frame. Nothing here advances a frame.
  const star_field::StarFieldBatches& batches = drawing.stars;
  MapLinePass lines;
  if (!lines.Open(display.device, display.effects)) {
    std::fprintf(err, "galaxymap: the map's line effect \"%s\" cannot be loaded\n", MapLinePass::kEffectName);
    return false;
  }
  MapSpritePass pass;
  if (!pass.Open(display.device, display.effects)) {
    std::fprintf(err, "galaxymap: the map's star effect \"%s\" cannot be loaded\n", MapSpritePass::kEffectName);
    return false;
  }
  // If the renderer has a fragment for near stars, its parameter block shapes the sprites;
  // otherwise the pass keeps the profile it opened with. That block serves the far stars and black
  // holes too, as one pass draws them all.
  if (const GalaxyMapRenderer::Fragment* stars = renderer.FragmentOf(GalaxyMapResourcesRecord::kStarsNearEffect)) {
    pass.UseProfile(*stars->block);
  }
  o3dSurface* back = display.device->GetBackBufferSurface();
  o3dDeviceContext* context = display.device->GetImmediateContext();
  if (back == nullptr || context == nullptr) {
    std::fprintf(err, "galaxymap: the recording device has no back buffer\n");
    return false;
  }
  MapSpritePass::View view;
  view.camera = camera;
  view.fieldOfView = kFieldOfView;
  view.aspect = static_cast<float>(options.width) / static_cast<float>(options.height);
  view.nearClip = kNearClip;
  view.farClip = kFarClip;
  view.width = options.width;
  view.height = options.height;
  // The grid and the outline sets under the stars: the settings record
  // holds no line style, so the grid takes the picture's own dim colour;
  // an outline its line's colour at the set's alpha.
  std::vector<MapLinePass::Segment> grid, outlines;
  for (const map_scene::GridSegment& g : drawing.grid) grid.push_back({g.start, g.end, kGridColour, g.width});
  for (const GalaxyMapRenderer::OutlineSegment& o : drawing.outlines) {
    // The line's own alpha is multiplied by that of its set: 0.5 in a set at 0.4 draws at 0.2. The
    // width is fixed at 1, where the grid's segments bring their own.
    outlines.push_back(
        {o.start, o.end, oVector4(o.colour.x(), o.colour.y(), o.colour.z(), o.colour.w() * o.alpha), 1.0f});
  }
  RegisterMapLineKernels();
  RegisterMapSpriteKernels();
  context->SetRenderTarget(0, back);
  // With no depth buffer nothing is hidden by distance: later draws land over earlier ones, and
  // the order of the calls below is the order of the layers.
  context->SetDepthStencil(nullptr);
  const o3dViewport viewport = {0, 0, options.width, options.height, 0.0f, 1.0f};
  context->SetViewport(&viewport);
  const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  context->ClearTargets(1, black, 1.0f, 0);
  // The volume nebulae first, each entry side's boxes through its volume,
  // transfer function and sample count; the pixels they light alone.
  uint32_t boxesDrawn = 0, nebulaLit = 0;
  MapVolumePass volumes;
  if (!volumes.Open(display.device, display.effects)) {
    std::fprintf(err, "galaxymap: the map's volume effect \"%s\" cannot be loaded\n", MapVolumePass::kEffectName);
    return false;
  }
  {
    RegisterMapVolumeKernels();
    // Each volume entry has two sides with boxes of their own. A side without boxes has nothing to
    // draw, and one without a parameter block has no sample count, so both are skipped.
    for (const std::vector<GalaxyMapRenderer::VolumeGpu>* set : {&renderer.VolumesA(), &renderer.VolumesB()}) {
      for (const GalaxyMapRenderer::VolumeGpu& entry : *set) {
        for (uint32_t side = 0; side < 2; ++side) {
          const BoxItem* box = entry.boxes[side];
          if (box == nullptr || box->Count() == 0 || entry.blocks[side] == nullptr) continue;
          const int32_t samples = (*entry.blocks[side])[VolumeParameterBlock::pSamplesCount].value.i;
          volumes.UseTextures(entry.texture, entry.transfer);
          // The clamp comes before the cast: -1 as an unsigned count would be 4294967295 steps,
          // and 0 would not march at all.
          volumes.UseMarch(static_cast<uint32_t>(std::max(samples, 1)), kNebulaDensity);
          boxesDrawn += volumes.Draw(context, box->Instances(), view);
        }
      }
    }
    UnregisterMapVolumeKernels();
    volumes.Close();
    uint32_t w = 0, h = 0;
    // Read before lines and sprites go on, as the pixels counted here should be lit by the nebulae
    // alone. Each pixel adds 0 or 1.
    const std::vector<uint8_t> under = SurfaceRgba(back, &w, &h);
    for (size_t i = 0; i < under.size(); i += 4) nebulaLit += under[i] != 0 || under[i + 1] != 0 || under[i + 2] != 0;
  }
  const uint32_t gridDrawn = lines.Draw(context, grid, view);
  const uint32_t outlinesDrawn = lines.Draw(context, outlines, view);
  const uint32_t far = pass.Draw(context, batches.farStars, view);
  const uint32_t near = pass.Draw(context, batches.nearStars, view);
  const uint32_t holes = pass.Draw(context, batches.blackHoles, view);
  context->SetRenderTarget(0, nullptr);
  UnregisterMapSpriteKernels();
  UnregisterMapLineKernels();
  pass.Close();
  lines.Close();
  uint32_t width = 0, height = 0;
  const std::vector<uint8_t> rgba = SurfaceRgba(back, &width, &height);
  if (rgba.empty()) {
    std::fprintf(err, "galaxymap: the back buffer could not be read as a picture\n");
    return false;
  }
  std::string why;
  if (!WriteRgbaPngFile(options.png, width, height, rgba.data(), &why)) {
    std::fprintf(err, "galaxymap: %s\n", why.c_str());
    return false;
  }
  uint32_t lit = 0;
  // Alpha is left out because the clear set it to 1 over the whole buffer; with it, a black pixel
  // would count as lit.
  for (size_t i = 0; i < rgba.size(); i += 4) {
    if (rgba[i] != 0 || rgba[i + 1] != 0 || rgba[i + 2] != 0) ++lit;
  }
  std::fprintf(out,
               "picture \"%s\" %ux%u: %u sprites drawn (far %u, near %u, black holes %u), %u lines drawn (grid %u, "
               "outlines %u), %u pixels lit\n",
               options.png.c_str(), width, height, far + near + holes, far, near, holes, gridDrawn + outlinesDrawn,
               gridDrawn, outlinesDrawn, lit);
  std::fprintf(out, "picture nebulae: %u volume boxes drawn, %u pixels lit by them\n", boxesDrawn, nebulaLit);
  // The grid line along z nearest the focus, from 10 LY before the focus to
  // 10 LY beyond it, as the picture's pixels.
  if (drawing.grid.size() > kCentreGridLine) {
    const float x = drawing.grid[kCentreGridLine].start.x(), y = drawing.grid[kCentreGridLine].start.y();
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    // Both ends have to project, or the line is left out of the report, as one pixel alone would
    // not show where the line runs.
    if (MapSpritePass::Project(view, oVector4(x, y, focus.z() - 10.0f, 0.0f), &x0, &y0) &&
        MapSpritePass::Project(view, oVector4(x, y, focus.z() + 10.0f, 0.0f), &x1, &y1)) {
      std::fprintf(out, "grid line at x %.1f: pixel %d %d to pixel %d %d\n", x, static_cast<int>(std::floor(x0)),
                   static_cast<int>(std::floor(y0)), static_cast<int>(std::floor(x1)),
                   static_cast<int>(std::floor(y1)));
    }
  }
  // The labelled stars' sprites, largest first.
  struct Named {
    std::string name;
    oVector4 position;
    float size, alpha;
  };
  std::vector<Named> named;
  for (const LabelSink::KeptName& label : labels) {
    if (!label.star || !label.star.Resolve()) continue;
    const oVector4 p = label.star.GetPosition();
    for (const auto* list : {&batches.nearStars, &batches.farStars}) {
      for (const star_field::StarSprite& s : *list) {
        // Sprites carry no name, so a label finds its sprite by place, to within a thousandth of a
        // light year. Black holes are not searched. The alpha is the sprite's own, after the fade,
        // not the label's.
        if (Length3f(s.position - p) < 1e-3f) named.push_back({label.star.GetName().Text(), p, s.size, s.colour.w()});
      }
    }
  }
  // Size times alpha stands for brightness: a sprite of size 2 at alpha 0.3 scores 0.6 and comes
  // after one of size 1 at alpha 0.9. Equal scores keep the order of the labels.
  std::stable_sort(named.begin(), named.end(),
                   [](const Named& a, const Named& b) { return a.size * a.alpha > b.size * b.alpha; });
  constexpr size_t kBrightStars = 5;
  for (size_t i = 0; i < named.size() && i < kBrightStars; ++i) {
    float x = 0.0f, y = 0.0f;
    if (!MapSpritePass::Project(view, named[i].position, &x, &y)) continue;
    // The pixel is taken with floor and not a bare cast, which rounds toward zero: -0.4 becomes
    // pixel -1, outside the picture, where a cast would claim pixel 0.
    std::fprintf(out, "bright star \"%s\" size %.4f alpha %.3f at %.3f %.3f %.3f: pixel %d %d\n", named[i].name.c_str(),
                 named[i].size, named[i].alpha, named[i].position.x(), named[i].position.y(), named[i].position.z(),
                 static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
  }
  return true;
}

// Builds the map from the bottom up: world, star services, filters, device, layer queue, items,
// renderer. It then steps frames, plots a route if one was asked for, and writes the summary, the
// records and the picture from what the last frame left. Returns 0, or 1 with the reason on err
// after the first failure; MapRun's destructor clears up whatever had been made by then. The
// workers must have been started, as the octree's jobs run on their queue.
int RunMap(const Options& options, Workers& workers, FILE* out, FILE* err) {
  MapRun run;
  std::string error;
  run.world = std::make_unique<standin::StandInWorld>();
  if (!run.world->Build(STANDIN_GALAXY_SOURCE, {}, &error)) {
    std::fprintf(err, "galaxymap: the stand-in galaxy: %s\n", error.c_str());
    return 1;
  }
  GalaxyCellSources sources;
  sources.density = run.world->density;
  sources.stars = run.world->stars;
  sources.overrides = &run.world->overrides;
  run.cells = std::make_unique<SectorCellCache>(256);
  // The cache reads the world's tables through these pointers, and requests and access build on it
  // in turn, so the order of this block is also the order of dependence.
  run.cells->Bind(sources);
  run.names = std::make_unique<SystemNames>(&run.world->regionIndex, run.world->stars);
  run.requests = std::make_unique<SystemRequestCache>(*run.cells, run.names.get(), nullptr);
  run.access = std::make_unique<SystemAccess>(*run.requests, run.world->stars, nullptr, std::vector<int32_t>{},
                                              std::vector<int32_t>{});
  run.access->SetReady(true);
  run.sectors = std::make_unique<WorldSectors>(run.world->density, run.cells.get());

  SystemAddress focusSystem;
  if (!run.world->FindSystem(options.focus, &focusSystem)) {
    std::fprintf(err, "galaxymap: no system \"%s\" in the stand-in galaxy\n", options.focus.c_str());
    return 1;
  }
  SystemRequestRef focusRequest = run.requests->GetSystem(focusSystem);
  // The position is read right after, so the request is resolved first; the map, the camera and
  // the layers are all centred on this point.
  focusRequest.Resolve();
  const oVector4 focus = focusRequest.GetPosition();
  SystemAddress routeDestination;
  // Looked up now, though the route is plotted after the frames, so that a misspelt name fails
  // before the long load.
  if (!options.route.empty() && !run.world->FindSystem(options.route, &routeDestination)) {
    std::fprintf(err, "galaxymap: no system \"%s\" in the stand-in galaxy\n", options.route.c_str());
    return 1;
  }

  // Also starts the object world and mounts the overlay, which the renderer's settings further
  // down are read from.
  if (!ReadPanelFilters(run.objects, &run.filters, out, err)) return 1;

  if (!run.display.Open(options.width, options.height)) {
    std::fprintf(err, "galaxymap: the recording device could not be made\n");
    return 1;
  }
  run.rendering = std::make_unique<DeviceRendering>(run.display.device);
  // The registration takes the device, so it comes after the device is open, and before the items
  // whose package holds textures.
  RegisterTextureResourceTypes(run.display.device);
  run.textureTypes = true;
  run.sky = std::make_unique<SkyboxMapComponent>(nullptr, nullptr);
  run.layerSky = std::make_unique<NamesResolvedSky>(*run.sky);
  run.layers = std::make_unique<SkyboxMapQueue>(nullptr, nullptr);
  // The queue sees the sky through the wrapper. Handed the bare component, which is not started in
  // this run, it would wait for names that do not get resolved.
  run.layers->UseServices({run.layerSky.get(), run.sectors.get()});
  {
    ReadinessReporter reporter(true);
    if (!run.layers->ReadinessPhase2(reporter)) {
      std::fprintf(err, "galaxymap: the Milky Way layers' queue is not ready: %s\n", reporter.Text().Text());
      return 1;
    }
  }

  // The massive stars: the stand-in catalogue's list, taken as the map's
  // queue takes the galaxy's "MassiveStars/MassiveStars" data.
  run.massiveStars = std::make_unique<MassiveStarQueue>(nullptr, nullptr);
  run.massiveStars->OnListArrived(run.world->massiveStars.data(), run.world->massiveStars.size());
  if (!run.massiveStars->LoadError().empty()) {
    std::fprintf(err, "galaxymap: %s\n", run.massiveStars->LoadError().c_str());
    return 1;
  }

  MapCameraState state;
  state.focus = focus;
  state.distance = options.distance;
  state.pitch = options.pitch;
  OrbitCamera camera(state);
  GridShown ui;
  LabelSink labels;

  if (!OpenItems(run, err)) return 1;
  // The renderer's description is its settings record in the map's
  // prototype.
  uint32_t settingsBytes = 0;
  const uint8_t* settings =
      run.objects.ComponentBlock(GalaxyMapLauncher::kPrototypeName, GalaxyMapRenderer::kClassKey, &settingsBytes);
  if (settings == nullptr) {
    std::fprintf(err, "galaxymap: the base overlay's \"%s\" has no renderer (%s) with settings\n",
                 GalaxyMapLauncher::kPrototypeName, GalaxyMapRenderer::kClassName);
    return 1;
  }
  // The order from here is fixed: the settings and their size, then the services, then OnAttached,
  // then the two start checks, then the octree's Bind, and OnActivated last. A service filled in
  // after UseServices would come too late for the checks.
  run.renderer = std::make_unique<GalaxyMapRenderer>(nullptr, settings);
  GalaxyMapRenderer& renderer = *run.renderer;
  renderer.SetDataBytes(settingsBytes);
  GalaxyMapRenderer::Services services;
  services.rendering = run.rendering.get();
  services.skyboxMap = run.sky.get();
  services.queue = run.layers.get();
  services.massiveStars = run.massiveStars.get();
  services.items = run.items.get();
  services.sectors = run.sectors.get();
  services.access = run.access.get();
  services.nebulaNames = &run.nebulaNames;
  services.mapLevel = &run.mapLevel;
  services.queues = workers.provider.get();
  services.mapUi = &ui;
  services.labels = &labels;
  services.camera = &camera;
  renderer.UseServices(services);
  renderer.OnAttached();
  for (int phase = 1; phase <= 2; ++phase) {
    bool ready = false;
    // Check 1 gets one try. Check 2 is repeated while the queue and the items are served between
    // tries, since loading advances only when they are; kLoadTurns ends the wait and the last
    // reason is printed.
    std::string reason = Readiness(renderer, phase, &ready);
    // Start check 2 waits for the package's data unit to load.
    for (int turn = 0; !ready && phase == 2 && turn < kLoadTurns; ++turn) {
      ProcessQueue();
      run.items->UpdateAll();
      reason = Readiness(renderer, phase, &ready);
    }
    if (!ready) {
      std::fprintf(err, "galaxymap: the map renderer is not ready (start check %d): %s\n", phase, reason.c_str());
      return 1;
    }
  }
  GalaxyOctree* octree = renderer.Octree();
  if (octree == nullptr || !octree->Bind()) {
    std::fprintf(err, "galaxymap: %s\n", GalaxyOctree::kNotReadyReason);
    return 1;
  }
  renderer.OnActivated();
  // The view's zoom distance is the camera's: the octree's cells of levels
  // 0 to 6 reach that far around the focus.
  renderer.SetBaseRadius(options.distance);
  renderer.SetFocusPosition(focus);
  // No graphics entry here, so enabling handed the queue no point budget:
  // the four layers are asked for around the focus with the step bases
  // kept (a budget of 0).
  run.layers->Reconfigure(focus, 0);
  const o3dTexture* target = renderer.OffscreenTarget();
  std::fprintf(out, "focus \"%s\" at %.3f %.3f %.3f LY, camera %.1f LY away, pitch %.3f\n", options.focus.c_str(),
               focus.x(), focus.y(), focus.z(), options.distance, options.pitch);
  std::fprintf(out, "renderer: %zu effect fragments, offscreen target %ux%u\n", renderer.Fragments().size(),
               target != nullptr ? target->Width() : 0u, target != nullptr ? target->Height() : 0u);
  const GalaxyMapRenderSettings& display = renderer.Settings().display;
  std::fprintf(out,
               "renderer settings: the record of \"%s\", its package \"%s\" loaded; region names %.1f to %.1f LY, "
               "system radii %.2f (dark %.2f), fades %.2f %.2f %.2f %.2f\n",
               GalaxyMapLauncher::kPrototypeName, GalaxyMapRenderer::kResourcesItem, display.regionRenderDistanceMin,
               display.regionRenderDistanceMax, display.systemRenderRadius, display.darkSystemRenderRadius,
               renderer.Settings().fade[0], renderer.Settings().fade[1], renderer.Settings().fade[2],
               renderer.Settings().fade[3]);

  const float aspect = static_cast<float>(options.width) / static_cast<float>(options.height);
  // Kept outside the loop: each DrawView refills it, and what the last one left feeds the records
  // and the picture. batches, grid and the fade the queries read all refer into it.
  GalaxyMapRenderer::ViewDrawing drawing;
  // The view's answers read the fade the renderer builds for the view.
  ViewQueries queries(drawing.fade, run.filters, renderer.BodyColourMix());
  const star_field::StarFieldBatches& batches = drawing.stars;
  const std::vector<map_scene::GridSegment>& grid = drawing.grid;

  uint32_t frame = 0;
  bool complete = false;
  // With --frames N the loop runs N times, as the completion test asks for options.frames to be 0;
  // without it, completion or kFrameLimit ends it. Reaching the limit is no error: the summary
  // says "stopped" in place of "complete".
  while (frame < (options.frames != 0 ? options.frames : kFrameLimit)) {
    ++frame;
    float frameTime = kFrameTime;
    // The frame hub: the octree's sector jobs and the renderer's frame pass
    // (its cells and the grid's labels).
    gFrameUpdateHub.Run(&frameTime);
    // The density volumes the map's background needs, asked for every
    // frame as its capture step does; their textures stream in meanwhile.
    ProcessQueue();
    // The answer is kept for the completion test further down: a run that ended while volumes were
    // still streaming could leave nebulae out of the picture.
    const bool volumes = renderer.PrepareDensityVolumes();

    // The view: the star field, the grid, the Milky Way's sets as far as
    // their jobs have published and the name labels, in the renderer's
    // order.
    GalaxyMapRenderer::ViewDrawInput view;
    camera.GetTransform(&view.camera);
    // The planes come from the camera the view draws with, and FadedIn uses them again, so drawing
    // and completion judge the same part of the galaxy.
    view.planes = ViewPlanes(view.camera, kFieldOfView, aspect, kNearClip, kFarClip);
    view.focus = focus;
    view.cameraDistance = options.distance;
    view.queries = &queries;
    renderer.DrawView(view, &drawing);
    const FrustumPlanes& planes = view.planes;

    uint32_t generated = 0;
    for (const GalaxyOctreeNode* node : octree->Nodes()) {
      if (node->state.load(std::memory_order_acquire) == GalaxyOctreeNode::kGenerated) ++generated;
    }
    const size_t nodes = octree->Nodes().size();
    std::fprintf(out,
                 "frame %u: octree nodes %u/%zu generated, stars near %zu far %zu, black holes %zu, drawn %u, "
                 "labels %zu, grid lines %zu, grid labels %zu, region labels %zu, milky way points A %u B %u, "
                 "dark nebulae %zu (%zu sprites), massive stars %u, nebulae %u\n",
                 frame, generated, nodes, batches.nearStars.size(), batches.farStars.size(), batches.blackHoles.size(),
                 batches.drawn, labels.Stars().size(), grid.size(), labels.GridLabels().size(), labels.Regions().size(),
                 renderer.MilkyWayPointsDrawn(milky_way::LayerSet::kA),
                 renderer.MilkyWayPointsDrawn(milky_way::LayerSet::kB), renderer.DarkNebulaList().size(),
                 drawing.darkNebulae.size(), renderer.MassiveStarsDrawn(), renderer.NebulaBoxes());
    // Complete once every node is generated, every star of a drawn kind
    // in the view has faded in (its fade reaches 1 at 5 a second) and the
    // Milky Way's layers are drawn and the density volumes are resident.
    if (options.frames == 0 && nodes > 0 && generated == nodes && !octree->WantsUpdate() && FadedIn(*octree, planes) &&
        LayersDrawn(*run.layers) && volumes) {
      // The test for nodes above 0 matters in early frames: an octree without cells has 0 of 0
      // generated and no star left to fade, and could pass as complete.
      complete = true;
      break;
    }
    // This frame's sector and layer jobs finish before the next frame: a
    // loaded machine takes longer, never more frames.
    octree->WaitPending();
    run.layers->WaitAllJobs();
  }
  // The break out of the loop skips its waits, so the jobs of the final frame are awaited here,
  // before nodes and layers are read for the summary.
  octree->WaitPending();
  run.layers->WaitAllJobs();

  std::vector<RouteSegment> routeLines;
  // The route search has an octree apart from the map's, so it does not alter the counts below. A
  // route that cannot be found ends the run with 1 before records or picture are written.
  if (!options.route.empty() && !PlotRoute(focusRequest, routeDestination, options.route, options, run.cells.get(),
                                           run.access.get(), workers.provider.get(), out, err, &routeLines)) {
    return 1;
  }

  // The volume nebulae of the loaded cells (classes 0 to 3) and the boxes
  // the last view drew of them.
  uint32_t volumeNebulae = 0;
  for (const GalaxyOctreeNode* node : octree->Nodes()) {
    for (const OctreeBodyEntry& body : node->bodies) {
      const SectorStar* star = body.request ? body.request->Star() : nullptr;
      if (star != nullptr && star->source < nebula_volumes::kDarkNebulaClass) ++volumeNebulae;
    }
  }
  const std::vector<NamedLabel> near = NearLabels(labels.Stars(), focus, 10.0f);
  std::fprintf(out, "%s after %u frames: %u stars in %zu cells\n", complete ? "complete" : "stopped", frame,
               octree->CountGeneratedStars(), octree->Nodes().size());
  std::fprintf(out, "milky way: set A %u points (step %u LY), set B %u points (step %u LY)\n",
               renderer.MilkyWayPointsDrawn(milky_way::LayerSet::kA), run.layers->StepBaseA(),
               renderer.MilkyWayPointsDrawn(milky_way::LayerSet::kB), run.layers->StepBaseB());
  std::fprintf(out, "nebula volumes: %u in the loaded cells, %u drawn\n", volumeNebulae, renderer.NebulaBoxes());
  for (const NamedLabel& l : near) {
    std::fprintf(out, "star label \"%s\" %.2f LY alpha %.2f\n", l.name.c_str(), l.distance, l.alpha);
  }
  for (const LabelSink::Grid& g : labels.GridLabels()) {
    std::fprintf(out, "grid label \"%s\" alpha %.2f\n", g.text.c_str(), g.alpha);
  }
  oMatrix44 eye;
  camera.GetTransform(&eye);
  WriteRegionNames(out, "region label", labels.Regions(), eye.translation);
  if (!options.records.empty()) {
    FILE* file = std::fopen(options.records.c_str(), "w");
    if (file == nullptr) {
      std::fprintf(err, "galaxymap: cannot write \"%s\": %s\n", options.records.c_str(), std::strerror(errno));
      return 1;
    }
    WriteRecords(file, batches, grid, NearLabels(labels.Stars(), focus, 1.0e9f), labels.GridLabels(), labels.Regions(),
                 eye.translation, routeLines, renderer);
    // Output is buffered, so a full disk may show itself only when the rest is flushed; the result
    // of fclose is therefore part of the check.
    const bool written = std::fclose(file) == 0;
    if (!written) {
      std::fprintf(err, "galaxymap: cannot write \"%s\"\n", options.records.c_str());
      return 1;
    }
    std::fprintf(out, "draw records written to \"%s\"\n", options.records.c_str());
  }
  if (!options.png.empty() &&
      !WritePicture(options, run.display, renderer, drawing, labels.Stars(), eye, focus, out, err)) {
    return 1;
  }
  drawing.stars.Begin();
  return 0;
}

// The in-flight sky's services over the stand-in world: names found
// through the world, the visibility distance the camera distance.
class WorldRegion final : public IGalacticRegion {
 public:
  explicit WorldRegion(const standin::StandInWorld& world) : world_(world) {}
  bool IsReady() const override { return true; }
  bool IsNamingReady() const override { return true; }
  // An unknown or null name gives a default-made address and no other signal of failure. The flag
  // makes no difference.
  SystemAddress FindSystemByName(const char* name, bool) override {
    SystemAddress address;
    return name != nullptr && world_.FindSystem(name, &address) ? address : SystemAddress();
  }
  void BuildSystemName(oStringA*, SystemAddress, uint16_t, uint16_t, uint16_t) const override {}
  void SearchNames(const char*, oArray<oStringA>*, uint32_t, SystemAddress, bool) override {}
  bool IsCellCentreInRegion(SystemAddress) const override { return false; }
  const RegionTree* GetRegionTree() const override { return nullptr; }
  bool IsOutsideUnflaggedRegions(SystemRequestRef) const override { return false; }
  uint16_t RegionOfPosition(const float*) const override { return 0; }
  uint16_t RegionOfRequest(SystemRequestRef) const override { return 0; }

 private:
  const standin::StandInWorld& world_;
};

class FixedVisibility final : public IMapVisibility {
 public:
  explicit FixedVisibility(float distance) : distance_(distance) {}
  float VisibilityDistance(SystemAddress) const override { return distance_; }

 private:
  float distance_;
};

// Everything a sky run holds, released in reverse order (the sky's octree
// jobs end before the requests and cells go).
struct SkyRun {
  std::unique_ptr<standin::StandInWorld> world;
  std::unique_ptr<SectorCellCache> cells;
  std::unique_ptr<SystemNames> names;
  std::unique_ptr<SystemRequestCache> requests;
  std::unique_ptr<SystemAccess> access;
  std::unique_ptr<WorldSectors> sectors;
  std::unique_ptr<WorldRegion> region;
  std::unique_ptr<FixedVisibility> visibility;
  StandInGalaxySettings settings;
  ServiceRegistry services;
  RecordingDisplay display;
  // The bytes of the sky's description. The component is made over a pointer to them, so they are
  // held here, ahead of sky, and must not be resized after that.
  std::vector<uint8_t> description;
  std::unique_ptr<SkyboxMapComponent> sky;

  ~SkyRun() {
    // The sky leaves through deactivation and check 4 and is gone before access, requests, names
    // and cells, which its octree's jobs use. sky is null if RunSky failed before making it.
    if (sky != nullptr) {
      ReadinessReporter reporter(false);
      sky->OnDeactivated();
      sky->ReadinessPhase4(reporter);
    }
    sky.reset();
    display.Close();
    access.reset();
    requests.reset();
    names.reset();
    cells.reset();
    world.reset();
  }
};

// The sky's camera at its centre looking toward a direction, the galaxy's
// +y up as far as it can be.
oMatrix44 SkyCamera(oVector4 toward) {
  // Builds a right-angled frame from one direction. If the direction lies within about 8 degrees
  // of the y axis, where the dot product passes 0.99, the z axis serves as up, since the cross
  // product of near parallel vectors shrinks toward zero and gives no dependable direction. Toward
  // +z this gives right +x and up +y. The translation stays 0, as the sky's records are directions
  // from the centre.
  const oVector4 forward = Normalise3(toward);
  oVector4 up0(0.0f, 1.0f, 0.0f, 0.0f);
  if (std::fabs(Dot3f(up0, forward)) > 0.99f) up0 = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  const oVector4 right = Normalise3(Cross3(up0, forward));
  oMatrix44 m = oMatrix44::Identity();
  m.rows[0] = right;
  m.rows[1] = Cross3(forward, right);
  m.rows[2] = forward;
  return m;
}

// The in-flight sky around the focus: the skybox map over the stand-in
// galaxy with its settings tables gathered to completion, then drawn with
// the sky's stand-in effect looking toward the brightest named object.
int RunSky(const Options& options, Workers& workers, FILE* out, FILE* err) {
  // Makes the same kind of world and star services as RunMap, but the sky component finds them in
  // a registry. The run has stages that must keep their order: names are resolved, the sky around
  // the centre is gathered, the records are read under the lock, and the layers are set up and
  // drawn. Unlike a map that is stopped early, a sky still incomplete at the frame limit is a
  // failure.
  SkyRun run;
  std::string error;
  run.world = std::make_unique<standin::StandInWorld>();
  if (!run.world->Build(STANDIN_GALAXY_SOURCE, {}, &error)) {
    std::fprintf(err, "galaxymap: the stand-in galaxy: %s\n", error.c_str());
    return 1;
  }
  GalaxyCellSources sources;
  sources.density = run.world->density;
  sources.stars = run.world->stars;
  sources.overrides = &run.world->overrides;
  run.cells = std::make_unique<SectorCellCache>(256);
  run.cells->Bind(sources);
  run.names = std::make_unique<SystemNames>(&run.world->regionIndex, run.world->stars);
  run.requests = std::make_unique<SystemRequestCache>(*run.cells, run.names.get(), nullptr);
  run.access = std::make_unique<SystemAccess>(*run.requests, run.world->stars, nullptr, std::vector<int32_t>{},
                                              std::vector<int32_t>{});
  run.access->SetReady(true);
  run.sectors = std::make_unique<WorldSectors>(run.world->density, run.cells.get());
  run.region = std::make_unique<WorldRegion>(*run.world);
  run.visibility = std::make_unique<FixedVisibility>(options.distance);
  SystemAddress focusSystem;
  if (!run.world->FindSystem(options.focus, &focusSystem)) {
    std::fprintf(err, "galaxymap: no system \"%s\" in the stand-in galaxy\n", options.focus.c_str());
    return 1;
  }
  SystemRequestRef focusRequest = run.requests->GetSystem(focusSystem);
  focusRequest.Resolve();
  const oVector4 focus = focusRequest.GetPosition();
  if (!run.display.Open(options.width, options.height)) {
    std::fprintf(err, "galaxymap: the recording device could not be made\n");
    return 1;
  }
  // Each service is entered under the id of the interface it is looked up by. The run and the
  // workers go on owning the objects.
  run.services.Register(InterfaceIdFor<SystemAccess>(), run.access.get());
  run.services.Register(InterfaceIdFor<IGalacticRegion>(), static_cast<IGalacticRegion*>(run.region.get()));
  run.services.Register(InterfaceIdFor<IGalaxySectors>(), static_cast<IGalaxySectors*>(run.sectors.get()));
  run.services.Register(InterfaceIdFor<IGalaxySettings>(), static_cast<IGalaxySettings*>(&run.settings));
  run.services.Register(InterfaceIdFor<IMapVisibility>(), static_cast<IMapVisibility*>(run.visibility.get()));
  run.services.Register(InterfaceIdOf<IJobQueueProvider>(), static_cast<IJobQueueProvider*>(workers.provider.get()));

  const SkyboxMapDescription head{1, 0};
  run.description.resize(sizeof(head));
  std::memcpy(run.description.data(), &head, sizeof(head));
  run.sky = std::make_unique<SkyboxMapComponent>(nullptr, run.description.data());
  SkyboxMapComponent& sky = *run.sky;
  sky.SetDataBytes(static_cast<uint32_t>(run.description.size()));
  sky.UseServices(&run.services);
  sky.OnAttached();
  {
    ReadinessReporter reporter(true);
    if (!sky.ReadinessPhase2(reporter)) {
      std::fprintf(err, "galaxymap: the skybox map is not ready: %s\n", reporter.Text().Text());
      return 1;
    }
  }
  uint32_t frame = 0;
  // One frame for both loops below. They share the counter, so kFrameLimit bounds naming and
  // gathering together: 10 frames spent on names leave kFrameLimit - 10 for the sky. Unlike a
  // frame of RunMap, this one also runs the end hub, after the update hub.
  auto runFrame = [&] {
    ++frame;
    float frameTime = kFrameTime;
    gFrameUpdateHub.Run(&frameTime);
    gFrameEndHub.Run(&frameTime);
  };
  // The named systems are requested first, then the centre is set.
  while (!sky.AreNamesResolved() && frame < kFrameLimit) runFrame();
  // The loop above may also have ended at the limit. In that case the gathering loop has no frames
  // left, and the test after it reports an incomplete sky.
  sky.OnActivated();
  sky.SetCentre(focus, true);
  std::fprintf(out, "sky from \"%s\" at %.3f %.3f %.3f LY: %zu named objects, %zu outline sets asked\n",
               options.focus.c_str(), focus.x(), focus.y(), focus.z(), run.settings.NamedObjectCount(),
               run.settings.OutlineSetCount());
  const float* radii = sky.QueryRadii();
  std::fprintf(out, "sky query radii %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f LY\n", radii[0], radii[1], radii[2],
               radii[3], radii[4], radii[5], radii[6], radii[7]);
  GalaxyOctree* octree = sky.Octree();
  while (!sky.IsSkyComplete() && frame < kFrameLimit) {
    runFrame();
    uint32_t generated = 0;
    const size_t nodes = octree != nullptr ? octree->Nodes().size() : 0;
    if (octree != nullptr) {
      for (const GalaxyOctreeNode* node : octree->Nodes()) {
        if (node->state.load(std::memory_order_acquire) == GalaxyOctreeNode::kGenerated) ++generated;
      }
    }
    size_t records = 0;
    // The records are counted under the sky's lock, as they grow while the sky gathers.
    sky.Lock();
    for (uint32_t i = 0; i < 8; ++i) records += sky.Octants()[i].records.size();
    sky.Unlock();
    std::fprintf(out, "frame %u: octree nodes %u/%zu generated (%u stars), sky state %u, sky records %zu\n", frame,
                 generated, nodes, octree != nullptr ? octree->CountGeneratedStars() : 0u, sky.UpdateState(), records);
    if (octree != nullptr && !sky.IsSkyComplete()) octree->WaitPending();
  }
  if (!sky.IsSkyComplete()) {
    std::fprintf(err, "galaxymap: the sky was not complete after %u frames\n", frame);
    return 1;
  }
  // The lock is held until the named objects are copied, because brightest points into the
  // octants' records and the outline sets are read as well. The early return below has to unlock
  // on its own.
  sky.Lock();
  size_t records = 0, holes = 0, named = 0;
  const skybox_sky::SkyRecord* brightest = nullptr;
  for (uint32_t i = 0; i < 8; ++i) {
    for (const skybox_sky::SkyRecord& r : sky.Octants()[i].records) {
      ++records;
      if (r.kind != 0) ++holes;
      // Label 0 marks a record without a name; such records count in the total and may count as
      // black holes, but cannot become the target.
      if (r.label == 0) continue;
      ++named;
      // Magnitudes run backward: the lower number is the brighter object, so -1.4 wins over 0.5.
      // On a tie the first one found stays.
      if (brightest == nullptr || r.magnitude < brightest->magnitude) brightest = &r;
    }
  }
  size_t lines = 0;
  for (const SkyOutlineSet& set : sky.ReadyOutlineSets()) lines += set.lines.size();
  std::fprintf(out, "sky complete after %u frames: %zu records (%zu named, %zu black holes), %zu outline lines\n",
               frame, records, named, holes, lines);
  if (brightest == nullptr) {
    sky.Unlock();
    std::fprintf(err, "galaxymap: no named object is in the sky\n");
    return 1;
  }
  // Copied out while the lock still holds, for the camera needs the direction after brightest may
  // no longer be used.
  const oVector4 toward(brightest->direction[0], brightest->direction[1], brightest->direction[2], 0.0f);
  // The named objects, brightest first, with the pixels they project to.
  struct Shown {
    std::string label;
    float magnitude;
    oVector4 direction;
  };
  std::vector<Shown> shown;
  for (uint32_t i = 0; i < 8; ++i) {
    for (const skybox_sky::SkyRecord& r : sky.Octants()[i].records) {
      if (r.label == 0) continue;
      shown.push_back(
          {sky.Label(r).Text(), r.magnitude, oVector4(r.direction[0], r.direction[1], r.direction[2], 0.0f)});
    }
  }
  sky.Unlock();
  std::stable_sort(shown.begin(), shown.end(),
                   [](const Shown& a, const Shown& b) { return a.magnitude < b.magnitude; });

  // The sky the client draws in flight: the skybox galaxy renderer's
  // layers over the skybox map, looking toward the brightest named object.
  SkyLayerPicture layers;
  if (!layers.Open(run.display.device, run.display.effects, &sky, &error)) {
    std::fprintf(err, "galaxymap: %s\n", error.c_str());
    return 1;
  }
  // Runs with or without --png, since the counts and Project below rest on the view set here. Draw
  // is left for when a picture is wanted.
  layers.Frame(SkyCamera(toward), kFieldOfView, options.width, options.height);
  const SkyLayerPicture::Counts& counts = layers.Last();
  std::fprintf(out, "sky layers: %u items submitted, %u star points in %u octant groups shown, %u local points\n",
               counts.items, counts.starPoints, counts.groups, counts.localPoints);
  o3dSurface* back = run.display.device->GetBackBufferSurface();
  if (!options.png.empty()) {
    if (back == nullptr) {
      std::fprintf(err, "galaxymap: the recording device has no back buffer\n");
      return 1;
    }
    layers.Draw();
  }
  for (const Shown& s : shown) {
    float x = 0.0f, y = 0.0f;
    const bool inFront = layers.Project(s.direction, &x, &y);
    // The range is half open: at width 1280 an x of 1279.9 is pixel 1279 and 1280.0 is outside. A
    // direction that Project refuses is reported as outside without a look at its pixel.
    if (inFront && x >= 0.0f && y >= 0.0f && x < static_cast<float>(options.width) &&
        y < static_cast<float>(options.height)) {
      std::fprintf(out, "named object \"%s\": pixel %d %d\n", s.label.c_str(), static_cast<int>(std::floor(x)),
                   static_cast<int>(std::floor(y)));
    } else {
      std::fprintf(out, "named object \"%s\": outside the picture\n", s.label.c_str());
    }
  }
  if (options.png.empty()) return 0;
  uint32_t width = 0, height = 0;
  const std::vector<uint8_t> rgba = SurfaceRgba(back, &width, &height);
  if (rgba.empty()) {
    std::fprintf(err, "galaxymap: the back buffer could not be read as a picture\n");
    return 1;
  }
  std::string why;
  if (!WriteRgbaPngFile(options.png, width, height, rgba.data(), &why)) {
    std::fprintf(err, "galaxymap: %s\n", why.c_str());
    return 1;
  }
  // Pixels lie row by row, four bytes each: at width 100, x 5 and y 2 start at (2 * 100 + 5) * 4 =
  // 820. The sum of the three colour channels goes up to 765. The strict comparison keeps the
  // first of equally bright pixels, lowest y first, and an all black picture reports 0 0.
  uint32_t lit = 0, best = 0, bestX = 0, bestY = 0;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* p = &rgba[(size_t{y} * width + x) * 4];
      const uint32_t sum = uint32_t{p[0]} + p[1] + p[2];
      if (sum != 0) ++lit;
      if (sum > best) best = sum, bestX = x, bestY = y;
    }
  }
  std::fprintf(out, "sky picture \"%s\" %ux%u: %u layer points drawn, %u pixels lit, brightest pixel %u %u\n",
               options.png.c_str(), width, height, layers.Last().drawnPoints, lit, bestX, bestY);
  return 0;
}

}  // namespace

// Chooses the run and returns its exit code. The order of the tests settles overlaps: --system
// goes before --ui, and --ui with --trade before the plain --ui map. Those three return before the
// arena starts and so skip the teardown as well.
int Run(const Options& options, FILE* out, FILE* err) {
  // The client brings up the engine itself.
  if (!options.system.empty()) return RunSystemMapInClient(options.system, options.png, out, err);
  if (options.ui && !options.trade.empty())
    return RunTradeRoutesInClient(TradeRun{options.trade, options.png}, out, err);
  if (options.ui) return RunGalaxyMapInClient(UiRun{options.script, options.route, options.png}, out, err);
  // The start order is arena, symbol table, UI values, and the end takes them down in reverse.
  // Work that uses them has to lie in between.
  const ResourceArena::StartResult started = ResourceArena::Start(512);
  if (started != ResourceArena::StartResult::kStarted) {
    std::fprintf(err, "galaxymap: the resource arena cannot start: %s\n", ResourceArena::ResultText(started));
    return 1;
  }
  oSymbolTable::Acquire();
  UIValuePool::Create(512);
  // Stays 1 if the workers cannot start, and the code still falls through to the teardown below.
  int result = 1;
  if (options.orrery) {
    result = RunSystemMap("Sol", true, out, err);
  } else {
    // The block ends the workers before the UI values, symbols and arena go, on success and
    // failure alike. RunMap and RunSky have returned by then, and their holders have taken down
    // what used the queue.
    Workers workers;
    if (!workers.Start()) {
      std::fprintf(err, "galaxymap: the job queue could not be made\n");
    } else {
      result = options.sky ? RunSky(options, workers, out, err) : RunMap(options, workers, out, err);
    }
  }
  // The hub's lists are released once both runs are over and while the arena is still up.
  gFrameUpdateHub.ReleaseLists();
  UIValuePool::Destroy();
  oSymbolTable::ReleaseGlobal();
  ResourceArena::Stop();
  return result;
}

}  // namespace galaxy_map_tool
