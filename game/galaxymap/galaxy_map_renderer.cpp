/*
 * Draws the galaxy map as a component of its object. The readiness phases read the settings, find
 * services, build the octree and create the materials, volume textures and render items; a step
 * that has to wait ends its phase early, and the next pass keeps what was already made. Once
 * activated, the frame pass updates highlights, markers and parameter cells, while the view pass
 * collects a camera's stars, nebulae, labels and lines into one reused drawing record and turns
 * that into batches for the scene. Both passes share the octree, the focus, the two volume sets
 * and the prepared nebula list. The passes must be left before the GPU objects go, because both of
 * them write to the items.
 */
#include "game/galaxymap/galaxy_map_renderer.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>

#include "engine/devtools/galaxy_map_tweaks.h"
#include "engine/graphics/frame_view_list.h"
#include "engine/graphics/graphics_manager.h"
#include "engine/graphics/map_scene.h"
#include "engine/graphics/render_feature_set.h"
#include "engine/modelparts/material_binding_provider.h"
#include "engine/modelparts/model_instance.h"
#include "engine/objects/interface_wait.h"
#include "engine/renderer/fragment_material.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/item_fragment_renderer.h"
#include "engine/renderer/render_camera.h"
#include "engine/replication/object_log.h"
#include "engine/startup_resources/rendering_service.h"
#include "galaxy/sectors/galaxy_sectors.h"
#include "galaxy/sectors/sector_stars.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/service/galactic_regions.h"
#include "game/galaxymap/galaxy_map_labels.h"
#include "game/galaxymap/galaxy_octree.h"
#include "game/galaxymap/grid_labels.h"
#include "game/galaxymap/map_focus.h"
#include "game/galaxymap/map_render_items.h"
#include "game/galaxymap/map_renderer_rules.h"
#include "game/galaxymap/map_resource_sets.h"
#include "game/galaxymap/massive_star_queue.h"
#include "game/galaxymap/nebula_volumes.h"
#include "game/galaxymap/octree_iterators.h"
#include "game/galaxymap/skybox_map_queue.h"
#include "game/interfaces/galaxy_map_camera.h"
#include "game/interfaces/galaxy_map_route.h"
#include "game/interfaces/galaxy_map_ui.h"
#include "game/interfaces/galaxy_map_view.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/kilnstar_skybox_map.h"
#include "game/items/item_load_waits.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/jobs/job_queue_provider.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/serialisation/random.h"
#include "src/core/texture_resources/texture_level_requests.h"
#include "src/core/texture_resources/texture_lookup.h"

using Record = GalaxyMapResourcesRecord;

// Each pass object ties a slot, its argument type and a method together. Joining and leaving must
// name the same object, so the pair is defined here once.
const UpdatePass<GalaxyMapRenderer, &GalaxyMapRenderer::frameSlot_, float, &GalaxyMapRenderer::Update>
    GalaxyMapRenderer::kFramePass;
const UpdatePass<GalaxyMapRenderer, &GalaxyMapRenderer::viewSlot_, const void*, &GalaxyMapRenderer::UpdateViews>
    GalaxyMapRenderer::kViewPass;

