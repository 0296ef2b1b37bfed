#include "tools/modelparts/model_parts_run.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <tuple>

#include "engine/graphics/lod_group_desc.h"
#include "engine/modelparts/instanced_renderer_batch.h"
#include "engine/modelparts/material_binding.h"
#include "engine/modelparts/material_binding_provider.h"
#include "engine/modelparts/material_name_overrides.h"
#include "engine/modelparts/material_parameter_resource.h"
#include "engine/modelparts/model_batcher.h"
#include "engine/modelparts/model_instance.h"
#include "engine/models/instanced_model2_renderer.h"
#include "engine/models/model2_records.h"
#include "engine/renderer/fragment_material.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_layer.h"
#include "engine/renderer/render_pipeline.h"
#include "engine/renderer/render_view.h"
#include "game/interfaces/generic_param_services.h"
#include "game/kinematics/combined_model.h"
#include "game/kinematics/debris_manager.h"
#include "game/kinematics/greeble_def.h"
#include "game/kinematics/model_parts_module.h"
#include "game/kinematics/priority_manager.h"
#include "platform/d3d11/sd3d_recorder.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/file/path.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_system.h"
#include "tools/modelview/model_view.h"

namespace fs = std::filesystem;

namespace model_parts_detail {

constexpr const char* kPackage = "StandInMaterialParameters";
constexpr const char* kGreebles = "Win32/StandInGreebles";
constexpr const char* kGreebleModels = "Win32/StandInGreebleModels";
constexpr const char* const kParts[3] = {"StandInGreebles_Spine", "StandInGreebles_Dorsal", "StandInGreebles_Ventral"};
// Positions along x in the order of kParts: the parts are placed here, and their priorities are
// asked for at the same points.
constexpr float kPartX[3] = {-15.0f, 0.0f, 15.0f};
constexpr const char* const kViewNames[2] = {"main", "overview"};
// Has to stay above kDebrisLimit for the limit to matter: 12 pieces are requested against 10.
constexpr uint32_t kDebrisPieces = 12;
constexpr uint32_t kDebrisLimit = 10;

void Appendf(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Text past 511 characters is cut by vsnprintf, which keeps the terminator inside the buffer. The
// line of a view is therefore put together from several calls, one per batch.
void Appendf(std::string* out, const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  *out += line;
}

// What the frame's batcher and the debris manager drew, per view, as the
// report lists it; every call goes on to the instanced renderer, whose
// node table the batcher reads.
class RecordedDraws final : public InstancedModelBatch {
 public:
  explicit RecordedDraws(InstancedModelBatch* renderer) : renderer_(renderer) {}
  struct Batch {
    const void* part;
    uint32_t node;
    uint32_t instances;
  };
  // The view stays current until the next Bind, and Begin and AddInstances file their records
  // under it. Before the first Bind that is view 0.
  void Bind(uint64_t view, int32_t index) override {
    view_ = view;
    renderer_->Bind(view, index);
  }
  void Begin(const void* part, uint32_t node, uintptr_t drawValue, const void* drawPointer) override {
    // Opens a batch with no instances; AddInstances then counts up the last batch of the bound
    // view.
    batches[view_].push_back({part, node, 0});
    renderer_->Begin(part, node, drawValue, drawPointer);
  }
  void AddInstances(const ModelInstanceEntry* entries, uint32_t count) override {
    renderer_->AddInstances(entries, count);
    // Needs a Begin for this view since the last Clear, as back() on an empty list is undefined.
    // Several calls after one Begin add up in the same batch.
    batches[view_].back().instances += count;
    for (uint32_t i = 0; i < count; ++i) {
      float p[3];
      // The first three floats of an entry's words are taken as the position. Of these x and z are
      // kept, for a plot seen along the y axis.
      std::memcpy(p, entries[i].words, sizeof p);
      positions[view_].push_back({p[0], p[2]});
    }
  }
  void End() override { renderer_->End(); }
  uint32_t NodeCount(const void* part) const override { return renderer_->NodeCount(part); }
  bool NodePresent(const void* part, uint32_t node) const override { return renderer_->NodePresent(part, node); }
  // Called at the start of each step, so that batches and positions belong to one step. The bound
  // view is left as it is.
  void Clear() {
    batches.clear();
    positions.clear();
  }

  std::map<uint64_t, std::vector<Batch>> batches;
  std::map<uint64_t, std::vector<std::pair<float, float>>> positions;

 private:
  InstancedModelBatch* renderer_;
  uint64_t view_ = 0;
};

// The material every slot falls back to: the stand-in hull effect, no
// parameters (the set carries no material items of its own). Its record
// lies in the resource arena, as a loaded one would.
class FallbackMaterial {
 public:
  // On false record_ stays null, so Release has nothing to unload: it is set only after Check has
  // passed and Fixup has run.
  bool Make(std::string* error) {
    void* memory = ResourceArena::Get() != nullptr ? ResourceArena::Get()->Allocate(sizeof(FragmentMaterial)) : nullptr;
    if (memory == nullptr) {
      *error = "no resource arena";
      return false;
    }
    std::memset(memory, 0, sizeof(FragmentMaterial));
    auto* record = static_cast<FragmentMaterial*>(memory);
    // The array's size takes in the inner and the final terminator, 17 bytes in all, so both names
    // lie whole inside the table handed to Check.
    static const char kNames[] = "StandInHull\0Main";
    if (!FragmentMaterial::Check(record, RecordBlock(ResourceArena::Get()->OffsetOf(record)), kNames, sizeof kNames,
                                 error))
      return false;
    FragmentMaterial::Fixup(record, kNames);
    record_ = record;
    return true;
  }
  // Does nothing after a failed Make or a second time. The manager's default handle refers to this
  // record, so RunState clears that handle first.
  void Release() {
    if (record_ != nullptr) FragmentMaterial::Unload(record_);
    record_ = nullptr;
  }
  FragmentMaterial* Record() const { return record_; }

 private:
  // The record's own block: nothing else is loaded with it.
  class RecordBlock final : public FragmentMaterial::Blocks {
   public:
    explicit RecordBlock(uint32_t offset) : offset_(offset) {}
    // Gives the bytes left in the record from an offset: its start gives the full size, 16 bytes
    // further gives the size less 16, and an offset outside gives 0. Testing the lower bound first
    // keeps the unsigned subtraction from wrapping.
    uint64_t BytesFrom(uint32_t offset) const override {
      return offset >= offset_ && offset - offset_ < sizeof(FragmentMaterial)
                 ? offset_ + sizeof(FragmentMaterial) - offset
                 : 0;
    }
    bool IsTextureImport(uint32_t) const override { return false; }

   private:
    uint32_t offset_;
  };
  FragmentMaterial* record_ = nullptr;
};

// Opens an overlay and works the resource queue until it is loaded, or returns null with the error
// set. On success the caller owns the reference and has to release it; the failure paths release
// it here.
ResourceOverlay* LoadOverlay(const char* relative, ResourceObject* scope, std::string* error) {
  ResourceOverlay* overlay = ResourceSystem::OpenOverlay(oStringA(relative), scope);
  if (overlay == nullptr || !overlay->RequestLoad(-1.0f)) {
    *error = std::string("cannot open ") + relative;
    if (overlay != nullptr) overlay->Release();
    return nullptr;
  }
  // State 1 keeps the loop going, and 2 is accepted as loaded afterwards. The limit on passes ends
  // a load that does not finish, which then fails the test below.
  for (int i = 0; i < 10000 && overlay->GetLoadState() == 1; ++i) ResourceManager::Get()->ProcessQueue();
  if (overlay->GetLoadState() != 2) {
    *error = std::string("cannot load ") + relative;
    overlay->Release();
    return nullptr;
  }
  return overlay;
}

// One panel per view, 256 pixels a side, the extent of every step's
// positions; each position a 3 x 3 dot, a step's dots darker than the
// last's.
bool WritePicture(const std::string& path,
                  const std::vector<std::map<uint64_t, std::vector<std::pair<float, float>>>>& steps,
                  std::string* error) {
  constexpr int kSide = 256;
  // Two panels with a gap of 8 pixels: the second starts at x = 264 in a picture 520 wide.
  const int width = kSide * 2 + 8, height = kSide;
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3, 255);
  // One scale serves both panels and all steps, so that dots can be compared between them.
  // Starting at 1 avoids a division by zero when all positions lie at the origin.
  float extent = 1.0f;
  for (const auto& step : steps) {
    for (const auto& view : step) {
      for (const auto& p : view.second) extent = std::max({extent, std::fabs(p.first), std::fabs(p.second)});
    }
  }
  for (size_t s = 0; s < steps.size(); ++s) {
    // Five steps give the shades 200, 150, 100, 50 and 0. A single step gives 200, as the max
    // keeps the divisor at 1.
    const uint8_t shade = static_cast<uint8_t>(200 - 200 * s / std::max<size_t>(steps.size() - 1, 1));
    for (int v = 0; v < 2; ++v) {
      auto it = steps[s].find(static_cast<uint64_t>(v));
      if (it == steps[s].end()) continue;
      for (const auto& p : it->second) {
        // Maps -extent to extent onto pixels 0 to 255 of the panel: with an extent of 60, x = -60
        // lands on 0, 0 on 127 and 60 on 255.
        const int cx = v * (kSide + 8) + static_cast<int>((p.first / extent * 0.5f + 0.5f) * (kSide - 1));
        // Picture rows count downward, so z is flipped to put larger values higher up.
        const int cy = kSide - 1 - static_cast<int>((p.second / extent * 0.5f + 0.5f) * (kSide - 1));
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const int x = cx + dx, y = cy + dy;
            // A dot at the edge is clipped to its own panel, which keeps it out of the gap, the
            // other panel and the memory outside the buffer.
            if (x < v * (kSide + 8) || x >= v * (kSide + 8) + kSide || y < 0 || y >= kSide) continue;
            uint8_t* px = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            // Dots of the main view keep full blue; those of the overview are grey.
            px[0] = shade, px[1] = shade, px[2] = static_cast<uint8_t>(v == 0 ? 255 : shade);
          }
        }
      }
    }
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGB;
  if (png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) == 0) {
    *error = "cannot write " + path + ": " + image.message;
    return false;
  }
  return true;
}

