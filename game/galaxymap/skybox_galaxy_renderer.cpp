/*
 * Keeps the in-flight sky: two star layers for a view, up to three black holes and the global
 * shader parameters. ReadinessPhase1 gathers services and effects, and OnActivated then joins two
 * passes. Update follows the ship, uploads frame_ and marks visible octants; RunViews turns the
 * frame's view list into sky views and draws them. The passes share the views, the redraw flags
 * and redrawState_, which goes from 0 (search the system for black holes) through 1 (fill up from
 * the skybox map) to 2 (done). A new system sets it back to 0.
 */
#include "game/galaxymap/skybox_galaxy_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/graphics/frame_view_list.h"
#include "engine/graphics/graphics_manager.h"
#include "engine/renderer/fragment_material.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/frustum_planes.h"
#include "engine/renderer/item_fragment_renderer.h"
#include "engine/renderer/shader_globals.h"
#include "engine/replication/game_object_handle.h"
#include "engine/startup_resources/rendering_service.h"
#include "galaxy/sectors/system_request.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/frame_maths.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/ship_physics_interface.h"
#include "game/galaxymap/map_render_items.h"
#include "game/galaxymap/ship_sky_system.h"
#include "game/galaxymap/skybox_black_holes.h"
#include "game/galaxymap/skybox_map_component.h"
#include "game/interfaces/black_hole_list.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/kilnstar_skybox_map.h"
#include "game/interfaces/physical_transform.h"
#include "game/interfaces/player_manager.h"
#include "game/items/item_load_waits.h"
#include "src/core/o3dx/o3dx_effect.h"

const UpdatePass<SkyboxGalaxyRenderer, &SkyboxGalaxyRenderer::frameSlot_, float, &SkyboxGalaxyRenderer::Update>
    SkyboxGalaxyRenderer::kFramePass;
const UpdatePass<SkyboxGalaxyRenderer, &SkyboxGalaxyRenderer::viewSlot_, const void*, &SkyboxGalaxyRenderer::RunViews>
    SkyboxGalaxyRenderer::kViewPass;

SkyboxGalaxyRenderer::SkyboxGalaxyRenderer(GameObject* owner, const void* data)
    : ComponentBase(owner, data),
      localStars_(skybox_galaxy::kSkyRecords),
      blackHoleMinimumSize_(skybox_galaxy::BlackHoleMinimumSize()) {
  // frame_ points at the member vector, so later changes to its contents reach the next upload
  // without setting the pointer again.
  frame_.localStars = &localStars_;
  // Kind 48 marks a slot whose search has not finished; a slot left over after the search gets
  // kind 49 from EmptyBlackHole.
  for (BlackHoleRecord& record : blackHoles_) record.kind = 48;
  layers_.SetMaker(
      [this](skybox_layers::SkyboxStarLayers::Kind kind, uint32_t groups) { return MakeLayerItem(kind, groups); });
}

SkyboxGalaxyRenderer::~SkyboxGalaxyRenderer() {
  // Both passes call into this object, so it leaves them before anything they use is released.
  SubscriberSlot::UnsubscribeFrameUpdate(frameSlot_, kFramePass);
  if (viewHub_ != nullptr) SubscriberSlot::UnsubscribeHub(viewSlot_, *viewHub_, kViewPass);
  ReleaseFragments();
}

// Pointers are set to null as they are released, so the destructor can call this again after
// ReadinessPhase4 without releasing anything twice.
void SkyboxGalaxyRenderer::ReleaseFragments() {
  layers_.Release();
  for (MapFragmentParameters*& parameters : fragments_) {
    if (parameters == nullptr) continue;
    parameters->Detach();
    parameters->Release();
    parameters = nullptr;
  }
  for (StarParameterBlock*& block : blocks_) {
    if (block != nullptr) block->Release();
    block = nullptr;
  }
}

