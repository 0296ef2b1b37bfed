// LensFlares: the lens flare renderer of a scene root. It owns the scene's
// flare records (ILensFlareRenderer) and draws them after the scene: for
// every flat view, and once for every stereo pair, a build of one instance
// per visible flare element (the job "LensFlareBuildRenderDataJob" on the
// render manager's queue, or in place without one), then one instanced
// draw of a two-triangle quad per view through that view's render item.
//
// Data (prototype, kDataBytes): three material names (quality levels 0 to
// 2), distance exponent, intensity threshold. The component is not ready
// until the item "LensFlare" has loaded; the materials are resolved in that
// item's data scope. GPU objects come from the rendering service's device
// and render manager; when one cannot be made the readiness reason is
// "Out of GPU memory intialising lens flares." and the next check goes on
// where it failed. Without a device (headless) it is ready with no GPU
// objects and draws nothing; without a pipeline service no pass is
// registered. It is the render feature set's lens-flare target: the
// feature's switch is the graphics option, its quality index the quality
// and its importance threshold the element level.
//
// Threads: the kernel thread; the build job reads only its payload and the
// gathered flares and writes only the items' lists, and each item waits
// for the job's fence before it reads its list.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/graphics/render_feature_targets.h"
#include "engine/graphics/render_pass_services.h"
#include "engine/modelparts/material_binding.h"
#include "engine/objects/component_base.h"
#include "engine/renderer/fragment_material.h"
#include "engine/renderer/render_item.h"
#include "game/interfaces/item_database.h"
#include "game/lighting/lens_flare_effect_type.h"
#include "game/lighting/lens_flare_render_data.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/jobs/job_queue.h"
#include "src/core/memory/ptr32.h"

class IGraphicsManager;
class IRenderingService;
class ItemFragmentRenderer;
class JobQueue;
class MaterialInstance;
class ResourceObject;
class oFragmentRenderManager;
class o3dDevice;
class o3dVertexBuffer;
class o3dVertexDeclaration;
class o3dxEffect;
struct o3dxEffectParam;

struct LensFlaresData {
  Ptr32<const char> materials[3];
  float distanceExponent;
  float intensityThreshold;
};
static_assert(sizeof(LensFlaresData) == 20, "lens flares data layout");

// The fence of the last posted build (none: 0) and the wait for it.
struct LensFlareJobFence {
  JobQueue* queue = nullptr;
  uint32_t fence = 0;
  void Wait();
};

// The effect parameters the draw writes, looked up once.
struct LensFlareEffectParams {
  o3dxEffect* effect = nullptr;
  const o3dxEffectParam* aspectRatio = nullptr;
  const o3dxEffectParam* sizeCorrection = nullptr;
  const o3dxEffectParam* mapProperty = nullptr;
};

// The GPU objects of a renderer: its item renderer, the material binding
// of the three quality materials (its first source hands it the three
// references; the material listeners follow), the quad (stream 0) with its
// declaration and the instance declaration (stream 1). Create makes what is
// missing.
struct LensFlareGpu {
  class MaterialRefs final : public MaterialParameterSource {
   public:
    explicit MaterialRefs(const FragmentMaterialHandle* refs) : refs_(refs) {}
    bool GetMaterialSet(const void** context) override;
    bool GetMaterialRefs(MaterialBinding* binding, const void* context, const FragmentMaterialHandle** refs) override;

   private:
    const FragmentMaterialHandle* refs_;
  };

  static constexpr uint32_t kQuadVertices = 6;
  LensFlareGpu();
  ~LensFlareGpu();
  LensFlareGpu(const LensFlareGpu&) = delete;
  LensFlareGpu& operator=(const LensFlareGpu&) = delete;

  // False while any object is missing. A binding made here gets the
  // listeners after its own source.
  bool Create(o3dDevice* device, oFragmentRenderManager* manager, const char* const materialNames[3],
              ResourceObject* scope, const std::vector<MaterialParameterSource*>& listeners);
  // Rebuilds the binding when it is marked dirty; true when it rebuilt.
  bool RebuildBinding(bool force);
  // The binding's material of the level (0 to 2; null without one).
  MaterialInstance* QualityMaterial(uint32_t level) const;
  void Destroy();
  bool Complete() const;

  o3dDevice* device = nullptr;
  std::unique_ptr<ItemFragmentRenderer> itemRenderer;
  oFragmentRenderManager* manager = nullptr;
  FragmentMaterialHandle materials[3];
  MaterialRefs materialRefs{materials};
  MaterialBindingPool bindingPool;
  std::unique_ptr<MaterialBinding> binding;
  bool materialsMade = false;
  o3dVertexDeclaration* quadDeclaration = nullptr;
  o3dVertexDeclaration* instanceDeclaration = nullptr;
  o3dVertexBuffer* quad = nullptr;
  bool quadFilled = false;
};

// The quad's six vertices {u, v, x, y}.
void LensFlareQuadVertices(float out[LensFlareGpu::kQuadVertices][4]);

// One view's render item: its instance list (the build's output), the
// size scale and map property it draws with.
class LensFlareViewItem final : public RenderItem {
 public:
  static constexpr uint32_t kTriangleList = 4;
  static constexpr float kAspectRatio = 1.0471976f;

  LensFlareViewItem(ItemFragmentRenderer* owner, MaterialInstance* material, const LensFlareGpu* gpu,
                    LensFlareJobFence* fence, const LensFlareEffectParams* params);
  // Holds the material (one reference) in place of the one it had.
  void SetMaterial(MaterialInstance* material);

  void BeginDraw(RenderContext* context) override;
  void Draw(RenderContext* context) override;
  void EndDraw(RenderContext* context) override;