// What a part that added records this frame drew: its merged model (its
// record's keys are its own) or single greebles.
const char* LevelName(const CombinedModel& m, uint32_t added, const ModelBatcher& batcher) {
  // Valid only after Collect has filled the batcher for this step. One key of the merged record
  // found in one view is enough for "merged", whatever the other view drew.
  if (added == 0) return "none";
  for (uint32_t v = 0; v < batcher.ViewCount() && m.MergedRecord() != nullptr; ++v) {
    for (const ModelBatchKey& key : m.MergedRecord()->keys) {
      if (batcher.View(v)->Find(key) != nullptr) return "merged";
    }
  }
  return "single";
}

// The LOD groups of the set's "LODGroupDesc" items: a group's table is the
// first whose radius is not below the object's (else its last); strict
// asks name only that group, otherwise an unknown name takes the first
// group.
class SetLodGroups final : public ILODGroupSet {
 public:
  virtual ~SetLodGroups() = default;
  void Add(const char* name, const LODGroupDesc& desc) { groups_.push_back({oSymbol(oStringA(name)), desc.Tables()}); }
  const LODTable* FindLODTable(const oSymbol& group, float radius, bool strict) const override {
    const Group* found = nullptr;
    for (const Group& g : groups_) {
      // The search does not stop at a match, so of two groups with the same name the later one
      // wins.
      if (g.name == group) found = &g;
    }
    if (found == nullptr && !strict && !groups_.empty()) found = &groups_.front();
    if (found == nullptr || found->tables.empty()) return nullptr;
    // With tables at radius 5 and 20, a radius of 5 takes the first, 6 the second, and 50 runs
    // past the end and takes the last. The returned pointer leads into this object's own map, so
    // the set has to outlive its users.
    const auto it = found->tables.lower_bound(radius);
    return it != found->tables.end() ? &it->second : &std::prev(found->tables.end())->second;
  }
  void VisitGroups(const std::function<void(const char*, float, const LODTable&)>& visit) const override {
    for (const Group& g : groups_) {
      for (const auto& [radius, table] : g.tables) visit(g.name.Text(), radius, table);
    }
  }

