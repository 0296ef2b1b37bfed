/*
 * Turns generator jobs into finished planet textures in two stages that share one pattern. Start
 * creates render targets and commits tile batches, Poll waits until those batches are finished,
 * and Finish publishes the results. Ownership moves with the stages: created_ holds the creation
 * references while drawing goes on, Finish adds a reference for each published texture, and only
 * then are the batches and creation references dropped. Published pointers belong to the set and
 * stay valid until Reset, the next Finish or destruction, unless the user adds a reference.
 */
#include "galaxy/bodyrender/astro_output_sets.h"

#include "engine/streaming/memory_charge.h"
#include "galaxy/bodyrender/astro_tile_batch.h"
#include "galaxy/bodyrender/render_services.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"

namespace {

// A one-level render target, charged to its slot of the bank.
o3dTexture* CreateTarget(o3dDevice* device, const char* name, uint32_t format, uint32_t width, uint32_t height,
                         MemoryCharge* charges, uint32_t slot) {
  o3dTexture* texture = device->CreateTexture(format, width, height, 1, kO3dTextureRenderTarget, name);
  // The width is widened before multiplying, since a 65536 x 65536 target has 2^32 pixels and
  // would wrap to 0 in 32 bits. A failed creation leaves the slot's earlier charge as it was.
  if (texture != nullptr && charges != nullptr) charges[slot].SetPerFormat(format, uint64_t(width) * height);
  return texture;
}

// The caller owns the returned surface reference and gives it back with Drop once a batch entry
// has taken its own.
o3dSurface* LevelZero(o3dTexture* texture) { return texture != nullptr ? texture->GetSurface(0, 0) : nullptr; }

void Drop(o3dSurface* surface) {
  if (surface != nullptr) surface->Release();
}

// Clears the caller's pointer, so dropping the same member twice is harmless. The surface overload
// takes its pointer by value and suits only locals that are not used afterwards.
void Drop(o3dTexture*& texture) {
  if (texture != nullptr) texture->Release();
  texture = nullptr;
}

void Drop(AstroTileBatch*& batch, bool cancel) {
  if (batch == nullptr) return;
  // Other holders may keep the batch alive after our release. Cancelling first makes its Step
  // return 0 from then on and frees its targets.
  if (cancel) batch->Cancel();
  batch->Release();
  batch = nullptr;
}

// Adds no reference. The result is borrowed from the surface, so it has to pass through Referenced
// before the batch holding that surface is released.
o3dTexture* TextureOf(o3dSurface* surface) { return surface != nullptr ? surface->Texture() : nullptr; }

o3dTexture* Referenced(o3dTexture* texture) {
  if (texture != nullptr) texture->AddRef();
  return texture;
}

// The target's texture when it was requested, else the flat default.
o3dTexture* HeightOutput(bool requested, o3dSurface* target, o3dTexture* flat) {
  // The flat default is also used when the batch has no such target, for example because its
  // creation failed. Unlike ColourOutput, this does not ask whether the GPU resource exists.
  o3dTexture* texture = requested ? TextureOf(target) : nullptr;
  return Referenced(texture != nullptr ? texture : flat);
}

// The compressed target when requested and its GPU resource exists, else
// the flat default.
o3dTexture* ColourOutput(const NoisePassDevice& services, bool requested, o3dSurface* target, const char* name) {
  o3dTexture* texture = requested ? TextureOf(target) : nullptr;
  if (texture != nullptr && texture->HasResource()) return CompressTexture(services, texture, 1, 1, name);
  return Referenced(services.defaultTexture);
}

}  // namespace

o3dTexture* CompressTexture(const NoisePassDevice& services, o3dTexture* texture, uint32_t format, uint32_t mips,
                            const char* name) {
  (void)services;
  (void)format;
  (void)mips;
  (void)name;
  return Referenced(texture);
}

// --- AstroOutputSet ----------------------------------------------------------------------

AstroOutputSet::~AstroOutputSet() {
  // Both batches are cancelled, not just released, because their passes keep a bare job pointer
  // that may not outlive this set.
  Drop(mainBatch_, true);
  Drop(cloudBatch_, true);
  ReleaseCreated();
  ReleaseOutputs();
}

o3dTexture* AstroOutputSet::Create(const char* name, uint32_t format, uint32_t width, uint32_t height,
                                   MemoryCharge* charges, uint32_t slot) {
  o3dTexture* texture = CreateTarget(services_.device, name, format, width, height, charges, slot);
  // The five slots cover the most one Start can create, three surface and two cloud targets.
  // Finish empties the list, so the next Start begins again at slot 0.
  if (texture != nullptr && createdCount_ < 5) created_[createdCount_++] = texture;
  return texture;
}

