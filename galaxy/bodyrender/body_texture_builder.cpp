/*
 * Runs a small state machine that turns viewpoint and size reports into generated textures and a
 * bound material. Update decides whether a generation is due and Start launches it; from then on
 * Step, called by the frame hub, carries it from surface outputs through normals to Build. Until
 * the materials are bound, state_ stays at generating and further Update calls return at once, so
 * generations do not overlap by that route. Textures needed between steps are held by counted
 * references, because the output sets are reset as soon as their results have been passed on.
 */
#include "galaxy/bodyrender/body_texture_builder.h"

#include <cmath>
#include <new>

#include "engine/modelparts/material_binding.h"
#include "galaxy/bodyrender/body_scene_container.h"
#include "galaxy/bodyrender/render_services.h"
#include "galaxy/bodytextures/astro_texture_generator.h"
#include "galaxy/bodytextures/astro_texture_job.h"

// Both subscribing and unsubscribing pass this one object, which ties PollGenerators to the slot
// in each builder.
const UpdatePass<BodyTextureBuilder, &BodyTextureBuilder::slot_, float, &BodyTextureBuilder::PollGenerators>
    BodyTextureBuilder::kPollPass;

// Nothing is generated here; jobs, material parameters and the hub subscription wait for the first
// Start. Description and parameters are copied, and the generators are later given the address of
// the builder's own copy.
BodyTextureBuilder::BodyTextureBuilder(const PlanetSurfaceDescription& description, const BodyTextureParams& params,
                                       uint32_t seed, uint32_t options, const BodyTextureServices& services,
                                       const NoisePassDevice& device, ITextureWorkQueue* queue)
    : description_(description),
      params_(params),
      seed_(seed),
      options_(options),
      services_(services),
      mainSet_(device, queue),
      normalSet_(device, queue) {}

BodyTextureBuilder::~BodyTextureBuilder() { Teardown(); }

namespace {

// Replaces a kept reference: the new texture gains one, the old loses one.
void Keep(o3dTexture*& slot, o3dTexture* texture) {
  // Adding before releasing keeps a texture alive when the slot already holds its last reference
  // to the same one. Passing null just empties the slot.
  if (texture != nullptr) texture->AddRef();
  if (slot != nullptr) slot->Release();
  slot = texture;
}

}  // namespace

// Blends from a at relief 0.1 and below to a times b at 2.1 and above. For relief 1.1, a = 2 and b
// = 3, t is 0.5 and the result is 2 x (2 x 0.5 + 1) = 4.
float BodyTextureBuilder::NormalStrength(float relief, float a, float b) {
  const float t = std::fmax(0.0f, std::fmin(1.0f, (relief - 0.1f) * 0.5f));
  return a * ((b - 1.0f) * t + 1.0f);
}

// One completion step a pass: a builder ready without normals is built in
// the pass after its surface outputs were applied.
void BodyTextureBuilder::Step() {
  // The surface set has precedence: while it is busy the normal set is not even polled, since
  // normals are computed from its height output.
  if (mainSet_.IsBusy()) {
    if (mainSet_.IsReady()) {
      ApplySurfaceTextures();
    } else {
      mainSet_.Poll();
    }
  } else if (normalSet_.IsBusy()) {
    if (normalSet_.IsReady()) {
      Build();
    } else {
      normalSet_.Poll();
    }
  } else if (readyWithoutNormals_) {
    Build();
    // Cleared only after Build, because BindMaterials reads the flag to choose the flat normal
    // texture.
    readyWithoutNormals_ = false;
  }
}

bool BodyTextureBuilder::PollGenerators(float) {
  Step();
  return false;
}