void SkyboxGalaxyRenderer::LookUp() {
  if (!lookedUp_) {
    lookedUp_ = true;
    // The twelve settings, as far as the description holds them.
    if (Data() != nullptr) {
      // The copy is cut to the size of settings_ and then to whole floats: 30 bytes of data copy
      // 28, seven settings, and the others keep their values.
      const size_t bytes = std::min<size_t>(DataBytes(), sizeof(settings_));
      std::memcpy(settings_.data(), Data(), bytes - bytes % sizeof(float));
    }
  }
  Services& s = services_;
  // Just the pointers still null are looked up, so this can be called again and again and picks up
  // services that are bound later.
  if (s.rendering == nullptr) s.rendering = LookupInterface<IRenderingService>();
  if (s.items == nullptr) s.items = LookupInterface<IItemDatabase>();
  if (s.skyboxMap == nullptr) s.skyboxMap = LookupInterface<IKilnstarSkyboxMap>();
  if (s.blackHoles == nullptr) s.blackHoles = LookupInterface<IBlackHoleList>();
  if (s.players == nullptr) s.players = LookupInterface<IPlayerManager>();
  if (s.playerService == nullptr) s.playerService = LookupInterface<IPlayerService>();
  if (s.orientation == nullptr) s.orientation = LookupInterface<IPhysicalTransform>();
  if (s.kilnstar == nullptr) s.kilnstar = LookupInterface<IKilnstar>();
  if (s.viewHub == nullptr) s.viewHub = static_cast<SubscriberHub*>(LookupInterface(InterfaceIdFor<GamePhaseHubG>()));
  if (s.graphics == nullptr) s.graphics = LookupInterface<IGraphicsManager>();
  frame_.blackHoles = s.blackHoles;
}

// Can be called repeatedly until it answers true. Finished steps are kept: the item is looked up
// while it is empty, and an effect's block is created while its pointer is null.
bool SkyboxGalaxyRenderer::ReadinessPhase1(ReadinessReporter& reporter) {
  LookUp();
  if (services_.rendering == nullptr) {
    return reporter.AppendFormat("Waiting for interface %s that isn't bound", IRenderingService::kInterfaceName);
  }
  // With a player manager the sky waits for the player's ship.
  if (services_.players != nullptr && !services_.players->GetLocalPlayerShip().IsLive()) {
    reporter.AddReasonText("Waiting for the player's ship");
    return false;
  }
  if (item_.IsEmpty()) {
    if (services_.items == nullptr) {
      return reporter.AppendFormat("Waiting for interface %s that isn't bound", IItemDatabase::kInterfaceName);
    }
    item_ = services_.items->FindItem(kItemName);
    itemData_ = item_.GetDataRef();
  }
  if (!itemData_.IsLoaded()) return AppendItemDataWait(&reporter, item_, itemData_);
  const char* const names[2] = {kStarsEffect, kLocalStarsEffect};
  for (uint32_t i = 0; i < 2; ++i) {
    if (blocks_[i] != nullptr) continue;
    blocks_[i] = StarParameterBlock::Create(oStringA(names[i]));
    // The block is bound to the registry before the next line searches that registry for the same
    // name.
    blocks_[i]->Bind(parameters_);
    fragments_[i] = MapFragmentParameters::Create(parameters_.Find(oSymbol(oStringA(names[i]))));
  }
  appearance_.Apply(settings_);
  BindGlobals();
  return true;
}

bool SkyboxGalaxyRenderer::ReadinessPhase4(ReadinessReporter&) {
  // Leaving both passes comes first, so neither runs on layers and parameters that are being
  // released.
  SubscriberSlot::UnsubscribeFrameUpdate(frameSlot_, kFramePass);
  LeaveViewPass();
  ReleaseFragments();
  // Layer items were built with a raw pointer to this renderer, so it goes after ReleaseFragments
  // has dropped the layers.
  itemRenderer_.reset();
  parameters_ = MapParameterRegistry();
  localStars_.clear();
  frame_.localStarCount = 0;
  return true;
}

void SkyboxGalaxyRenderer::BindGlobals() {
  // Update calls this each frame, so a global effect that appears late is still found; once bound,
  // the handles are kept.
  if (globals_.IsBound() || services_.rendering == nullptr) return;
  oFragmentRenderManager* manager = services_.rendering->GetRenderManager();
  if (manager != nullptr && manager->shaderGlobals != nullptr && manager->shaderGlobals->globalEffect != nullptr) {
    globals_.Bind(manager->shaderGlobals->globalEffect);
  }
}

// Without a transform the last orientation stays in use. The skybox map gets the same three rows
// when asked for, which keeps its basis in step with the one uploaded to the shaders.
void SkyboxGalaxyRenderer::TakeOrientation(bool tellSkyboxMap) {
  const oMatrix44* transform = services_.orientation != nullptr ? services_.orientation->GetTransform() : nullptr;
  if (transform == nullptr) return;
  oVector4 rows[3];
  for (int i = 0; i < 3; ++i) rows[i] = frame_.orientation.rows[i] = transform->rows[i];
  if (tellSkyboxMap && services_.skyboxMap != nullptr) services_.skyboxMap->SetBasis(rows);
}

