// BodyTextureBuilder: what turns a body's class names into generated
// surface textures. Its first start makes the surface job (and, for a body
// with clouds, the cloud job) from the class generators, falling back to
// "MissedNoise"; every start hands the jobs the view and size vectors and
// restarts the main output set with the outputs the generator has and the
// body's option bits allow. Once a frame the visual reports the wanted
// pixel size and the viewpoint; the builder starts again when the size,
// the view or the deliverable resolution changed enough.
//
// Completion: once the surface set has finished, ApplySurfaceTextures hands
// its height, diffuse and emissive outputs to the material parameter source
// and starts the normal set (or, without normal outputs, marks the builder
// ready without normals); once the normals are there (or at once without
// them), Build binds them, lets the cloud textures go and swaps the memory
// charge bank: the textures of the previous generation stay charged in the
// other bank until the next swap. Step is the owner's update pass over both.
// The first Build also makes the body's material binding (one slot named
// after the body's material; attached, the body's own parameter source over
// its texture parameters and the owner's source when one is given) and
// hands its render state to the owner; UpdateMaterial keeps it current each
// frame: the texture parameters' moved values are copied, then pushed. The
// teardown tells the owner the state is gone before the binding goes.
//
// From its first start the builder is in the global frame hub, whose pass
// runs Step once a frame; the teardown takes it out.
//
// Threads: the owners' event thread, which runs the global frame hub (the
// output sets' batches are drawn by the texture work queue).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/streaming/memory_charge.h"
#include "galaxy/bodydata/planet_mapping_rules.h"
#include "galaxy/bodydata/planet_sphere_mesh.h"
#include "galaxy/bodyrender/astro_output_sets.h"
#include "galaxy/bodyrender/planet_material_source.h"
#include "galaxy/bodyrender/texture_view_choosers.h"
#include "galaxy/bodytextures/body_texture_params.h"
#include "galaxy/bodytextures/planet_texture_params.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/vector.h"

class AstroTextureGenerator;
class BodySceneContainer;
class AstroTextureJob;
class IBodyTextureItems;
class IGeneratorEffectCache;
class IGraphicsManager;
class MaterialBinding;
class IRenderNodeFactory;
class MaterialParameterSource;
class MaterialRenderState;
class RenderContext;
class ResourceObject;

// The three services each job is handed.
struct BodyTextureServices {
  IGraphicsManager* graphicsManager = nullptr;
  IBodyTextureItems* items = nullptr;
  IGeneratorEffectCache* effectCache = nullptr;
};

// The visual that draws with the body's material: it takes the binding's
// render state each time it is handed over (null once the binding is gone).
class IBodyMaterialOwner {
 public:
  virtual void TakeRenderItem(const MaterialRenderState* state) = 0;

 protected:
  ~IBodyMaterialOwner() = default;
};

// What the material binding is made and kept current with; none of it is
// owned. Without a factory no binding is made. The parameter source is the
// owner's, attached beside the builder's own (none: only the builder's).
struct BodyMaterialServices {
  IRenderNodeFactory* factory = nullptr;
  ResourceObject* resourceContext = nullptr;
  const RenderContext* renderManager = nullptr;
  MaterialParameterSource* parameterSource = nullptr;
  IBodyMaterialOwner* owner = nullptr;
};

class BodyTextureBuilder {
 public:
  enum State : uint32_t { kNotStarted = 0, kGenerating = 1, kFinished = 2 };
  static constexpr uint32_t kPlanetOptions = 127;
  static constexpr uint32_t kStarOptions = 4;
  // The altitude the size vector is computed at when the viewer is nearer.
  static constexpr float kMinimumAltitude = 1e-4f;

  BodyTextureBuilder(const PlanetSurfaceDescription& description, const BodyTextureParams& params, uint32_t seed,
                     uint32_t options, const BodyTextureServices& services, const NoisePassDevice& device,
                     ITextureWorkQueue* queue);
  ~BodyTextureBuilder();
  BodyTextureBuilder(const BodyTextureBuilder&) = delete;
  BodyTextureBuilder& operator=(const BodyTextureBuilder&) = delete;

  // Takes jobs made elsewhere (owned from here on) in place of the ones the
  // first start would make; only before the first start.
  void AdoptJobs(AstroTextureJob* surface, AstroTextureJob* cloud);
  // Makes or refreshes the jobs and restarts the main output set.
  void Start(oVector4 viewValue, uint32_t width, uint32_t height);
  // pixelSize: the wanted size in pixels (lane 0, a whole number);
  // viewValue: the viewpoint in the body frame (direction, altitude).
  void Update(oVector4 pixelSize, oVector4 viewValue);
  // The body's sphere mesh arrays, made once with the small (layer views)
  // or large capacities, become the container's mesh; false when they
  // cannot be had (the container then has none). The container must drop
  // the mesh before the builder goes.
  bool CreateDynamicMesh(BodySceneContainer* container, bool small);
  DynamicMeshWriteSet* Mesh() { return mesh_.vertices != nullptr ? &mesh_ : nullptr; }
  // The pipeline's smaller texture size limit caps the chosen size.
  void SetMaximumSize(uint32_t size) { sizeChooser_.SetMaximum(size); }
  // Set by the generation pass once the outputs are bound.
  void SetState(State state) { state_ = state; }