bool BodyTextureBuilder::ApplySurfaceTextures() {
  // The cloud pair is replaced only when this generation made a cloud diffuse texture; otherwise
  // what is already kept stays.
  if (mainSet_.CloudDiffuse() != nullptr) {
    Keep(cloudDiffuse_, mainSet_.CloudDiffuse());
    Keep(cloudHeight_, mainSet_.CloudHeight());
  }
  Keep(heightTexture_, mainSet_.Height());
  float axis[4];
  axis_.Store(axis);
  if (materialParams_ != nullptr) {
    materialParams_->SetHeightTexture(mainSet_.Height());
    materialParams_->SetDiffuseTexture(mainSet_.Diffuse());
    materialParams_->SetEmissiveTexture(mainSet_.Emissive());
    materialParams_->SetView(axis);
  }
  // Without either of these two bits no normals are made. kStarOptions (4) has neither and takes
  // this exit; kPlanetOptions (127) has both and goes on to the normal set.
  if ((options_ & 0x22u) == 0) {
    readyWithoutNormals_ = true;
    mainSet_.Reset();
    return true;
  }
  const float strength = NormalStrength(axis[3], normalStrengthA_, normalStrengthB_);
  const float cloudStrength = HasClouds() ? cloudNormalStrength_ : 1.0f;
  // The normals are turned into object space on the sphere point each texel
  // shows, so they take the camera the height tiles were drawn with.
  float camera[4];
  // Without a surface job to ask, the axis vector is used instead.
  const float* drawnWith = surfaceJob_ != nullptr ? surfaceJob_->BodyVector() : axis;
  for (int i = 0; i < 4; ++i) camera[i] = drawnWith[i];
  normalSet_.Start(heightTexture_, HasClouds() ? cloudHeight_ : nullptr, strength, cloudStrength, camera,
                   CurrentBank());
  // The normal set's inputs are the builder's kept references, so the surface set can be emptied
  // while the normals are still being made.
  mainSet_.Reset();
  return true;
}

// The normal set is reset only after its texture has been handed to the material parameters.
void BodyTextureBuilder::BindMaterials() {
  if (readyWithoutNormals_) {
    if (materialParams_ != nullptr) materialParams_->SetNormalTexture(flatNormal_);
  } else {
    if (materialParams_ != nullptr) materialParams_->SetNormalTexture(normalSet_.Normal());
    normalSet_.Reset();
  }
  // The cloud layer takes its textures when it shows clouds; the builder
  // keeps none past this point either way.
  ReleaseCloudTextures();
  // Reopens Update for the next generation and lets UpdateMaterial start pushing.
  state_ = kFinished;
}

// Textures are bound first so that a binding made here is filled with the new values. On later
// generations EnsureBinding returns early and the new values reach the existing binding through
// UpdateMaterial.
void BodyTextureBuilder::Build() {
  BindMaterials();
  EnsureBinding();
  SwapChargeBank();
}

// Makes the binding once; without a factory it does nothing and Build still completes. If the
// parameter source cannot be allocated, the binding is made without it.
void BodyTextureBuilder::EnsureBinding() {
  if (binding_ != nullptr || material_.factory == nullptr) return;
  binding_ = material_.factory->CreateMaterialBinding();
  if (binding_ == nullptr) return;
  binding_->SetMaterialCount(1, material_.resourceContext);
  binding_->SetMaterialName(0, materialName_.Text());
  if (materialSource_ == nullptr && materialParams_ != nullptr) {
    materialSource_.reset(new (std::nothrow) PlanetMaterialSource(materialParams_));
  }
  if (materialSource_ != nullptr) binding_->AddSource(materialSource_.get());
  if (material_.parameterSource != nullptr) binding_->AddSource(material_.parameterSource);
  HandOverMaterial();
}

// Needs a binding, which both callers make sure of. The render state is fetched last, so the owner
// receives the one that holds after a possible rebuild.
void BodyTextureBuilder::HandOverMaterial() {
  // The texture parameters' new values into the binding's records first:
  // the sync below pushes what moved.
  if (materialSource_ != nullptr) materialSource_->Refresh();
  binding_->RebuildIfQueued(material_.renderManager);
  binding_->Parameters().SyncAll();
  if (material_.owner != nullptr) material_.owner->TakeRenderItem(binding_->RenderState());
}

void BodyTextureBuilder::UpdateMaterial() {
  // While a new generation runs nothing is pushed, so the owner keeps the render state it was last
  // given.
  if (state_ != kFinished || binding_ == nullptr) return;
  HandOverMaterial();
}

// The first generation charges bank 0; its Build zeroes bank 1 and makes that current. The second
// charges bank 1, and its Build then zeroes bank 0, so the old charges go only once the
// replacement is built.
void BodyTextureBuilder::SwapChargeBank() {
  const uint32_t other = bankIndex_ ^ 1u;
  for (uint32_t i = 0; i < kChargeSlots; ++i) Bank(other)[i].Set(0);
  bankIndex_ = other;
}