void SkyboxGalaxyRenderer::OnActivated() {
  LookUp();
  enabled_ = true;
  // The physical transform wins over the skybox map's stored basis. The map is not told here; the
  // first Update does that.
  if (services_.orientation != nullptr && services_.orientation->GetTransform() != nullptr) {
    TakeOrientation(false);
  } else if (services_.skyboxMap != nullptr) {
    oVector4 basis[3];
    services_.skyboxMap->GetBasis(basis);
    for (int i = 0; i < 3; ++i) frame_.orientation.rows[i] = basis[i];
  }
  SubscriberSlot::SubscribeFrameUpdate(frameSlot_, kFramePass);
  // viewHub_ is the hub actually joined, apart from the one in services_. Being set, it stops a
  // second subscription, and it makes sure the slot leaves the hub it joined.
  if (viewHub_ == nullptr && services_.viewHub != nullptr) {
    viewHub_ = services_.viewHub;
    SubscriberSlot::SubscribeHub(viewSlot_, *viewHub_, kViewPass);
  }
}

void SkyboxGalaxyRenderer::OnDeactivated() {
  enabled_ = false;
  SubscriberSlot::UnsubscribeFrameUpdate(frameSlot_, kFramePass);
  LeaveViewPass();
}

void SkyboxGalaxyRenderer::LeaveViewPass() {
  if (viewHub_ != nullptr) SubscriberSlot::UnsubscribeHub(viewSlot_, *viewHub_, kViewPass);
  viewHub_ = nullptr;
}

bool SkyboxGalaxyRenderer::InViewPass() const {
  const uint32_t state = viewSlot_.GetState();
  return viewHub_ != nullptr && state != SubscriberSlot::kNone && state != SubscriberSlot::kRemoved;
}

// Rebuilds the views and their frustums from the frame's list, with at most one view for a scene.
// Entries without a scene are skipped.
void SkyboxGalaxyRenderer::TakeViews(const FrameViewList& list) {
  const int32_t count = std::clamp(list.Count(), 0, FrameViewList::kCapacity);
  frameViews_.clear();
  frustums_.clear();
  frustums_.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const FrameViewList::Entry& entry = list.At(i);
    if (entry.scene == nullptr) continue;
    // A scene's first entry draws it; a second view of the same scene
    // would submit its layers twice.
    bool seen = false;
    for (const skybox_layers::SkyView& view : frameViews_) seen = seen || view.scene == entry.scene;
    if (seen) continue;
    // The first scene gets key 1, the next 2. An existing scene keeps its key, so it finds its own
    // star layers and octant flags again in the next frame.
    auto [key, added] = viewKeys_.try_emplace(entry.scene, static_cast<uint32_t>(viewKeys_.size()) + 1u);
    (void)added;
    skybox_layers::SkyView view;
    view.key = key->second;
    view.scene = entry.scene;
    // A far layer draws the bodies far off behind the scene, which itself
    // draws the sky behind everything, as it does the backdrop: the sky
    // drawn in both would be added twice.
    view.enabled = (entry.sceneFlags & 1u) != 0 && (entry.scene->flags & FragmentScene::kFarLayer) == 0;
    // A scene the galaxy map draws into shows the map's own sky: the
    // flight's stars stay out of it.
    view.skyboxStars = (entry.scene->flags & FragmentScene::kGalaxyMap) == 0;
    // MainEntry is compared with the index plus 1: a value of 1 means entry 0, and 0 matches no
    // entry.
    view.mainView = i + 1 == list.MainEntry();
    const oVector4 p = entry.positionAndRange;
    view.cameraPosition = oVector4(p.x(), p.y(), p.z(), 0.0f);
    FrustumPlanes& frustum = frustums_.emplace_back();
    // The count is cut to the capacity of the planes array before the copy.
    const uint16_t planes = std::min<uint16_t>(entry.planeCount, FrustumPlanes::kMaxPlanes);
    frustum.SetCounts(planes, 0);
    for (uint16_t k = 0; k < planes; ++k) frustum.planes[k] = entry.planes[k];
    frameViews_.push_back(view);
  }
  // The pointers are taken after the loop, when frustums_ has stopped growing; taken earlier, a
  // reallocation could leave them dangling. Both vectors grew together, so index i belongs to the
  // same view in each.
  for (size_t i = 0; i < frameViews_.size(); ++i) frameViews_[i].frustum = &frustums_[i];
}

bool SkyboxGalaxyRenderer::RunViews(const void* viewList) {
  const auto* list = static_cast<const FrameViewList*>(viewList);
  if (list == nullptr) return false;
  TakeViews(*list);
  // The member vector is passed by address, so the pointer still holds after this call, and the
  // next TakeViews refills the vector in place.
  SetFrameViews(&frameViews_);
  return SkyboxStarPass(frameViews_);
}

