// Progressive drawing of a body's generated textures: a batch of up to four
// entries, each a tile pass with up to four target surfaces, drawn in
// horizontal strips of whole rows under a per-frame cost budget. With
// alternate-frame rendering on several GPUs every GPU holds its own copy of
// a target, so a committed batch keeps one progress group per GPU and is
// finished only when every GPU's copy is complete; a reset report for a GPU
// starts that GPU's group again.
//
// Threads: entries are added, the batch committed and cancelled on the
// owners' event thread; Step runs in the texture work queue's frame update.
// Batch and pass counts are plain counters changed in frame order; target
// references are the surfaces' own (atomic) counts.
//
// Bad input: a target 0 of zero width, a fifth entry or a null pass are
// refused; a budget below one row of an entry spends nothing.
#pragma once

#include <cstdint>

#include "engine/startup_resources/rendering_service.h"
#include "galaxy/bodytextures/noise_effects.h"

class AstroTextureJob;
class o3dSurface;
class o3dTexture;

// What draws a rectangle of rows into an entry's targets.
class AstroTilePass {
 public:
  AstroTilePass() = default;
  AstroTilePass(const AstroTilePass&) = delete;
  AstroTilePass& operator=(const AstroTilePass&) = delete;

  void AddRef() { ++refs_; }
  void Release() {
    if (--refs_ == 0) delete this;
  }
  uint32_t RefCount() const { return refs_; }

  // How many pixels make one budget unit.
  virtual uint32_t CostUnit() const = 0;
  // Target number index (0..3) for the next tile; null slots included.
  virtual void SetTarget(uint32_t index, o3dSurface* surface) = 0;
  // Draws (x, y, width, rows) into the targets; false when nothing can be
  // drawn.
  virtual bool RenderTile(uint32_t x, uint32_t y, uint32_t width, uint32_t rows, uint32_t flag) = 0;

 protected:
  virtual ~AstroTilePass() = default;

 private:
  uint32_t refs_ = 1;
};

// The generator's composite height, colour and emissive tile render: one
// unit a pixel, targets 0-2 handed to the job's tile render.
class AstroGeneratorTilePass final : public AstroTilePass {
 public:
  static constexpr uint32_t kCompositeTechnique = 10;
  explicit AstroGeneratorTilePass(AstroTextureJob* job) : job_(job) {}
  uint32_t CostUnit() const override { return 1; }
  void SetTarget(uint32_t index, o3dSurface* surface) override;
  bool RenderTile(uint32_t x, uint32_t y, uint32_t width, uint32_t rows, uint32_t flag) override;

 private:
  ~AstroGeneratorTilePass() override;
  AstroTextureJob* job_;
  o3dSurface* targets_[4] = {nullptr, nullptr, nullptr, nullptr};
};

// The normal map of a height texture: one unit per 16 pixels, target 0
// only. Holds a reference to the height texture until destroyed.
class AstroNormalTilePass final : public AstroTilePass {
 public:
  AstroNormalTilePass(o3dTexture* height, float strength, const float axis[4], const NoisePassDevice& services);
  uint32_t CostUnit() const override { return 16; }
  void SetTarget(uint32_t index, o3dSurface* surface) override;
  bool RenderTile(uint32_t x, uint32_t y, uint32_t width, uint32_t rows, uint32_t flag) override;

 private:
  ~AstroNormalTilePass() override;
  o3dTexture* height_;
  float strength_;
  float axis_[4];
  NoisePassDevice services_;
  o3dSurface* target_ = nullptr;
};

// One pass and its targets with the position of the next strip. Copies
// carry their own references to the targets and the pass.
class AstroTileEntry {
 public:
  AstroTileEntry() = default;
  AstroTileEntry(AstroTilePass* pass, o3dSurface* const targets[4]);
  AstroTileEntry(const AstroTileEntry& other);
  AstroTileEntry& operator=(const AstroTileEntry& other);
  ~AstroTileEntry();

  // Draws as many whole rows as budget x the pass's cost unit allows;
  // answers the cost spent (0 when no row fits or the pass cannot draw).
  uint32_t Step(uint32_t budget, uint32_t flag, bool* passFailed = nullptr);
  // Drops the target references (the pass stays).
  void DropTargets();

  o3dSurface* Target(uint32_t i) const { return i < 4 ? targets_[i] : nullptr; }
  AstroTilePass* Pass() const { return pass_; }
  bool Finished() const { return finished_; }
  uint32_t X() const { return x_; }
  uint32_t Y() const { return y_; }
  uint32_t Remaining() const { return remaining_; }

 private:
  void Take();
  void Drop();
  o3dSurface* targets_[4] = {nullptr, nullptr, nullptr, nullptr};
  AstroTilePass* pass_ = nullptr;
  bool finished_ = false;
  uint32_t x_ = 0;
  uint32_t y_ = 0;
  uint32_t remaining_ = 0;
};

// The per-GPU progress of a committed batch.
struct AstroTileProgress {
  static constexpr uint32_t kGroups = 8;
  struct Group {
    uint32_t current = 0;
    AstroTileEntry entries[4];
    bool done = false;
  };
  Group groups[kGroups];
  Group templ;
  uint32_t gpuIndex = 0;
  uint32_t gpuCount = 1;
  uint32_t resetFlag = 0;
  uint8_t completionMask = 0;
};

class AstroTileBatch {
 public:
  static constexpr uint32_t kMaxEntries = 4;
  enum Kind : uint32_t { kSurfaceKind = 0, kCloudNormalKind = 1 };

  AstroTileBatch() = default;
  AstroTileBatch(const AstroTileBatch&) = delete;
  AstroTileBatch& operator=(const AstroTileBatch&) = delete;

  void AddRef() { ++refs_; }
  void Release() {
    if (--refs_ == 0) delete this;
  }
  uint32_t RefCount() const { return refs_; }

  // Entry number Count() from the pass and the targets (references taken);
  // false for a fifth entry, a null pass, a missing target 0 or one of
  // zero size, or after Commit.
  bool AddEntry(AstroTilePass* pass, uint32_t kind, o3dSurface* t0, o3dSurface* t1, o3dSurface* t2, o3dSurface* t3);
  void Commit();
  void Cancel();
  o3dSurface* FindTarget(uint32_t kind, uint32_t n) const;
  // One frame's work for the GPU the info names; answers the cost spent.
  uint32_t Step(uint32_t budget, const MultiGpuFrameInfo& info, bool infoValid, uint32_t flag);

  bool IsCommitted() const { return committed_; }
  bool IsCancelled() const { return cancelled_; }
  bool IsFinished() const { return finished_; }
  // True when the last step's pass could not draw (a job without generator).
  bool PassFailed() const { return passFailed_; }
  // Set by the queue once it has reported this batch as stuck.
  bool Reported() const { return reported_; }
  void SetReported() { reported_ = true; }
  uint32_t Count() const { return count_; }
  const AstroTileEntry& Entry(uint32_t i) const { return entries_[i]; }
  const AstroTileProgress* Progress() const { return progress_; }

 private:
  ~AstroTileBatch();
  uint32_t refs_ = 1;
  bool committed_ = false;
  bool cancelled_ = false;
  bool finished_ = false;
  bool passFailed_ = false;
  bool reported_ = false;
  AstroTileEntry entries_[kMaxEntries];
  uint32_t kinds_[kMaxEntries] = {0, 0, 0, 0};
  uint32_t count_ = 0;
  AstroTileProgress* progress_ = nullptr;
};