 private:
  struct Group {
    oSymbol name;
    std::map<float, LODTable> tables;
  };
  std::vector<Group> groups_;
};

// The hull's paint and wear as a parameter source: the gloss from the
// package's "StandInHullPaint", the wear growing with the camera's
// distance (a value that changes every step).
class HullWearSource final : public MaterialParameterSource {
 public:
  // Passes the addresses of the members, so the source has to outlive what it is added to.
  // RunState's destructor destroys the greeble set and the instances before this object goes.
  void Contribute(MaterialParamBindings& parameters) override {
    parameters.AddToAll<MaterialParamKind::kFloat>(&gloss);
    parameters.AddToAll<MaterialParamKind::kFloat>(&wear);
  }
  FloatParamValue gloss{"pPaintGloss"};
  FloatParamValue wear{"pWear"};
};

// Everything the run made, released in reverse order.
struct RunState {
  // As the first member it is destroyed last, after the destructor's body has run and the other
  // members are gone.
  ModelViewScene scene;
  // The frame the batches are drawn in: two views of a lit pass kind (the
  // stand-in effects' "HDR" technique), main then overview, and the
  // instanced renderer of second-format models.
  bool renderer = false;
  FallbackMaterial fallback;
  std::unique_ptr<PassKind> lit;
  std::unique_ptr<RenderLayer> plain;
  std::unique_ptr<RenderView> views[2];
  std::unique_ptr<omInstancedModel2Renderer> instanced;
  bool modules = false;
  // Stays null if a LOD group type was already registered; that one is then used and left in place
  // at the end.
  std::unique_ptr<LODGroupDescResourceType> lodType;
  SetLodGroups lodGroups;
  // Serves as the scope of greebles, and so is released after it.
  ResourceOverlay* greebleModels = nullptr;
  ResourceOverlay* greebles = nullptr;
  MaterialBindingProvider provider;
  std::unique_ptr<HullWearSource> wear;  // made once the symbol table is up
  MaterialNameOverrides overrides;
  // Owned through raw pointers; the destructor hands each one to ModelInstance::Destroy.
  std::vector<ModelInstance*> instances;
  std::unique_ptr<GreebleSet> set;
  std::unique_ptr<DebrisManager> debris;