// Makes the ship's own sky system the source of bodies and stars unless another was set from
// outside, and restarts the black hole search when the ship reaches a different system.
void SkyboxGalaxyRenderer::FollowShip() {
  if (services_.kilnstar == nullptr) return;
  if (shipSky_ == nullptr) {
    shipSky_ = std::make_unique<ShipSkySystem>(services_.kilnstar);
    // A planet's brightness as the camera sees it lit.
    shipSky_->SetPlanetBrightness([this](uint64_t body) {
      double brightness = 1.0;
      float lit = 1.0f;
      LitBodyBrightness(oVector4::Zero(), body, &brightness, &lit);
      return static_cast<float>(brightness);
    });
  }
  // A system set from outside is the sky's.
  if (system_ != nullptr && system_ != shipSky_.get()) return;
  // The reference stays at its default when there is no live ship or its location is not set, and
  // Follow is called with it all the same.
  BodyReference place;
  const GameObjectHandle ship = PlayerShip();
  const IShipPhysics* physics = ship.IsLive() ? ship.GetInterface<IShipPhysics>() : nullptr;
  if (physics != nullptr) {
    const BodyFrameLocation location = physics->GetBodyFrameLocation();
    if (location.IsSet()) place = location.ToReference();
  }
  // SetSkySystem restarts the black hole search itself when the pointer changes. The second branch
  // covers the case it cannot see: the same object now describing another system.
  const bool changed = shipSky_->Follow(place, place);
  if (system_ != shipSky_.get()) {
    SetSkySystem(shipSky_.get());
  } else if (changed) {
    RestartBlackHoles();
  }
  // Bodies are taken from the ship's system while none are set, so a source given from outside
  // stays.
  if (bodies_ == nullptr) bodies_ = shipSky_.get();
  if (starList_ != shipSky_->Stars()) starList_ = shipSky_->Stars();
  CentreSkyOnShip(place);
}

// Answers false and leaves the output unwritten when the ship's body is not in the system or a
// coordinate is not finite.
bool SkyboxGalaxyRenderer::ShipGalacticPosition(const StarSystem& system, const BodyReference& ship, oVector4* out) {
  const oVector4 place = system.Request().GetPosition();
  const SystemBodyRef body = system.FindBody(BodyAddress(ship.address));
  if (!body) return false;
  // The ship's place in the system's frame (metres from its primary body,
  // the frame the galaxy's axes run through) added to the system's place in
  // double, then rounded once.
  const oVector3d offset = frame_maths::Origin(frame_maths::Multiply(ship.frame, system.BodyFrameInSystem(body.Get())));
  // The offset is in metres and the system's place in light years: 9.4605284e12 metres add 0.001.
  const double x = static_cast<double>(place.x()) + offset.x / kLightYearMetres;
  const double y = static_cast<double>(place.y()) + offset.y / kLightYearMetres;
  const double z = static_cast<double>(place.z()) + offset.z / kLightYearMetres;
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return false;
  *out = oVector4(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), 0.0f);
  return true;
}

void SkyboxGalaxyRenderer::CentreSkyOnShip(const BodyReference& ship) {
  const StarSystem* system = shipSky_ != nullptr ? shipSky_->System() : nullptr;
  // The map is centred once for a system. centredOn_ is set after SetCentre, so a request that
  // does not resolve or a position that fails is tried again in the next frame.
  if (system == nullptr || services_.skyboxMap == nullptr || system->Address() == centredOn_) return;
  oVector4 centre;
  if (!system->Request().Resolve() || !ShipGalacticPosition(*system, ship, &centre)) return;
  services_.skyboxMap->SetCentre(centre, false);
  centredOn_ = system->Address();
}

bool SkyboxGalaxyRenderer::SystemReady() const { return system_ != nullptr && system_->IsGenerated(); }

// The player service is asked when there is no player manager at all, not when the manager's ship
// is not live.
GameObjectHandle SkyboxGalaxyRenderer::PlayerShip() const {
  if (services_.players != nullptr) return services_.players->GetLocalPlayerShip();
  if (services_.playerService != nullptr) return services_.playerService->GetLocalShip();
  return GameObjectHandle();
}

bool SkyboxGalaxyRenderer::ShipLive() const { return PlayerShip().IsLive(); }

void SkyboxGalaxyRenderer::SetSkySystem(skybox_layers::ISkySystem* system) {
  // Setting the same system again must not throw away the black holes already found.
  if (system == system_) return;
  system_ = system;
  RestartBlackHoles();
}

