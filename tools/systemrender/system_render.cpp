/*
 * Runs one star system through the client's scene code outside the game. RunSystemRender generates
 * the system, files recording devices and small lookup classes as services, mounts the overlays,
 * brings a location, a camera anchor and a marker live, moves the anchor frame by frame and prints
 * what the scene holds. AnchorView gives the anchor's place as the camera, and the Describe and
 * Count functions turn live objects into text. Teardown rests on declaration order, since the
 * services are plain pointers to locals. Once the celestial render module is registered, failures
 * travel through one flag so that the shutdown frames still run.
 */
#include "tools/systemrender/system_render.h"

#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/activities/state_machine_resource_type.h"
#include "engine/modelparts/material_binding_provider.h"
#include "engine/models/instanced_model_renderer.h"
#include "engine/models/model2_resource.h"
#include "engine/models/model_set_records.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/prototype_resource_type.h"
#include "engine/renderer/fragment_material.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/object_log.h"
#include "engine/startup_resources/resource_directory.h"
#include "galaxy/bodydata/planet_data_components.h"
#include "galaxy/bodydata/planet_mapping_rules.h"
#include "galaxy/bodydata/planet_render_params.h"
#include "galaxy/bodyrender/asteroid_cluster_render_object.h"
#include "galaxy/bodyrender/body_render_object.h"
#include "galaxy/bodyrender/body_texture_builder.h"
#include "galaxy/bodyrender/loose_octree.h"
#include "galaxy/bodyrender/planet_render_object.h"
#include "galaxy/bodyrender/render_services.h"
#include "galaxy/bodyrender/ring_cell_model.h"
#include "galaxy/bodyrender/ring_render_object.h"
#include "galaxy/bodyrender/ring_rock_model.h"
#include "galaxy/bodyrender/star_render_object.h"
#include "galaxy/bodyrender/star_texture_generation.h"
#include "galaxy/bodyrender/star_texture_generator.h"
#include "galaxy/bodytextures/kernels/body_texture_module.h"
#include "galaxy/bodytextures/noise_effects.h"
#include "galaxy/data/star_data.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systemscene/body_location_component.h"
#include "galaxy/systemscene/celestial_render_module.h"
#include "galaxy/systemscene/star_appearance.h"
#include "galaxy/systemscene/star_system_scene.h"
#include "game/gameflow/game_flow_activities.h"
#include "game/gameflow/standin_for_anchor.h"
#include "game/items/item_database.h"
#include "game/kinematics/cell_rock_renderers.h"
#include "game/kinematics/ring_band_items.h"
#include "game/lighting/fog_volumes.h"
#include "game/lighting/location_lighting_component.h"
#include "game/stations/docking/docking_component_types.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/jobs/job_system.h"
#include "src/core/resource/activity_factory_type.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_system.h"
#include "src/core/resource/resource_visitor.h"
#include "src/core/text/symbol.h"
#include "tools/galaxydump/system_dump.h"
#include "tools/standin_celestial/celestial_looks.h"
#include "tools/standin_galaxy/standin_world.h"
#include "tools/systemrender/approach_device.h"
#include "tools/systemrender/approach_graphics.h"
#include "tools/systemrender/approach_path.h"
#include "tools/systemrender/body_pictures.h"
#include "tools/systemrender/render_doubles.h"
#include "tools/systemrender/ring_flight_renderer.h"
#include "tools/systemrender/ring_pictures.h"
#include "tools/systemrender/star_pictures.h"
#include "tools/systemrender/tool_world.h"
#include "tools/viewkit/recording_display.h"

namespace systemrender {

namespace {

using dump_text::Append;

// The anchor's place as the camera of "MainView".
class AnchorView final : public IViewService {
 public:
  // False for a view of another name, and for "MainView" too while no anchor is set, which is the
  // case until the flight begins; out is left untouched then.
  bool GetViewTransform(const char* viewName, oMatrix44* out) const override {
    if (anchor == nullptr || std::strcmp(viewName, "MainView") != 0) return false;
    anchor->GetSceneTransform(out);
    oVector4 at;
    // A target that answers false leaves the anchor's own turn in place, so the view still
    // succeeds with nothing to look at.
    if (target && target(&at)) LookAt(at, out);
    return true;
  }
  // Turns the transform to look at the point (row 2 towards it, row 1 up
  // as far as it can); unchanged when the point is where it stands.
  static void LookAt(const oVector4& at, oMatrix44* m) {
    // The difference is taken in double before it is normalised, so the squares of large scene
    // distances do not overflow a float.
    const double d[3] = {double(at.x()) - m->translation.x(), double(at.y()) - m->translation.y(),
                         double(at.z()) - m->translation.z()};
    const double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Written as a negated comparison so that a NaN length returns here as well as a zero one;
    // both would otherwise spoil the division below.
    if (!(l > 0.0)) return;
    const double f[3] = {d[0] / l, d[1] / l, d[2] / l};
    // The up vector is y, unless the direction is within about 8 degrees of the y axis (a y part
    // of 0.99 or more); then it is x. With up parallel to the direction the cross product would
    // have no length, and the division by rl would fail.
    const double up[3] = {std::fabs(f[1]) < 0.99 ? 0.0 : 1.0, std::fabs(f[1]) < 0.99 ? 1.0 : 0.0, 0.0};
    // Row 0 is up cross forward, and row 1 below is forward cross row 0. For forward (0, 0, 1) and
    // up (0, 1, 0) this gives (1, 0, 0) and then (0, 1, 0), the identity turn, so the rows keep
    // their handedness.
    double r[3] = {up[1] * f[2] - up[2] * f[1], up[2] * f[0] - up[0] * f[2], up[0] * f[1] - up[1] * f[0]};
    const double rl = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    for (double& c : r) c /= rl;
    const double u[3] = {f[1] * r[2] - f[2] * r[1], f[2] * r[0] - f[0] * r[2], f[0] * r[1] - f[1] * r[0]};
    // The three direction rows are replaced and the translation stays, so the camera turns on the
    // spot where the anchor is.
    m->rows[0] = oVector4(float(r[0]), float(r[1]), float(r[2]), 0.0f);
    m->rows[1] = oVector4(float(u[0]), float(u[1]), float(u[2]), 0.0f);
    m->rows[2] = oVector4(float(f[0]), float(f[1]), float(f[2]), 0.0f);
  }
  // Borrowed, and null until the objects are live; the flight sets it just before its first frame.
  const BodyLocationComponent* anchor = nullptr;
  // Where the camera looks (none: the anchor's own turn).
  std::function<bool(oVector4*)> target;
};

// The rock items' models: the first-format model of the item's name in the
// mounted overlays ("<name>:mdl"), held while the tool runs; no LOD table
// (the finest level throughout) and light word 0.
class PackRockModels final : public IRingRockModelSource {
 public:
  // A name's reference is made at the first question and kept in the map, also when it has no
  // data, so later questions about the name ask the same reference again. Returns false without
  // touching out when the node is not set yet, an argument is null or the model has no data.
  bool FindRockModel(const char* itemName, RingRockModelFound* out) const override {
    if (node == nullptr || itemName == nullptr || out == nullptr) return false;
    std::unique_ptr<ResourceRef>& ref = refs_[itemName];
    if (ref == nullptr) ref = std::make_unique<ResourceRef>(oStringA((std::string(itemName) + ":mdl").c_str()), node);
    const auto* record = reinterpret_cast<const ModelRecord*>(ref->DataAddress());
    if (record == nullptr) return false;
    *out = RingRockModelFound();
    // The record lies in the data the kept reference leads to, so it must not be used after
    // Release.
    out->record = record;
    return true;
  }
  // Lets the models go (before the node does).
  void Release() { refs_.clear(); }
  // Borrowed from the mounted overlays and set after the mount; until then each lookup fails.
  ResourceOverlayNode* node = nullptr;

 private:
  // Mutable because the lookup is const in its interface and yet fills this map.
  mutable std::map<std::string, std::unique_ptr<ResourceRef>> refs_;
};

// How many of a cell's rocks have a model instance, and how many of its
// model entries have their drawing data.
void DescribeRockModels(const RingCellRenderObject& cell, std::string* out) {
  uint32_t instances = 0, drawn = 0;
  for (const CellRock& rock : cell.Rocks().Rocks()) instances += rock.GetModelInstance() != nullptr ? 1u : 0u;
  // An entry without a holder, or whose holder has no drawing data yet, still counts in the total,
  // so the text shows how much is outstanding.
  const auto& entries = cell.Rocks().ModelEntries();
  for (const CellModelEntry& entry : entries)
    drawn += entry.holder != nullptr && entry.holder->HasRenderData() ? 1u : 0u;
  Append(out, "rock models: %u of %zu rocks have an instance; %u of %zu model entries have their drawing data\n",
         instances, cell.Rocks().Rocks().size(), drawn, entries.size());
}

// The ring cell models of the mounted overlays, filed by lower-case name
// as the resource directory files them.
class CellModelDirectory final : public IResourceDirectory, public ResourceVisitor {
 public:
  // The ring's cells need the ring cell models alone. The directory's other questions are answered
  // as not found: null for a record, -1 for the chatter record's index, as 0 could be taken for a
  // real one.
  const char* FindModuleDefaultPrototype(uint64_t) const override { return nullptr; }
  const void* FindModuleHitLayout(const char*) const override { return nullptr; }
  const void* FindModuleLoadout(const char*) const override { return nullptr; }
  // Both the filing and the question go through Lowered, so "Cell_A" finds a model mounted as
  // "cell_a". A null name asks for the empty key.
  const void* FindRingCellModel(const char* name) const override {
    const auto found = models_.find(Lowered(name));
    return found != models_.end() ? found->second : nullptr;
  }
  const void* FindChatterTable(const char*) const override { return nullptr; }
  int32_t FindChatterRecord(const char*, const char*) const override { return -1; }
  const void* FindPlayerEvent(const char*) const override { return nullptr; }
  const PhysicsSurfaceRecord* FindSurface(int16_t, uint16_t) const override { return nullptr; }
  // Called for the resources of the mounted overlays. Those of another type, without a type or
  // without a name are passed over, and true is returned for them as for the filed ones. When two
  // names differ in case alone, the one visited last takes the place.
  bool VisitResource(const char* name, const char*, void* data, const ResourceTypeInfo* type) override {
    if (type == nullptr || type->TypeName() != oStringA("RingCellModel") || name == nullptr) return true;
    // The data word carries flag bits in the same word as the address; they are masked off, or the
    // stored pointer would lead beside the record.
    models_[Lowered(name)] = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(data) & ~ResourceEntry::kFlagMask);
    return true;
  }
  // Counts distinct lower-case names, which can be fewer than the resources visited.
  size_t Count() const { return models_.size(); }