  // The owner's update pass: the finished surface set is applied, the
  // finished normal set (or a builder ready without normals) built; busy
  // sets that have not finished poll their batches.
  void Step();
  // The global frame hub's pass: Step (the builder stays listed).
  bool PollGenerators(float frameTime);
  bool InFrameHub() const { return subscribed_; }
  bool ApplySurfaceTextures();
  void BindMaterials();
  void Build();
  // Once the materials are bound: rebuilds the binding when it is queued,
  // pushes the changed parameters and hands the render state over.
  void UpdateMaterial();
  // Zeroes the charges of the bank that is not current and makes it current.
  void SwapChargeBank();
  void ReleaseCloudTextures();
  // Lets every texture, job and output go; both banks end at zero.
  void Teardown();

  // The body's axis (x, y, z) and terrain relief (w).
  void SetAxis(oVector4 axis) { axis_ = axis; }
  // The description's normal strength factors and cloud normal strength.
  void SetNormalStrengths(float a, float b, float cloud) {
    normalStrengthA_ = a, normalStrengthB_ = b, cloudNormalStrength_ = cloud;
  }
  // The render services' flat normal texture (bound when no normal map is
  // made); not held.
  void SetFlatNormalTexture(o3dTexture* texture) { flatNormal_ = texture; }
  // The binding's services and the body's material name (empty: none);
  // only before the first Build.
  void SetMaterialServices(const BodyMaterialServices& services, const oStringA& materialName) {
    material_ = services, materialName_ = materialName;
  }
  // The visual that owns the builder takes the hand-overs.
  void SetMaterialOwner(IBodyMaterialOwner* owner) { material_.owner = owner; }
  MaterialBinding* Binding() const { return binding_; }
  // The binding's source over MaterialParams (made with the binding).
  PlanetMaterialSource* MaterialSource() const { return materialSource_.get(); }
  // A x ((B - 1) a + 1) with a = clamp((relief - 0.1) 0.5, 0, 1).
  static float NormalStrength(float relief, float a, float b);

  // (x, 0.5, 0.5, 0.5) with x = 0.5 h (1 + w) / (2 sqrt(w (2 + w))) for the
  // altitude w (at least kMinimumAltitude) and the height h.
  static oVector4 SizeVector(float altitude, uint32_t height);
  // The output flags of a generator under the option bits.
  static uint32_t OutputFlags(AstroTextureGenerator* generator, uint32_t options);

  State GetState() const { return state_; }
  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  oVector4 ViewValue() const { return viewValue_; }
  uint32_t BestLevel() const { return bestLevel_; }
  uint32_t Starts() const { return starts_; }
  AstroTextureJob* SurfaceJob() const { return surfaceJob_; }
  AstroTextureJob* CloudJob() const { return cloudJob_; }
  // The body materials' parameter source, made by the first start.
  PlanetTextureParams* MaterialParams() const { return materialParams_; }
  AstroOutputSet& MainSet() { return mainSet_; }
  AstroNormalSet& NormalSet() { return normalSet_; }
  MemoryCharge* CurrentBank() { return charges_ + bankIndex_ * kChargeSlots; }
  MemoryCharge* Bank(uint32_t index) { return charges_ + (index & 1u) * kChargeSlots; }
  uint32_t BankIndex() const { return bankIndex_; }
  bool ReadyWithoutNormals() const { return readyWithoutNormals_; }
  o3dTexture* KeptHeight() const { return heightTexture_; }
  o3dTexture* KeptCloudDiffuse() const { return cloudDiffuse_; }
  bool HasClouds() const { return description_.cloudIndex != 0; }

 private:
  void EnsureBinding();
  void HandOverMaterial();
  AstroTextureJob* MakeJob(const oStringA& className, oVector4 viewValue, oVector4 size);

  PlanetSurfaceDescription description_;
  BodyTextureParams params_;
  uint32_t seed_;
  uint32_t options_;
  BodyTextureServices services_;
  AstroOutputSet mainSet_;
  AstroNormalSet normalSet_;
  AstroTextureJob* surfaceJob_ = nullptr;
  AstroTextureJob* cloudJob_ = nullptr;
  PlanetTextureParams* materialParams_ = nullptr;
  State state_ = kNotStarted;
  uint32_t width_ = 32;
  uint32_t height_ = 32;
  oVector4 viewValue_ = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
  TextureSizeChooser sizeChooser_{32, 32};
  ViewSphereTracker viewTracker_;
  TextureResolutionChooser resolutionChooser_{512};
  uint32_t bestLevel_ = 0;
  uint32_t starts_ = 0;
  MemoryCharge charges_[2 * kChargeSlots];
  uint32_t bankIndex_ = 0;
  oVector4 axis_ = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
  float normalStrengthA_ = 1.0f;
  float normalStrengthB_ = 1.0f;
  float cloudNormalStrength_ = 1.0f;
  o3dTexture* flatNormal_ = nullptr;
  // Counted references the builder keeps between the steps.
  o3dTexture* heightTexture_ = nullptr;
  o3dTexture* cloudDiffuse_ = nullptr;
  o3dTexture* cloudHeight_ = nullptr;
  bool readyWithoutNormals_ = false;
  BodyMaterialServices material_;
  oStringA materialName_;
  MaterialBinding* binding_ = nullptr;
  std::unique_ptr<PlanetMaterialSource> materialSource_;
  std::vector<float> meshVertices_;
  std::vector<uint16_t> meshIndices_;
  DynamicMeshWriteSet mesh_;
  SubscriberSlot slot_;
  bool subscribed_ = false;
  static const UpdatePass<BodyTextureBuilder, &BodyTextureBuilder::slot_, float, &BodyTextureBuilder::PollGenerators>
      kPollPass;
};