  LensFlareInstanceList list;
  float sizeScale = 1.0f;
  float mapProperty = 1.0f;
  // The instances the last draw sent.
  uint32_t LastDrawn() const { return lastDrawn_; }

 private:
  const LensFlareGpu* gpu_;
  LensFlareJobFence* fence_;
  const LensFlareEffectParams* params_;
  uint32_t lastDrawn_ = 0;
};

class LensFlares final : public ComponentBase,
                         public ILensFlareRenderer,
                         public ILensFlareTarget,
                         public IPipelinePassRenderer,
                         public IDeviceObjectHolder {
 public:
  static constexpr const char* kClassName = "LensFlares";
  static constexpr uint32_t kClassKey = 0x7EF586FCu;
  static constexpr uint32_t kPoolElements = 1;
  static constexpr uint32_t kDataBytes = sizeof(LensFlaresData);
  static constexpr const char* kItemName = "LensFlare";
  static constexpr const char* kPassName = "LensFlares";
  static constexpr const char* kOutOfGpuMemory = "Out of GPU memory intialising lens flares.";

  LensFlares(GameObject* owner, const void* data);
  ~LensFlares() override;

  // Where the records resolve their effects (before the first record); by
  // default the "lensflare" resources in the data scope of the item
  // "LensFlare".
  void SetEffectSource(ILensFlareEffectSource* effects) { effects_ = effects; }
  // The services the component otherwise looks up on its owner (tools and
  // tests without an object hierarchy); set before the first readiness check.
  struct Services {
    IItemDatabase* items = nullptr;
    IRenderingService* rendering = nullptr;
    IRenderPipelineService* pipeline = nullptr;
    IStereoDisplayService* stereo = nullptr;
    IGraphicsManager* graphics = nullptr;
  };
  void UseServices(const Services& services);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  bool ReadinessPhase3(ReadinessReporter& reporter) override;

  // ILensFlareRenderer.
  LensFlareRecord* CreateFlare(const float position[3], const float colour[3], const char* effectName) override;
  void SetEnabled(uint8_t on) override { State().SetEnabled(on); }
  void SetToggleEnabled(uint8_t on) override { State().SetToggleEnabled(on); }
  uint8_t IsEnabled() const override { return state_ != nullptr ? state_->IsEnabled() : 1; }
  uint8_t IsToggleEnabled() const override { return state_ != nullptr ? state_->IsToggleEnabled() : 1; }
  void SetMapProperty(uint8_t on) override { State().SetMapProperty(on); }
  void SetQuality(uint32_t level) override { State().SetQuality(level); }
  void SetElementLevel(int32_t level) override { State().SetElementLevel(level); }
  bool IsInitialised() const override { return state_ != nullptr && state_->IsInitialised(); }
  void AddMaterialListener(MaterialParameterSource* listener) override;
  void RemoveMaterialListener(MaterialParameterSource* listener) override;

  // The feature set's target.
  void SetEnabled(bool on) override { graphicsOption_ = on; }
  void SetQualityIndex(uint32_t index) override { SetQuality(index); }
  void SetImportanceThreshold(uint32_t threshold) override { SetElementLevel(static_cast<int32_t>(threshold)); }

  // The per-frame pass (before drawing); stays subscribed.
  bool Update(float dt);
  // The "LensFlares" pass over the frame's views.
  void RenderPass(const PipelinePassView* views, uint32_t count) override;
  // The pipeline's objects go: the GPU objects, the pass, the feature
  // target and the frame pass are let go, and the services forgotten.
  void ReleaseDeviceObjects() override;

  LensFlareRendererState& State();
  const LensFlaresData& Settings() const { return data_; }
  bool GraphicsOption() const { return graphicsOption_; }
  bool PassRegistered() const { return passRegistered_; }
  const LensFlareGpu& Gpu() const { return gpu_; }
  // The view's render item (null until the view first drew flares).
  LensFlareViewItem* ItemOf(const FragmentScene* scene) const;
  size_t ItemCount() const { return items_.size(); }
  const std::vector<DrawnLensFlare>& FrameFlares() const { return frame_; }
  // Waits for the last posted build.
  void WaitForBuild() { fence_.Wait(); }

 private:
  static const UpdatePassInvoker& PassKey();
  LensFlareViewItem* ItemFor(FragmentScene* scene);
  void Build(const RenderCamera& camera, LensFlareViewItem* const* items, uint32_t outputs);
  void Submit(FragmentScene* scene, LensFlareViewItem* item, float sizeScale, float mapProperty);
  void LookUpParams();
  // The binding rebuilds when marked dirty, then every view's item takes
  // the quality level's material of the binding.
  void RebindQualityMaterial();
  void Teardown();

  LensFlaresData data_{};
  LensFlareEffectLibrary library_;
  ILensFlareEffectSource* effects_ = &library_;
  std::unique_ptr<LensFlareRendererState> state_;
  IItemDatabase* itemDatabase_ = nullptr;
  IRenderingService* rendering_ = nullptr;
  IRenderPipelineService* pipeline_ = nullptr;
  IStereoDisplayService* stereo_ = nullptr;
  IGraphicsManager* graphics_ = nullptr;
  bool lookedUp_ = false;
  ItemHandle item_;
  ItemDataRef itemData_;
  LensFlareGpu gpu_;
  bool gpuWanted_ = false;
  LensFlareEffectParams params_;
  bool paramsLookedUp_ = false;
  bool passRegistered_ = false;
  bool targetRegistered_ = false;
  bool holderAdded_ = false;
  bool graphicsOption_ = true;
  bool subscribed_ = false;
  std::vector<DrawnLensFlare> frame_;
  std::map<const FragmentScene*, std::unique_ptr<LensFlareViewItem>> items_;
  LensFlareJobFence fence_;
  UpdateSlot updateSlot_;
};