 private:
  // A null name becomes the empty string. The cast to unsigned char is needed because tolower is
  // undefined for negative values, which a plain char may hold for bytes above 127.
  static std::string Lowered(const char* name) {
    std::string key = name != nullptr ? name : "";
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
  }
  // The records are not owned: they lie in the mounted overlays and are good for as long as those
  // are.
  std::map<std::string, const void*> models_;
};

// The first ring in table order whose parent's name is exactly "Saturn", case included, or null.
// The kind is checked first, which is what the cast to RingBody rests on; a ring without a parent
// is skipped before its parent's name is read.
const RingBody* SaturnsRing(const StarSystem& system) {
  for (const StarSystem::TableEntry& entry : system.BodyTable()) {
    const SystemBody* body = entry.body;
    if (body->Kind() != kBodyRing || body->Parent() == nullptr) continue;
    const char* parent = body->Parent()->name.Text();
    if (parent != nullptr && std::strcmp(parent, "Saturn") == 0) return static_cast<const RingBody*>(body);
  }
  return nullptr;
}

// Half way across the ring, `height` metres above its plane.
BodyFrameLocation PlaceInRing(const RingBody& ring, double height) {
  BodyFrameLocation location;
  // In the ring's frame x runs across the ring and y along its normal. With radii of 100 and 140 m
  // and a height of 5 m, the place is (120, 5, 0).
  const double position[3] = {0.5 * (ring.innerRadius + ring.outerRadius), height, 0.0};
  const double rotation[3] = {0.0, 0.0, 0.0};
  const uint64_t address = ring.Address().Value();
  // The 64-bit address goes in as its low word, then its high word: 0x0000000500000007 becomes 7
  // and 5. Swapping the two would name another body.
  location.Init(static_cast<uint32_t>(address), static_cast<uint32_t>(address >> 32), position, rotation);
  return location;
}

// Null when the system has no cluster; with several, the first in table order.
const ClusterBody* FirstCluster(const StarSystem& system) {
  for (const StarSystem::TableEntry& entry : system.BodyTable()) {
    if (entry.body->Kind() == kBodyCluster) return static_cast<const ClusterBody*>(entry.body);
  }
  return nullptr;
}

// `height` metres above the cluster's centre, along its parent's normal.
BodyFrameLocation PlaceInCluster(const ClusterBody& cluster, double height) {
  BodyFrameLocation location;
  // The y axis is the one the flight through a cluster later moves down along, so the viewer
  // starts over the centre and passes through it.
  const double position[3] = {0.0, height, 0.0};
  const double rotation[3] = {0.0, 0.0, 0.0};
  const uint64_t address = cluster.Address().Value();
  location.Init(static_cast<uint32_t>(address), static_cast<uint32_t>(address >> 32), position, rotation);
  return location;
}

// Cells, rocks, pockets and fogs are totals for this frame; made and released are differences from
// the keys of the frame before.
struct RingFrameCount {
  uint32_t cells = 0, made = 0, released = 0, rocks = 0, pockets = 0, fogs = 0;
};

// A ring's or cluster's cells this frame against the keys of the last frame.
RingFrameCount CountRingCells(const RingCellProvider& provider, std::vector<CellKey>* keys) {
  // With {A, B} last frame and {B, C} now, this counts 2 cells, 1 made (C) and 1 released (A), and
  // leaves {B, C} in keys for the next call. Empty keys make each present cell count as made. A
  // cell dropped and made again between two calls shows as neither.
  RingFrameCount count;
  std::vector<CellKey> now;
  const auto& cells = provider.Cells();
  for (auto* node = cells.First(); node != nullptr; node = cells.Next(node)) {
    now.push_back(node->key);
    ++count.cells;
    count.rocks += static_cast<uint32_t>(node->value->Rocks().Rocks().size());
    const IRingCellFog* fog = node->value->Rocks().Fog();
    // A cell may have no fog object at all, and one it has may be inactive; neither is counted.
    if (fog != nullptr && fog->IsActive()) ++count.fogs;
    bool known = false;
    for (const CellKey& key : *keys) known = known || key == node->key;
    if (!known) ++count.made;
  }
  // This must run before keys is overwritten below, as it needs the old keys and the new ones side
  // by side.
  for (const CellKey& key : *keys) {
    bool kept = false;
    for (const CellKey& k : now) kept = kept || k == key;
    if (!kept) ++count.released;
  }
  const auto& pockets = provider.Pockets();
  for (auto* node = pockets.First(); node != nullptr; node = pockets.Next(node)) ++count.pockets;
  *keys = std::move(now);
  return count;
}

// The first cell of the ring holding a live fog volume: its key and the
// volume's sphere. False when no cell holds one.
bool DescribeCellFog(const RingRenderObject& ring, std::string* out) {
  const auto& cells = ring.Provider().Cells();
  for (auto* node = cells.First(); node != nullptr; node = cells.Next(node)) {
    // The cast gives null both for a cell without fog and for a fog of another class, so one test
    // passes over the two.
    const auto* fog = dynamic_cast<const CellDustFog*>(node->value->Rocks().Fog());
    if (fog == nullptr || !fog->IsActive()) continue;
    // Only an active fog reaches this line, which the dereference of its handle relies on.
    const FogVolume& volume = *fog->Handle().Get();
    const oVector4& at = volume.world.translation;
    Append(out,
           "fog: cell (%" PRId64 ", %" PRId64 ", %" PRId64
           "): shape %u, variant %u, radius %.1f m, at (%.1f, %.1f, %.1f) m, colour (%.3f, %.3f, %.3f, %.3f)\n",
           node->key.x, node->key.y, node->key.z, volume.shape, volume.variant, static_cast<double>(volume.size.x()),
           static_cast<double>(at.x()), static_cast<double>(at.y()), static_cast<double>(at.z()),
           static_cast<double>(volume.colour.x()), static_cast<double>(volume.colour.y()),
           static_cast<double>(volume.colour.z()), static_cast<double>(volume.colour.w()));
    return true;
  }
  return false;
}

// Each frame advances the scene by this fixed time, however long it takes to run, so that a run
// does not depend on the machine's speed.
constexpr float kFrameSeconds = 1.0f / 60.0f;
// Ten seconds of scene time. The frame count is not set back between the two waits, so the star
// texture generator and the location share these frames: if the generator takes 200, the location
// has 400 left.
constexpr uint32_t kGoLiveFrames = 600;
// Also shared: the location's objects and then the generator are waited for against the same
// count, taken from the frame of the kill.
constexpr uint32_t kShutdownFrames = 600;
// The frames the viewer may hold its low orbit for the planets' surface
// textures to finish.
constexpr uint32_t kSettleFrames = 600;
// The view the flight into the ring is drawn in.
constexpr char kRingMainView[] = "MainView";

// The flight into Saturn's ring starts this far above its plane.
constexpr double kRingStartHeight = 3000.0;
// The viewer at a cluster holds still this far above its centre.
constexpr double kClusterStartHeight = 3000.0;
// The star texture generator's object in its set.
constexpr const char* kStarTexGenPrototype = "StarTexGen";

// The approach: from 50 astronomical units to 400 km over the planet.
constexpr double kApproachStart = 50.0 * 1.495978707e11;
// Measured from the surface, while the approach works with distances from the centre: a planet of
// radius 6,371,000 m is approached to 6,771,000 m.
constexpr double kApproachAltitude = 400000.0;

// The body's kind is the index into the table, so the order of the names is fixed by the kind
// codes. Kind 2 gives "planet"; 8 and above give "unknown".
const char* KindName(uint32_t kind) {
  static const char* const kNames[] = {"pair centre", "star", "planet", "ring", "belt", "kind 5", "station", "cluster"};
  return kind < 8 ? kNames[kind] : "unknown";
}

// A body without a name gives the empty string, as strcmp and the %s of the text lines must not be
// given null.
const char* NameOf(const SystemBody& body) { return body.name.Text() != nullptr ? body.name.Text() : ""; }

using standin_celestial::LookData;

// Walks the hub's update lists and adds those waiting to join to those already in, so a subscriber
// that joined this frame is counted too.
uint32_t Subscribers(const SubscriberHub& hub) {
  uint32_t count = 0;
  for (const ComponentUpdateSystem* list = hub.FirstList(); list != nullptr; list = list->NextInHub()) {
    count += list->LiveCount() + list->PendingCount();
  }
  return count;
}

// Prints what the planet's look is made from: its override entry, the surface, thickness and cloud
// choices of the mapping rules, and the block of shader parameters that results. Nothing here
// changes the planet or the scene.
void DescribePlanet(const PlanetBody& planet, LookData& looks, std::string* out) {
  const uint64_t address = planet.Address().Value();
  if (const PlanetVisOverrideEntry* entry = looks.overrides.EntryOf(address)) {
    std::string groups;
    const bool present[3] = {!entry->group1.IsNull(), !entry->group2.IsNull(), !entry->group3.IsNull()};
    for (int g = 0; g < 3; ++g) {
      // Lists the groups that are present by number, from 1: with the first and third present, the
      // text is "1, 3".
      if (present[g]) groups += (groups.empty() ? "" : ", ") + std::to_string(g + 1);
    }
    Append(out, "    override: groups %s", groups.empty() ? "none" : groups.c_str());
    // The seed is printed only where the entry says that it applies, so a seed that has no effect
    // does not show.
    if (entry->seedApplies != 0) Append(out, ", seed %d", entry->seed);
    out->append("\n");
  } else {
    out->append("    override: none\n");
  }
  const PlanetPhysicalRecord physical = PhysicalRecordOf(planet);
  PlanetSurfaceDescription description;
  if (MakePlanetSurfaceDescription(looks.mapping.View(), looks.mapping.SelectSurfaceGenerator(physical, address),
                                   looks.mapping.SelectThicknessProfile(physical, address),
                                   looks.mapping.SelectCloudProfile(physical, address), &description)) {
    // The steps keep this order: the description from the rules, then the defaults, then the
    // planet's own thickness override. What the override writes comes last and so stands.
    ApplySurfaceDefaults(physical, &description);
    ApplyThicknessOverride(planet.render, &description);
    Append(out,
           "    mapping: class %d, surface kind %d '%s' second '%s' values (%g, %g); thickness %d '%s'; clouds %d "
           "'%s'\n",
           physical.planetClass, description.kindCode, description.generatorName.Text(),
           description.secondName.Text() != nullptr ? description.secondName.Text() : "", description.valueX,
           description.valueY, description.thicknessIndex,
           description.thicknessName.Text() != nullptr ? description.thicknessName.Text() : "", description.cloudIndex,
           description.cloudGeneratorName.Text() != nullptr ? description.cloudGeneratorName.Text() : "");
  } else {
    Append(out, "    mapping: class %d, no rule\n", physical.planetClass);
  }
  // Planets carry no flattening yet: a sphere.
  PlanetRenderParams params;
  BuildPlanetRenderParams(&params, planet.render, 0.0);
  out->append("    block:\n");
  // Four slots to a line. The second bound in the inner loop covers a slot count that is no
  // multiple of four: 10 slots would print as 4, 4 and 2.
  for (uint32_t slot = 0; slot < PlanetRenderParams::kSlots; slot += 4) {
    out->append("     ");
    for (uint32_t i = slot; i < slot + 4 && i < PlanetRenderParams::kSlots; ++i) {
      const float* s = params.slots[i];
      Append(out, " %2u (%g, %g, %g, %g)", i, s[0], s[1], s[2], s[3]);
    }
    out->append("\n");
  }
}

// The type index alone picks the effect and flare names; the record needs the location's
// appearance service, which may be null.
void DescribeStar(const StarBody& star, IStarAppearance* appearance, std::string* out) {
  const int32_t type = StarTypeIndex(star);
  Append(out, "    appearance: type %d, effect '%s', flare '%s'", type, StarEffectName(type), LensFlareName(type));
  std::unique_ptr<StarAppearanceRecord> record;
  // No service, a refusal and a success that left no record are told alike, as one "no record"
  // line.
  if (appearance != nullptr && appearance->BuildStarAppearance(star, &record) && record != nullptr) {
    // The words the star's curves set.
    out->append("; record from 'Default', words");
    for (uint32_t word : {20u, 22u, 23u, 24u, 28u, 29u, 41u, 98u, 103u, 155u, 156u, 157u, 158u}) {
      Append(out, " %u=%g", word, record->Float(word));
    }
    out->append("\n");
  } else {
    out->append("; no record (no 'Default' star resource)\n");
  }
}

}  // namespace