bool AstroOutputSet::Start(uint32_t width, uint32_t height, AstroTextureJob* surfaceJob, AstroTextureJob* cloudJob,
                           uint32_t flags, MemoryCharge* charges) {
  if (queue_ == nullptr || services_.device == nullptr || surfaceJob == nullptr) return false;
  // Kept for Finish, which has to know which outputs were asked for long after this call has
  // returned.
  flags_ = flags;
  busy_ = true;
  ready_ = false;
  Drop(mainBatch_, false);
  mainBatch_ = queue_->CreateWorkItem();
  // The pass stores the job without a reference, so the job must live until the batch is drawn or
  // cancelled.
  AstroTilePass* pass = new AstroGeneratorTilePass(surfaceJob);
  static const char* const kNames[3] = {"Astro:Height", "Astro:Diffuse", "Astro:Emissive"};
  static const uint32_t kFormats[3] = {o3dFormat_R32f_In32, o3dFormat_B8G8R8A8un_In8, o3dFormat_B8G8R8A8un_In8};
  o3dSurface* targets[3] = {nullptr, nullptr, nullptr};
  for (uint32_t i = 0; i < 3; ++i) {
    // Bit i of flags, target i and charge slot i line up for the three surface outputs. Flags of 5
    // create height and emissive and leave targets[1] null.
    if ((flags & (1u << i)) != 0) targets[i] = LevelZero(Create(kNames[i], kFormats[i], width, height, charges, i));
  }
  // AddEntry takes the entry's size from target 0 and refuses a null one, so the colour targets
  // are drawn only along with a height target.
  mainBatch_->AddEntry(pass, AstroTileBatch::kSurfaceKind, targets[0], targets[1], targets[2], nullptr);
  for (o3dSurface* s : targets) Drop(s);
  // A new pass starts with one reference and the entry adds another. Giving ours back leaves the
  // batch as owner, or deletes the pass at once if the entry was refused.
  pass->Release();
  mainBatch_->Commit();

  if (cloudJob != nullptr) {
    Drop(cloudBatch_, false);
    cloudBatch_ = queue_->CreateWorkItem();
    AstroTilePass* cloudPass = new AstroGeneratorTilePass(cloudJob);
    o3dSurface* cloudHeight = nullptr;
    o3dSurface* cloudDiffuse = nullptr;
    if ((flags & kOutputCloudHeight) != 0) {
      // Cloud outputs name their charge slots, because flag bits 3 and 4 go to slots 4 and 5; slot
      // 3 belongs to the surface normal map.
      cloudHeight =
          LevelZero(Create("Astro:Cloud:Height", o3dFormat_L8un_In8, width, height, charges, kChargeCloudHeight));
    }
    if ((flags & kOutputCloudDiffuse) != 0) {
      cloudDiffuse = LevelZero(
          Create("Astro:Cloud:Diffuse", o3dFormat_B8G8R8A8un_In8, width, height, charges, kChargeCloudDiffuse));
    }
    cloudBatch_->AddEntry(cloudPass, AstroTileBatch::kSurfaceKind, cloudHeight, cloudDiffuse, nullptr, nullptr);
    Drop(cloudHeight);
    Drop(cloudDiffuse);
    cloudPass->Release();
    cloudBatch_->Commit();
  }
  return true;
}

void AstroOutputSet::Poll() {
  if (!busy_ || ready_ || mainBatch_ == nullptr || !mainBatch_->IsFinished()) return;
  // Surface and cloud outputs are published together, so a finished surface batch waits here for
  // the cloud batch.
  if (cloudBatch_ != nullptr && !cloudBatch_->IsFinished()) return;
  Finish();
  ready_ = true;
}