GalaxyMapRenderer::GalaxyMapRenderer(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

// Runs once, however often the first readiness phase is tried. The flag is set before the read, so
// a failed read is not repeated: its text stays in settingsError_ and ReadinessPhase1 reports it
// again on later passes.
void GalaxyMapRenderer::ReadSettings() {
  if (settingsRead_) return;
  settingsRead_ = true;
  const size_t bytes = Data() != nullptr ? DataBytes() : 0;
  // A description loaded into the resource arena holds its pointer words as
  // arena slots.
  const ResourceArena* arena = ResourceArena::Get();
  const auto pointers = arena != nullptr && bytes != 0 && arena->Contains(Data(), bytes)
                            ? galaxy_map_resources::PointerWords::kArenaSlots
                            : galaxy_map_resources::PointerWords::kOffsets;
  const bool read =
      galaxy_map_resources::Read(static_cast<const uint8_t*>(Data()), bytes, settings_, &settingsError_, pointers);
  // Made before the result of the read is tested, so the tweak sets exist even when the settings
  // are bad.
  tweaks_ = std::make_unique<GalaxyMapTweakSets>(this, settings_.starAdjustment[0]);
  if (!read) {
    ObjectLogFormat(1, "GalaxyMapRenderer: %s", settingsError_.c_str());
    return;
  }
  appearance_.bodyOffsetMin = settings_.bodyOffsetMin;
  appearance_.bodyOffsetMax = settings_.bodyOffsetMax;
  appearance_.bodyOffsetGain = settings_.bodyOffsetGain;
  // Two sets of three glow values: set 0 and set 1 are the two ends that UpdateParameterBlocks
  // blends between.
  for (uint32_t set = 0; set < 2; ++set) {
    for (uint32_t i = 0; i < 3; ++i) adjustments_[set].glow[i] = settings_.starAdjustment[set][i];
  }
  templates_ = map_renderer::BuildDarkNebulaTemplates(settings_.templates);
  if (settings_.hasDarkNebulaLevels)
    std::memcpy(nebulaLevels_.rows, settings_.darkNebulaLevels, sizeof(nebulaLevels_.rows));
}

// Leaves both passes first, so neither can run over objects that are being released. The focus was
// built over *octree_ and therefore goes before the octree is reset. ReleaseGpuObjects may already
// have run in ReadinessPhase4; it leaves nulls and empty lists behind, so the second run finds
// nothing to release.
GalaxyMapRenderer::~GalaxyMapRenderer() {
  SubscriberSlot::UnsubscribeFrameUpdate(frameSlot_, kFramePass);
  LeaveViewPass();
  focus_.reset();
  if (octree_ != nullptr) octree_->Reset();
  ReleaseGpuObjects();
}

// Looks up a service only while its pointer is null. It can be called from several phases: a
// service bound late is picked up by a later call, and a pointer already set is kept as it is.
// Services may still be null afterwards, so their users test them.
void GalaxyMapRenderer::LookUp() {
  Services& s = services_;
  if (s.rendering == nullptr) s.rendering = LookupInterface<IRenderingService>();
  if (s.skyboxMap == nullptr) s.skyboxMap = LookupInterface<IKilnstarSkyboxMap>();
  if (s.items == nullptr) s.items = LookupInterface<IItemDatabase>();
  if (s.graphics == nullptr) s.graphics = LookupInterface<IGraphicsManager>();
  if (s.queue == nullptr) s.queue = LookupInterface<ISkyboxMapQueue>();
  if (s.sectors == nullptr) s.sectors = LookupInterface<IGalaxySectors>();
  if (s.access == nullptr) s.access = LookupInterface<SystemAccess>();
  if (s.queues == nullptr)
    s.queues = static_cast<IJobQueueProvider*>(LookupInterface(InterfaceIdOf<IJobQueueProvider>()));
  if (s.mapUi == nullptr) s.mapUi = LookupInterface<IGalaxyMapUI>();
  if (s.labels == nullptr) s.labels = LookupInterface<IGalaxyMapLabels>();
  if (s.camera == nullptr) s.camera = LookupInterface<IGalaxyMapCamera>();
  if (s.massiveStars == nullptr) s.massiveStars = LookupInterface<IMassiveStarQueue>();
  if (s.view == nullptr) s.view = LookupInterface<GalaxyMapView>();
  if (s.route == nullptr) s.route = LookupInterface<IGalaxyMapRoute>();
  if (s.regions == nullptr) s.regions = LookupInterface<IGalacticRegion>();
  // The metadata service's second interface.
  if (s.nebulaNames == nullptr) s.nebulaNames = LookupInterface<INebulaNames>();
  LookupScene();
}

IMapScene* GalaxyMapRenderer::LookupScene() {
  if (services_.scene == nullptr) services_.scene = LookupInterface<IMapScene>();
  return services_.scene;
}

// Tried on each pass of the first readiness phase until it succeeds. The focus is made together
// with the octree, so a non-null octree_ from here comes with a focus_.
bool GalaxyMapRenderer::MakeOctree() {
  if (octree_ != nullptr) return true;
  IGalaxySectors* sectors = services_.sectors;
  SystemAccess* access = services_.access;
  IJobQueueProvider* queues = services_.queues;
  // The focus starts from the base radius and zoom held at this moment; later changes reach it
  // through SetBaseRadius and StoreZoom. A sector density of 16384 becomes 16384 / 32768 = 0.5.
  // The function keeps the sector service's raw pointer, so the focus must not be used after that
  // service is gone.
  octree_ = GalaxyOctree::MakeOver(sectors, access, queues, &gFrameUpdateHub);
  if (octree_ == nullptr) return false;
  // The density value at a cell: its sector density with 15 fraction bits.
  focus_ = std::make_unique<GalaxyMapFocus>(
      *octree_, [sectors](SystemAddress cell) { return static_cast<float>(sectors->SectorDensity(cell)) / 32768.0f; },
      baseRadius_, zoom_);
  return true;
}

// A count that PrepareNebulaList compares with the one it stored, to tell whether its list still
// belongs to the loaded region. It is 0 as long as there is no focus.
uint32_t GalaxyMapRenderer::OctreeRebuilds() const { return focus_ != nullptr ? focus_->Rebuilds() : 0; }

// The first thing missing ends the pass with its reason, so the reasons come up one after another:
// settings, rendering, skybox map, item database, octree.
bool GalaxyMapRenderer::ReadinessPhase1(ReadinessReporter& reporter) {
  ReadSettings();
  if (!settingsError_.empty()) return reporter.AddReasonText(settingsError_.c_str());
  LookUp();
  if (!resourcesAcquired_) {
    if (services_.rendering == nullptr) {
      return reporter.AppendFormat("Waiting for interface %s that isn't bound", IRenderingService::kInterfaceName);
    }
    if (services_.skyboxMap == nullptr) {
      return reporter.AppendFormat("Waiting for interface %s that isn't bound", IKilnstarSkyboxMap::kInterfaceName);
    }
    IItemDatabase* items = services_.items;
    if (items == nullptr) {
      return reporter.AppendFormat("Waiting for interface %s that isn't bound", IItemDatabase::kInterfaceName);
    }
    // Found once. The flag lets later passes skip the three interface checks while they wait for
    // the octree; the data itself may still be loading, which ReadinessPhase2 waits for.
    item_ = items->FindItem(kResourcesItem);
    itemData_ = item_.GetDataRef();
    resourcesAcquired_ = true;
  }
  MakeOctree();
  // With the galaxy's services bound the map waits for its octree: a queue
  // provider and a queue its sector jobs go to.
  const bool galaxy = services_.sectors != nullptr && services_.access != nullptr;
  // Without an octree and with the sectors or the system access missing, the phase still passes
  // and the map runs without stars from the octree. That is why the methods below test octree_ for
  // null.
  if ((octree_ == nullptr && galaxy) || (octree_ != nullptr && !octree_->Bind())) {
    return reporter.AddReasonText(GalaxyOctree::kNotReadyReason);
  }
  externalGalaxies_ = true;
  return true;
}

// Can be entered many times. Each step skips what an earlier pass made, and effectsCreated_ is set
// at the very end, so a false return part way through costs no finished work.
bool GalaxyMapRenderer::ReadinessPhase2(ReadinessReporter& reporter) {
  if (effectsCreated_) return true;
  LookUp();
  IRenderingService* rendering = services_.rendering;
  if (rendering == nullptr) {
    return reporter.AppendFormat("Waiting for interface %s that isn't bound", IRenderingService::kInterfaceName);
  }
  if (!itemData_.IsLoaded()) return AppendItemDataWait(&reporter, item_, itemData_);
  LoadMarkerModels();
  o3dDevice* device = rendering->GetDevice();
  // Without a device the target is left out and the phase goes on. With a device a failed target
  // ends the pass, and the next one tries again.
  if (device != nullptr && offscreenTarget_ == nullptr && !CreateOffscreenTarget(device)) return false;
  // The volume sets and fragments come before the map's sets and nodes: those take the parameters
  // created here, through FragmentOfBinding and MakeNodes.
  BuildVolumeSets(device, CurrentLevel());
  CreateFragments();
  oFragmentRenderManager* manager = rendering->GetRenderManager();
  // Three cases: with a device and a render manager the full set of items is made; with a device
  // alone MakeNodes makes box items that just keep their instances; without a device there are no
  // items.
  if (device != nullptr && manager != nullptr) {
    if (itemRenderer_ == nullptr) {
      itemRenderer_ = std::make_unique<ItemFragmentRenderer>(manager, device);
      itemRenderer_->Initialise();
    }
    if (sets_ == nullptr) {
      ResourceObject* scope = itemData_.Unit() != nullptr ? itemData_.Unit()->DataScope() : nullptr;
      MaterialParameterFilter* bindings[MapResourceSets::kBindings] = {};
      for (uint32_t b = 0; b < MapResourceSets::kBindings; ++b) {
        // A binding without a fragment keeps its null pointer in the array.
        if (const Fragment* fragment = FragmentOfBinding(b)) bindings[b] = fragment->parameters;
      }
      sets_ = std::make_unique<MapResourceSets>(
          itemRenderer_.get(), device, settings_,
          [scope](const char* name) { return FragmentMaterialHandle::FromName(name, scope, true); }, bindings,
          [this, scope](const char* name, ModelInstance** out) { return MakeModel(scope, name, out); });
    }
    // The package's materials still loading: the next pass tries again.
    if (!sets_->LoadGlobalSet()) return false;
    if (!MakeNodes(device, itemData_.Unit() != nullptr ? itemData_.Unit()->DataScope() : nullptr)) return false;
  } else if (device != nullptr) {
    MakeNodes(device, nullptr);
  }
  // sceneMapMode_ records that this renderer switched the mode on, so ReadinessPhase4 does not
  // switch off a mode it never set.
  if (IMapScene* scene = LookupScene(); scene != nullptr && !sceneMapMode_) {
    scene->SetMapMode(true);
    sceneMapMode_ = true;
  }
  effectsCreated_ = true;
  return true;
}

// Returns false while a named material has no data yet. Items made so far are kept and the next
// call fills the gaps, so it can be repeated until it returns true.
bool GalaxyMapRenderer::MakeNodes(o3dDevice* device, ResourceObject* scope) {
  const uint32_t sides[2] = {Record::kVolumeEffectA, Record::kVolumeEffectB};
  if (itemRenderer_ == nullptr) {
    // Without a render manager the box items only keep their instances (a
    // run that draws them with its own pass); they take no material.
    for (std::vector<VolumeGpu>* set : {&gpuA_, &gpuB_}) {
      for (VolumeGpu& entry : *set) {
        for (uint32_t side = 0; side < 2; ++side) {
          // Skips a side that already has its item and a side whose effect has no name in the
          // settings.
          if (entry.boxes[side] != nullptr || settings_.Name(sides[side]).empty()) continue;
          entry.boxes[side] = new BoxItem(nullptr, FragmentMaterialHandle(), entry.parameters[side], device);
        }
      }
    }
    return true;
  }
  bool all = true;
  // A name the record lacks makes no item; a named material still loading
  // is tried again.
  const auto material = [&](const std::string& name, FragmentMaterialHandle* out) {
    if (name.empty()) return false;
    *out = FragmentMaterialHandle::FromName(name.c_str(), scope, true);
    if (out->Data() != nullptr) return true;
    // Cleared only for a named material that is still loading. A missing name also returns false
    // but leaves this true, or an effect the record simply lacks would hold up the readiness phase
    // for good.
    all = false;
    return false;
  };
  FragmentMaterialHandle handle;
  // The first batch stands for them all: they are made in one go from the same material, so either
  // none or all of them exist.
  if (pointBatches_[0] == nullptr && material(settings_.Name(Record::kSpriteLayerEffect), &handle)) {
    // The point batches draw with the sprite layer's fragment's parameters.
    const Fragment* source = FragmentOf(Record::kSpriteLayerEffect);
    for (BillboardListItem*& batch : pointBatches_) {
      batch =
          new BillboardListItem(itemRenderer_.get(), handle, source != nullptr ? source->parameters : nullptr, device);
    }
  }
  for (std::vector<VolumeGpu>* set : {&gpuA_, &gpuB_}) {
    for (VolumeGpu& entry : *set) {
      for (uint32_t side = 0; side < 2; ++side) {
        if (entry.boxes[side] == nullptr && material(settings_.Name(sides[side]), &handle)) {
          entry.boxes[side] = new BoxItem(itemRenderer_.get(), handle, entry.parameters[side], device);
        }
      }
    }
  }
  return all;
}

// Drops the record of the last submission before the items it was made from. The pointers are set
// to null, which makes a second call harmless and lets MakeNodes create the items again.
void GalaxyMapRenderer::ReleaseNodes() {
  submittedNodes_.clear();
  for (BillboardListItem*& batch : pointBatches_) {
    if (batch != nullptr) batch->Release();
    batch = nullptr;
  }
  for (std::vector<VolumeGpu>* set : {&gpuA_, &gpuB_}) {
    for (VolumeGpu& entry : *set) {
      for (BoxItem*& box : entry.boxes) {
        if (box != nullptr) box->Release();
        box = nullptr;
      }
    }
  }
}

void GalaxyMapRenderer::LoadMarkerModels() {
  markers_.Load(itemData_.Unit() != nullptr ? itemData_.Unit()->DataScope() : nullptr);
  for (uint32_t i = 0; i < MapMarkerModels::kLists; ++i) markerModels_[i] = markers_.Model(i);
}

// The result says whether the model's data is there, not whether an instance was made: with the
// data loaded but no rendering service it returns true with a null *out. When it returns false,
// *out is left unwritten. The name "arrow" is looked up as "arrow:mdl2".
bool GalaxyMapRenderer::MakeModel(ResourceObject* scope, const char* name, ModelInstance** out) {
  const ResourceRef model(oStringA(name) + ":mdl2", scope);
  if (!model.HasData()) return false;
  IRenderingService* rendering = services_.rendering;
  *out = rendering != nullptr ? ModelInstance::Create(LookupInterface<MaterialBindingProvider>(),
                                                      rendering->GetModelManager(), rendering->GetRenderValue(), scope,
                                                      reinterpret_cast<const omModel2Model*>(model.DataAddress()),
                                                      nullptr, 0, nullptr, 0)
                              : nullptr;
  if (*out != nullptr) (*out)->SetUniformScale(1.0f);
  return true;
}

// Undoes the readiness work. The passes are left first, so no frame or view can touch the octree
// and items while they go. The destructor repeats most of these steps for an object that is
// destroyed without this phase.
bool GalaxyMapRenderer::ReadinessPhase4(ReadinessReporter&) {
  SubscriberSlot::UnsubscribeFrameUpdate(frameSlot_, kFramePass);
  LeaveViewPass();
  if (octree_ != nullptr) octree_->Reset();
  // The highlighted systems go back to their manager while it still exists.
  highlights_.Clear();
  ReleaseGpuObjects();
  // The scene leaves the map mode this renderer switched it into.
  if (sceneMapMode_) {
    // Skipped when UpdateBackground has already taken the scene out of map mode after its capture,
    // since that clears sceneMapMode_ too.
    if (IMapScene* scene = LookupScene()) scene->SetMapMode(false);
    sceneMapMode_ = false;
  }
  return true;
}

// A level set directly in the services wins over the graphics settings' current one. The result
// can be null, and callers then skip what depends on it or keep their defaults.
const GalaxyMapLevel* GalaxyMapRenderer::CurrentLevel() const {
  if (services_.mapLevel != nullptr) return services_.mapLevel;
  RenderFeatureSet* features = services_.graphics != nullptr ? services_.graphics->GetRenderFeatureSet() : nullptr;
  return features != nullptr ? features->galaxyMap.Current() : nullptr;
}

// The target takes the back buffer's format. In background mode its size may come from the
// background level's texture size, which is passed as 0 when there is no graphics service, feature
// set or level. False means there was no back buffer or the texture could not be created.
bool GalaxyMapRenderer::CreateOffscreenTarget(o3dDevice* device) {
  const o3dSurface* back = device->GetBackBufferSurface();
  if (back == nullptr) return false;
  uint32_t backgroundSize = 0;
  if (IGraphicsManager* graphics = services_.graphics) {
    if (RenderFeatureSet* features = graphics->GetRenderFeatureSet()) {
      if (const GalaxyBackgroundLevel* level = features->galaxyBackground.Current()) {
        backgroundSize = level->textureSize;
      }
    }
  }
  const map_renderer::TargetSize size =
      map_renderer::OffscreenTargetSize(backgroundMode_, backgroundSize, back->Width(), back->Height());
  offscreenTarget_ =
      device->CreateTexture(back->Format(), size.width, size.height, 1, kOffscreenTargetFlags, kOffscreenTargetName);
  return offscreenTarget_ != nullptr;
}

// Without a level both caches stay empty; LoadVolumes then counts only an empty list of names as
// ready.
void GalaxyMapRenderer::BuildVolumeSets(o3dDevice* device, const GalaxyMapLevel* level) {
  if (level == nullptr) return;
  BuildVolumeSet(device, cacheA_, gpuA_, level->highResNebulasCount, level->highResNebulaDimensions);
  BuildVolumeSet(device, cacheB_, gpuB_, level->lowResNebulasCount, level->lowResNebulaDimensions);
}

void GalaxyMapRenderer::BuildVolumeSet(o3dDevice* device, density_volumes::VolumeCache& cache,
                                       std::vector<VolumeGpu>& gpu, uint32_t count, uint32_t edge) {
  if (count == 0) return;
  // The first call fixes the count and the edge. A later call with another level adds no slots and
  // keeps the old edge until ReleaseGpuObjects empties the cache. A count of 4 with an edge of 64
  // gives four entries, each with a 64 x 64 x 64 texture. The cache's slots and the GPU entries
  // share one index, so the two lists must keep the same length.
  if (cache.slots.empty()) {
    cache.edge = edge;
    cache.slots.resize(count);
    gpu.resize(count);
  }
  const oStringA sides[2] = {oStringA(settings_.Name(Record::kVolumeEffectA).c_str()),
                             oStringA(settings_.Name(Record::kVolumeEffectB).c_str())};
  for (VolumeGpu& entry : gpu) {
    for (uint32_t side = 0; side < 2; ++side) {
      // Block, registry and parameters are made together, so the block alone shows that a side is
      // complete.
      if (entry.blocks[side] != nullptr) continue;
      entry.blocks[side] = VolumeParameterBlock::Create(sides[side]);
      // A registry for each side of each entry. The effect names repeat from entry to entry, and
      // separate registries keep one volume's texture and sample count from reaching another
      // volume's box.
      entry.registries[side] = std::make_unique<MapParameterRegistry>();
      entry.blocks[side]->Bind(*entry.registries[side]);
      entry.parameters[side] = MapFragmentParameters::Create(entry.registries[side]->Find(oSymbol(sides[side])));
    }
    if (entry.texture == nullptr && device != nullptr) {
      // Uses the cache's edge and not the argument, so a texture created by a later call still
      // matches the size the cache was set up with. Without a device the texture stays null and a
      // later call can add it.
      entry.texture = device->CreateVolumeTexture(kVolumeFormat, cache.edge, cache.edge, cache.edge, 1, 0);
    }
    if (entry.texture != nullptr) {
      for (VolumeParameterBlock* block : entry.blocks)
        (*block)[VolumeParameterBlock::pVolumeTexture].SetTexture(entry.texture);
    }
  }
}

// Makes the fragments in the order of kFragmentWords. FragmentOf relies on that order: the last
// one is the variant without depth test, named after its word's effect with a suffix, so "line"
// would become "line_nodepth".
void GalaxyMapRenderer::CreateFragments() {
  if (!fragments_.empty()) return;
  fragments_.reserve(kFragmentCount);
  for (uint32_t i = 0; i < kFragmentCount; ++i) {
    Fragment fragment;
    fragment.word = kFragmentWords[i];
    const std::string& name = settings_.Name(fragment.word);
    if (i + 1 == kFragmentCount) {
      char noDepth[256];
      std::snprintf(noDepth, sizeof(noDepth), "%s_nodepth", name.c_str());
      fragment.effectName = oStringA(noDepth);
    } else {
      fragment.effectName = oStringA(name.c_str());
    }
    fragment.block = StarParameterBlock::Create(fragment.effectName);
    // Bound before the lookup, so that the registry has an entry under the effect's name for Find
    // to return.
    fragment.block->Bind(parameters_);
    fragment.parameters = MapFragmentParameters::Create(parameters_.Find(oSymbol(fragment.effectName)));
    fragments_.push_back(std::move(fragment));
  }
  // The cells the frame pass keeps constant (the layers and blends) are in
  // place before any item takes its material, which picks its render layer
  // from them.
  UpdateParameterBlocks();
}

// A binding word of 0 means that the binding has no fragment. The no-depth binding asks for the
// variant at the end of the list and not for the plain fragment of its word.
const GalaxyMapRenderer::Fragment* GalaxyMapRenderer::FragmentOfBinding(uint32_t binding) const {
  if (binding >= MapResourceSets::kBindings || kBindingWords[binding] == 0) return nullptr;
  return FragmentOf(kBindingWords[binding], binding == kNoDepthBinding);
}

// Returns null until the full list exists. The pointer goes into fragments_ and is good until
// ReleaseGpuObjects clears the list.
const GalaxyMapRenderer::Fragment* GalaxyMapRenderer::FragmentOf(uint32_t word, bool noDepth) const {
  if (fragments_.size() != kFragmentCount) return nullptr;
  if (noDepth) return word == Record::kLineEffect ? &fragments_[kFragmentCount - 1] : nullptr;
  // Stops before the last fragment, so a plain request never gets the variant without depth test.
  for (uint32_t i = 0; i + 1 < kFragmentCount; ++i) {
    if (fragments_[i].word == word) return &fragments_[i];
  }
  return nullptr;
}

// Called from ReadinessPhase4 and from the destructor, so it must stand being run twice: whatever
// it releases is set to null or cleared. It also clears effectsCreated_, after which
// ReadinessPhase2 builds everything anew.
void GalaxyMapRenderer::ReleaseGpuObjects() {
  // The named external galaxies go first, then the models and render
  // objects of the sets.
  externalGalaxies_ = false;
  for (const omModelLods*& model : markerModels_) model = nullptr;
  markers_.Release();
  // The nodes and the sets were created with itemRenderer_'s pointer, so the item renderer goes
  // after both.
  ReleaseNodes();
  sets_.reset();
  itemRenderer_.reset();
  if (tweaks_ != nullptr) tweaks_->ReleaseFades();
  // The items are gone; variants that still hold a fragment's parameters
  // write nothing once they are detached from the registry's sets.
  for (Fragment& fragment : fragments_) {
    fragment.parameters->Detach();
    fragment.parameters->Release();
    fragment.block->Release();
  }
  fragments_.clear();
  for (std::vector<VolumeGpu>* set : {&gpuA_, &gpuB_}) {
    for (VolumeGpu& entry : *set) {
      // Variants may hold a side's parameters longer than its registry.
      for (MapFragmentParameters* parameters : entry.parameters) {
        if (parameters == nullptr) continue;
        parameters->Detach();
        parameters->Release();
      }
      for (VolumeParameterBlock* block : entry.blocks) {
        if (block != nullptr) block->Release();
      }
      if (entry.texture != nullptr) entry.texture->Release();
      if (entry.transfer != nullptr) entry.transfer->Release();
    }
    set->clear();
  }
  volumeNames_.clear();
  preparation_.Clear();
  // The entries were built over *volumeStreams_, so they go before the streams.
  volumeEntries_.reset();
  volumeStreams_.reset();
  // Empty caches let the next BuildVolumeSet take its count and edge from the level that is
  // current then.
  cacheA_ = density_volumes::VolumeCache();
  cacheB_ = density_volumes::VolumeCache();
  if (offscreenTarget_ != nullptr) offscreenTarget_->Release();
  offscreenTarget_ = nullptr;
  if (cube_ != nullptr) cube_->Release();
  cube_ = nullptr;
  // The fragments' blocks were bound to this registry; it is replaced after they have been
  // released.
  parameters_ = MapParameterRegistry();
  effectsCreated_ = false;
}

// Joins the passes even when no level of detail is known; what follows needs the level and is
// skipped without it.
void GalaxyMapRenderer::OnActivated() {
  LookUp();
  SubscriberSlot::SubscribeFrameUpdate(frameSlot_, kFramePass);
  JoinViewPass();
  const GalaxyMapLevel* level = CurrentLevel();
  if (level == nullptr) return;
  if (services_.queue != nullptr) services_.queue->Reconfigure(focusPosition_, level->milkyWayInstancesCount);
  // From the starting values, so that enabling the map again does not
  // scale them twice.
  const Appearance initial;
  // With a brightness of 2 the alpha is twice its starting value after the first activation and
  // still twice after the second, where scaling the current value would give four times.
  appearance_.milkyWayAlphaLevel0 = initial.milkyWayAlphaLevel0 * level->milkywayInstancesBrightness;
  appearance_.milkyWaySizeLevel0 = initial.milkyWaySizeLevel0 * level->milkywayInstancesSize;
}

// The GPU objects stay, so the map can be activated again without going through readiness. The
// prepared nebulae came from the octree that is reset here, so their list goes as well.
void GalaxyMapRenderer::OnDeactivated() {
  SubscriberSlot::UnsubscribeFrameUpdate(frameSlot_, kFramePass);
  LeaveViewPass();
  if (octree_ != nullptr) octree_->Reset();
  preparation_.Clear();
}

// Both a slot that was never joined and one that has been removed count as outside.
bool GalaxyMapRenderer::InFramePass() const {
  const uint32_t state = frameSlot_.GetState();
  return state != SubscriberSlot::kNone && state != SubscriberSlot::kRemoved;
}

// One frame of the map. The capture check in UpdateBackground is given whether layer queries were
// still pending, so the queries are looked at first. The parameter cells are written before
// UpdateAdjustmentMode runs, so a change between the normal and the schematic view reaches the
// cells in the next frame.
bool GalaxyMapRenderer::Update(float frameTime) {
  EarlyFrameUpdate(frameTime);
  // Kept for StarValues, which the view pass reads when it draws the stars.
  frameTime_ = frameTime;
  UpdateHighlights(frameTime);
  UpdateBackground(FinishOldLayerQueries());
  IMapScene* scene = services_.scene;
  if (scene != nullptr) scene->SetEffectParameter(kGlowFalloffParameter, frame_.glowSuppression ? 0.0f : 1.0f);
  UpdateParameterBlocks();
  // The markers and the overlay are placed relative to the map camera. Without a view they are not
  // touched and stay where they were last put.
  if (services_.view != nullptr) {
    oMatrix44 camera;
    services_.view->GetMapCamera(&camera);
    cameraOrientation_ = map_frame::CameraOrientation(camera);
    UpdateMarkers(camera);
    UpdateDensityOverlay(camera);
  }
  UpdateAdjustmentMode(frameTime);
  UpdateGridLabels();
  if (scene != nullptr) scene->SetFinalPassValue(frame_.glowPass);
  return false;
}

// The hovered and the selected system become candidates only if StarCandidate accepts them,
// otherwise null is passed. The update runs even without a view, so the highlights get the frame
// time in that case too.
void GalaxyMapRenderer::UpdateHighlights(float frameTime) {
  map_frame::HighlightCandidate hovered, selected;
  bool hasHovered = false, hasSelected = false;
  if (GalaxyMapView* view = services_.view) {
    StarSystemRef system;
    view->GetHoveredStarSystem(&system);
    hasHovered = map_frame::StarCandidate(system, &hovered);
    view->GetSelectedStarSystem(&system);
    hasSelected = map_frame::StarCandidate(system, &selected);
  }
  highlights_.Update(hasHovered ? &hovered : nullptr, hasSelected ? &selected : nullptr, frameTime,
                     frame_.highlightFadeLimit);
}

// View mode 2 lasts until the next frame and then falls back to 0. The nebula list is prepared
// ahead of drawing only in background mode or view mode 3.
bool GalaxyMapRenderer::EarlyFrameUpdate(float) {
  if (viewMode_ == 2) viewMode_ = 0;
  if (backgroundMode_ || viewMode_ == 3) PrepareNebulaList();
  return false;
}

// The nebula sort's view of the renderer outside a view: the metadata's
// names, the volume entries' priorities and the near limit.
class GalaxyMapRenderer::SortHost final : public nebula_volumes::INebulaSortHost {
 public:
  explicit SortHost(GalaxyMapRenderer& owner) : owner_(owner) {}
  const nebula_volumes::NameRecord* NameRecordOf(const nebula_volumes::Nebula& nebula) override {
    return owner_.NameRecordOf(nebula);
  }
  void NoteVolumeDistance(const std::string& name, float distance2) override {
    owner_.NoteVolumeDistance(name, distance2);
  }
  void SetNearLimit(float distance2) override { owner_.appearance_.nearLimit = distance2; }

 private:
  GalaxyMapRenderer& owner_;
};

// Chooses the nebulae for the background ahead of the views and gets their volumes loaded. It
// returns true at once without an octree, since there is nothing to prepare, and false while cells
// are still being generated.
bool GalaxyMapRenderer::PrepareNebulaList() {
  if (octree_ == nullptr) return true;
  // A list of another region is no longer the loaded one's.
  if (OctreeRebuilds() != preparedRebuild_) preparation_.Clear();
  // A list taken while cells are still generating would lack their
  // nebulae until the region is rebuilt.
  if (preparation_.List().empty() && !octree_->AllNodesGenerated()) return false;
  preparedRebuild_ = OctreeRebuilds();
  density_volumes::PrepareView view = lastLens_;
  // No view has been drawn yet, so DrawView has stored no lens. The position then comes from the
  // map view or, failing that, from the camera service. The negated test also catches a field of
  // view that is not a number.
  if (!(view.fovDegrees > 0.0f)) {
    oMatrix44 camera;
    if (services_.view != nullptr) {
      services_.view->GetMapCamera(&camera);
      view.camera = camera.translation;
    } else if (services_.camera != nullptr && services_.camera->GetTransform(&camera)) {
      view.camera = camera.translation;
    }
  }
  SortHost host(*this);
  const auto collect = [this](std::vector<nebula_volumes::Nebula>* out) {
    out->clear();
    // Walks the bodies without frustum planes, so nebulae behind the camera are taken too. Dark
    // nebulae are left out here; they are drawn as sprites and need no volume.
    for (OctreeEntryIterator<octree_walk::Bodies> it(*octree_); !it.Done(); it.Advance()) {
      nebula_volumes::Nebula nebula;
      if (NebulaOf(it.Current(), &nebula) && nebula.classByte < nebula_volumes::kDarkNebulaClass) {
        out->push_back(std::move(nebula));
      }
    }
  };
  const auto reset = [this] {
    ClearNebulaBoxes();
    VolumeStreams().Reset();
  };
  return preparation_.Prepare(collect, view, host, reset,
                              [this](nebula_volumes::VolumeSet set, const std::vector<std::string>& names) {
                                return MakeVolumesReady(set, names);
                              });
}

// Takes a picture of the map for use as a background. The capture needs finished layer queries, a
// fully generated octree and its volumes, and then as many ready frames as CountReadyFrame asks
// for.
void GalaxyMapRenderer::UpdateBackground(bool layerQueryPending) {
  if (capture_.Wanted()) {
    // The volumes are prepared whatever the rest says.
    const bool volumes = PrepareDensityVolumes();
    // The volumes are prepared in a statement of their own. Inside this condition the && would
    // skip the call as long as an earlier term is false, and the loading would start late.
    const bool ready = !layerQueryPending && octree_ != nullptr && octree_->AllNodesGenerated() && volumes;
    if (ready) {
      backgroundBrightness_ = settings_.backgroundBrightness;
      if (capture_.CountReadyFrame()) {
        if (IMapScene* scene = services_.scene) {
          scene->RenderMainViewInto(kBackgroundTarget, 1.0f, kBackgroundCaptureFlags, captureViewFlag_);
          scene->SetMapMode(false);
        }
        capture_.request = false;
        sceneMapMode_ = false;
      }
    } else if (services_.queue != nullptr) {
      // While something is missing the frame waits on the oldest layer job, so that the work the
      // capture depends on moves forward.
      services_.queue->WaitOldestJob();
    }
  }
  // State 2 is consumed here: it is reset at once, so the system view is closed and the background
  // marked valid one time per capture.
  if (capture_.state == 2) {
    capture_.state = 0;
    if (services_.view != nullptr) services_.view->CloseSystemView();
    backgroundBrightness_ = settings_.backgroundBrightness;
    backgroundValid_ = true;
  }
}

// Needs services_.view, which Update has tested before the call. It gathers the focus, the
// selection and the current location into one record and lets PlaceMarkers set the models.
void GalaxyMapRenderer::UpdateMarkers(const oMatrix44& camera) {
  if (sets_ == nullptr) return;
  ModelInstance* models[map_frame::kMapModels];
  for (uint32_t i = 0; i < map_frame::kMapModels; ++i) models[i] = sets_->Model(i);
  map_frame::MarkerFrame frame;
  frame.camera = camera;
  if (services_.camera != nullptr) {
    frame.hasFocus = true;
    frame.focus = services_.camera->CurrentFocus();
  }
  frame.zoom = zoom_;
  frame.markerScale = frame_.markerScale;
  frame.galaxy = galaxyOrientation_;
  // The view may hand back no reference or an empty one. The position is read only after Resolve
  // succeeds; until then the selection counts as absent.
  if (const SystemRequestRef* selected = services_.view->GetSelectedSystem(); selected != nullptr && *selected) {
    frame.hasSelection = selected->Resolve();
    if (frame.hasSelection) frame.selection = selected->GetPosition();
  }
  if (const SystemRequestRef* current = services_.view->GetLocationSystem(); current != nullptr && *current) {
    frame.hasTarget = current->Resolve();
    if (frame.hasTarget) {
      frame.target = current->GetPosition();
      const oVector4 eye = camera.translation;
      // Asks the scene about the line from the eye to the target. Without a scene the target
      // counts as not visible.
      frame.targetVisible =
          services_.scene != nullptr && services_.scene->IsVisibleFrom(eye, frame.target - eye, frame.target);
    }
  }
  map_frame::PlaceMarkers(models, frame);
}

// Shows the density at the focus's own system; before there is a focus it falls back to the cell
// stored by SetFocusCell.
void GalaxyMapRenderer::UpdateDensityOverlay(const oMatrix44& camera) {
  if (!frame_.densityOverlay || sets_ == nullptr || sets_->DensityMap() == nullptr) return;
  auto* overlay = static_cast<DensityMapQuadItem*>(sets_->DensityMap());
  overlay->SetCell(focus_ != nullptr ? focus_->FocusSystem() : focusCell_);
  overlay->SetMatrix(map_frame::DensityOverlayMatrix(camera));
}

// Returns what was seen before the wait. A frame that had to wait still reports pending, even if
// the wait finished the jobs, so the background capture holds off for one more frame.
bool GalaxyMapRenderer::FinishOldLayerQueries() {
  ISkyboxMapQueue* queue = services_.queue;
  if (queue == nullptr) return false;
  const auto anyPending = [](const milky_way::LayerRecord* begin, const milky_way::LayerRecord* end) {
    for (const milky_way::LayerRecord* r = begin; r != nullptr && r < end; ++r) {
      if (r->state.load(std::memory_order_acquire) == milky_way::kPending) return true;
    }
    return false;
  };
  const bool pending =
      anyPending(queue->SetABegin(), queue->SetAEnd()) || anyPending(queue->SetBBegin(), queue->SetBEnd());
  if (pending) queue->WaitJobsOlderThan(kLayerQueryAge);
  return pending;
}

star_field::StarFieldValues GalaxyMapRenderer::StarValues() const {
  star_field::StarFieldValues values;
  values.frameTime = frameTime_;
  values.nearLimit = appearance_.nearLimit;
  values.starFactor = appearance_.starFactor;
  values.kind41Factor = appearance_.kind41Factor;
  return values;
}

// The nebula pass's view of the renderer for one view: the octree's
// nebulae the view's planes reach, the prepared list, the metadata's volume
// names, the volume sets and their box items, the map's interface.
class GalaxyMapRenderer::NebulaHost final : public nebula_volumes::INebulaPassHost {
 public:
  NebulaHost(GalaxyMapRenderer& owner, const ViewDrawInput& view, ViewDrawing* out)
      : owner_(owner), view_(view), out_(out) {}

  std::vector<nebula_volumes::Nebula> VisibleNebulae() override {
    std::vector<nebula_volumes::Nebula> nebulae;
    owner_.CollectNebulae(view_.planes, &nebulae);
    return nebulae;
  }
  // Its volumes are made ready by the early-frame pass (PrepareNebulaList).
  const std::vector<nebula_volumes::Nebula>& PreparedList(size_t* mostPixels, size_t* planeSide) override {
    *mostPixels = owner_.preparation_.Chosen();
    *planeSide = owner_.preparation_.PlaneSide();
    return owner_.preparation_.List();
  }
  const nebula_volumes::NameRecord* NameRecordOf(const nebula_volumes::Nebula& nebula) override {
    return owner_.NameRecordOf(nebula);
  }
  // A name without a volume gives -1, which Entry turns into null, so the index can be passed on
  // without a check.
  int32_t VolumeIndex(const std::string& name) override {
    const auto it = owner_.volumeNames_.find(name);
    return it != owner_.volumeNames_.end() ? static_cast<int32_t>(it->second.index) : -1;
  }
  bool HasVolumeTexture(nebula_volumes::VolumeSet set, int32_t index) override {
    const VolumeGpu* entry = Entry(set, index);
    // The texture can exist from BuildVolumeSet on, while the transfer texture and the held name
    // come with the loaded volume. The texture alone would therefore let an unfilled volume be
    // drawn.
    return entry != nullptr && entry->texture != nullptr && entry->transfer != nullptr && !entry->held.empty();
  }
  bool MakeVolumesReady(nebula_volumes::VolumeSet set, const std::vector<std::string>& names) override {
    return owner_.MakeVolumesReady(set, names);
  }
  void NoteVolumeDistance(const std::string& name, float distance2) override {
    owner_.NoteVolumeDistance(name, distance2);
  }
  void SetNearLimit(float distance2) override { owner_.appearance_.nearLimit = distance2; }
  bool MapViewLens(float* fovDegrees, float* viewportHeight) override {
    // Without a usable lens it returns false and leaves both outputs unwritten. The field of view
    // goes out in degrees: 1.0472 radians become about 60.
    if (!(view_.fieldOfView > 0.0f) || !(view_.viewportHeight > 0.0f)) return false;
    *fovDegrees = view_.fieldOfView * kDegreesPerRadian;
    *viewportHeight = view_.viewportHeight;
    return true;
  }
  void AppendInstance(nebula_volumes::VolumeSet set, int32_t index, nebula_volumes::Fragment fragment, uint32_t samples,
                      const oMatrix44& world, const oMatrix44& inverse) override {
    VolumeGpu* entry = Entry(set, index);
    if (entry == nullptr) return;
    // Fragment kA uses side 0, the other one side 1. A side has one parameter block for its
    // instances, so the sample count of the last instance appended holds for the whole box item.
    const uint32_t side = fragment == nebula_volumes::Fragment::kA ? 0 : 1;
    if (VolumeParameterBlock* block = entry->blocks[side]) {
      (*block)[VolumeParameterBlock::pSamplesCount].SetInt(static_cast<int32_t>(samples));
      (*block)[VolumeParameterBlock::pVolumeTexture].SetTexture(entry->texture);
      (*block)[VolumeParameterBlock::pTransferFunctionTexture].SetTexture(entry->transfer);
    }
    // The side's parameters are the box item's own: the changed cells reach
    // its next draw.
    if (BoxItem* box = entry->boxes[side]) box->Add(MakeBoxInstance(world, inverse));
  }
  bool NebulaNamesShown() override {
    return owner_.services_.mapUi != nullptr && owner_.services_.mapUi->GetUiState(kNebulaNamesOption);
  }
  bool InsideView(oVector4 position) override { return view_.planes.ContainsPoint(position) > 0; }
  void DrawDarkNebulae(const std::vector<nebula_volumes::Nebula>& dark) override {
    owner_.darkNebulaList_.clear();
    for (const nebula_volumes::Nebula& nebula : dark) {
      owner_.darkNebulaList_.push_back({nebula.identity, nebula.position, nebula.sizeField});
    }
    owner_.DrawDarkNebulaSprites(view_, out_);
  }

 private:
  static constexpr float kDegreesPerRadian = 57.29577951308232f;
  // Index and size are checked here for the other methods: a negative index or one past the end
  // gives null.
  VolumeGpu* Entry(nebula_volumes::VolumeSet set, int32_t index) {
    std::vector<VolumeGpu>& entries = set == nebula_volumes::VolumeSet::kA ? owner_.gpuA_ : owner_.gpuB_;
    return index >= 0 && static_cast<size_t>(index) < entries.size() ? &entries[index] : nullptr;
  }
  GalaxyMapRenderer& owner_;
  const ViewDrawInput& view_;
  ViewDrawing* out_;
};

// Collects everything one view shows into out and submits nothing itself, apart from filling the
// box items and point batches. SubmitView passes the same record for view after view, so each list
// in it has to be emptied before it is filled, even when its part of the map is switched off.
void GalaxyMapRenderer::DrawView(const ViewDrawInput& view, ViewDrawing* out) {
  const oVector4 eye = view.camera.translation;
  // Remembered for PrepareNebulaList, which runs in the frame pass, where no view is at hand.
  lastLens_.camera = eye;
  lastLens_.fovDegrees = view.fieldOfView * 57.29577951308232f;
  lastLens_.pixels = view.viewportHeight;
  const float r = appearance_.outerRadius;
  // Set before anything else because the route lines at the end ask this fade for their strength
  // at each point.
  out->fade.Set(oVector4::Zero(), eye, view.focus, oVector4(r, r, r, r),
                oVector4(view.blend, view.blend, view.blend, view.blend));
  out->grid.clear();
  if (services_.mapUi != nullptr && services_.mapUi->GetUiState(kShowGridOption)) {
    map_scene::BuildGrid(view.focus, view.cameraDistance, kGridLineWidth, &out->grid);
  }
  // The marker lists go with the star field's lists.
  out->stars.Begin();
  // Without an octree or the view's answers the star lists stay as Begin left them.
  if (octree_ != nullptr && view.queries != nullptr) {
    star_field::StarFieldView stars = view.stars;
    stars.camera = eye;
    stars.focus = view.focus;
    stars.cameraDistance = view.cameraDistance;
    const star_field::StarFieldReceivers receivers{services_.labels, nullptr};
    star_field::DrawStars(*octree_, view.planes, StarValues(), stars, *view.queries, &out->stars, nullptr, &receivers);
  }
  map_scene::FlushMarkerLists(out->stars.markers, markerModels_, services_.markerBatch, view.markerView);
  // Gathers labels from two sources, the region names here and the nebulae further down, so
  // HandLabels is called once, after both.
  name_labels::LabelList labels;
  CollectLabels(view.planes, eye, &labels);
  out->skyObjects.clear();
  if (IKilnstarSkyboxMap* sky = services_.skyboxMap) {
    const map_scene::SkyObjectColours colours{skyColours_, 6, {0, 0}};
    map_scene::DrawSkyObjects(
        sky->PositionsBegin(), sky->PositionsEnd(), view.camera,
        map_scene::SkyObjectCacheSlot(view.passBit ? map_scene::kPassBit : 0, view.record),
        [this](const char* name) { return ExternalGalaxyIndex(name); }, colours, &skyOrientations_, &out->skyObjects);
  }
  // The boxes are this view's, the dark nebulae' sprites too.
  ClearNebulaBoxes();
  out->darkNebulae.clear();
  darkNebulaList_.clear();
  // The boxes and the dark nebulae were emptied above whatever this says, so with the stars hidden
  // the old nebulae disappear and do not linger from the last view.
  if (view.starsShown) {
    DrawMilkyWayLayers(milky_way::LayerSet::kA, view.passBit);
    DrawMilkyWayLayers(milky_way::LayerSet::kB, view.passBit);
    DrawMassiveStars(view.passBit);
    // The nebula pass ends with the dark nebulae.
    nebula_volumes::NebulaPassSettings settings;
    // Without a level the pass settings keep their defaults.
    if (const GalaxyMapLevel* level = CurrentLevel()) {
      settings.lowResSamples = level->lowResSamplesCount;
      settings.highResSamples = level->highResSamplesCount;
      settings.nebulaLimit = level->nebulasCount;
      settings.backgroundLimit = level->nebulasInBackgroundCount;
    }
    NebulaHost host(*this, view, out);
    nebula_volumes::NebulaView nebulaView;
    nebulaView.camera = eye;
    nebulaView.viewMode = viewMode_;
    nebulaView.backgroundMode = backgroundMode_;
    nebulaLabels_.clear();
    nebula_volumes::NebulaPass(host, settings).DrawNebulae(nebulaView, nebulaLabels_);
    name_labels::AppendNebulaLabels(nebulaLabels_, &labels);
  }
  HandLabels(&labels);
  out->outlines.clear();
  IKilnstarSkyboxMap* sky = services_.skyboxMap;
  if (sky != nullptr && services_.mapUi != nullptr && services_.mapUi->GetUiState(kConstellationsOption)) {
    // OutlineCentroid walks the lines as raw floats and steps this many from one line to the next.
    // SkyOutlineLine must therefore stay a struct of floats that begins with the points.
    constexpr uint32_t kLineFloats = sizeof(SkyOutlineLine) / sizeof(float);
    // The lock covers the whole walk over the ready sets. The segments are copied into out, so
    // nothing refers to the sets after Unlock; a return added inside this loop would leave the
    // lock held.
    sky->Lock();
    for (const SkyOutlineSet& set : sky->ReadyOutlineSets()) {
      if (set.lines.empty()) continue;
      const oVector4 centroid = map_scene::OutlineCentroid(reinterpret_cast<const float*>(set.lines.data()),
                                                           static_cast<uint32_t>(set.lines.size()), kLineFloats);
      const float alpha = map_scene::OutlineAlpha(centroid, view.focus, eye);
      // One alpha holds for the whole set, so a set that is too faint is skipped without looking
      // at its lines. Written as a negation, the test also drops an alpha that is not a number.
      if (!(alpha > map_scene::kOutlineDrawnAbove)) continue;
      for (const SkyOutlineLine& line : set.lines) {
        out->outlines.push_back({oVector4(line.start[0], line.start[1], line.start[2], 0.0f),
                                 oVector4(line.end[0], line.end[1], line.end[2], 0.0f), alpha,
                                 oVector4(line.colour[0], line.colour[1], line.colour[2], line.colour[3])});
      }
    }
    sky->Unlock();
  }
  DrawSystemMarkers(eye, view.focus, &out->systemMarkers);
  out->route.clear();
  // In direct system mode the route is not drawn; its list was emptied just above, so no lines
  // remain from an earlier view.
  const bool directSystem = services_.view != nullptr && services_.view->IsDirectSystemMode();
  const std::vector<RouteSegment>* segments = services_.route != nullptr ? services_.route->DrawnSegments() : nullptr;
  if (segments != nullptr && !directSystem) {
    const MapViewFade& fade = out->fade;
    map_scene::AppendRouteLines(
        *segments, kDefaultRouteLineStyles, [&fade](oVector4 p) { return fade.FadeFactor(p); }, &out->route);
  }
}

void GalaxyMapRenderer::DrawDarkNebulaSprites(const ViewDrawInput& view, ViewDrawing* out) {
  dark_nebulae::DrawSettings nebulae;
  nebulae.camera = view.camera;
  nebulae.passBit = view.passBit;
  nebulae.record = view.record;
  const RenderFeatureSet* features =
      services_.graphics != nullptr ? services_.graphics->GetRenderFeatureSet() : nullptr;
  // Without a feature set the lowest index, 0, is used.
  nebulae.quality = features != nullptr ? static_cast<uint32_t>(features->galaxyMap.GetLevel()) : 0u;
  nebulae.levels = &nebulaLevels_;
  nebulae.templates = &templates_;
  nebulae.offsetScale = appearance_.nebulaOffsetScale;
  nebulae.spriteSizeScale = appearance_.nebulaSpriteSizeScale;
  dark_nebulae::DrawDarkNebulae(darkNebulaList_, nebulae, &nebulaCache_, &out->darkNebulae);
}

// Takes the instances out of the boxes but keeps the items, so the next view can fill them again.
void GalaxyMapRenderer::ClearNebulaBoxes() {
  for (std::vector<VolumeGpu>* set : {&gpuA_, &gpuB_}) {
    for (VolumeGpu& entry : *set) {
      for (BoxItem* box : entry.boxes) {
        if (box != nullptr) box->Clear();
      }
    }
  }
}

// Gives an entry a loaded volume's name and transfer texture. The entry owns one reference to the
// texture. An index past the set or an empty name changes nothing and returns false.
bool GalaxyMapRenderer::HoldVolume(nebula_volumes::VolumeSet set, uint32_t index, const std::string& name,
                                   o3dTexture* transfer) {
  std::vector<VolumeGpu>& entries = set == nebula_volumes::VolumeSet::kA ? gpuA_ : gpuB_;
  if (index >= entries.size() || name.empty()) return false;
  VolumeGpu& entry = entries[index];
  // The entry's last volume is no longer there.
  if (!entry.held.empty()) volumeNames_.erase(entry.held);
  // The new reference is taken before the old one is dropped. LoadVolumes passes the entry's own
  // transfer texture, and releasing it first could destroy it before it is stored again.
  if (transfer != nullptr) transfer->AddRef();
  if (entry.transfer != nullptr) entry.transfer->Release();
  entry.transfer = transfer;
  entry.held = name;
  volumeNames_[name] = VolumeName{set, index};
  for (VolumeParameterBlock* block : entry.blocks) {
    if (block != nullptr) (*block)[VolumeParameterBlock::pTransferFunctionTexture].SetTexture(transfer);
  }
  return true;
}

// Builds the streams and the entries over them on first use and returns the entries. The callbacks
// hold this, so both must go before the renderer does.
density_volumes::VolumeEntries& GalaxyMapRenderer::VolumeStreams() {
  if (volumeStreams_ == nullptr) {
    volumeStreams_ = std::make_unique<density_volumes::DensityVolumeStreams>(
        [this](const std::string& name) {
          // A lookup set in the services replaces the resource lookup below.
          if (services_.volumeTextures) return services_.volumeTextures(name);
          ResourceObject* scope = itemData_.Unit() != nullptr ? itemData_.Unit()->DataScope() : nullptr;
          // A volume is built from its atlas's pixels: not before they stream in.
          return FindResidentTexture(name.c_str(), scope);
        },
        [this](const density_volumes::VolumeCache& of, uint32_t slot) {
          // The set is told by the cache's address: anything other than cacheA_ is taken for set
          // B, so only this renderer's two caches may be passed.
          std::vector<VolumeGpu>& gpu = &of == &cacheA_ ? gpuA_ : gpuB_;
          if (slot >= gpu.size()) return density_volumes::DensityVolumeStreams::SlotTextures{};
          // Hands out the address of the entry's transfer pointer so that the stream can fill it
          // in. The address stays good because the entry list is sized once, in BuildVolumeSet,
          // and not resized while in use.
          return density_volumes::DensityVolumeStreams::SlotTextures{gpu[slot].texture, &gpu[slot].transfer};
        },
        [](const std::string& line) { ObjectLogFormat(1, "GalaxyMapRenderer: %s", line.c_str()); },
        [this](const std::string& name) -> std::shared_ptr<void> {
          ResourceObject* scope = itemData_.Unit() != nullptr ? itemData_.Unit()->DataScope() : nullptr;
          auto parts = std::make_shared<TextureLevelRequests>();
          // Null tells the caller that nothing was requested. Otherwise the requests live as long
          // as the returned handle does.
          if (parts->Request(scope, oStringA(name.c_str())) == 0) return nullptr;
          return parts;
        });
    volumeEntries_ = std::make_unique<density_volumes::VolumeEntries>(*volumeStreams_);
  }
  return *volumeEntries_;
}

bool GalaxyMapRenderer::LoadVolumes(nebula_volumes::VolumeSet set, const std::vector<std::string>& names) {
  const bool high = set == nebula_volumes::VolumeSet::kA;
  density_volumes::VolumeCache& cache = high ? cacheA_ : cacheB_;
  // A set without slots can hold nothing, so it is ready only if nothing is asked of it.
  if (cache.slots.empty()) return names.empty();
  VolumeStreams();
  const bool resident = volumeEntries_->Gather(cache, names);
  // Each slot whose volume is built holds it under its name.
  std::vector<VolumeGpu>& gpu = high ? gpuA_ : gpuB_;
  for (uint32_t slot = 0; slot < cache.slots.size() && slot < gpu.size(); ++slot) {
    const std::string& name = cache.slots[slot].name;
    const density_volumes::VolumeEntry* entry = volumeEntries_->Find(name);
    // A slot that already holds its volume is passed over, which keeps the name map and the
    // parameter cells from being rewritten on every call.
    if (name.empty() || entry == nullptr || !entry->loaded || gpu[slot].held == name) continue;
    HoldVolume(set, slot, name, gpu[slot].transfer);
  }
  return resident;
}

// Does not rely on LoadVolumes's result but checks each name itself: it must be held in this set
// and have both textures. A volume placed through HoldVolume counts in the same way, and an empty
// list is ready.
bool GalaxyMapRenderer::MakeVolumesReady(nebula_volumes::VolumeSet set, const std::vector<std::string>& names) {
  LoadVolumes(set, names);
  const std::vector<VolumeGpu>& entries = set == nebula_volumes::VolumeSet::kA ? gpuA_ : gpuB_;
  for (const std::string& name : names) {
    const auto it = volumeNames_.find(name);
    if (it == volumeNames_.end() || it->second.set != set || it->second.index >= entries.size()) return false;
    const VolumeGpu& entry = entries[it->second.index];
    if (entry.texture == nullptr || entry.transfer == nullptr) return false;
  }
  return true;
}

void GalaxyMapRenderer::SetPreparedNebulae(std::vector<nebula_volumes::Nebula> list, size_t mostPixels,
                                           size_t planeSide) {
  preparation_.Set(std::move(list), mostPixels, planeSide);
  // Stores the current rebuild count with the list; with an older count PrepareNebulaList would
  // take the list for another region's and clear it.
  preparedRebuild_ = OctreeRebuilds();
}

const nebula_volumes::NameRecord* GalaxyMapRenderer::NameRecordOf(const nebula_volumes::Nebula& nebula) const {
  const INebulaNames* names = services_.nebulaNames;
  return names != nullptr ? names->Find(nebula_volumes::BodyKeyOf(nebula)) : nullptr;
}

// The volume-distance map is the volume entries' priorities.
void GalaxyMapRenderer::NoteVolumeDistance(const std::string& name, float distance2) {
  // Nebulae without a name have no volume to load, so they are passed over. The first named one
  // creates the entries.
  if (!name.empty()) VolumeStreams().UpdatePriority(name, distance2);
}

// FLT_MAX, the farthest distance, stands for a name without an entry. The entries are not created
// just to answer this.
float GalaxyMapRenderer::VolumePriority(const std::string& name) const {
  const density_volumes::VolumeEntry* entry = volumeEntries_ != nullptr ? volumeEntries_->Find(name) : nullptr;
  return entry != nullptr ? entry->priority : FLT_MAX;
}

// Turns an octree body into a nebula record, or returns false for a body without a star record or
// with a source above the dark nebula class. A star without a name leaves out->name as it was, so
// callers pass a fresh record each time.
bool GalaxyMapRenderer::NebulaOf(const OctreeBodyEntry& entry, nebula_volumes::Nebula* out) {
  const SectorStar* star = entry.request ? entry.request->Star() : nullptr;
  if (star == nullptr || star->source > nebula_volumes::kDarkNebulaClass) return false;
  const oVector4& p = entry.positionRadius;
  out->position = oVector4(p.x(), p.y(), p.z(), 0.0f);
  out->sizeField = static_cast<uint32_t>(star->radius);
  out->classByte = star->source;
  out->identity = star->address;
  out->catalogueKey = static_cast<uint32_t>(star->ownId);
  if (star->name) out->name = star->name.Get();
  return true;
}

// Unlike the collection in PrepareNebulaList this one is limited to the view's planes and keeps
// the dark nebulae, which DrawView needs for its sprites.
void GalaxyMapRenderer::CollectNebulae(const FrustumPlanes& planes, std::vector<nebula_volumes::Nebula>* out) const {
  out->clear();
  if (octree_ == nullptr) return;
  for (OctreeEntryIterator<octree_walk::Bodies> it(*octree_, &planes); !it.Done(); it.Advance()) {
    nebula_volumes::Nebula nebula;
    if (NebulaOf(it.Current(), &nebula)) out->push_back(std::move(nebula));
  }
}

void GalaxyMapRenderer::DrawSystemMarkers(oVector4 eye, oVector4 focus, std::vector<SystemMarker>* out) const {
  out->clear();
  // The map frame's positions are relative to the cell at its origin.
  const SystemAddress reference;
  // The index in this array is the marker's style: 0 for the marked list, 1 for the marked set. A
  // system in both lists gets two markers.
  const std::vector<SystemRequestRef>* lists[2] = {&markedList_, &markedSet_};
  for (uint32_t style = 0; style < 2; ++style) {
    for (const SystemRequestRef& system : *lists[style]) {
      // A system that does not resolve yet is left out of this view and tried again in the next.
      if (!system || !system.Resolve()) continue;
      SectorStar* star = system->Star();
      if (star == nullptr) continue;
      const float width = map_scene::MarkerWidth(sector_star::IsFaint(*star), markerWidthFaint_, markerWidthOther_);
      out->push_back({map_scene::MarkerPosition(star->Address(), star->offsets, reference), eye, focus, style, width});
    }
  }
}

// viewHub_ doubles as the record that the pass is joined, so a second call does nothing. Without a
// hub it stays null, and the next activation looks again.
void GalaxyMapRenderer::JoinViewPass() {
  if (viewHub_ != nullptr) return;
  viewHub_ = static_cast<SubscriberHub*>(LookupInterface(InterfaceIdFor<GamePhaseHubG>()));
  if (viewHub_ != nullptr) SubscriberSlot::SubscribeHub(viewSlot_, *viewHub_, kViewPass);
}

// Unsubscribes from the very hub that was joined, then clears the pointer so that JoinViewPass can
// run again.
void GalaxyMapRenderer::LeaveViewPass() {
  if (viewHub_ != nullptr) SubscriberSlot::UnsubscribeHub(viewSlot_, *viewHub_, kViewPass);
  viewHub_ = nullptr;
}

// Draws the main view and no other. The steps depend on each other: the batches are emptied,
// SubmitView fills viewDrawing_, FillViewBatches reads it, and the nodes filled during the drawing
// are submitted last.
bool GalaxyMapRenderer::UpdateViews(const void* viewList) {
  const auto* views = static_cast<const FrameViewList*>(viewList);
  const int32_t main = views != nullptr ? views->MainEntry() : 0;
  // The main entry is counted from 1, with 0 for none: entry 3 is read with At(2).
  if (main <= 0 || main > views->Count()) return false;
  const FrameViewList::Entry& entry = views->At(main - 1);
  // The map's view is a plain view: its flags hold the enable bit alone.
  const uint32_t flags = map_scene::kEnableBit;
  const bool passOnly = submissionMode_ != 0;
  if (!map_scene::TakesView(flags, passOnly)) return false;
  // Null while the sets are missing or the view's set cannot be made. The view is still drawn into
  // viewDrawing_ and the nodes are still submitted, so only the batches drop out.
  MapRenderItem* const* batches = ViewBatches(ViewKey(entry.scene), flags, passOnly);
  if (batches != nullptr) map_scene::EmptyViewBatches(batches);
  SubmitView(entry.camera);
  if (batches != nullptr) {
    const bool second = (flags & map_scene::kPassBit) != 0;
    FillViewBatches(batches, second);
    map_scene::SubmitBatches(batches, map_scene::ViewBatchOrder(nebulaDepth_), entry.scene);
  }
  SubmitNodes(entry.scene);
  return false;
}

map_scene::NodeSet GalaxyMapRenderer::Nodes() const {
  map_scene::NodeSet nodes;
  for (uint32_t i = 0; i < kPointBatches; ++i) nodes.pointBatches[i] = pointBatches_[i];
  for (const VolumeGpu& entry : gpuA_) {
    for (BoxItem* box : entry.boxes) {
      if (box != nullptr) nodes.volumesA.push_back(box);
    }
  }
  for (const VolumeGpu& entry : gpuB_) {
    for (BoxItem* box : entry.boxes) {
      if (box != nullptr) nodes.volumesB.push_back(box);
    }
  }
  return nodes;
}

uint32_t GalaxyMapRenderer::NebulaBoxes() const {
  size_t boxes = 0;
  for (const std::vector<VolumeGpu>* set : {&gpuA_, &gpuB_}) {
    for (const VolumeGpu& entry : *set) {
      for (const BoxItem* box : entry.boxes) boxes += box != nullptr ? box->Count() : 0;
    }
  }
  return static_cast<uint32_t>(boxes);
}

map_scene::NodeConditions GalaxyMapRenderer::NodeConditions() const {
  map_scene::NodeConditions c;
  c.viewMode = viewMode_;
  c.navigationMarkers = services_.mapUi != nullptr && services_.mapUi->GetUiState(kNavigationMarkersOption);
  if (const GalaxyMapView* map = services_.view) {
    const SystemRequestRef* selected = map->GetSelectedSystem();
    // A selection counts only once it resolves, since its place is not known before that.
    c.selectedResolved = selected != nullptr && *selected && selected->Resolve();
  }
  c.extra = switches_[kSubmitExtraNodes];
  c.last = switches_[kSubmitLastNode];
  return c;
}

void GalaxyMapRenderer::SubmitNodes(FragmentScene* scene) {
  const map_scene::NodeSet nodes = Nodes();
  // Lit as the view's batches are, or the item renderer leaves them out.
  LightingEnvironment* lighting =
      services_.graphics != nullptr ? services_.graphics->GetLightingEnvironment(0) : nullptr;
  const std::vector<MapRenderItem*> order = map_scene::NodeOrder(nodes, NodeConditions());
  for (MapRenderItem* node : order) {
    // Fills in a missing environment only, so one that an item already has is kept.
    if (node->lightingEnvironment == nullptr && lighting != nullptr) node->SetLightingEnvironment(lighting);
  }
  submittedNodes_ = map_scene::SubmitNodes(order, scene);
}

// Views without a scene share one key, FrameViewList's capacity.
uint32_t GalaxyMapRenderer::ViewKey(const FragmentScene* scene) {
  return scene != nullptr ? scene->sceneBitNumber : FrameViewList::kCapacity;
}

MapRenderItem* const* GalaxyMapRenderer::ViewBatches(uint32_t key, uint32_t flags, bool passOnly) {
  if (sets_ == nullptr || !sets_->EnsureViewSet(key, flags, passOnly)) return nullptr;
  const MapResourceSets::ViewRecord* record = sets_->RecordOf(key);
  if (record == nullptr) return nullptr;
  // The item renderer leaves out an item without a lighting environment:
  // the batches are unlit and take the graphics service's first.
  LightingEnvironment* lighting =
      services_.graphics != nullptr ? services_.graphics->GetLightingEnvironment(0) : nullptr;
  for (MapRenderItem* item : record->items) {
    if (item != nullptr && item->lightingEnvironment == nullptr && lighting != nullptr) {
      item->SetLightingEnvironment(lighting);
    }
  }
  return record->items;
}

// Turns the view's drawing into the content of its batches. The grid, the constellation outlines
// and the star stalks are joined in one line list in that order. The content holds pointers to the
// drawing and to viewLines_, so both must stay unchanged until the last call returns.
void GalaxyMapRenderer::FillViewBatches(MapRenderItem* const* batches, bool second) {
  const ViewDrawing& drawing = viewDrawing_;
  std::vector<map_scene::LineSegment>& lines = viewLines_;
  lines.clear();
  for (const map_scene::GridSegment& g : drawing.grid) lines.push_back({g.start, g.end, kGridLineColour, g.width});
  for (const OutlineSegment& o : drawing.outlines) {
    // The set's alpha scales the line's own: a colour alpha of 0.5 and an outline alpha of 0.4
    // give 0.2.
    lines.push_back({o.start, o.end, oVector4(o.colour.x(), o.colour.y(), o.colour.z(), o.colour.w() * o.alpha), 1.0f});
  }
  for (const star_field::Stalk& st : drawing.stars.stalks) {
    lines.push_back({st.from, st.to, oVector4(st.colour[0], st.colour[1], st.colour[2], st.intensity), st.width});
  }
  map_scene::ViewBatchContent content;
  content.skyObjects = &drawing.skyObjects;
  content.stars = &drawing.stars;
  content.systemMarkers = &drawing.systemMarkers;
  content.schematic = services_.mapUi != nullptr && services_.mapUi->IsSchematicView();
  // The route's lines go last, over the rest; with the pass bit to the
  // batch with depth test.
  if (second) {
    content.linesWithDepth = &drawing.route;
  } else {
    lines.insert(lines.end(), drawing.route.begin(), drawing.route.end());
  }
  content.lines = &lines;
  content.darkNebulae = &drawing.darkNebulae;
  content.nebulaDepth = nebulaDepth_;
  content.second = second;
  map_scene::FillViewBatches(batches, content);
}

star_field::StarStyle GalaxyMapRenderer::ViewAnswers::Style(const SystemRequestRef& request, const SectorStar&,
                                                            bool selected, bool pointed) {
  return star_field::InterfaceStyle(owner_.services_.mapUi, request, selected, pointed);
}

// Gathers what DrawView needs from the camera and the services, with a fallback for a missing one,
// and leaves the result in viewDrawing_ for FillViewBatches.
void GalaxyMapRenderer::SubmitView(const RenderCamera& camera) {
  if (regionDisplay_) {
    // Cleared before the service is asked, so that without the service the region list comes out
    // empty instead of keeping the last listing.
    regionListing_.clear();
    if (services_.regions != nullptr) services_.regions->ListRegions(&regionListing_);
    map_scene::BuildRegionList(regionListing_, &regionList_);
  }
  ViewDrawInput view;
  view.camera = camera.transform;
  view.planes = camera.frustum;
  const oVector4 eye = camera.transform.translation;
  view.focus = services_.camera != nullptr ? services_.camera->CurrentFocus() : focusPosition_;
  view.cameraDistance = services_.camera != nullptr ? services_.camera->CurrentDistance() : 0.0f;
  // Replaces a missing or unusable distance with the one measured from the eye to the focus: an
  // eye at (0, 0, 50) and a focus at (0, 0, 10) give 40.
  if (!(view.cameraDistance > 0.0f)) view.cameraDistance = Length3f(eye - view.focus);
  star_field::StarFieldView& stars = view.stars;
  if (const IGalaxyMapUI* ui = services_.mapUi) {
    stars.schematic = ui->IsSchematicView();
    stars.infoPopupShown = ui->IsInfoPopupShown();
    stars.navigationMarkers = ui->GetUiState(kNavigationMarkersOption);
    stars.jumpRange = ui->GetJumpRange();
  }
  if (const GalaxyMapView* map = services_.view) {
    if (const SystemRequestRef* selected = map->GetSelectedSystem(); selected != nullptr && *selected) {
      stars.selected = selected->GetAddress().Value();
    }
    if (const SystemRequestRef* pointed = map->GetHoveredSystem(); pointed != nullptr && *pointed) {
      // The address is known without resolving; the position is read only if the system resolves,
      // and pointedResolved tells whether it may be used.
      stars.pointed = pointed->GetAddress().Value();
      stars.pointedResolved = pointed->Resolve();
      if (stars.pointedResolved) stars.pointedPosition = pointed->GetPosition();
    }
  }
  // DrawView leaves the stars out when this is null.
  view.queries = &viewAnswers_;
  view.fieldOfView = camera.fieldOfView;
  if (services_.rendering != nullptr && services_.rendering->GetDevice() != nullptr) {
    if (const o3dSurface* back = services_.rendering->GetDevice()->GetBackBufferSurface()) {
      view.viewportHeight = static_cast<float>(back->Height());
    }
  }
  DrawView(view, &viewDrawing_);
  ++viewsDrawn_;
}

milky_way::LayerDrawValues GalaxyMapRenderer::LayerValues() const {
  const Appearance& a = appearance_;
  milky_way::LayerDrawValues v;
  v.blendFactor = a.layerBlendFactor;
  v.outerRadius = a.outerRadius;
  v.setAAlpha = a.milkyWayAlphaA;
  v.setAMinBrightness = a.milkyWayMinBrightnessA;
  v.setAMaxBrightness = a.milkyWayMaxBrightnessA;
  // These two level values are the ones OnActivated scales for the current level of detail. Set A
  // has one level, set B three.
  v.setALevelAlpha = a.milkyWayAlphaLevel0;
  v.setALevelSize = a.milkyWaySizeLevel0;
  v.setBAlpha = a.milkyWayAlphaB;
  for (int i = 0; i < 3; ++i) {
    v.setBLevelAlpha[i] = a.milkyWayAlphaLevelsB[i];
    v.setBLevelSize[i] = a.milkyWaySizeLevelsB[i];
  }
  v.pointSize = a.pointSizeFactor;
  return v;
}

// False means there was no queue, no records or nothing collected. The batch is cleared only after
// the points have been collected, so a call that fails leaves the earlier points in it.
bool GalaxyMapRenderer::DrawMilkyWayLayers(milky_way::LayerSet set, bool passBit) {
  ISkyboxMapQueue* queue = services_.queue;
  if (queue == nullptr) return false;
  const bool a = set == milky_way::LayerSet::kA;
  milky_way::LayerRecord* begin = a ? queue->SetABegin() : queue->SetBBegin();
  milky_way::LayerRecord* end = a ? queue->SetAEnd() : queue->SetBEnd();
  if (begin == nullptr || end <= begin) return false;
  std::vector<milky_way::LayerPoint>& points = layerPoints_[a ? 0 : 1];
  if (!milky_way::CollectLayerPoints(begin, static_cast<size_t>(end - begin), set,
                                     a ? queue->StepBaseA() : queue->StepBaseB(), LayerValues(), layerColours_,
                                     points)) {
    return false;
  }
  layerPointsDrawn_[a ? 0 : 1] = static_cast<uint32_t>(points.size());
  if (BillboardListItem* batch = pointBatches_[a ? kMilkyWayBatchA : kMilkyWayBatchB]) {
    batch->Clear(passBit);
    for (const milky_way::LayerPoint& point : points) batch->Add(map_scene::PointRecord(point), passBit);
  }
  return true;
}

// Without the pass bit the stars are rebuilt only when the list has changed and the percentage is
// not 0; otherwise the batch keeps its points. With the pass bit they are rebuilt on each call.
bool GalaxyMapRenderer::DrawMassiveStars(bool passBit) {
  IMassiveStarQueue* list = services_.massiveStars;
  if (list == nullptr) return false;
  const uint32_t percentage = appearance_.massiveStarPercentage;
  if (!passBit && (percentage == 0 || !list->IsChanged())) return false;
  list->ClearChanged();
  massivePoints_.clear();
  massiveStarsDrawn_ = 0;
  BillboardListItem* batch = pointBatches_[kMassiveStarBatch];
  if (batch != nullptr) batch->Clear();
  // While the list is not loaded both ends are null, the loop does not run and the batch stays
  // empty.
  const MassiveStarRecord* begin = list->IsLoaded() ? list->RecordsBegin() : nullptr;
  const MassiveStarRecord* end = list->IsLoaded() ? list->RecordsEnd() : nullptr;
  MersenneTwister random;
  // The same seed for each rebuild, so the same stars are chosen again. With a running generator
  // the chosen part would change from one rebuild to the next.
  random.Seed(kMassiveStarSeed);
  const milky_way::LayerColour& colour = layerColours_[milky_way::kMassiveStarColour];
  for (const MassiveStarRecord* r = begin; r != nullptr && r < end; ++r) {
    // At 25 percent a draw of 1024 leaves 24 and keeps the star, while 1025 leaves 25 and skips
    // it; 100 keeps them all. One number is drawn per record before anything else is decided, so a
    // higher percentage adds stars without replacing those already shown.
    if (random.Next() % 100 >= percentage) continue;
    milky_way::LayerPoint point{};
    point.position[0] = r->position[0];
    point.position[1] = r->position[1];
    point.position[2] = r->position[2];
    point.alpha = r->brightness[0];
    point.angle[1] = r->pointParameter[0];
    point.radius[0] = 0.0f;
    point.radius[1] = kMassiveStarReach;
    point.blendWidth = 1.0f;
    point.size = appearance_.massiveStarSize;
    point.colour[0] = colour.high;
    point.colour[1] = colour.low;
    point.colour[2] = colour.extra[0];
    point.colour[3] = colour.extra[1];
    massivePoints_.push_back(point);
    if (batch != nullptr) batch->Add(map_scene::PointRecord(point), passBit);
    ++massiveStarsDrawn_;
  }
  return true;
}

// Moves straight between the two end states, 0 for the normal view and 2 for the schematic one.
// The blending states 1 and 3 are left here but not entered, and a state that already fits the
// view is kept.
void GalaxyMapRenderer::UpdateAdjustmentMode(float frameTime) {
  if (services_.mapUi != nullptr) {
    const bool schematic = services_.mapUi->IsSchematicView();
    if ((adjustmentState_ == 0 || adjustmentState_ == 3) && schematic) {
      adjustmentState_ = 2;
    } else if ((adjustmentState_ == 1 || adjustmentState_ == 2) && !schematic) {
      adjustmentState_ = 0;
    }
  }
  totalTime_ += frameTime;
  adjustmentProgress_ = 0.0f;
}

void GalaxyMapRenderer::UpdateGridLabels() {
  IGalaxyMapLabels* labels = services_.labels;
  if (labels == nullptr) return;
  oMatrix44 eye = oMatrix44::Identity();
  // Any missing condition, or an array that could not be made, falls through to the last line,
  // which empties the labels. Without that the old labels would stay in place after the grid is
  // switched off.
  if (services_.mapUi != nullptr && services_.mapUi->GetUiState(kShowGridOption) && services_.camera != nullptr &&
      services_.camera->GetTransform(&eye)) {
    std::vector<grid_labels::GridLabel> grid;
    grid_labels::Build(eye.translation, services_.camera->CurrentFocus(), appearance_.gridLabelOpacity, &grid);
    std::vector<oMatrix44> placements;
    const UIValueRef texts = grid_labels::MakeLabelArray(grid, &placements);
    if (texts) {
      labels->SetGridLabels(texts, placements);
      return;
    }
  }
  labels->SetGridLabelPositions(UIValueRef(), {});
}

// Writes the cells the effects read. The weights a and b belong to the first and the second
// adjustment set and add up to 1 in each state. As t grows, state 1 moves from the second set to
// the first and state 3 from the first to the second. CreateFragments calls this as well, before
// any material is taken.
void GalaxyMapRenderer::UpdateParameterBlocks() {
  using Cell = StarParameterBlock::Cell;
  float a = 1.0f, b = 0.0f;
  const float t = adjustmentProgress_;
  switch (adjustmentState_) {
    case 1:
      a = t;
      b = 1.0f - t;
      break;
    case 2:
      a = 0.0f;
      b = 1.0f;
      break;
    case 3:
      a = 1.0f - t;
      b = t;
      break;
    default:
      break;
  }
  const float* noVis = settings_.starAdjustment[0];
  const float* withVis = settings_.starAdjustment[1];
  for (Fragment& fragment : fragments_) {
    StarParameterBlock& block = *fragment.block;
    const uint32_t w = fragment.word;
    // The full-screen effect and the two nebula effects get no fade values.
    if (w != Record::kFullScreenEffect && w != Record::kNebulaDepthEffect && w != Record::kNebulaNoDepthEffect) {
      const Cell fades[4] = {StarParameterBlock::gAlphaFadeRange, StarParameterBlock::gAlphaFadeRadius,
                             StarParameterBlock::gAlphaFadeRangeFar, StarParameterBlock::gAlphaFadeRadiusFar};
      for (uint32_t i = 0; i < 4; ++i) block[fades[i]].SetFloat(settings_.fade[i]);
    }
    // An effect without a case here keeps the blend and layer values its block already has.
    switch (w) {
      case Record::kNebulaDepthEffect:
      case Record::kNebulaNoDepthEffect:
        block[StarParameterBlock::pSrcBlend].SetInt(4);
        block[StarParameterBlock::pDestBlend].SetInt(5);
        block[StarParameterBlock::pRenderLayer].SetInt(9);
        break;
      case Record::kSpriteLayerEffect:
        block[StarParameterBlock::pSrcBlend].SetInt(4);
        block[StarParameterBlock::pDestBlend].SetInt(1);
        block[StarParameterBlock::pRenderLayer].SetInt(7);
        break;
      case Record::kFullScreenEffect:
        block[StarParameterBlock::pSrcBlend].SetInt(1);
        block[StarParameterBlock::pDestBlend].SetInt(4);
        break;
      case Record::kLayerEffect:
        block[StarParameterBlock::pBlendOp].SetInt(0);
        block[StarParameterBlock::pSrcBlend].SetInt(0);
        block[StarParameterBlock::pDestBlend].SetInt(2);
        break;
      default:
        break;
    }
    // Covers the star effects as one range, so their words must stay consecutive from the near
    // stars to the black holes; a word placed between them would get the glow values too.
    if (w >= Record::kStarsNearEffect && w <= Record::kBlackHoleEffect) {
      // In state 3 with t = 0.25 the weights are 0.75 and 0.25, so glow values of 2 and 6 give
      // 0.75 * 2 + 0.25 * 6 = 3.
      block[StarParameterBlock::pInternalGlowParamsX].SetFloat(a * noVis[0] + b * withVis[0]);
      block[StarParameterBlock::pInternalGlowParamsY].SetFloat(a * noVis[1] + b * withVis[1]);
      block[StarParameterBlock::pInternalGlowParamsZ].SetFloat(a * noVis[2] + b * withVis[2]);
    }
  }
}

// Stored first, so a radius set before the octree exists is not lost: MakeOctree hands it to the
// new focus.
void GalaxyMapRenderer::SetBaseRadius(float r0) {
  baseRadius_ = r0;
  if (focus_ != nullptr) focus_->SetRadius(r0);
}

void GalaxyMapRenderer::SetFocusCell(SystemAddress cell) {
  focusCell_ = cell;
  if (focus_ != nullptr) focus_->FocusOnSystem(cell);
}

void GalaxyMapRenderer::SetFocusPosition(const oVector4& position) {
  const oVector4 delta = position - focusPosition_;
  // Compared with the last position that was accepted, not with the last one passed in. Small
  // steps in one direction therefore add up until they pass the limit and the focus follows.
  if (Length3f(delta) < kSameFocus) return;
  focusPosition_ = position;
  if (focus_ != nullptr) focus_->FocusOnPosition(position);
}

void GalaxyMapRenderer::SetFocusCellAndPosition(SystemAddress cell, const oVector4& position) {
  SetFocusCell(cell);
  SetFocusPosition(position);
}

oVector4 GalaxyMapRenderer::SystemRenderRadius() const {
  return oVector4(settings_.display.systemRenderRadius, 0.0f, 0.0f, 0.0f);
}

oVector4 GalaxyMapRenderer::DarkSystemRenderRadius() const {
  return oVector4(settings_.display.darkSystemRenderRadius, 0.0f, 0.0f, 0.0f);
}

void GalaxyMapRenderer::MarkRouteSegment(const oVector4& p, const oVector4& q) {
  map_renderer::MarkSegmentCells(p, q, markedCells_);
}

void GalaxyMapRenderer::MarkSystemCell(const oVector4& position) {
  markedCells_.insert(SystemAddress::CellFromPosition(position, 0).Value());
}

// A kind outside the table gives a zero colour, so callers may pass an unchecked number.
oVector4 GalaxyMapRenderer::RouteColour(int32_t kind) const {
  return kind >= 0 && kind < RouteSegment::kKinds ? kDefaultRouteLineStyles[kind].colour : oVector4::Zero();
}

// Gives out these five words of the settings and 0 for the rest, so a 0 does not prove that the
// stored word is 0.
uint32_t GalaxyMapRenderer::SettingsWord(uint32_t word) const {
  switch (word) {
    case 30:
    case 46:
    case 47:
    case 48:
    case 49:
      return settings_.words[word];
    default:
      return 0;
  }
}

void GalaxyMapRenderer::StoreZoom(float zoom, bool clearDirty) {
  // Kept here as well as in the focus, because MakeOctree starts a new focus from this value and
  // the markers are scaled with it.
  zoom_ = zoom;
  if (focus_ != nullptr) focus_->SetLevel7Weight(zoom);
  SetFocusPosition(focusPosition_);
  if (clearDirty) dirty_ = false;
}

void GalaxyMapRenderer::SetTargetCube(o3dTexture* cube) {
  if (cube == cube_) return;
  // The renderer holds its own reference to the cube. It takes the new one before it gives up the
  // old, and null simply drops the old one.
  if (cube != nullptr) cube->AddRef();
  if (cube_ != nullptr) cube_->Release();
  cube_ = cube;
}

// Returns -1, which stands for no such galaxy, until ReadinessPhase1 has passed and again after
// ReleaseGpuObjects.
int32_t GalaxyMapRenderer::ExternalGalaxyIndex(const char* name) const {
  return externalGalaxies_ ? map_renderer::ExternalGalaxyIndex(name) : -1;
}

// Passes the switch and the near and far limits from the display settings on to the collector.
// Without the system access the list is left as it came in.
void GalaxyMapRenderer::CollectLabels(const FrustumPlanes& view, oVector4 camera,
                                      name_labels::LabelList* labels) const {
  if (services_.access == nullptr) return;
  name_labels::LabelDistances distances;
  distances.enabled = nameLabels_;
  distances.nearDistance = settings_.display.regionRenderDistanceMin;
  distances.farDistance = settings_.display.regionRenderDistanceMax;
  name_labels::CollectLabels(*services_.access, distances, camera, view, labels);
}
