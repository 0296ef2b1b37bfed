/*
 * Draws queued textures a few rows at a time, so that a large target is spread over many frames.
 * AddEntry collects passes with their targets, Commit copies them into one progress group per GPU,
 * and each Step advances the current entry of one group. The batch's own entries are never
 * stepped; they keep the targets reachable through FindTarget after drawing ends. Entries own
 * references to their pass and surfaces, while a pass sees its targets only as bare pointers set
 * before each tile.
 */
#include "galaxy/bodyrender/astro_tile_batch.h"

#include "galaxy/bodytextures/astro_texture_job.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"

// --- Passes ------------------------------------------------------------------------------

void AstroGeneratorTilePass::SetTarget(uint32_t index, o3dSurface* surface) {
  if (index < 4) targets_[index] = surface;
}

bool AstroGeneratorTilePass::RenderTile(uint32_t x, uint32_t y, uint32_t width, uint32_t rows, uint32_t flag) {
  // Checked for every tile, as the generator can be absent when the batch is queued. A false
  // return leaves the strip to be tried again.
  if (job_ == nullptr || job_->Generator() == nullptr) return false;
  static const float kNoVector[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  return job_->RenderToSurface(kNoVector, targets_[0], targets_[1], targets_[2], int32_t(x), int32_t(y), int32_t(width),
                               int32_t(rows), kCompositeTechnique, flag);
}

AstroGeneratorTilePass::~AstroGeneratorTilePass() = default;

AstroNormalTilePass::AstroNormalTilePass(o3dTexture* height, float strength, const float axis[4],
                                         const NoisePassDevice& services)
    : height_(height), strength_(strength), services_(services) {
  // The four values are copied, so the caller's array may go away after construction. A null axis
  // becomes all zeros.
  for (int i = 0; i < 4; ++i) axis_[i] = axis != nullptr ? axis[i] : 0.0f;
  if (height_ != nullptr) height_->AddRef();
}

AstroNormalTilePass::~AstroNormalTilePass() {
  // The device object defers its own destruction off the device thread.
  if (height_ != nullptr) height_->Release();
}

void AstroNormalTilePass::SetTarget(uint32_t index, o3dSurface* surface) {
  if (index == 0) target_ = surface;
}

bool AstroNormalTilePass::RenderTile(uint32_t x, uint32_t y, uint32_t width, uint32_t rows, uint32_t flag) {
  (void)flag;
  NoisePass::NormalMap(axis_, services_, target_, height_, strength_, x, y, width, rows);
  return true;
}

// --- Entries -----------------------------------------------------------------------------

AstroTileEntry::AstroTileEntry(AstroTilePass* pass, o3dSurface* const targets[4]) : pass_(pass) {
  for (int i = 0; i < 4; ++i) targets_[i] = targets[i];
  Take();
  // Counted in pixels, not rows, and only from target 0, whose size decides the strips for all
  // four targets.
  if (targets_[0] != nullptr) remaining_ = targets_[0]->Width() * targets_[0]->Height();
}

// The position is copied along with the references. A copy of a never stepped entry therefore
// starts at the top, which is how a GPU's group is restarted.
AstroTileEntry::AstroTileEntry(const AstroTileEntry& other)
    : pass_(other.pass_), finished_(other.finished_), x_(other.x_), y_(other.y_), remaining_(other.remaining_) {
  for (int i = 0; i < 4; ++i) targets_[i] = other.targets_[i];
  Take();
}

AstroTileEntry& AstroTileEntry::operator=(const AstroTileEntry& other) {
  if (this == &other) return *this;
  // The new references are taken before the old ones are dropped, so a surface or pass held by
  // both sides never reaches zero in between. The moved pointers are then nulled to keep the
  // copy's destructor from releasing them.
  AstroTileEntry copy(other);
  Drop();
  for (int i = 0; i < 4; ++i) targets_[i] = copy.targets_[i], copy.targets_[i] = nullptr;
  pass_ = copy.pass_;
  copy.pass_ = nullptr;
  finished_ = copy.finished_;
  x_ = copy.x_;
  y_ = copy.y_;
  remaining_ = copy.remaining_;
  return *this;
}

AstroTileEntry::~AstroTileEntry() { Drop(); }

void AstroTileEntry::Take() {
  for (o3dSurface* t : targets_) {
    if (t != nullptr) t->AddRef();
  }
  if (pass_ != nullptr) pass_->AddRef();
}

void AstroTileEntry::Drop() {
  DropTargets();
  if (pass_ != nullptr) pass_->Release();
  pass_ = nullptr;
}

void AstroTileEntry::DropTargets() {
  for (o3dSurface*& t : targets_) {
    if (t != nullptr) t->Release();
    t = nullptr;
  }
}

uint32_t AstroTileEntry::Step(uint32_t budget, uint32_t flag, bool* passFailed) {
  if (passFailed != nullptr) *passFailed = false;
  if (finished_ || pass_ == nullptr || targets_[0] == nullptr) return 0;
  const uint32_t w = targets_[0]->Width();
  const uint32_t h = targets_[0]->Height();
  const uint32_t unit = pass_->CostUnit() == 0 ? 1 : pass_->CostUnit();
  if (w == 0 || y_ >= h) return 0;
  // Whole rows that the budget pays for. With budget 100, unit 16 and width 512, 1600 / 512 gives
  // 3 rows. The 64-bit product keeps a large budget from wrapping.
  const uint64_t fit = uint64_t(budget) * unit / w;
  if (fit == 0) return 0;
  // The last strip is cut at the bottom edge: at row 1023 of 1024 with 3 rows fitting, end is 1024
  // and one row is drawn.
  const uint32_t end = uint64_t(y_) + fit < h ? uint32_t(y_ + fit) : h;
  const uint32_t rows = end - y_;
  const uint32_t width = w - x_;
  // Copies of an entry in different groups share one pass, so its targets are set again for each
  // tile.
  for (uint32_t i = 0; i < 4; ++i) pass_->SetTarget(i, targets_[i]);
  if (!pass_->RenderTile(x_, y_, width, rows, flag)) {
    // The position has not moved, so the next Step tries the same strip.
    if (passFailed != nullptr) *passFailed = true;
    return 0;
  }
  const uint32_t drawn = rows * width;
  remaining_ = drawn >= remaining_ ? 0 : remaining_ - drawn;
  if (remaining_ == 0) {
    finished_ = true;
  } else {
    y_ = end;
    x_ = 0;
  }
  // Rounded down and never above the budget. The 3 rows of 512 pixels above cost 96, but a strip
  // of 8 pixels at unit 16 costs 0, so 0 does not prove that nothing was drawn.
  return drawn / unit;
}

// --- Batches -----------------------------------------------------------------------------

AstroTileBatch::~AstroTileBatch() { delete progress_; }

bool AstroTileBatch::AddEntry(AstroTilePass* pass, uint32_t kind, o3dSurface* t0, o3dSurface* t1, o3dSurface* t2,
                              o3dSurface* t3) {
  // An entry with an empty target 0 could never finish, because its Step returns before drawing,
  // and it would hold up the entries behind it.
  if (committed_ || count_ >= kMaxEntries || pass == nullptr || t0 == nullptr || t0->Width() == 0 ||
      t0->Height() == 0) {
    return false;
  }
  o3dSurface* const targets[4] = {t0, t1, t2, t3};
  entries_[count_] = AstroTileEntry(pass, targets);
  kinds_[count_] = kind;
  ++count_;
  return true;
}

void AstroTileBatch::Commit() {
  if (committed_ || cancelled_) return;
  progress_ = new AstroTileProgress();
  // The template is never stepped and keeps every entry at its first row, ready to be copied over
  // a group when its GPU reports a reset.
  for (uint32_t i = 0; i < count_; ++i) progress_->templ.entries[i] = entries_[i];
  for (AstroTileProgress::Group& g : progress_->groups) g = progress_->templ;
  progress_->completionMask = 0;
  committed_ = true;
}

void AstroTileBatch::Cancel() {
  cancelled_ = true;
  delete progress_;
  progress_ = nullptr;
  // Deleting the progress freed only the groups' references; these are the batch's own. FindTarget
  // answers null afterwards, while the passes stay until the batch is destroyed.
  for (uint32_t i = 0; i < count_; ++i) entries_[i].DropTargets();
}

// The first entry of the kind wins. The surface is borrowed and stays valid only while the batch
// holds it.
o3dSurface* AstroTileBatch::FindTarget(uint32_t kind, uint32_t n) const {
  for (uint32_t i = 0; i < count_; ++i) {
    if (kinds_[i] == kind) return entries_[i].Target(n);
  }
  return nullptr;
}

uint32_t AstroTileBatch::Step(uint32_t budget, const MultiGpuFrameInfo& info, bool infoValid, uint32_t flag) {
  passFailed_ = false;
  // A finished batch returns here before the reset is looked at, so a later reset does not restart
  // it.
  if (progress_ == nullptr || finished_ || cancelled_) return 0;
  AstroTileProgress& p = *progress_;
  p.gpuCount = info.gpuCount == 0
                   ? 1
                   : (info.gpuCount > AstroTileProgress::kGroups ? AstroTileProgress::kGroups : info.gpuCount);
  // A GPU the groups cannot hold draws nothing.
  if (info.gpuIndex >= p.gpuCount) return 0;
  p.gpuIndex = info.gpuIndex;
  p.resetFlag = info.resetFlag;
  // One bit per GPU: with two GPUs all is 3, and GPU 1 owns bit 2. Eight groups give 255, the most
  // the 8-bit mask can hold.
  const uint8_t all = uint8_t((1u << p.gpuCount) - 1u);
  const uint8_t bit = uint8_t(1u << p.gpuIndex);
  const bool reset = (p.resetFlag & 0xFFu) != 0;
  // Bits of GPUs beyond the present count are removed before this GPU's state is updated.
  p.completionMask &= all;
  if (reset) p.completionMask &= uint8_t(~bit);
  AstroTileProgress::Group& group = p.groups[p.gpuIndex];
  if (reset && infoValid) group = p.templ;
  if (group.done) return 0;
  uint32_t spent = 0;
  if (group.current < count_) {
    AstroTileEntry& entry = group.entries[group.current];
    spent = entry.Step(budget, flag, &passFailed_);
    if (!entry.Finished()) return spent;
    // At most one entry is advanced per call. Budget left over when an entry finishes is not
    // passed to the next one, which starts on a later Step.
    if (++group.current < count_) return spent;
  }
  // Also reached at once by a batch without entries, which therefore finishes after one Step for
  // each GPU.
  group.done = true;
  p.completionMask |= bit;
  if ((p.completionMask & all) == all) finished_ = true;
  return spent;
}