// False means that error holds the reason, and out may then already hold text from the steps that
// went well. Choices and data are checked first, so that a wrong option fails before devices are
// opened. Up to the registration of the celestial render module a failure returns at once and the
// destructors of the locals undo what was done.
bool RunSystemRender(const SystemRenderOptions& options, std::string* out, std::string* error) {
  // The galaxy and its generation.
  standin::StandInWorld galaxy;
  // The galaxy is built before the generation world, which starts on it and keeps to the order:
  // start, authored Sol, then systems made ready.
  if (!galaxy.Build(options.galaxySource, {}, error)) return false;
  GenerationWorld generation;
  if (!generation.Start(galaxy, options.generatorData, error)) return false;
  // "Sol" from its authored records, as the client's galaxy has it.
  if (!generation.InstallAuthoredSol(error)) return false;
  SystemAddress address;
  if (!galaxy.FindSystem(options.system, &address)) {
    *error = "\"" + options.system + "\": not found";
    return false;
  }
  LookData looks;
  if (!looks.Load(options.celestialSource, error)) return false;

  // The system to level 2, the planet overrides in front of the generation
  // world's services.
  LayeredFinder finder(generation.Services());
  // Registered before the system is made ready, since ReadySystem is given this finder to generate
  // with.
  finder.Own().Register(InterfaceIdFor<IPlanetOverrides>(), static_cast<IPlanetOverrides*>(&looks.overrides));
  std::unique_ptr<StarSystem> system = generation.ReadySystem(address, 2, &finder);
  if (system == nullptr || system->BodyTable().Count() == 0) {
    *error = "system " + std::to_string(address.Value()) + ": not ready at level 2";
    return false;
  }
  Append(out, "system \"%s\" %" PRIu64 ": %u bodies at level %u\n", system->Name().Text(), address.Value(),
         system->BodyTable().Count(), system->MadeLevel());

  // These are made from the generated system alone and need no device or scene, so they are
  // written at once. The picture of a ring cell goes into the same folder later, when the flight
  // first meets a cell with rocks.
  if (!options.ringPictures.empty() && !WriteRingPictures(*system, options.ringPictures, out, error)) return false;
  // The star of the star pictures, drawn once the star texture generator
  // is live.
  const StarBody* picturedStar = nullptr;
  // The first star in table order is taken. It is looked for here, so that a system without a star
  // fails before the overlays and devices are set up.
  if (!options.starPictures.empty()) {
    for (const StarSystem::TableEntry& entry : system->BodyTable()) {
      if (entry.body->Kind() == kBodyStar) {
        picturedStar = static_cast<const StarBody*>(entry.body);
        break;
      }
    }
    if (picturedStar == nullptr) {
      *error = "the system has no star to picture";
      return false;
    }
  }

  // Where the viewer starts.
  const SystemBody* start = nullptr;
  for (const StarSystem::TableEntry& entry : system->BodyTable()) {
    // With a body id given, that body is the start; without one, it is the first planet in table
    // order.
    if (options.at ? entry.body->BodyId() == options.atBody : entry.body->Kind() == kBodyPlanet) {
      start = entry.body;
      break;
    }
  }
  // The system's reference body is the way out for a system with no planets. A given id has no
  // such way out: an id that is not in the table ends the run.
  if (start == nullptr && !options.at) start = system->ReferenceBody();
  if (start == nullptr) {
    *error = "body " + std::to_string(options.atBody) + ": not in the system";
    return false;
  }
  const RingBody* saturnRing = nullptr;
  const ClusterBody* cluster = nullptr;
  const bool clusterFlight = options.path == "cluster-flight";
  if (options.path == "cluster" || clusterFlight) {
    // With a body id given, the start itself has to be a cluster; another kind gives null and the
    // error below, rather than a silent move to the first cluster.
    cluster = options.at ? (start->Kind() == kBodyCluster ? static_cast<const ClusterBody*>(start) : nullptr)
                         : FirstCluster(*system);
    if (cluster == nullptr) {
      *error = options.at ? "body " + std::to_string(options.atBody) + ": not a cluster" : "the system has no cluster";
      return false;
    }
  }
  // Checked here, since cells cannot be filled without their models and the run would only show an
  // empty cluster.
  if (cluster != nullptr && options.cellModels.empty()) {
    *error = clusterFlight ? "the flight through a cluster needs the cell model overlay (--cells)"
                           : "the stay at a cluster needs the cell model overlay (--cells)";
    return false;
  }
  // This path looks for its ring by the parent's name and does not use a given body id, though the
  // id must still be found above.
  if (options.path == "saturn-ring") {
    saturnRing = SaturnsRing(*system);
    if (saturnRing == nullptr) {
      *error = "the system has no ring of a planet named \"Saturn\"";
      return false;
    }
    if (options.cellModels.empty()) {
      *error = "the flight into the ring needs the cell model overlay (--cells)";
      return false;
    }
  }
  const SystemBody* approached = nullptr;
  if (options.path == "approach") {
    for (const StarSystem::TableEntry& entry : system->BodyTable()) {
      if (entry.body->Kind() != kBodyPlanet) continue;
      // The first planet is taken provisionally and gives way to "Earth" if that comes. In the
      // order Mercury, Venus, Earth, Mars: Mercury is taken, Venus passed over, Earth replaces it
      // and the loop ends. Without an Earth, the first planet stays.
      if (approached == nullptr || std::strcmp(NameOf(*entry.body), "Earth") == 0) approached = entry.body;
      if (std::strcmp(NameOf(*entry.body), "Earth") == 0) break;
    }
    if (approached == nullptr) {
      *error = "the system has no planet to approach";
      return false;
    }
  }
  // The generator object is made only when the approach's device is open, and that takes both the
  // approach path and the effects archive.
  if (picturedStar != nullptr && (approached == nullptr || options.effectsArchive.empty())) {
    *error = "the star pictures are made by the approach's star texture generator (--path approach with the effects)";
    return false;
  }
  if (!options.bodyPictures.empty() && (approached == nullptr || options.effectsArchive.empty())) {
    *error = "the planet pictures are made on the approach's drawing device (--path approach with the effects)";
    return false;
  }
  // True for the three paths that meet cells. The approach is never one of them, as the path is a
  // single word, so the two blocks below that file a view service do not both run.
  const bool withCells = saturnRing != nullptr || cluster != nullptr;
  ViewerPlace place;
  // PlaceAbove measures in radii from the body's centre, so the start distance is divided by the
  // radius: for 6,371,000 m, the 50 astronomical units come to about 1,174,053 radii.
  place.place = saturnRing != nullptr ? PlaceInRing(*saturnRing, kRingStartHeight)
                : cluster != nullptr  ? PlaceInCluster(*cluster, kClusterStartHeight)
                : approached != nullptr
                    ? PlaceAbove(*approached, kApproachStart / static_cast<double>(approached->GetRadius()))
                    : PlaceAbove(*start, options.atRadii);
  system->SetReference(place.place.ToReference());
  if (cluster != nullptr) {
    Append(out, "start: cluster \"%s\" (body %u), %.0f m above its centre, size %.0f m\n", NameOf(*cluster),
           cluster->BodyId(), kClusterStartHeight, static_cast<double>(cluster->size));
  } else if (saturnRing != nullptr) {
    Append(out, "start: ring \"%s\" (body %u), %.0f m above its plane at %.0f m from the planet's centre\n",
           NameOf(*saturnRing), saturnRing->BodyId(), kRingStartHeight, place.place.position[0]);
  } else if (approached != nullptr) {
    Append(out, "start: %.4g m (50 AU) above \"%s\" (body %u), radius %.0f m, approached over %u frames to %.0f m\n",
           place.place.position[2], NameOf(*approached), approached->BodyId(),
           static_cast<double>(approached->GetRadius()), options.frames, kApproachAltitude);
  } else {
    Append(out, "start: %s \"%s\" (body %u) at %g radii (%.0f m)\n", KindName(start->Kind()), NameOf(*start),
           start->BodyId(), options.atRadii, place.place.position[2]);
  }

  // The services.
  SingleSystemKilnstar kilnstar(system.get());
  // Serves as the scene's rendering service in each run; what it took in is printed as a summary
  // at the end.
  RecordingRenderDevice device;
  // Declared ahead of the object system, and so destroyed after it: components leave these hubs
  // when they go.
  SubscriberHub speedHub, mainViewHub, renderHub, shiftHub;
  // The application's hubs the rings, clusters and their cells join: the
  // frame update (the ring's upkeep, which hands its cells their view of
  // the camera), the cells' re-query and their bodies' sync.
  SubscriberHub frameUpdateHub, cellQueryHub, cellContentHub;
  // The registry is filled with addresses of locals in this function, so what is filed must
  // outlive the objects that look it up.
  ServiceRegistry global;
  // The pointer is cast to the interface before it is filed, since an object with several bases,
  // such as CellModelDirectory, has a different address for each of them.
  global.Register(InterfaceIdFor<IKilnstar>(), static_cast<IKilnstar*>(&kilnstar));
  global.Register(InterfaceIdFor<IRenderingService>(), static_cast<IRenderingService*>(&device));
  global.Register(InterfaceIdFor<ILocationContainer>(), static_cast<ILocationContainer*>(&place));
  global.Register(InterfaceIdFor<IStarResources>(), static_cast<IStarResources*>(&looks.stars));
  global.Register(InterfaceIdFor<IPlanetMapping>(), static_cast<IPlanetMapping*>(&looks.mapping));
  global.Register(InterfaceIdFor<IPlanetOverrides>(), static_cast<IPlanetOverrides*>(&looks.overrides));
  global.Register(InterfaceIdFor<SceneSpeedUpdateHub>(), &speedHub);
  global.Register(InterfaceIdFor<SceneMainViewUpdateHub>(), &mainViewHub);
  global.Register(InterfaceIdFor<SceneRenderSubmissionHub>(), &renderHub);
  global.Register(InterfaceIdFor<SceneShiftUpdateHub>(), &shiftHub);
  global.Register(InterfaceIdFor<RenderFrameUpdateHub>(), &frameUpdateHub);
  global.Register(InterfaceIdFor<RenderCellQueryHub>(), &cellQueryHub);
  global.Register(InterfaceIdFor<RenderCellContentHub>(), &cellContentHub);
  // The viewer is not the local player's ship, so the scene could not move
  // it out of a body it starts in: the scene keeps the start, and its
  // origin is where the viewer is.
  KeptStart keptStart;
  global.Register(InterfaceIdFor<IMainGameFlow>(), static_cast<IMainGameFlow*>(&keptStart));
  AnchorView anchorView;
  CellModelDirectory cellModels;
  PackRockModels rockModels;
  // The rocks' models load on a recording device, with the job workers the
  // model sets' buffers load through.
  const bool withModels = withCells && !options.modelsPack.empty();
  RecordingDisplay display;
  // Gives the job workers back on each way out of the function, and only if they were acquired. It
  // is declared before the overlay mount, so the workers are still there when the models unload.
  struct Jobs {
    bool held = false;
    ~Jobs() {
      if (held) JobSystem::Release();
    }
  } jobs;
  // The approach's camera and the star texture's choice of star.
  StarTextureGeneration starTexture;
  // This is the tool's own choice of star, used for an approach without a generator object; the
  // flight loop then steps it by hand. It reads the camera through anchorView, so it finds no view
  // until the anchor is set.
  starTexture.ResetViewNames();
  starTexture.SetViews(&anchorView);
  // The material bindings of the stars' corona, glare and edge sets, as
  // the client's root provides them (no parameter package).
  MaterialBindingProvider bindings;
  // The approach's bodies are drawn on the recording device, where the
  // planets' surface textures are generated too.
  ApproachDevice approachDevice;
  // Declared after the device they draw on, and the work after the graphics it is given, so that
  // destruction runs from the work to the graphics to the device.
  std::unique_ptr<ApproachGraphics> approachGraphics;
  std::unique_ptr<ApproachTextureWork> textureWork;
  ApproachNodeFactory nodeFactory(&bindings);
  // The body texture module, as the client starts it: the generators'
  // passes draw through its kernels on the recording device. The noise
  // effects made on the approach's device go before it does.
  struct BodyTextureModule {
    // Stays false in runs without the effects, where there is nothing to stop.
    bool started = false;
    ~BodyTextureModule() {
      if (!started) return;
      NoiseEffects::Release();
      StopBodyTextureModule();
    }
  } bodyTextureModule;
  // Without an effects archive the approach still flies and is described, but the device stays
  // closed, and with it the generator, the texture work and the pictures are left out.
  if (approached != nullptr) {
    global.Register(InterfaceIdFor<IViewService>(), static_cast<IViewService*>(&anchorView));
    global.Register(InterfaceIdFor<IStarTextureGeneration>(), static_cast<IStarTextureGeneration*>(&starTexture));
    if (!options.effectsArchive.empty()) {
      if (!approachDevice.Open(static_cast<uint32_t>(ApproachView::kWidth),
                               static_cast<uint32_t>(ApproachView::kHeight), options.effectsArchive, error)) {
        return false;
      }
      global.Register(InterfaceIdFor<IBodyRenderer>(), approachDevice.Bodies());
      global.Register(InterfaceIdFor<MaterialBindingProvider>(), &bindings);
      // Set here alone: in the other paths the rendering service has no fragment manager to give.
      device.manager = approachDevice.Manager();
      approachGraphics = std::make_unique<ApproachGraphics>(
          approachDevice.Manager()->Device(), approachDevice.Manager(), static_cast<uint32_t>(ApproachView::kWidth),
          static_cast<uint32_t>(ApproachView::kHeight));
      textureWork = std::make_unique<ApproachTextureWork>(approachGraphics.get());
      global.Register(InterfaceIdFor<IGraphicsManager>(), static_cast<IGraphicsManager*>(approachGraphics.get()));
      global.Register(InterfaceIdFor<ITextureWorkQueue>(), textureWork->Queue());
      global.Register(InterfaceIdFor<IGeneratorEffectCache>(), textureWork->Effects());
      global.Register(InterfaceIdFor<IRenderNodeFactory>(), static_cast<IRenderNodeFactory*>(&nodeFactory));
      // Set before the call, so that a start which fails part way is also taken down by the
      // destructor.
      bodyTextureModule.started = true;
      if (!StartBodyTextureModule()) {
        *error = "the body texture module could not be started";
        return false;
      }
    }
  }
  if (withCells) {
    global.Register(InterfaceIdFor<IViewService>(), static_cast<IViewService*>(&anchorView));
    global.Register(InterfaceIdFor<IResourceDirectory>(), static_cast<IResourceDirectory*>(&cellModels));
  }
  // The flight into the ring draws it through the tool's ring renderer:
  // its particle boxes and dust on the recording device, its batches,
  // halves and draw order kept for each frame's description.
  std::unique_ptr<RingFlightRenderer> ringRenderer;
  // The ring flight draws on this device even without rock models, and a cluster with models loads
  // them on it, so either condition opens it.
  if (withModels || saturnRing != nullptr) {
    if (!display.Open(64, 64)) {
      *error = "the recording device for the ring cannot be opened";
      return false;
    }
  }
  // With the rocks' models, each model entry is drawn by the client's cell
  // rock renderers over an instanced model renderer on that device; the
  // main view's batches fill one instance set.
  std::unique_ptr<omInstancedModelRenderer> instancedRenderer;
  std::unique_ptr<CellRockRenderers> cellRocks;
  // Filled anew each frame: the flight loop clears its streams and fragments before the ring
  // submits to the main view.
  InstanceSet mainViewRocks;
  if (saturnRing != nullptr) {
    ringRenderer = std::make_unique<RingFlightRenderer>(display.device);
    global.Register(InterfaceIdFor<IRingRenderer>(), static_cast<IRingRenderer*>(ringRenderer.get()));
    if (withModels) {
      instancedRenderer = std::make_unique<omInstancedModelRenderer>(display.device);
      // The cell rock renderers work over this renderer, so its resources must exist before they
      // are made.
      if (!instancedRenderer->CreateResources()) {
        *error = "the instanced model renderer of the rocks cannot be made";
        return false;
      }
      cellRocks = std::make_unique<CellRockRenderers>(instancedRenderer.get());
      cellRocks->SetViewSet(kRingMainView, &mainViewRocks);
      // What is filed is the factory the ring renderer gives for the cell rock renderers, not
      // those themselves, so that the frame's description can draw on it.
      global.Register(InterfaceIdFor<IRockRendererFactory>(), ringRenderer->Rocks(cellRocks.get()));
    }
  }
  if (withModels) {
    jobs.held = JobSystem::Acquire(2);
    global.Register(InterfaceIdFor<IRingRockModelSource>(), static_cast<IRingRockModelSource*>(&rockModels));
  }

  // The objects, from the base overlay's prototypes (and, for the flight
  // into the ring, the cell models; the render module takes their type back).
  OverlayResources base;
  // The base overlay is mounted first; the cell models, the rock models and the generator's set
  // follow it in that order where the run has them.
  std::vector<std::string> overlays = {options.baseOverlay};
  // A pair of calls handed to the mount: add registers the resource types the extra overlays need,
  // remove takes them back.
  OverlayResources::ExtraTypes cellTypes;
  if (withCells) {
    overlays.push_back(options.cellModels);
    cellTypes.add = [] { return RegisterRingCellModelType(); };
    cellTypes.remove = [] {};
  }
  if (withModels) {
    overlays.push_back(options.modelsPack);
    o3dDevice* modelDevice = display.device;
    // This replaces the pair set above instead of adding to it, so the ring cell type is
    // registered again in the new call. If that fails, the model types are not registered. The
    // device pointer is captured by value, as the local it comes from is gone when the call is
    // made.
    cellTypes.add = [modelDevice] { return RegisterRingCellModelType() && RegisterModelTypes(modelDevice); };
    cellTypes.remove = [] { UnregisterModelTypes(); };
  }
  // The rock models go before the overlays do.
  struct ReleaseRocks {
    // The destructor empties the model source's references while the node they were made on is
    // still mounted.
    PackRockModels* rocks;
    ~ReleaseRocks() { rocks->Release(); }
  };
  // On the device the bodies' materials are found by name in the core
  // node, as the client's start-up makes it; the star texture generator's
  // set is mounted after the base overlay.
  if (approachDevice.IsOpen()) {
    base.UseStartupNode();
    overlays.push_back(options.starTexGenOverlay);
  }
  if (!base.Mount(overlays, error, cellTypes)) return false;
  // Declared after base, and so destroyed before it; that order is the whole point of the guard.
  ReleaseRocks releaseRocks{&rockModels};
  // The flight into the ring: the stand-in items' database, as the game's
  // root holds it, and the rocks' band materials from its band items. The
  // bands let go of their items before the database goes, and it goes
  // before the overlays do.
  struct RingItems {
    std::unique_ptr<ItemDatabase> database;
    std::unique_ptr<RingBandItems> bands;
    // Set once the item types are registered, and read last in the destructor: the types are taken
    // back after the database that uses them is gone.
    bool typesHeld = false;
    ~RingItems() {
      if (bands != nullptr) bands->Drop();
      if (database != nullptr) database->TearDownNow(64);
      database.reset();
      if (!typesHeld) return;
      UnregisterFragmentMaterialType();
      UnregisterItemDatabaseTypes();
    }
  } ringItems;
  // Without an items root the ring is flown all the same, with no item database and no band
  // materials filed.
  if (saturnRing != nullptr && !options.itemsRoot.empty()) {
    ringItems.typesHeld = RegisterItemDatabaseTypes();
    if (!ringItems.typesHeld) {
      *error = "the item database's resource types could not be registered";
      return false;
    }
    RegisterFragmentMaterialType();
    oStringA root;
    NormalisePath(root, oStringA(options.itemsRoot.c_str()));
    ringItems.database = std::make_unique<ItemDatabase>(root);
    // The instance overlays are loaded before the build.
    ringItems.database->LoadInstanceOverlays();
    if (!ringItems.database->BuildDatabaseNow(nullptr, 1000)) {
      *error = "the item database over '" + options.itemsRoot + "' could not be built";
      return false;
    }
    const ItemDatabase* database = ringItems.database.get();
    // The bands ask for the database through this call and do not own it, which is why the
    // destructor above drops them first.
    ringItems.bands = std::make_unique<RingBandItems>([database]() -> const IItemDatabase* { return database; });
    global.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(ringItems.database.get()));
    global.Register(InterfaceIdFor<IRingBandMaterials>(), static_cast<IRingBandMaterials*>(ringItems.bands.get()));
  }
  // Comes after the mount, since the device looks up materials in the node the mount made.
  if (approachDevice.IsOpen() && !approachDevice.Attach(base.Node(), error)) return false;
  // From here on FindRockModel can answer; the objects that ask it are made further down.
  rockModels.node = base.Node();
  if (withCells) {
    // Files the cell models before an object is made, so that the first cell already finds its
    // model.
    base.Node()->Visit(&cellModels);
    Append(out, "cell models: %zu\n", cellModels.Count());
  }
  // On failure the registrations that did succeed are taken back here, as the call at the end of
  // the function is not reached.
  if (!RegisterCelestialRenderModule()) {
    *error = "the celestial render module's registrations could not be made";
    UnregisterCelestialRenderModule();
    return false;
  }
  // From here to the end there is no early return: a failure clears this flag and sets the error,
  // the steps that need success are skipped, and the shutdown frames and the unregistering still
  // run.
  bool ok = true;
  {
    // The rocks' minerals are named through the global symbol table, which
    // the game's application holds.
    struct Symbols {
      // The result of the acquire is kept, so that the table is released just when it was in fact
      // acquired.
      bool held = oSymbolTable::Acquire() != nullptr;
      ~Symbols() {
        if (held) oSymbolTable::ReleaseGlobal();
      }
      // Written out because the deleted copy constructor suppresses the implicit default one.
      // Copies are barred since a second destructor would release the table twice.
      Symbols() = default;
      Symbols(const Symbols&) = delete;
      Symbols& operator=(const Symbols&) = delete;
    } symbols;
    // The component types live as long as this block. They are declared before the object system,
    // so they go after the last object that uses them.
    ComponentType<LocationLightingComponent> lightingType{
        LocationLightingComponent::kClassName, 1, FixedPool::kUnlimitedBlocks, LocationLightingComponent::kClassKey};
    ComponentType<StandInForAnchor> anchorType{StandInForAnchor::kClassName, 1};
    // The scene's fog volumes, which give the ring's cells their dust fog.
    ComponentType<FogVolumes> fogType{FogVolumes::kClassName, FogVolumes::kPoolElements, FixedPool::kUnlimitedBlocks,
                                      FogVolumes::kClassKey};
    // The location lists the docking controllers of its stations.
    struct DockingClasses {
      DockingClasses() { RegisterDockingComponents(); }
      ~DockingClasses() { UnregisterDockingComponents(); }
      DockingClasses(const DockingClasses&) = delete;
      DockingClasses& operator=(const DockingClasses&) = delete;
    } dockingClasses;
    LocalIdBlockSource blocks;
    oNetObjectContext context;
    // The block source is given to the context before the object system is made on it, so that the
    // first object already draws its ids from there.
    context.GetIdProvider().SetBlockSource(&blocks);
    GameObjectSystem objects(context);
    // This is how components reach the services filed above; it comes before the factory makes
    // objects.
    objects.SetGlobalFinder(&global);
    ObjectFactory factory(objects, base.Source());
    ObjectLogTap log("  log: ");

    // Counts the frames of the whole run and is not set back. The go-live waits read it directly,
    // the shutdown takes a difference, and the flight's text uses its own count from 1.
    uint32_t frame = 0;
    // The viewer's move, made where the game's flight moves its ship: after
    // the scene's shift update and before the locations' own update. The
    // anchor shifts its own transforms at once when it asks for a shift and
    // the scene follows in its next shift update; a transform written back
    // between the two would be read in the old frame of reference.
    std::function<void()> moveViewer;
    // One frame in the order the scene relies on: network context and object pass, shift, the
    // viewer's move, the updates, then the render submission. The viewer moves before the main
    // view hub runs, so that what is submitted belongs to the place it has now.
    auto runFrame = [&] {
      float dt = kFrameSeconds;
      context.Update(dt);
      objects.RunPass(dt);
      if (!shiftHub.IsIdle()) shiftHub.Run(&dt);
      // Empty while objects go live and again during the shutdown; in those frames the viewer is
      // left alone.
      if (moveViewer) moveViewer();
      // This hub is the engine's global one, unlike the local frameUpdateHub that the next loop
      // runs first of its three.
      if (!gFrameUpdateHub.IsIdle()) gFrameUpdateHub.Run(&dt);
      // Upkeep comes before the query and the query before the content, so a cell hears of the
      // camera before it asks again and syncs its bodies last.
      for (SubscriberHub* hub : {&frameUpdateHub, &cellQueryHub, &cellContentHub}) {
        if (!hub->IsIdle()) hub->Run(&dt);
      }
      if (!speedHub.IsIdle()) speedHub.Run(&dt);
      if (!mainViewHub.IsIdle()) mainViewHub.Run(&dt);
      ViewRenderContext view;
      view.primaryView = true;
      // The submission's subscribers get the address of this pointer, not of the context itself;
      // that is why a named local is needed.
      const void* renderContext = &view;
      if (!renderHub.IsIdle()) renderHub.Run(&renderContext);
      if (ringItems.database != nullptr) ringItems.database->UpdateAll();
      // The graphics manager's frame runs the body texture work.
      if (textureWork != nullptr) textureWork->Step(&device);
      ++frame;
    };

    GameObjectHandle location, anchor, marker, generatorObject;
    // The star texture generator, from its record in its set, live before
    // the scene so that the stars find it.
    StarTextureGenerator* generator = nullptr;
    if (approachDevice.IsOpen()) {
      const ObjectPrototype* generatorPrototype = base.Source()->FindPrototype(oStringA(kStarTexGenPrototype));
      if (generatorPrototype == nullptr) {
        *error = std::string("the star texture generator's set has no \"") + kStarTexGenPrototype + "\" prototype";
        ok = false;
      } else {
        // Made with an empty parent handle: unlike the anchor and the marker, the generator does
        // not belong to the location and can be killed after it.
        generatorObject = factory.CreateFromPrototype(*generatorPrototype, true, GameObjectHandle());
        // Going live takes frames; this only asks for it, and the loop below runs frames until the
        // handle says it is done or the budget is spent.
        if (GameObject* object = GameObject::FromHandle(generatorObject)) object->GoLive();
        while (frame < kGoLiveFrames && !generatorObject.IsLive()) runFrame();
        log.Flush(out);
        generator = ComponentOf<StarTextureGenerator>(GameObject::FromHandle(generatorObject));
        if (!generatorObject.IsLive() || generator == nullptr) {
          // The object's own readiness text is added to the error where it has one, as it can tell
          // what the object is still waiting for.
          GameObject* object = GameObject::FromHandle(generatorObject);
          *error = "the star texture generator did not go live in " + std::to_string(kGoLiveFrames) + " frames" +
                   (object != nullptr && object->ReadinessText().Text() != nullptr
                        ? std::string("\n") + object->ReadinessText().Text()
                        : std::string());
          ok = false;
          generator = nullptr;
        }
      }
      if (generator != nullptr) {
        const star_texgen::Config& config = generator->Config();
        Append(out, "star texture generator \"%s\": %u x %u targets, %zu particle sets\n", kStarTexGenPrototype,
               config.targetWidth, config.targetHeight, generator->Generation().Sets().size());
        global.Register(InterfaceIdFor<IStarTextureGeneration>(),
                        static_cast<IStarTextureGeneration*>(&generator->Generation()));
        // Done before the location is made, while no star of the scene has handed the generator
        // its flow map.
        if (picturedStar != nullptr && !WriteStarPictures(*picturedStar, generator->Generation(), config,
                                                          approachDevice.Manager(), options.starPictures, out, error)) {
          ok = false;
        }
      }
    }
    // A located object left where the viewer starts, following the shifts.
    ObjectPrototype markerPrototype("SystemRenderMarker");
    const BodyLocationData markerData;
    // The marker gets a body location and nothing more. Without that component it is not made, and
    // the wait for the three objects below cannot succeed.
    const bool markerMade =
        markerPrototype.AddComponentByKey(BodyLocationComponent::kClassKey, &markerData, sizeof markerData);
    const ObjectPrototype* locationPrototype = base.Source()->FindPrototype(oStringA("StandInSpaceLocation"));
    const ObjectPrototype* anchorPrototype = base.Source()->FindPrototype(oStringA("StandInAnchor"));
    // An empty branch, so that the location is not made and control still reaches the shutdown,
    // where the generator is killed.
    if (!ok) {
      // The generator's failure ends the run.
    } else if (locationPrototype == nullptr || anchorPrototype == nullptr) {
      *error = "the base overlay has no \"StandInSpaceLocation\" or \"StandInAnchor\" prototype";
      ok = false;
    } else {
      location = factory.CreateFromPrototype(*locationPrototype, true, GameObjectHandle());
      if (GameObject* object = GameObject::FromHandle(location)) object->GoLive();
      // The anchor, and the marker after it, are made with the location as their parent, so the
      // location has to come first.
      anchor = factory.CreateFromPrototype(*anchorPrototype, true, location);
      if (GameObject* object = GameObject::FromHandle(anchor)) object->GoLive();
      if (markerMade) marker = factory.CreateFromPrototype(markerPrototype, true, location);
      if (BodyLocationComponent* markerLocation = ComponentOf<BodyLocationComponent>(GameObject::FromHandle(marker))) {
        // The place is set before the marker goes live, so that it enters the scene at the
        // viewer's start.
        markerLocation->SetLocationFrom(GameObjectHandle(), place.place);
        GameObject::FromHandle(marker)->GoLive();
      }
      while (frame < kGoLiveFrames && !(location.IsLive() && anchor.IsLive() && marker.IsLive())) runFrame();
      log.Flush(out);
      if (!location.IsLive() || !anchor.IsLive() || !marker.IsLive()) {
        *error = "the objects did not go live in " + std::to_string(kGoLiveFrames) + " frames";
        // Lists the readiness of each object that still exists, on a line of its own; a handle
        // that leads nowhere adds nothing.
        for (const GameObjectHandle* handle : {&location, &anchor, &marker}) {
          if (GameObject* object = GameObject::FromHandle(*handle)) {
            *error +=
                "\n" + std::string(object->ReadinessText().Text() != nullptr ? object->ReadinessText().Text() : "");
          }
        }
        ok = false;
      }
    }

    GameObject* locationObject = GameObject::FromHandle(location);
    StarSystemScene* scene = ComponentOf<StarSystemScene>(locationObject);
    BodyLocationComponent* anchorLocation = ComponentOf<BodyLocationComponent>(GameObject::FromHandle(anchor));
    BodyLocationComponent* markerLocation = ComponentOf<BodyLocationComponent>(GameObject::FromHandle(marker));
    // Checked once for the whole flight: the code below uses these three pointers without further
    // tests.
    if (ok && (scene == nullptr || anchorLocation == nullptr || markerLocation == nullptr)) {
      *error = "the location has no scene or the anchor no body location";
      ok = false;
    }
    if (ok) {
      Append(out, "live after %u frames: scene flags 0x%02x, %u render objects, origin \"%s\"\n", frame,
             scene->FlagWord(), scene->LiveObjectCount(), scene->GetOriginBodyName().Text());
      auto* appearance = locationObject->ProvideInterface<IStarAppearance>();
      for (const StarSystem::TableEntry& entry : system->BodyTable()) {
        const SystemBody& body = *entry.body;
        Append(out, "body %u %s \"%s\": ", body.BodyId(), KindName(body.Kind()), NameOf(body));
        // Not having a render object is no failure; the line then says "none", and the body's data
        // is still described below.
        if (BodyRenderObject* object = scene->FindBodyObjectOf(&body)) {
          Append(out, "render object, phase bits 0x%02x\n", object->Flags());
        } else {
          out->append("none\n");
        }
        if (body.Kind() == kBodyPlanet) DescribePlanet(static_cast<const PlanetBody&>(body), looks, out);
        if (body.Kind() == kBodyStar) DescribeStar(static_cast<const StarBody&>(body), appearance, out);
      }
      log.Flush(out);

      // The flight: straight up from the start (or down through the ring's
      // plane), a step a frame.
      const double threshold = static_cast<double>(anchorLocation->LocationData().shiftThreshold);
      if (cluster != nullptr && !clusterFlight) {
        Append(out, "hold: %u frames, shift threshold %g m\n", options.frames, threshold);
      } else if (approached != nullptr) {
        Append(out, "approach: %u frames, shift threshold %g m\n", options.frames, threshold);
      } else {
        Append(out, "flight: %u frames of %g m, shift threshold %g m\n", options.frames, options.step, threshold);
      }
      // Taken after the go-live frames, so shifts made during them are not reported as part of the
      // flight.
      uint32_t shifts = scene->ShiftCount();
      // From this line the view service answers "MainView"; the frames before ran without a
      // camera.
      anchorView.anchor = anchorLocation;
      auto* ringObject =
          saturnRing != nullptr ? static_cast<RingRenderObject*>(scene->FindBodyObjectOf(saturnRing)) : nullptr;
      if (saturnRing != nullptr && ringObject == nullptr) out->append("the ring has no render object\n");
      auto* clusterObject =
          cluster != nullptr ? static_cast<AsteroidClusterRenderObject*>(scene->FindBodyObjectOf(cluster)) : nullptr;
      if (cluster != nullptr && clusterObject == nullptr) out->append("the cluster has no render object\n");
      // A stay at a cluster is a flight with a step of 0, so the check of the distance flown below
      // also holds for it. The approach does not use the step.
      const double step = cluster != nullptr && !clusterFlight ? 0.0 : options.step;
      uint32_t cellsMade = 0, cellsReleased = 0;
      // Kept to tell at the end of a cluster run whether the scene's origin has moved.
      const BodyFrameLocation startOrigin = scene->GetOrigin();
      // Empty at first, so the cells that came while the objects went live are counted as made in
      // frame 1.
      std::vector<CellKey> ringCells;
      // The first cell with rocks and the first live fog are described once in the whole flight;
      // until they are found, each frame looks again.
      bool cellShown = false, fogShown = false;
      // The approach moves the viewer along -z (towards the planet, whose
      // frame the start lies in), looking that way, so that it is the next
      // frame's distance from the planet's centre.
      const BodyReference approachedCentre =
          approached != nullptr ? PlaceAbove(*approached, 0.0).ToReference() : BodyReference();
      // A distance from the centre, as the schedule uses: the radius plus the height over the
      // surface.
      const double approachEnd =
          approached != nullptr ? static_cast<double>(approached->GetRadius()) + kApproachAltitude : 0.0;
      // Written by the flight loop and read by moveViewer through its reference.
      uint32_t approachFrame = 0;
      // Measured from the anchor's real location rather than taken from the schedule, so the text
      // shows where the viewer in fact is.
      auto distanceToApproached = [&] {
        return kilnstar.DistanceBetween(anchorLocation->GetLocation().ToReference(), approachedCentre, nullptr);
      };
      ApproachView approachView;
      // The camera looks at the planet once it is drawn, else at the star.
      if (approached != nullptr) {
        anchorView.target = [&](oVector4* at) {
          // The planet is asked first and the system's reference body second. The casts give null
          // for a missing object or one of another kind, so the first body with something drawn
          // wins, and with neither the camera keeps the anchor's turn.
          for (const SystemBody* body : {approached, static_cast<const SystemBody*>(system->ReferenceBody())}) {
            BodyRenderObject* object = body != nullptr ? scene->FindBodyObjectOf(body) : nullptr;
            if (auto* planet = dynamic_cast<PlanetRenderObject*>(object); planet != nullptr && planet->Visual()) {
              *at = planet->Visual()->frame.translation;
              return true;
            }
            if (auto* star = dynamic_cast<StarRenderObject*>(object); star != nullptr && star->Visual()) {
              *at = star->Visual()->frame.translation;
              return true;
            }
          }
          return false;
        };
      }
      // Run by runFrame, not called here. It holds references to locals of this block, so it must
      // be emptied before the block ends.
      moveViewer = [&] {
        oMatrix44 transform;
        anchorLocation->GetSceneTransform(&transform);
        if (approached != nullptr) {
          // Straight down the planet's axis, at the schedule's distance.
          const double wanted = ApproachDistance(kApproachStart, approachEnd, approachFrame, options.frames);
          // The place is set outright from the schedule and not added to the last one, so rounding
          // does not build up over the frames.
          anchorLocation->SetLocation(PlaceAbove(*approached, wanted / static_cast<double>(approached->GetRadius())));
          return;
        }
        oVector4 move(0.0f, 0.0f, static_cast<float>(step), 0.0f);
        // Ring and cluster flights go down along the body's normal; the plain flight keeps the
        // move along +z set above.
        const SystemBody* downFrom = saturnRing != nullptr ? static_cast<const SystemBody*>(saturnRing)
                                     : clusterFlight       ? static_cast<const SystemBody*>(cluster)
                                                           : nullptr;
        if (downFrom != nullptr) {
          // Row 1 of the frame is the normal. With a step of 100 m and a normal of (0, 1, 0) the
          // move is (0, -100, 0), so from 3000 m the plane is reached after 30 frames and the
          // viewer then goes on below it.
          const oMatrix44d ringFrame = downFrom->GetFrame();
          const double down = -step;
          move =
              oVector4(static_cast<float>(ringFrame.rows[1][0] * down), static_cast<float>(ringFrame.rows[1][1] * down),
                       static_cast<float>(ringFrame.rows[1][2] * down), 0.0f);
        }
        transform.translation = transform.translation + move;
        anchorLocation->SetTransformAndSmooth(transform, kFrameSeconds, false);
      };
      for (uint32_t i = 0; i < options.frames; ++i) {
        // Set before runFrame, which calls moveViewer and so reads it within the same frame.
        approachFrame = i;
        runFrame();
        if (approached != nullptr) {
          oMatrix44 camera;
          anchorView.GetViewTransform("MainView", &camera);
          const double d = distanceToApproached();
          Append(out, "frame %u: %.6g m from the centre of \"%s\" (%.4g radii)\n", i + 1, d, NameOf(*approached),
                 d / static_cast<double>(approached->GetRadius()));
          // Given the same choice of star that the run uses: the generator's when there is one,
          // the tool's own otherwise. The count of queued texture work is 0 when there is no work
          // queue.
          approachView.DescribeFrame(*system, *scene, camera,
                                     generator != nullptr ? &generator->Generation() : &starTexture, &approachDevice,
                                     textureWork != nullptr ? textureWork->Queued() : 0u, out);
          // The generator steps its own in the frame update.
          if (generator == nullptr) starTexture.Simulate(kFrameSeconds, StarTextureTargets());
        }
        // A straight path: the viewer is as far from its start as it moved.
        const double along =
            kilnstar.DistanceBetween(place.place.ToReference(), anchorLocation->GetLocation().ToReference(), nullptr);
        // After the move of frame i the viewer has made i + 1 steps: with a step of 100 m, i = 4
        // expects 500 m. A distance of 500.4 m passes and 502 m is reported.
        const double expected = step * (i + 1);
        // The negated test also reports a NaN distance. The approach is left out, as its path
        // follows the schedule and not the step.
        if (approached == nullptr && !(std::fabs(along - expected) < 1.0)) {
          Append(out, "frame %u: the viewer is %.1f m from its start, %.1f m expected\n", i + 1, along, expected);
        }
        if (clusterObject != nullptr) {
          // The call both reads and replaces ringCells, so it must be made once per frame; a
          // second call would find nothing made or released.
          const RingFrameCount c = CountRingCells(clusterObject->Provider(), &ringCells);
          cellsMade += c.made;
          cellsReleased += c.released;
          const LooseOctree* octree = scene->GetOctree();
          const FogVolumes* fogVolumes = ComponentOf<FogVolumes>(locationObject);
          Append(out,
                 "frame %u: cells %u (made %u, released %u), rocks %u, octree items %u, cell fogs %u, fog "
                 "volumes %u\n",
                 i + 1, c.cells, c.made, c.released, c.rocks, octree != nullptr ? octree->ItemCount() : 0u, c.fogs,
                 fogVolumes != nullptr ? fogVolumes->LiveCount() : 0u);
        }
        if (ringObject != nullptr) {
          const RingFrameCount c = CountRingCells(ringObject->Provider(), &ringCells);
          const LooseOctree* octree = scene->GetOctree();
          const FogVolumes* fogVolumes = ComponentOf<FogVolumes>(locationObject);
          Append(out,
                 "frame %u: %.0f m above the plane; cells %u (made %u, released %u), rocks %u, pockets %u, "
                 "octree items %u, cell fogs %u, fog volumes %u\n",
                 i + 1, ringObject->CameraHeight(), c.cells, c.made, c.released, c.rocks, c.pockets,
                 octree != nullptr ? octree->ItemCount() : 0u, c.fogs,
                 fogVolumes != nullptr ? fogVolumes->LiveCount() : 0u);
          if (ringRenderer != nullptr) {
            oMatrix44 camera;
            // Without a camera nothing is submitted, and the frame's ring drawing is left out of
            // the text.
            if (anchorView.GetViewTransform(RingRenderObject::kCameraView, &camera)) {
              // The frame's submission to the main view.
              BodyRenderView view;
              view.view = kRingMainView;
              view.cameraPosition = camera.translation;
              view.fieldOfView = ApproachView::kFieldOfView;
              // The sets are cleared by hand, or the instances of earlier frames would be counted
              // and drawn again with this frame's.
              for (auto& stream : mainViewRocks.streams) stream.clear();
              mainViewRocks.fragments.clear();
              // The instanced renderer's frame has to begin before the submission, which fills its
              // batches.
              if (instancedRenderer != nullptr) instancedRenderer->BeginFrame();
              ringObject->SubmitToView(&view);
              if (cellRocks != nullptr) {
                Append(out, "  rock renderers: main view's set %u opaque and %u fading instances, %zu fragments\n",
                       mainViewRocks.Count(1), mainViewRocks.Count(2), mainViewRocks.fragments.size());
              }
              // Comes after the submission, as it describes what the ring renderer kept from it.
              ringRenderer->DescribeFrame(ringObject->Provider(), camera.translation, out);
            }
          }
          if (!fogShown) fogShown = DescribeCellFog(*ringObject, out);
          // The first populated cell that has rocks, once.
          const auto& cells = ringObject->Provider().Cells();
          // The flag in the loop's condition ends the walk after the first cell that is described,
          // and skips the walk in later frames.
          for (auto* node = cells.First(); node != nullptr && !cellShown; node = cells.Next(node)) {
            const RingCellRenderObject& cell = *node->value;
            // A cell may be populated and still have no rocks; such a cell is passed over and the
            // search goes on.
            if (!cell.Populated() || cell.Rocks().Rocks().empty()) continue;
            cellShown = true;
            DescribeCell(cell, out);
            if (withModels) DescribeRockModels(cell, out);
            if (!options.ringPictures.empty()) {
              const std::string name = "cell_" + std::to_string(saturnRing->BodyId()) + ".png";
              std::string why;
              // A picture that fails is told in the text and does not end the run, unlike the star
              // and planet pictures, whose failure clears ok.
              if (WriteCellPicture(cell, saturnRing->GetFrame(), options.ringPictures + "/" + name, &why)) {
                Append(out, "picture %s\n", name.c_str());
              } else {
                Append(out, "%s\n", why.c_str());
              }
            }
          }
        }
        if (scene->ShiftCount() != shifts) {
          shifts = scene->ShiftCount();
          const BodyFrameLocation origin = scene->GetOrigin();
          oMatrix44 left;
          // The tool does not move the marker after its start, so its place in the scene, read
          // after the shift, shows how far the origin has gone from there.
          markerLocation->GetSceneTransform(&left);
          // The body id is the top 9 bits of the 64-bit address, hence the shift by 55:
          // 0x0180000000000000 gives 3. The subscriber counts show how many components were in
          // each shift hub when the origin moved.
          Append(out,
                 "shift %u at frame %u: origin body %u \"%s\" at (%.1f, %.1f, %.1f) m; subscribers "
                 "LocationFORShift %u, ObjectFORShiftNotification %u, ObjectFORShift %u, ObjectProcessFORShift "
                 "%u; the marker at (%.1f, %.1f, %.1f) m in the scene\n",
                 shifts, i + 1, static_cast<uint32_t>(origin.bodyAddress >> 55), scene->GetOriginBodyName().Text(),
                 origin.position[0], origin.position[1], origin.position[2], Subscribers(scene->Hub(2)),
                 Subscribers(scene->Hub(3)), Subscribers(scene->Hub(4)), Subscribers(scene->Hub(5)),
                 static_cast<double>(left.translation.x()), static_cast<double>(left.translation.y()),
                 static_cast<double>(left.translation.z()));
        }
        // Flushed each frame, so that log lines stand next to the frame that wrote them.
        log.Flush(out);
      }
      // At the end of the approach the viewer holds its low orbit until
      // every planet drawn has its surface textures generated for the
      // size it now has; that frame is described, and the textures are
      // pictured.
      if (approached != nullptr && textureWork != nullptr && ok) {
        // A body that is no planet, a planet not drawn and one without a texture builder do not
        // hold the result up; with no builders at all it is true at once.
        auto settled = [&] {
          for (const StarSystem::TableEntry& entry : system->BodyTable()) {
            auto* planet = dynamic_cast<PlanetRenderObject*>(scene->FindBodyObjectOf(entry.body));
            const BodyTextureBuilder* builder =
                planet != nullptr && planet->Visual() != nullptr ? planet->Visual()->TextureBuilder() : nullptr;
            if (builder != nullptr && builder->GetState() != BodyTextureBuilder::kFinished) return false;
          }
          return true;
        };
        uint32_t held = 0;
        // The test comes before the frame, so textures that are already finished cost 0 frames.
        // moveViewer still runs in these frames with the last approachFrame, which puts the viewer
        // back at the same distance.
        while (held < kSettleFrames && !settled()) {
          runFrame();
          ++held;
        }
        log.Flush(out);
        // Asked again, because the loop also ends when its frames are spent, and the last of them
        // may just have finished the textures.
        if (!settled()) {
          *error = "the planets' surface textures did not finish in " + std::to_string(kSettleFrames) +
                   " frames held at the end";
          ok = false;
        } else {
          Append(out, "held %u frames at the end: every planet's surface textures finished\n", held);
          oMatrix44 camera;
          anchorView.GetViewTransform("MainView", &camera);
          out->append("frame held:\n");
          approachView.DescribeFrame(*system, *scene, camera,
                                     generator != nullptr ? &generator->Generation() : &starTexture, &approachDevice,
                                     textureWork->Queued(), out);
        }
        for (const StarSystem::TableEntry& entry : system->BodyTable()) {
          auto* planet = dynamic_cast<PlanetRenderObject*>(scene->FindBodyObjectOf(entry.body));
          const BodyTextureBuilder* builder =
              planet != nullptr && planet->Visual() != nullptr ? planet->Visual()->TextureBuilder() : nullptr;
          // Once a picture has failed, or the textures did not settle, the remaining bodies are
          // skipped and the first error is kept.
          if (!ok || options.bodyPictures.empty() || builder == nullptr || builder->MaterialParams() == nullptr) {
            continue;
          }
          if (!WriteBodyPictures(entry.body->BodyId(), *builder->MaterialParams(), options.bodyPictures, out, error)) {
            ok = false;
          }
        }
      }
      // Emptied before the shutdown frames: it refers to locals of this block and to the anchor's
      // location component, and both are gone while runFrame is still being called.
      moveViewer = nullptr;
      if (clusterFlight) {
        Append(out, "cells over the flight: made %u, released %u\n", cellsMade, cellsReleased);
      }
      if (cluster != nullptr) {
        // Compares the whole origin with the one taken before the first frame, not just the count
        // of shifts.
        const BodyFrameLocation now = scene->GetOrigin();
        Append(out, "origin after %u frames: %s\n", options.frames, now.Equals(startOrigin) ? "kept" : "moved");
      }
    }

    // Shutdown.
    if (GameObject::FromHandle(marker) != nullptr) marker.KillObject(0);
    // The marker and the anchor are killed before the location that is their parent.
    if (GameObject::FromHandle(anchor) != nullptr) anchor.KillObject(0);
    if (GameObject::FromHandle(location) != nullptr) location.KillObject(0);
    const uint32_t killedAt = frame;
    // A kill takes effect over frames, so frames are run until the handles lead to nothing or the
    // budget is spent.
    while (frame - killedAt < kShutdownFrames &&
           (GameObject::FromHandle(location) != nullptr || GameObject::FromHandle(anchor) != nullptr ||
            GameObject::FromHandle(marker) != nullptr)) {
      runFrame();
    }
    // The generator goes once the stars that hand it their flow maps have.
    if (GameObject::FromHandle(generatorObject) != nullptr) generatorObject.KillObject(0);
    while (frame - killedAt < kShutdownFrames && GameObject::FromHandle(generatorObject) != nullptr) runFrame();
    log.Flush(out);
    if (GameObject::FromHandle(location) != nullptr || GameObject::FromHandle(anchor) != nullptr ||
        GameObject::FromHandle(marker) != nullptr || GameObject::FromHandle(generatorObject) != nullptr) {
      Append(out, "shutdown: objects still there after %u frames\n", frame - killedAt);
      // An error from earlier in the run is kept, as it is the likelier cause; the text line above
      // still tells of the objects that stayed.
      if (ok) *error = "the objects did not shut down";
      ok = false;
    } else if (ok) {
      Append(out, "shutdown: clean after %u frames\n", frame - killedAt);
    }
    // Added whether or not the run went well, as what was submitted helps to explain a failure
    // too.
    out->append(device.Summary());
    location = GameObjectHandle();
    anchor = GameObjectHandle();
    marker = GameObjectHandle();
    generatorObject = GameObjectHandle();
  }
  // Stands after the block, so the objects, the object system and the component types made in it
  // are gone before the registrations are taken back.
  UnregisterCelestialRenderModule();
  system->Reset();
  return ok;
}

}  // namespace systemrender