// State 0 makes the next local star rebuild search the system's bodies again. The old records are
// wiped so that none from the former system remain.
void SkyboxGalaxyRenderer::RestartBlackHoles() {
  redrawState_ = 0;
  blackHoleCount_ = 0;
  for (BlackHoleRecord& record : blackHoles_) {
    record = BlackHoleRecord();
    record.kind = 48;
  }
}

bool SkyboxGalaxyRenderer::InFramePass() const {
  const uint32_t state = frameSlot_.GetState();
  return state != SubscriberSlot::kNone && state != SubscriberSlot::kRemoved;
}

// The orientation and the bound effect have to be in place before Upload. PlaceBlackHoles runs
// after it, so anything it changes in the list reaches the shaders with the next frame's upload.
bool SkyboxGalaxyRenderer::Update(float) {
  TakeOrientation(true);
  FollowShip();
  BindGlobals();
  if (globals_.IsBound()) {
    globals_.Upload(frame_);
    ++uploads_;
  }
  if (views_ != nullptr) MarkVisibleOctants(*views_);
  if (SystemReady() && ShipLive()) {
    // Lets DrawSkyboxLocalStars rebuild its layer; without it that method submits what the layer
    // already holds.
    redraw_[1] = true;
    if (redrawState_ == 1) redraw_[0] = true;
    if (bodies_ != nullptr && services_.blackHoles != nullptr) {
      skybox_galaxy::PlaceBlackHoles(blackHoles_, frame_.orientation, *bodies_, *services_.blackHoles);
    }
  }
  return false;
}

// Without a list a slot below 3 answers the same -1 values an empty record holds, and a higher
// index answers zeros.
oVector4 SkyboxGalaxyRenderer::BlackHoleDirectionAndSize(uint32_t index) const {
  if (services_.blackHoles == nullptr)
    return index < skybox_galaxy::kSkyRecords ? oVector4(-1, -1, -1, -1) : oVector4::Zero();
  return skybox_galaxy::BlackHoleDirectionAndSize(*services_.blackHoles, index);
}

uint32_t SkyboxGalaxyRenderer::BlackHoleCount() const {
  return services_.blackHoles != nullptr ? services_.blackHoles->GetCount() : 0;
}

// Takes over another renderer's sky. A dead handle, a missing interface or this object itself
// changes nothing. The layer values are copied first because CopyFrom is given them.
void SkyboxGalaxyRenderer::SynchroniseFrom(const GameObjectHandle& linked) {
  if (!linked.IsLive()) return;
  const ISkyboxGalaxy* source = linked.GetInterface<ISkyboxGalaxy>();
  if (source == nullptr || source == this) return;
  layerValues_[0] = source->LayerValue1();
  layerValues_[1] = source->LayerValue2();
  layers_.CopyFrom(source->StarLayers(), layerValues_);
  localStars_ = source->LocalStars();
  frame_.orientation = source->Orientation();
}

// Answers null while the item data, the render manager, the device or the material is missing.
StarSpriteItem* SkyboxGalaxyRenderer::MakeLayerItem(skybox_layers::SkyboxStarLayers::Kind kind, uint32_t groups) {
  // Builder 4: the skybox item's material of the layer's effect, in the
  // rendering service's default context.
  if (!itemData_.IsLoaded() || services_.rendering == nullptr) return nullptr;
  oFragmentRenderManager* manager = services_.rendering->GetRenderManager();
  o3dDevice* device = services_.rendering->GetDevice();
  if (manager == nullptr || device == nullptr) return nullptr;
  // Made when the first layer needs it and shared by the later ones, which hold a raw pointer to
  // it.
  if (itemRenderer_ == nullptr) {
    itemRenderer_ = std::make_unique<ItemFragmentRenderer>(manager, device);
    itemRenderer_->Initialise();
  }
  ResourceObject* scope = itemData_.Unit() != nullptr ? itemData_.Unit()->DataScope() : nullptr;
  const char* effect = kind == skybox_layers::SkyboxStarLayers::kStars ? kStarsEffect : kLocalStarsEffect;
  const FragmentMaterialHandle material = FragmentMaterialHandle::FromName(effect, scope, true);
  if (material.Data() == nullptr) return nullptr;
  return new StarSpriteItem(itemRenderer_.get(), material, LayerParameters(kind), device, groups);
}