void BodyTextureBuilder::ReleaseCloudTextures() {
  Keep(cloudDiffuse_, nullptr);
  Keep(cloudHeight_, nullptr);
}

void BodyTextureBuilder::Teardown() {
  // Leaves the hub first so that no further pass can run Step on a builder being taken apart.
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPollPass);
  subscribed_ = false;
  if (binding_ != nullptr) {
    // The owner's copy of the render state dies with the binding.
    if (material_.owner != nullptr) material_.owner->TakeRenderItem(nullptr);
    material_.factory->ReleaseMaterialBinding(&binding_);
  }
  // Its records are counted by the binding's sets: after the binding.
  materialSource_.reset();
  Keep(heightTexture_, nullptr);
  if (materialParams_ != nullptr) materialParams_->Release();
  materialParams_ = nullptr;
  // The surface set was started with the job pointers, so the sets are reset before the jobs are
  // deleted.
  mainSet_.Reset();
  normalSet_.Reset();
  delete cloudJob_;
  delete surfaceJob_;
  cloudJob_ = surfaceJob_ = nullptr;
  ReleaseCloudTextures();
  readyWithoutNormals_ = false;
  // Both banks: the last finished generation's and one cut short.
  for (MemoryCharge& charge : charges_) charge.Set(0);
}

// The arrays are sized on the first call, and later calls only hand out the same mesh whatever
// `small` says. The container receives a pointer into this builder.
bool BodyTextureBuilder::CreateDynamicMesh(BodySceneContainer* container, bool small) {
  if (container == nullptr) return false;
  if (mesh_.vertices == nullptr) {
    const uint32_t vertices = small ? kSmallSphereMeshVertices : kLargeSphereMeshVertices;
    const uint32_t indices = small ? kSmallSphereMeshIndices : kLargeSphereMeshIndices;
    meshVertices_.resize(size_t(vertices) * 3);
    meshIndices_.resize(indices);
    mesh_ = DynamicMeshWriteSet();
    // These pointers stay valid because the vectors are not resized again after this block.
    mesh_.vertices = meshVertices_.data();
    mesh_.indices = meshIndices_.data();
    mesh_.vertexCapacity = vertices;
    mesh_.indexCapacity = indices;
  }
  container->SetMeshBuffer(&mesh_);
  return true;
}

// For altitude 1 and height 1024, x is 0.5 x 1024 x 2 / (2 x sqrt(3)), about 295.6. At the floor
// altitude x is about 17.7 times the height. A NaN altitude fails the comparison and takes the
// floor too.
oVector4 BodyTextureBuilder::SizeVector(float altitude, uint32_t height) {
  // At the surface the horizon distance vanishes: count a floor altitude.
  const float w = altitude >= kMinimumAltitude ? altitude : kMinimumAltitude;
  const float h = float(height);
  const float x = 0.5f * h * (1.0f + w) / (2.0f * std::sqrt(w * (2.0f + w)));
  return oVector4(x, 0.5f, 0.5f, 0.5f);
}

// Height depends on the generator alone, while colour and emissive also need their option bit. The
// cloud flags come from the options without asking the generator. With option value 4 the result
// is at most height and diffuse.
uint32_t BodyTextureBuilder::OutputFlags(AstroTextureGenerator* generator, uint32_t options) {
  uint32_t flags = 0;
  if (generator != nullptr) {
    if (generator->HasOutput(AstroTextureGenerator::kHeight)) flags |= kOutputHeight;
    if (generator->HasOutput(AstroTextureGenerator::kColour) && (options & 0x4u) != 0) flags |= kOutputDiffuse;
    if (generator->HasOutput(AstroTextureGenerator::kEmissive) && (options & 0x8u) != 0) flags |= kOutputEmissive;
  }
  if ((options & 0x30u) != 0) flags |= kOutputCloudHeight;
  if ((options & 0x40u) != 0) flags |= kOutputCloudDiffuse;
  return flags;
}