  // Also runs when Run gives up half way, so parts that may not have been made yet are tested by
  // pointer or flag.
  ~RunState() {
    if (debris != nullptr) {
      // The manager is deactivated and taken through phases 3 and 4 before it is destroyed, while
      // the renderer and the overlays still live.
      debris->OnDeactivated();
      ReadinessReporter reporter;
      debris->ReadinessPhase3(reporter);
      debris->ReadinessPhase4(reporter);
      debris.reset();
    }
    set.reset();
    // Instances and greeble set were created with the provider's address, so they go before its
    // package is released.
    for (ModelInstance* i : instances) ModelInstance::Destroy(i);
    MaterialBinding::RunRebuildList(nullptr);
    provider.ReleasePackage();
    // The submission callback captures locals of Run by reference, and those declared after the
    // RunState are already gone here.
    scene.SetSubmission(nullptr);
    instanced.reset();
    if (oFragmentRenderManager* m = scene.Manager()) {
      // The default handle refers to the fallback record and the pipeline's root to views[1], so
      // both are cleared before their targets go.
      m->SetDefaultMaterial(0, FragmentMaterialHandle());
      if (!m->Pipelines().IsEmpty() && views[0] != nullptr) m->Pipelines()[0]->SetRoot(nullptr, nullptr);
    }
    views[1].reset();
    views[0].reset();
    // The layer was built on the pass kind, so it goes first; the views, which also took the pass
    // kind, are gone by now.
    plain.reset();
    lit.reset();
    fallback.Release();
    if (renderer) RendererShutdown();
    // Loads are cancelled before the last references go, so that each
    // overlay unloads and lets its scope go.
    for (ResourceOverlay* o : {greebles, greebleModels}) {
      if (o == nullptr) continue;
      o->CancelLoad();
      if (ResourceManager* m = ResourceManager::Get()) m->ProcessQueue();
      o->Release();
    }
    if (ResourceManager* m = ResourceManager::Get()) {
      // More passes of the queue give pending unloads time to finish before the LOD group type and
      // the modules are taken away.
      for (int i = 0; i < 100; ++i) m->ProcessQueue();
    }
    if (lodType != nullptr) {
      // The global pointer is cleared before the object behind it is destroyed.
      SetLODGroupDescType(nullptr);
      lodType.reset();
    }
    if (modules) {
      ModelPartsModule::Unregister();
      MaterialParameterModule::Unregister();
    }
    // The lists the run's members joined go while the heaps live (the
    // hubs outlive them).
    gFrameUpdateHub.ReleaseLists();
    gMaterialRebuildHub.ReleaseLists();
  }
};

}  // namespace model_parts_detail