void SkyboxGalaxyRenderer::SubmitLayer(StarSpriteItem& item, FragmentScene* scene) const {
  // The lighting environment is looked up while the item has none, so a service or environment
  // that comes late is still picked up before a later submit.
  if (item.lightingEnvironment == nullptr && services_.graphics != nullptr) {
    if (LightingEnvironment* lighting = services_.graphics->GetLightingEnvironment(0))
      item.SetLightingEnvironment(lighting);
  }
  item.Submit(scene);
}

// Tests each octant against the view's own frustum but with the main view's camera position, or
// the origin when no view is the main one. DrawSkyboxStars reads the flags set here.
void SkyboxGalaxyRenderer::MarkVisibleOctants(const std::vector<skybox_layers::SkyView>& views) {
  if (services_.skyboxMap == nullptr) return;
  const SkyOctant* octants = services_.skyboxMap->Octants();
  if (octants == nullptr) return;
  oVector4 camera = oVector4::Zero();
  for (const skybox_layers::SkyView& view : views) {
    if (view.mainView) camera = view.cameraPosition;
  }
  for (const skybox_layers::SkyView& view : views) {
    if (!view.enabled || view.frustum == nullptr) continue;
    skybox_layers::OctantTree& tree = layers_.Octants(view.key);
    for (uint32_t i = 0; i < skybox_layers::kOctants; ++i) {
      tree[i].visible =
          skybox_layers::OctantVisible(*view.frustum, frame_.orientation, camera, octants[i].signs) ? 1 : 0;
    }
  }
}

bool SkyboxGalaxyRenderer::SkyboxStarPass(const std::vector<skybox_layers::SkyView>& views) {
  // The reset comes before the first view is drawn, so all views in this pass start from the
  // emptied star layers.
  if (redraw_[0]) {
    layers_.ResetStars();
    redraw_[0] = false;
  }
  for (const skybox_layers::SkyView& view : views) {
    if (!view.enabled || !view.skyboxStars) continue;
    DrawSkyboxStars(view);
    DrawSkyboxLocalStars(view);
  }
  return false;
}

// An octant's stars are added to the layer once, marked by its drawn flag; after that a frame
// changes just the octant's visibility and submits the item.
void SkyboxGalaxyRenderer::DrawSkyboxStars(const skybox_layers::SkyView& view) {
  skybox_layers::SkyboxStarLayers::Layer* layer =
      layers_.GetOrCreate(skybox_layers::SkyboxStarLayers::kStars, view.key, layerValues_);
  if (layer == nullptr) return;
  StarSpriteItem& item = *layer->item;
  if (!enabled_) {
    item.Clear();
    return;
  }
  IKilnstarSkyboxMap* map = services_.skyboxMap;
  for (auto& [index, flags] : layers_.Octants(view.key)) {
    // Waiting for the complete sky matters because an octant marked drawn is not read again until
    // a reset: a half-filled one would stay that way.
    if (flags.drawn == 0 && map != nullptr && map->IsSkyComplete()) {
      // The lock covers both taking the octant pointer and reading the records behind it, and is
      // released before the item is submitted.
      map->Lock();
      const SkyOctant* octants = map->Octants();
      if (octants != nullptr && index < skybox_layers::kOctants) {
        for (const skybox_sky::SkyRecord& r : octants[index].records) {
          // Black holes are not drawn as star sprites here; FillBlackHolesFromSkyboxMap reads them
          // from the same records.
          if (r.kind == 1 || r.kind == 2) continue;
          // The fourth lanes carry other values than the first three: the star's magnitude here,
          // and the common brightness setting in the colour.
          const oVector4 a(r.direction[0], r.direction[1], r.direction[2], r.magnitude);
          const oVector4 colour(static_cast<float>((r.colour >> 16) & 0xFF) / 255.0f,
                                static_cast<float>((r.colour >> 8) & 0xFF) / 255.0f,
                                static_cast<float>(r.colour & 0xFF) / 255.0f, starBrightness_);
          item.Add(index, MakeStarInstance(a, colour, oVector4(0.0f, 0.0f, 1.0f, 1.0f)));
        }
      }
      map->Unlock();
      flags.drawn = 1;
    }
    item.SetVisible(index, flags.visible != 0);
  }
  SubmitLayer(item, view.scene);
}

namespace {

// The top byte is ignored and alpha is 1: 0xFFFF8000 at scale 1 gives about (1, 0.5, 0, 1).
oVector4 ColourOf(uint32_t argb, float scale) {
  return oVector4(static_cast<float>((argb >> 16) & 0xFF) / 255.0f * scale,
                  static_cast<float>((argb >> 8) & 0xFF) / 255.0f * scale,
                  static_cast<float>(argb & 0xFF) / 255.0f * scale, 1.0f);
}

}  // namespace