void AstroOutputSet::Finish() {
  ReleaseOutputs();
  const uint32_t kind = AstroTileBatch::kSurfaceKind;
  // Each output takes its own reference here, before the batches and creation references are
  // dropped below. Reversing that order could destroy a texture before it is published.
  height_ = HeightOutput((flags_ & kOutputHeight) != 0, mainBatch_->FindTarget(kind, 0), services_.defaultTexture);
  diffuse_ = ColourOutput(services_, (flags_ & kOutputDiffuse) != 0, mainBatch_->FindTarget(kind, 1),
                          "Astro:Diffuse:Compressed");
  emissive_ = ColourOutput(services_, (flags_ & kOutputEmissive) != 0, mainBatch_->FindTarget(kind, 2),
                           "Astro:Emissive:Compressed");
  // Without a cloud job both cloud outputs stay null instead of becoming the default texture.
  if (cloudBatch_ != nullptr) {
    cloudHeight_ =
        HeightOutput((flags_ & kOutputCloudHeight) != 0, cloudBatch_->FindTarget(kind, 0), services_.defaultTexture);
    cloudDiffuse_ = ColourOutput(services_, (flags_ & kOutputCloudDiffuse) != 0, cloudBatch_->FindTarget(kind, 1),
                                 "Astro:Cloud:Diffuse:Compressed");
  }
  Drop(cloudBatch_, false);
  Drop(mainBatch_, false);
  ReleaseCreated();
}

void AstroOutputSet::Reset() {
  busy_ = false;
  ReleaseOutputs();
}

void AstroOutputSet::ReleaseOutputs() {
  Drop(height_);
  Drop(diffuse_);
  Drop(emissive_);
  Drop(cloudHeight_);
  Drop(cloudDiffuse_);
}

void AstroOutputSet::ReleaseCreated() {
  for (uint32_t i = 0; i < createdCount_; ++i) Drop(created_[i]);
  createdCount_ = 0;
}

// --- AstroNormalSet ----------------------------------------------------------------------

AstroNormalSet::~AstroNormalSet() {
  Drop(batch_, true);
  ReleaseCreated();
  ReleaseOutputs();
}

bool AstroNormalSet::Start(o3dTexture* height, o3dTexture* cloudHeight, float strength, float cloudStrength,
                           const float camera[4], MemoryCharge* charges) {
  if (queue_ == nullptr || services_.device == nullptr || height == nullptr) return false;
  busy_ = true;
  ready_ = false;
  Drop(batch_, false);
  batch_ = queue_->CreateWorkItem();
  // Both normal maps share one batch and are told apart by kind, which Finish uses to find them
  // again. The pass copies the camera values and references the source, so neither has to outlive
  // this call on the caller's side.
  auto add = [&](o3dTexture* source, float sourceStrength, const char* name, uint32_t slot, uint32_t kind) {
    o3dTexture* target = CreateTarget(services_.device, name, o3dFormat_B8G8R8A8un_In32, source->Width(),
                                      source->Height(), charges, slot);
    if (target != nullptr && createdCount_ < 2) created_[createdCount_++] = target;
    AstroTilePass* pass = new AstroNormalTilePass(source, sourceStrength, camera, services_);
    o3dSurface* surface = LevelZero(target);
    batch_->AddEntry(pass, kind, surface, nullptr, nullptr, nullptr);
    Drop(surface);
    pass->Release();
  };
  add(height, strength, "Astro:Normal", kChargeNormal, AstroTileBatch::kSurfaceKind);
  // Remembered for Finish, which no longer sees the cloudHeight argument.
  hasCloudNormal_ = cloudHeight != nullptr;
  if (hasCloudNormal_) {
    add(cloudHeight, cloudStrength, "Astro:Cloud:Normal", kChargeCloudNormal, AstroTileBatch::kCloudNormalKind);
  }
  batch_->Commit();
  return true;
}

void AstroNormalSet::Poll() {
  if (!busy_ || ready_ || batch_ == nullptr || !batch_->IsFinished()) return;
  Finish();
  ready_ = true;
}

void AstroNormalSet::Finish() {
  ReleaseOutputs();
  // There is no default texture here: if the target could not be created, FindTarget answers null
  // and normal_ stays null.
  normal_ = CompressTexture(services_, TextureOf(batch_->FindTarget(AstroTileBatch::kSurfaceKind, 0)),
                            kCompressedNormalFormat, 1, "Astro:Normal:Compressed");
  if (hasCloudNormal_) {
    cloudNormal_ = CompressTexture(services_, TextureOf(batch_->FindTarget(AstroTileBatch::kCloudNormalKind, 0)),
                                   kCompressedNormalFormat, 1, "Astro:Cloud:Normal:Compressed");
  }
  Drop(batch_, false);
  ReleaseCreated();
}

void AstroNormalSet::Reset() {
  busy_ = false;
  ReleaseOutputs();
}

void AstroNormalSet::ReleaseOutputs() {
  Drop(normal_);
  Drop(cloudNormal_);
}

void AstroNormalSet::ReleaseCreated() {
  for (uint32_t i = 0; i < createdCount_; ++i) Drop(created_[i]);
  createdCount_ = 0;
}