namespace ModelParts {

// Appends to the report as it goes, so a false return can leave a partial one. The RunState is
// declared first and therefore destroyed after the other locals, among them the batcher and the
// draw wrappers that point into it.
bool Run(const ModelPartsOptions& options, std::string* out, std::string* error) {
  using namespace model_parts_detail;
  RunState s;
  ModelViewOptions view;
  view.overlay = options.models;
  view.effects = options.effects;
  if (!s.scene.Open(view, error)) return false;
  const omModel2Model* hull = s.scene.Hull();

  // The frame's two views and the instanced renderer; every material the
  // bindings ask for falls back to the stand-in one.
  oFragmentRenderManager* manager = s.scene.Manager();
  RendererStartup(manager);
  // Set right after the startup, so that each later return also shuts the renderer down.
  s.renderer = true;
  static const char* const kTechniques[] = {"HDR"};
  s.lit = std::make_unique<PassKind>(manager, "Lit", manager->passKindCount, 1, 1, kTechniques, 1);
  s.plain = std::make_unique<RenderLayer>(s.lit.get(), "plain", 0, 1, false);
  RenderPipeline* pipeline = manager->Pipelines()[0];
  uint64_t viewIds[2];
  for (int v = 0; v < 2; ++v) {
    s.views[v] = std::make_unique<RenderView>(pipeline, s.lit.get());
    s.views[v]->SetTargetSize(320, 180, o3dFormat_B8G8R8A8un_In32, 0);
    s.views[v]->SetLayerRange(0, 1);
    // The same number is later given to the greeble views, the batcher and Draw, and it is the key
    // by which the recorded draws are looked up.
    viewIds[v] = reinterpret_cast<uintptr_t>(s.views[v]->scene);
  }
  pipeline->Link(s.views[0].get(), 0, s.views[1].get(), 0);
  pipeline->SetRoot(s.views[1].get(), nullptr);
  s.instanced = std::make_unique<omInstancedModel2Renderer>(manager->Device(), manager);
  if (!s.instanced->Initialise()) {
    *error = "the instanced model renderer did not start";
    return false;
  }
  std::string why;
  if (!s.fallback.Make(&why)) {
    *error = "the stand-in material could not be made: " + why;
    return false;
  }
  manager->SetDefaultMaterial(0, FragmentMaterialHandle(s.fallback.Record()));
  // The first frame numbers the layers the materials are drawn in.
  s.scene.Frame();

  // The set: its types, then its items under its own root.
  MaterialParameterModule::Register();
  ModelPartsModule::Register();
  s.modules = true;
  if (GetLODGroupDescType() == nullptr) {
    s.lodType = std::make_unique<LODGroupDescResourceType>();
    SetLODGroupDescType(s.lodType.get());
  }
  oStringA root;
  // The package and the overlays below are named relative to this folder, so it is made absolute,
  // ended with a slash and set before they are loaded.
  NormalisePath(root, oStringA((fs::absolute(options.partsRoot).lexically_normal().generic_string() + "/").c_str()));
  ResourceManager::Get()->rootFolder = root;
  if (!s.provider.LoadPackage(kPackage)) {
    *error = std::string("cannot load the package ") + kPackage;
    return false;
  }
  // The greebles' model imports are found through the greeble model and
  // then the model pack.
  s.greebleModels = LoadOverlay(kGreebleModels, s.scene.Overlay(), error);
  if (s.greebleModels == nullptr) return false;
  s.greebles = LoadOverlay(kGreebles, s.greebleModels, error);
  if (s.greebles == nullptr) return false;
  for (const char* group : {"StandInGreebles", "StandInGreebles_CombinedModel"}) {
    const ResourceRef ref(oStringA(group) + ":lodGrp", s.greebles);
    const LODGroupDesc* desc = GetLODGroupDescType()->Find(ref);
    if (desc == nullptr) {
      *error = std::string("no LOD group \"") + group + "\"";
      return false;
    }
    // All groups are added before the greeble set is made, which receives the address of
    // lodGroups.
    s.lodGroups.Add(group, *desc);
  }
  GreebleDefType* type = ModelPartsModule::Greebles();
  const GreebleDef* defs[3] = {};
  for (int i = 0; i < 3; ++i) {
    const ResourceRef ref(type->QualifyName(kParts[i]), s.greebles);
    defs[i] = type->Find(ref);
    if (defs[i] == nullptr) {
      *error = std::string("no greeble definition \"") + kParts[i] + "\"";
      return false;
    }
  }
  const auto* paint =
      static_cast<const MaterialParameterResource*>(s.provider.FindMaterialParameter("StandInHullPaint"));
  // A missing item and a missing parameter both end as null here and share one error text.
  const auto* gloss = paint != nullptr ? paint->values.FindByName<MaterialParamKind::kFloat>("pPaintGloss") : nullptr;
  if (gloss == nullptr) {
    *error = std::string("the package ") + kPackage + " holds no \"StandInHullPaint\" with \"pPaintGloss\"";
    return false;
  }
  s.wear = std::make_unique<HullWearSource>();
  s.wear->gloss.Set(gloss->value);
  Appendf(out, "set: package %s, StandInHullPaint gloss %.2f, %u greeble definitions\n", kPackage, gloss->value, 3u);
  // The first instance's materials renamed as an item model's would be.
  s.overrides.AddPair({"StandInHullPaint", "StandInTurret"});
  s.overrides.AddPair({"StandInPennant", "StandInGearMetal"});

  // Three instances of the hull, one rig part each, and their greebles.
  for (int i = 0; i < 3; ++i) {
    // These instances are not handed to the batcher. They take part in the run through their
    // bindings and parameters, which the step lines count.
    ModelInstance* instance =
        ModelInstance::Create(&s.provider, s.scene.Models(), 0, s.scene.Overlay(), hull, nullptr, 0, nullptr, 0);
    if (instance == nullptr) {
      *error = "no model instance of the hull";
      return false;
    }
    // Stored at once, so that the destructor also finds it if a later instance fails.
    s.instances.push_back(instance);
    instance->AddParameterSource(s.wear.get());
    // Only the first instance gets the name overrides, so the same hull runs with and without
    // them.
    if (i == 0) instance->AddParameterSource(&s.overrides);
  }
  s.set = std::make_unique<GreebleSet>(&s.lodGroups, &s.provider, nullptr, s.scene.Overlay());
  CombinedModel* parts[3];
  s.set->AddSourceToModels(s.wear.get());
  const float identity[4] = {0, 0, 0, 1};
  for (int i = 0; i < 3; ++i) {
    parts[i] = s.set->CreateCombinedModel(*defs[i]);
    const float at[4] = {kPartX[i], 0, 0, 0};
    parts[i]->SetTransform(identity, at);
    uint32_t placed = 0;
    // Counts placements, not models: two entries placed 4 and 3 times are reported as 2 greeble
    // models and 7 greebles.
    for (const CombinedModel::Entry& e : parts[i]->Entries()) placed += static_cast<uint32_t>(e.instances.size());
    Appendf(out, "part %s: %u greeble models, %u greebles, merged model %s, %zu spinners\n", kParts[i],
            static_cast<uint32_t>(parts[i]->Entries().size()), placed,
            parts[i]->MergedRecord() != nullptr ? "yes" : "no", parts[i]->Spinners().size());
  }

  // Debris of the hull, more pieces than the limit, spread along x.
  s.debris = std::make_unique<DebrisManager>(nullptr, nullptr);
  s.debris->SetBindingProvider(&s.provider);
  // Resolves each request to the hull, whatever kind it names.
  s.debris->SetModelResolver([&](const oSymbol&, const ItemDataRef&) {
    return DebrisManager::ResolvedModel{hull, s.scene.Overlay()};
  });
  s.debris->SetLimit(kDebrisLimit);
  s.debris->OnActivated();
  for (uint32_t i = 0; i < kDebrisPieces; ++i) {
    DebrisSpawnRequest r;
    r.kind = oSymbol(oStringA("StandInHull"));
    r.orientation[0] = oVector4(1, 0, 0), r.orientation[1] = oVector4(0, 1, 0), r.orientation[2] = oVector4(0, 0, 1);
    // The pieces stand 10 apart, from x = -60 for the first to x = 50 for the twelfth.
    r.position = oVector4(-60.0f + 10.0f * static_cast<float>(i), -10.0f, 20.0f, 1.0f);
    r.velocity = r.angularVelocity = r.outwardVelocity = r.spin = oVector4::Zero();
    for (float d : {100.0f, 1000.0f}) {
      DebrisChunkPart part;
      // Copies the bits of the float without converting it: 100.0f goes in as 0x42C80000.
      std::memcpy(&part.value, &d, 4);
      r.parts.push_back(part);
    }
    s.debris->SpawnDebris(r);
  }

  // The drawn models by name.
  std::map<const void*, const char*> names = {{hull, "StandInHull"}};
  for (CombinedModel* part : parts) {
    if (part->MergedRecord() != nullptr) names[part->MergedRecord()->model] = "StandInGreebleSpine";
    for (const CombinedModel::Entry& e : part->Entries()) names[e.record->model] = "StandInGreeble";
  }
  InstancedRendererBatch renderer(s.instanced.get());
  // Draw calls pass from the batcher or the debris manager through this object to the wrapped
  // renderer, so the counts are taken without changing what is drawn.
  RecordedDraws draws(&renderer);
  std::vector<std::map<uint64_t, std::vector<std::pair<float, float>>>> plotted;
  ModelBatcher frame;
  uint32_t stamp = 0;
  for (float distance : options.steps) {
    // Starts at 1 and differs in each step, so that each one reaches the batchers as a frame of
    // its own.
    ++stamp;
    draws.Clear();
    GreebleViewSet views;
    // Only the eye's z changes between steps: 1000 m puts it at z = -1000.
    views.eye[0] = 0, views.eye[1] = 0, views.eye[2] = -distance, views.eye[3] = 1;
    views.timeStep = 1.0f / 60.0f;
    views.views.resize(2);
    views.views[0].identity = viewIds[0];
    views.views[0].minimumSize = 0.002f;  // the main view drops what is too small to see
    views.views[1].identity = viewIds[1];
    views.views[1].projectionKind = 1;  // the overview sees every size
    // Comes before the syncs below so that this step can push the new value: 1000 m gives 0.2, and
    // from 5000 m on it stays at 1.
    s.wear->wear.Change(std::min(distance / 5000.0f, 1.0f));
    const uint32_t rebuilt = MaterialBinding::RunRebuildList(manager->GetRenderContext(true));
    uint32_t pushed = 0;
    for (ModelInstance* i : s.instances) pushed += i->SyncAll();
    pushed += s.set->SyncParameters();
    Appendf(out, "step %.0f m: bindings rebuilt %u, parameters pushed %u, material uses %u\n", distance, rebuilt,
            pushed, s.provider.Pool().UseCount());

    const ModelBatchFrameViews frameViews{stamp, {viewIds[0], viewIds[1]}};
    s.set->UpdateSpinners(views.timeStep);
    // Has to name the same two views in the same order as the view set given to Collect.
    s.set->PrepareViews(frameViews);
    const uint8_t mask[2] = {1, 1};
    uint32_t added[3];
    // All three parts are collected before the first LevelName call, which searches the batcher
    // they share.
    for (int i = 0; i < 3; ++i) added[i] = parts[i]->Collect(views, mask, 0);
    for (int i = 0; i < 3; ++i) {
      Appendf(out, "  greebles %s: %s, %u records\n", kParts[i], LevelName(*parts[i], added[i], s.set->Batcher()),
              added[i]);
    }
    const ModelBatchProducerItem item = s.set->Batcher().AsItem();
    // Joins the set's batches into frame, which the submission below draws, so it has to run after
    // Collect and before the scene's frame.
    const CombineModelBatchersJob job{&frameViews, {&item}, &frame, nullptr};
    job.Run();
    s.debris->SpawnPass();
    s.debris->CullPass(views);

    // The views' submission: the merged batches and the debris, recorded
    // into the renderer's sets (once, for the first scene the frame asks
    // for), then drawn by the frame on the device.
    bool submitted = false;
    s.scene.SetSubmission([&](FragmentScene*) {
      // One call already covers both views. Without the flag a second scene would record the
      // batches again and double the reported counts.
      if (submitted) return;
      submitted = true;
      for (uint64_t v : viewIds) frame.Draw(v, &draws);
      s.debris->SubmitPass(&draws, 0);
    });
    // Puts the cameras of the scenes where the eye was for collecting and culling, so that the
    // frame matches the batches.
    for (const auto& v : s.views) v->scene->mainCamera->transform.translation = oVector4(0.0f, 0.0f, -distance, 1.0f);
    // Taken right before the frame, so that the entries read back leave out the calls of the
    // set-up and of earlier steps.
    const uint64_t mark = s.scene.Recorder().Mark();
    s.scene.Frame();
    // The callback holds locals of this step by reference, so it is removed before they go out of
    // scope.
    s.scene.SetSubmission(nullptr);
    uint32_t deviceDraws = 0, deviceInstances = 0;
    for (const sd3d::LogEntry& e : s.scene.Recorder().Entries(mark)) {
      if (e.call != sd3d::Call::DrawIndexedInstanced) continue;
      unsigned indices = 0, instances = 0;
      // Reads the first two arguments from the logged text: "DrawIndexedInstanced(36, 4" adds one
      // draw and 4 instances. Text that does not give both numbers is not counted.
      if (std::sscanf(e.text.c_str(), "DrawIndexedInstanced(%u, %u", &indices, &instances) == 2) {
        ++deviceDraws;
        deviceInstances += instances;
      }
    }

    for (int v = 0; v < 2; ++v) {
      // By model name and level (the batchers' order follows addresses).
      std::vector<std::tuple<std::string, uint32_t, uint32_t>> list;
      // A view that drew nothing gets an empty list from the map and is reported with 0 batches.
      for (const auto& b : draws.batches[viewIds[v]]) {
        auto name = names.find(b.part);
        list.emplace_back(name != names.end() ? name->second : "?", b.node, b.instances);
      }
      std::sort(list.begin(), list.end());
      Appendf(out, "  view %s: %zu batches", kViewNames[v], list.size());
      for (const auto& [name, level, instances] : list) Appendf(out, " [%s L%u x%u]", name.c_str(), level, instances);
      *out += "\n";
    }
    Appendf(out, "  device: %u instanced draws, %u instances\n", deviceDraws, deviceInstances);
    PriorityParameters priority;
    priority.camera[0] = views.eye[0], priority.camera[1] = views.eye[1], priority.camera[2] = views.eye[2];
    *out += "  priorities";
    for (int i = 0; i < 3; ++i) {
      const float at[4] = {kPartX[i], 0, 0, 1};
      // The hull's sphere[3] is passed for all three parts, so their values differ by position
      // alone.
      Appendf(out, " %.4f", LocationPriority(at, hull->sphere[3], 1.0f, priority));
    }
    *out += "\n";
    const DebrisManager::Type* debrisType = s.debris->FindType(oSymbol(oStringA("StandInHull")));
    // A kind the manager has no type for is reported as 0 pieces.
    Appendf(out, "  debris StandInHull: %u pieces, cleanup mode %u\n", debrisType != nullptr ? debrisType->uses : 0u,
            s.debris->CleanupMode());
    // The picture's panels by view order.
    std::map<uint64_t, std::vector<std::pair<float, float>>> byView;
    // WritePicture looks for the views 0 and 1, so the address keys are replaced by the view's
    // index.
    for (int v = 0; v < 2; ++v) byView[static_cast<uint64_t>(v)] = draws.positions[viewIds[v]];
    plotted.push_back(std::move(byView));
  }
  // The report is complete by now, yet a picture that cannot be written still makes the whole run
  // fail.
  if (!options.png.empty() && !WritePicture(options.png, plotted, error)) return false;
  return true;
}

}  // namespace ModelParts