// Puts one of the system's black holes in the next free slot. Slots fill in body order, and the
// third one ends the search.
void SkyboxGalaxyRenderer::AddSystemBlackHole(const skybox_layers::SkyBody& body, const oVector4& position,
                                              double distance) {
  if (blackHoleCount_ >= skybox_galaxy::kSkyRecords) {
    EndBlackHoleSearch();
    return;
  }
  // A term that is not a number (a density below 1, a radius of 0) gives
  // no record.
  float term = 0.0f;
  if (!skybox_sky::DensityTerm(body.mass, body.radius, &term)) return;
  BlackHoleRecord& record = blackHoles_[blackHoleCount_];
  record = BlackHoleRecord();
  record.active = 1;
  // The size is the density term times the minimum size, with no division by distance as in
  // FillFromSky.
  record.directionSize =
      oVector4(position.x(), position.y(), position.z(), static_cast<float>(term * blackHoleMinimumSize_));
  record.fromSystem = 1;
  record.mass = body.mass;
  record.radius = body.radius;
  // This field holds the natural logarithm of the distance for a hole of the system, but the plain
  // distance for one from the sky records; fromSystem tells which.
  record.logDistance = static_cast<float>(std::log(distance));
  record.bodyAddress = body.address;
  record.kind = static_cast<int32_t>(body.starKind);
  // The radius is scaled by kind: for a hole that is not supermassive, 10 becomes 10000 metres.
  record.radiusMetres = body.starKind == skybox_galaxy::kSupermassiveBlackHoleKind
                            ? static_cast<double>(body.radius) * 6.955e8
                            : static_cast<double>(body.radius) * 1000.0;
  record.density = term;
  // Ending the search sets the state to 2, so the body loop in DrawSkyboxLocalStars stops adding
  // holes at once.
  if (++blackHoleCount_ == skybox_galaxy::kSkyRecords) EndBlackHoleSearch();
}

void SkyboxGalaxyRenderer::DrawSkyboxLocalStars(const skybox_layers::SkyView& view) {
  skybox_layers::SkyboxStarLayers::Layer* layer =
      layers_.GetOrCreate(skybox_layers::SkyboxStarLayers::kLocalStars, view.key, layerValues_);
  if (layer == nullptr) return;
  StarSpriteItem& item = *layer->item;
  if (!enabled_) {
    item.Clear();
    return;
  }
  // Submitting comes before the checks below, so the layer goes on being drawn with its last stars
  // when the system is not ready.
  SubmitLayer(item, view.scene);
  // BeginCameraFrame stands last so that it is not called when an earlier test fails. After it
  // succeeds nothing below returns early, which keeps it paired with EndCameraFrame.
  if (!redraw_[1] || !SystemReady() || system_->BodyCount() <= 1 || !system_->BeginCameraFrame()) return;
  item.Clear();
  std::vector<skybox_layers::LocalStarCandidate> candidates;
  for (uint32_t i = 0; i < system_->BodyCount(); ++i) {
    const skybox_layers::SkyBody& body = system_->Body(i);
    // Types 1 and 2 get a sprite. Type 1 is sized by apparent magnitude, type 2 by the brightness
    // Query gives.
    if (body.type != 1 && body.type != 2) continue;
    oVector4 position = oVector4::Zero();
    double d = 0.0;
    float brightness = 1.0f;
    if (!system_->Query(body.address, &position, &d, &brightness)) continue;
    oVector4 point;
    oVector4 colour;
    if (body.type == 1) {
      colour = ColourOf(body.colour, 1.0f);
      const double m = skybox_sky::ApparentMagnitude(d, body.absoluteMagnitude);
      point = oVector4(position.x(), position.y(), position.z(), static_cast<float>(m));
      const bool hole =
          body.starKind == skybox_galaxy::kBlackHoleKind || body.starKind == skybox_galaxy::kSupermassiveBlackHoleKind;
      if (!hole) {
        // The angular diameter in radians: a radius of 7e8 at a distance of 1.5e11 gives about
        // 0.0093. With atan2 a distance of 0 needs no division and gives pi for a positive radius.
        candidates.push_back({body.address, body.radius, position, 2.0 * std::atan2(double{body.radius}, d)});
      } else if (redrawState_ == 0) {
        AddSystemBlackHole(body, position, d);
      }
    } else {
      colour = ColourOf(body.hasSurfaceColour ? body.surfaceColour : 0xFFFFFFFFu, brightness);
      point = oVector4(position.x(), position.y(), position.z(), brightness);
    }
    // Black holes among the type 1 bodies get a sprite too. The whole layer uses group 0, as it
    // has no octants to show or hide.
    item.Add(0, MakeStarInstance(point, colour, oVector4(0.0f, 0.0f, 1.0f, 1.0f)));
  }
  // State 0 after the loop means the system gave fewer than three new holes to end the search. The
  // skybox map then fills the free slots, and the state ends at 2, so this runs once for a system.
  if (redrawState_ == 0) {
    if (blackHoleCount_ >= skybox_galaxy::kSkyRecords) {
      EndBlackHoleSearch();
    } else {
      redrawState_ = 1;
      FillBlackHolesFromSkyboxMap();
    }
  }
  skybox_layers::SortCandidates(candidates);
  // The records go into localStars_, which frame_ points at, and their number into frame_ itself,
  // so the next Upload sends a matching pair.
  frame_.localStarCount = skybox_layers::FillLocalStarRecords(candidates, sizeTermAngleFactor_, localStars_);
  system_->EndCameraFrame();
}