AstroTextureJob* BodyTextureBuilder::MakeJob(const oStringA& className, oVector4 viewValue, oVector4 size) {
  AstroTextureGenerator* generator = AstroTextureGenerator::GetOrFallback(className.Text(), &params_, seed_);
  auto* job = new (std::nothrow)
      AstroTextureJob(generator, params_, services_.graphicsManager, services_.items, services_.effectCache, true);
  if (job == nullptr) {
    // No job exists to take the generator over, so it is freed here.
    delete generator;
    return nullptr;
  }
  float v[4];
  viewValue.Store(v);
  job->SetBodyVector(v);
  size.Store(v);
  job->SetSizeVector(v);
  return job;
}

// Takes both jobs or neither: if the builder already has one, the two passed in are deleted.
// Either way the caller must not use its pointers afterwards. An adopted surface job makes the
// first Start refresh it instead of making its own.
void BodyTextureBuilder::AdoptJobs(AstroTextureJob* surface, AstroTextureJob* cloud) {
  if (surfaceJob_ != nullptr || cloudJob_ != nullptr) {
    delete surface;
    delete cloud;
    return;
  }
  surfaceJob_ = surface;
  cloudJob_ = cloud;
}

void BodyTextureBuilder::Start(oVector4 viewValue, uint32_t width, uint32_t height) {
  if (materialParams_ == nullptr) materialParams_ = new (std::nothrow) PlanetTextureParams();
  const oVector4 size = SizeVector(viewValue.w(), height);
  if (surfaceJob_ == nullptr) {
    surfaceJob_ = MakeJob(description_.generatorName, viewValue, size);
    // An adopted cloud job is kept even when the surface job has to be made here.
    if (description_.cloudIndex != 0 && cloudJob_ == nullptr) {
      cloudJob_ = MakeJob(description_.cloudGeneratorName, viewValue, size);
    }
  } else {
    float v[4], s[4];
    viewValue.Store(v);
    size.Store(s);
    for (AstroTextureJob* job : {surfaceJob_, cloudJob_}) {
      if (job == nullptr) continue;
      job->SetBodyVector(v);
      job->SetSizeVector(s);
    }
  }
  // Without a surface job there is no generator to ask, and only cloud flags can result.
  const uint32_t flags = OutputFlags(surfaceJob_ != nullptr ? surfaceJob_->Generator() : nullptr, options_);
  mainSet_.Start(width, height, surfaceJob_, cloudJob_, flags, CurrentBank());
  state_ = kGenerating;
  ++starts_;
  // A failed subscription leaves the flag false, so the next start tries again.
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kPollPass) != nullptr;
}

void BodyTextureBuilder::Update(oVector4 pixelSize, oVector4 viewValue) {
  // Checking the set alone would not do: during the normal stage it is already reset while the
  // state is still generating.
  if (mainSet_.IsBusy() || state_ == kGenerating) return;
  if (surfaceJob_ != nullptr) {
    uint32_t resolution = 0, half = 0;
    if (resolutionChooser_.Choose(pixelSize.x(), viewValue, &resolution, &half)) {
      for (AstroTextureJob* job : {surfaceJob_, cloudJob_}) {
        // Cloud and surface generators get the same size, and get it before the deliverable size
        // is read below.
        if (job != nullptr && job->Generator() != nullptr) job->Generator()->SetOutputSize(resolution);
      }
    }
  }
  // Both choosers run before the decision, so a size change does not stop the view tracker from
  // seeing this frame's viewpoint.
  const bool sized = sizeChooser_.Choose(pixelSize.x(), &width_, &height_);
  const bool turned = viewTracker_.Update(viewValue, &viewValue_);
  bool restart = false;
  if (surfaceJob_ != nullptr && surfaceJob_->Generator() != nullptr) {
    const uint32_t deliverable = surfaceJob_->Generator()->GetOutputSize();
    // Restarts only if both the wanted and the deliverable resolution beat the best so far. With a
    // best of 512 and 1024 wanted, a generator still delivering 512 changes nothing; once it
    // delivers 1024, that becomes the best and a restart follows.
    if (resolutionChooser_.Last() > bestLevel_ && deliverable > bestLevel_) {
      bestLevel_ = deliverable;
      restart = true;
    }
  }
  // A builder without a surface job always starts. Start is given the tracker's stored view, not
  // the raw argument of this call.
  if (surfaceJob_ == nullptr || sized || turned || restart) Start(viewValue_, width_, height_);
}
