// The two output holders of a body's texture builder. AstroOutputSet makes
// the render targets of a generation (surface height, diffuse, emissive and
// the cloud layer's height and diffuse), queues one tile batch per generator
// job, and once every batch is finished publishes the outputs, falling back
// to the flat default texture for colour maps the device never made.
// AstroNormalSet does the same for the normal maps of the published height
// maps. Each cycles idle, busy, ready and back to idle through Reset, which
// drops the published references once the builder has bound them.
//
// ":Compressed" outputs go through CompressTexture, which here hands back
// the rendered target itself with one more reference.
//
// Threads: the owners' event thread; the batches are drawn by the texture
// work queue in frame order. Texture references are the device objects'
// own atomic counts (a last release off the device thread is deferred).
#pragma once

#include <cstdint>

#include "galaxy/bodytextures/noise_effects.h"

class AstroTextureJob;
class AstroTileBatch;
class ITextureWorkQueue;
class MemoryCharge;
class o3dTexture;

// The seven charge slots of a builder's bank, in target order.
enum AstroChargeSlot : uint32_t {
  kChargeHeight = 0,
  kChargeDiffuse = 1,
  kChargeEmissive = 2,
  kChargeNormal = 3,
  kChargeCloudHeight = 4,
  kChargeCloudDiffuse = 5,
  kChargeCloudNormal = 6,
  kChargeSlots = 7,
};

// Requested outputs of AstroOutputSet::Start.
enum AstroOutputFlags : uint32_t {
  kOutputHeight = 1u << 0,
  kOutputDiffuse = 1u << 1,
  kOutputEmissive = 1u << 2,
  kOutputCloudHeight = 1u << 3,
  kOutputCloudDiffuse = 1u << 4,
};

constexpr uint32_t kCompressedNormalFormat = 101;  // "BC_DXT5"

// The texture to publish for a ":Compressed" output, with one reference
// added for the caller (null for null). No block compression is made: the
// texture is its own compressed form.
o3dTexture* CompressTexture(const NoisePassDevice& services, o3dTexture* texture, uint32_t format, uint32_t mips,
                            const char* name);

class AstroOutputSet {
 public:
  // services: the device and the flat default texture; queue: where the
  // batches go. Both outlive the set.
  AstroOutputSet(const NoisePassDevice& services, ITextureWorkQueue* queue) : services_(services), queue_(queue) {}
  ~AstroOutputSet();
  AstroOutputSet(const AstroOutputSet&) = delete;
  AstroOutputSet& operator=(const AstroOutputSet&) = delete;

  // Makes the requested targets (width x height) and queues their batches;
  // charges: the builder's bank of kChargeSlots records (may be null).
  // False (and nothing queued) without a queue, a device or a surface job;
  // the caller starts only a set that is not busy.
  bool Start(uint32_t width, uint32_t height, AstroTextureJob* surfaceJob, AstroTextureJob* cloudJob, uint32_t flags,
             MemoryCharge* charges);
  // When every batch is finished: publishes the outputs and becomes ready.
  void Poll();
  void Reset();

  bool IsBusy() const { return busy_; }
  bool IsReady() const { return ready_; }
  o3dTexture* Height() const { return height_; }
  o3dTexture* Diffuse() const { return diffuse_; }
  o3dTexture* Emissive() const { return emissive_; }
  o3dTexture* CloudHeight() const { return cloudHeight_; }
  o3dTexture* CloudDiffuse() const { return cloudDiffuse_; }
  AstroTileBatch* MainBatch() const { return mainBatch_; }
  AstroTileBatch* CloudBatch() const { return cloudBatch_; }
  uint32_t CreatedCount() const { return createdCount_; }

 private:
  o3dTexture* Create(const char* name, uint32_t format, uint32_t width, uint32_t height, MemoryCharge* charges,
                     uint32_t slot);
  void Finish();
  void ReleaseOutputs();
  void ReleaseCreated();

  NoisePassDevice services_;
  ITextureWorkQueue* queue_;
  AstroTileBatch* mainBatch_ = nullptr;
  AstroTileBatch* cloudBatch_ = nullptr;
  uint32_t flags_ = 0;
  o3dTexture* height_ = nullptr;
  o3dTexture* diffuse_ = nullptr;
  o3dTexture* emissive_ = nullptr;
  o3dTexture* cloudHeight_ = nullptr;
  o3dTexture* cloudDiffuse_ = nullptr;
  o3dTexture* created_[5] = {};
  uint32_t createdCount_ = 0;
  bool busy_ = false;
  bool ready_ = false;
};

class AstroNormalSet {
 public:
  AstroNormalSet(const NoisePassDevice& services, ITextureWorkQueue* queue) : services_(services), queue_(queue) {}
  ~AstroNormalSet();
  AstroNormalSet(const AstroNormalSet&) = delete;
  AstroNormalSet& operator=(const AstroNormalSet&) = delete;

  // The normal maps of height (and of cloudHeight when given), each sized
  // like its source and turned with camera, the one the heights were drawn
  // with. False without a queue, a device or a height texture.
  bool Start(o3dTexture* height, o3dTexture* cloudHeight, float strength, float cloudStrength, const float camera[4],
             MemoryCharge* charges);
  void Poll();
  void Reset();

  bool IsBusy() const { return busy_; }
  bool IsReady() const { return ready_; }
  bool HasCloudNormal() const { return hasCloudNormal_; }
  o3dTexture* Normal() const { return normal_; }
  o3dTexture* CloudNormal() const { return cloudNormal_; }
  AstroTileBatch* Batch() const { return batch_; }
  uint32_t CreatedCount() const { return createdCount_; }

 private:
  void Finish();
  void ReleaseOutputs();
  void ReleaseCreated();

  NoisePassDevice services_;
  ITextureWorkQueue* queue_;
  AstroTileBatch* batch_ = nullptr;
  o3dTexture* normal_ = nullptr;
  o3dTexture* cloudNormal_ = nullptr;
  o3dTexture* created_[2] = {};
  uint32_t createdCount_ = 0;
  bool busy_ = false;
  bool ready_ = false;
  bool hasCloudNormal_ = false;
};