void SkyboxGalaxyRenderer::EndBlackHoleSearch() {
  redrawState_ = 2;
  // The shaders draw as many black holes as the list counts, also when
  // the system alone gave all three.
  if (services_.blackHoles != nullptr) services_.blackHoles->SetCount(blackHoleCount_);
}

void SkyboxGalaxyRenderer::FillBlackHolesFromSkyboxMap() {
  // State 1 is set just before the call, so a call at any other stage leaves the records alone.
  if (redrawState_ != 1) return;
  IKilnstarSkyboxMap* map = services_.skyboxMap;
  IBlackHoleList* list = services_.blackHoles;
  // The sky's black holes follow the system's in the records.
  const uint32_t first = blackHoleCount_;
  // With one hole from the system first is 1, and two from the sky bring the count to 3. With none
  // from the sky it stays 1.
  uint32_t count = first;
  if (map != nullptr) {
    map->Lock();
    const SkyOctant* octants = map->Octants();
    for (uint32_t i = 0; octants != nullptr && i < skybox_layers::kOctants && count < skybox_galaxy::kSkyRecords; ++i) {
      const std::vector<skybox_sky::SkyRecord>& records = octants[i].records;
      // The count goes in and comes back, so each octant continues where the last one stopped. The
      // empty records FillFromSky puts in the free slots are overwritten by holes from later
      // octants.
      count = skybox_sky::FillFromSky(records.data(), static_cast<uint32_t>(records.size()), blackHoles_, count);
    }
    map->Unlock();
  }
  // Needed when there is no map or it has no octants, since FillFromSky then never ran and the
  // free slots still hold kind 48.
  for (uint32_t i = count; i < skybox_galaxy::kSkyRecords; ++i) blackHoles_[i] = skybox_sky::EmptyBlackHole();
  if (list != nullptr) {
    // Just the slots from first on are sent, empty ones included; those below it hold the system's
    // own holes and are not written here.
    for (uint32_t i = first; i < skybox_galaxy::kSkyRecords; ++i) list->SetRecord(i, blackHoles_[i]);
  }
  // The count must be stored before EndBlackHoleSearch, which passes it on to the list.
  blackHoleCount_ = count;
  EndBlackHoleSearch();
}

// Gathers what LitBody needs and leaves the calculation to it. When the system is not ready, the
// ship is not live or the body is unknown, the body's fields keep their defaults and LitBody is
// still asked.
bool SkyboxGalaxyRenderer::LitBodyBrightness(const oVector4& viewer, uint64_t body, double* brightness,
                                             float* litFraction) {
  skybox_galaxy::LitBodyQuery query;
  query.systemReady = SystemReady();
  query.shipPresent = ShipLive();
  query.viewer = viewer;
  skybox_layers::LitBodyFacts facts;
  // The system pointer is used only after SystemReady has found it set, so the order of these
  // tests matters.
  if (query.systemReady && query.shipPresent && system_->Describe(body, &facts)) {
    query.bodyType = facts.type;
    query.bodyIsStar = facts.isStar;
    query.sizeValue = facts.sizeValue;
    query.distanceToPrimary = facts.distanceToPrimary;
    query.distanceToPlayer = facts.distanceToPlayer;
    query.body = facts.position;
    for (uint64_t star : starList_) {
      oVector4 unit;
      // A star for which Separation answers false adds no direction, so the list can be shorter
      // than starList_ or empty.
      if (system_->Separation(body, star, &unit)) query.towardsStars.push_back(unit);
    }
  }
  return skybox_galaxy::LitBody(query, brightness, litFraction);
}
