#include "game/devtools/galaxy_analyzer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>

#include "engine/graphics/graphics_manager.h"
#include "engine/input/input_manager_interface.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/quad_renderer.h"
#include "engine/replication/object_log.h"
#include "galaxy/generatordata/planet_colour_gradients.h"
#include "galaxy/sectors/sector_cell_cache.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/sectors/system_request_cache.h"
#include "src/core/jobs/job_masks.h"
#include "src/core/jobs/job_system.h"
#include "src/core/o3d/deferred_ref.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"

// --- GalaxySliceCursor -------------------------------------------------------

GalaxySliceCursor::GalaxySliceCursor(std::vector<AnalyzerRegion> regions) : regions_(std::move(regions)) {
  if (regions_.empty()) regions_.push_back(AnalyzerRegion{0, 1, 0, 1});
  Load(0);
}

void GalaxySliceCursor::Load(uint32_t index) {
  const AnalyzerRegion& r = regions_[index];
  x_ = r.x0;
  xEnd_ = r.x1;
  z_ = zStart_ = r.z0;
  zEnd_ = r.z1;
}

GalaxySliceCursor::Slice GalaxySliceCursor::Issue() {
  const Slice slice{x_, z_, row_, column_};
  ++z_;
  ++column_;
  if (z_ >= zEnd_) {
    z_ = zStart_;
    ++x_;
    ++row_;
    column_ = 0;
  }
  if (x_ >= xEnd_) {
    if (++region_ >= regions_.size()) {
      allIssued_ = true;
    } else {
      Load(region_);
    }
  }
  return slice;
}

// --- GalaxySliceJob ----------------------------------------------------------

namespace {

uint64_t SteadyNanos() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

}  // namespace

GalaxySliceJob::GalaxySliceJob(GalaxyStatistics* statistics, SystemAccess* access,
                               const GalaxySliceCursor::Slice& slice)
    : JobDescriptor("GalaxySliceJob", 0),
      statistics_(statistics),
      access_(access),
      slice_(slice),
      clock_(&SteadyNanos) {
  visited_.push_back(std::make_unique<SystemRequestRef[]>(kVisitedBlock));
}

void GalaxySliceJob::Keep() {
  const size_t block = visitedCount_ / kVisitedBlock;
  if (block == visited_.size()) visited_.push_back(std::make_unique<SystemRequestRef[]>(kVisitedBlock));
  current_ = &visited_[block][visitedCount_ % kVisitedBlock];
  *current_ = iterator_->Current();
  ++visitedCount_;
  state_ = kWaiting;
}

bool GalaxySliceJob::CountCurrent(uint32_t block) {
  SystemRequest* request = current_->Get();
  if (request != nullptr && request->State() == SystemRequest::kUnresolved &&
      request->Resolve() == SystemRequest::kUnresolved) {
    return false;  // resolves on a later run
  }
  statistics_->CountStar(block, current_);
  if (request != nullptr && request->Star() != nullptr) massSum_ += current_->GetStarValue() / 32;
  iterator_->Next();
  state_ = kWalking;
  return true;
}

bool GalaxySliceJob::MakeNextCell() {
  // The cell the iterator waits at, made here, so that a step makes one
  // cell (the iterator's own making goes on through cells without stars).
  if (SectorCellRef cell = access_->Requests().Cells().TakeCell(iterator_->CellAddress())) {
    cell->Generate();
    return cell->State() == SectorCell::kGenerated;
  }
  return iterator_->Advance(true);
}

void GalaxySliceJob::ReleaseSome() {
  // Within one block: the blocks lie apart.
  const size_t block = released_ / kVisitedBlock, offset = released_ % kVisitedBlock;
  const size_t n = std::min({kReleaseCount, kVisitedBlock - offset, visitedCount_ - released_});
  access_->Requests().ReleaseAll(visited_[block].get() + offset, n);
  released_ += n;
  if (released_ % kVisitedBlock == 0 || released_ == visitedCount_) visited_[block].reset();
}

void GalaxySliceJob::Run(void*) {
  const ClockFn clock = clock_;
  const uint64_t start = clock();
  // Whichever way the run ends, its length is noted and the job may be
  // looked at and posted again.
  struct Done {
    GalaxySliceJob& job;
    uint64_t start;
    ~Done() {
      const uint64_t nanos = job.clock_() - start;
      job.longestRun_ = std::max(job.longestRun_, nanos);
      job.runTime_ += nanos;
      // What this run's steps took stands for their kinds from now on; a
      // kind it did not meet keeps its last figure.
      for (uint32_t k = 0; k < 3; ++k) {
        if (job.thisRunStep_[k] > 0) job.lastRunStep_[k] = job.thisRunStep_[k];
        job.thisRunStep_[k] = 0;
      }
      job.queued_.store(false, std::memory_order_release);
    }
  } done{*this, start};
  // The run takes on a step only while the longest of its kind, in this run
  // or the last that had one, would still end within the bound (so a step
  // that once waited for the processor does not shorten every later run);
  // the run's first step always goes, and a kind not met yet waits for a
  // run of its own.
  uint64_t last = start;
  bool first = true;
  const auto fits = [&](Step kind) {
    const uint64_t expected = std::max(lastRunStep_[kind], thisRunStep_[kind]);
    return first || (seen_[kind] && (last - start) + expected <= kRunNanos);
  };
  const auto took = [&](Step kind) {
    const uint64_t now = clock();
    const uint64_t nanos = std::max<uint64_t>(now - last, 1);
    thisRunStep_[kind] = std::max(thisRunStep_[kind], nanos);
    longestStep_[kind] = std::max(longestStep_[kind], nanos);
    seen_[kind] = true;
    last = now;
    first = false;
  };
  const uint32_t block = GalaxyStatistics::BlockOfThreadMask(JobSystem::CurrentThreadMask());
  if (state_ == kNotStarted) {
    // One column wide and deep: the box's far corner is the start cell's
    // column at the last y, so neighbouring slices never share a star.
    filter_.emplace(&access_->Requests(), SystemAddress::Pack(slice_.x, kYStart, slice_.z, 0),
                    SystemAddress::Pack(slice_.x, kYEnd - 1, slice_.z, 0), KindSet(0xFFFFFFFFu, 0xFFFFFFFFu));
    iterator_.emplace(GalaxySystemIterator::Start(&*filter_));  // makes the first cell
    state_ = kWalking;
    took(kCellStep);
  }
  for (;;) {
    if (state_ == kWalking && !iterator_) {
      // The walk is over: its references go here, on the job thread, in
      // steps within the run's bound (a slice holds thousands of them:
      // released in the frame that harvests the job, they would stall it).
      while (released_ < visitedCount_) {
        if (!fits(kReleaseStep)) return;
        ReleaseSome();
        took(kReleaseStep);
      }
      visited_.clear();
      visited_.shrink_to_fit();
      current_ = nullptr;
      state_ = kFinished;
      return;
    }
    if (state_ == kWaiting) {
      // The system the last run left resolving: a star step of its own.
      if (!CountCurrent(block)) return;
      took(kStarStep);
      continue;
    }
    // Stars are counted up to kStarsPerStep a step, each step taken on
    // where it fits when its first star comes. A cell to be made first
    // ends the star step and is a step of its own, one cell at a time (a
    // cell takes tens of microseconds, now and then a millisecond or more),
    // only where that fits. A run that ends before a star leaves the
    // iterator on it.
    uint32_t counted = 0;
    for (;;) {
      if (!iterator_->Advance(false)) {
        if (counted != 0) took(kStarStep);
        counted = 0;
        if (!fits(kCellStep)) return;
        const bool made = MakeNextCell();
        took(kCellStep);
        if (!made) return;
        continue;
      }
      if (iterator_->State() == GalaxySystemIterator::kEnded) break;
      if (counted == 0 && !fits(kStarStep)) return;
      Keep();
      if (!CountCurrent(block)) {
        if (counted != 0) took(kStarStep);
        return;
      }
      if (++counted == kStarsPerStep) {
        took(kStarStep);
        counted = 0;
      }
    }
    if (counted != 0) took(kStarStep);
    iterator_.reset();
    filter_.reset();
    current_ = nullptr;
  }
}

// --- GalaxyAnalyzer -------------------------------------------------------------

const UpdatePass<GalaxyAnalyzer, &GalaxyAnalyzer::updateSlot_, float, &GalaxyAnalyzer::Update>
    GalaxyAnalyzer::kUpdatePass;
const UpdatePass<GalaxyAnalyzer, &GalaxyAnalyzer::imageSlot_, float, &GalaxyAnalyzer::BuildMassImage>
    GalaxyAnalyzer::kImagePass;

namespace {

uint32_t ReadJobsPerFrame(uint32_t value) {
  if (value != 0) return value;
  static std::atomic<bool> reported{false};
  if (!reported.exchange(true)) ObjectLogFormat(1, "GalaxyAnalyzer: 0 jobs per frame would never progress; read as 1");
  return 1;
}

}  // namespace

GalaxyAnalyzer::GalaxyAnalyzer(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words), cursor_(Regions()), jobsPerFrame_(ReadJobsPerFrame(Param(0))) {
  if (owner != nullptr) {
    graphics_ = owner->LookupInterface<IGraphicsManager>();
    pipeline_ = owner->LookupInterface<IRenderPipelineService>();
    access_ = owner->LookupInterface<SystemAccess>();
    input_ = owner->LookupInterface<IInputManager>();
  }
  if (JobSystem* jobs = JobSystem::Instance()) {
    queue_ = jobs->CreateQueueNamed(kQueueName, kQueueCapacity, gWorkerThreadsMask.load(std::memory_order_relaxed), 0);
  }
}

GalaxyAnalyzer::~GalaxyAnalyzer() {
  screen_draw::Remove(this);
  SubscriberSlot::UnsubscribeFrameUpdate(updateSlot_, kUpdatePass);
  SubscriberSlot::UnsubscribeFrameUpdate(imageSlot_, kImagePass);
  DestroyJobQueue(queue_, kJobWaitOwnJobsOnly);
  for (GalaxySliceJob* job : jobs_) delete job;
  if (holderAdded_ && pipeline_ != nullptr) pipeline_->RemoveDeviceObjectHolder(this);
  DeferredRef::Release(image_);
}

void GalaxyAnalyzer::ReleaseDeviceObjects() {
  holderAdded_ = false;  // the pipeline forgets its holders as it tells them
  DeferredRef::Release(image_);
  graphics_ = nullptr;
  pipeline_ = nullptr;
}

std::vector<AnalyzerRegion> GalaxyAnalyzer::Regions() const {
  const AnalyzerRegion* table = DataTable<AnalyzerRegion>(Param(2), Param(3));
  if (table == nullptr) return {};
  return std::vector<AnalyzerRegion>(table, table + Param(3));
}

bool GalaxyAnalyzer::IsReadyToStart(ReadinessReporter& reporter) {
  if (Param(3) != 0 && DataTable<AnalyzerRegion>(Param(2), Param(3)) == nullptr) {
    return reporter.AddReason(
        oStringA::FromFormat("GalaxyAnalyzer: the table of %u regions does not lie in the activity's data", Param(3)));
  }
  if (access_ == nullptr) return reporter.AddReasonText("Waiting for interface ISystemAccess that isn't bound");
  if (!access_->IsReady()) return reporter.AddReasonText("GalaxyAnalyzer: waiting for ISystemAccess to be ready");
  return true;
}

void GalaxyAnalyzer::Start() {
  if (input_ != nullptr) cycle_ = input_->GetControl(kCycleControl);
  SubscriberSlot::SubscribeFrameUpdate(updateSlot_, kUpdatePass);
  SubscriberSlot::SubscribeFrameUpdate(imageSlot_, kImagePass);
  screen_draw::Add(this);
}

void GalaxyAnalyzer::Stop() {
  screen_draw::Remove(this);
  cycle_.Reset();
  if (queue_ != nullptr) queue_->WaitForFence(queue_->CloseBatch(), kJobWaitOwnJobsOnly);
  for (GalaxySliceJob* job : jobs_) delete job;
  jobs_.clear();
  posted_.clear();
  stopped_ = true;
  SubscriberSlot::UnsubscribeFrameUpdate(updateSlot_, kUpdatePass);
}

void GalaxyAnalyzer::RunPosted() {
  // Jobs the queue would not take: the update thread runs them in order
  // (all of them without a job system).
  for (GalaxySliceJob* job : posted_) job->Run(nullptr);
  posted_.clear();
}

void GalaxyAnalyzer::LogLines() const {
  if (!ObjectLogEnabled(2)) return;
  for (uint32_t i = 0; i < lines_.Count(); ++i) ObjectLogFormat(2, "GalaxyAnalyzer: %s", lines_[i].Text());
}

bool GalaxyAnalyzer::Update(float) {
  const bool cycled = cycle_ && cycle_->presses > 0;
  if (cycled) reportMode_ = (reportMode_ + 1) % 4;
  RunPosted();
  // The frame never waits for the job threads: a job still queued or
  // running is looked at again next frame, and one is posted again only
  // once its run is over (it never runs twice at the same time).
  for (size_t i = 0; i < jobs_.size();) {
    GalaxySliceJob* job = jobs_[i];
    if (job->IsQueued() || job->State() != GalaxySliceJob::kFinished) {
      ++i;
      continue;
    }
    results_.push_back(SliceResult{job->SliceOf().row, job->SliceOf().column, job->MassSum()});
    longestSliceRun_ = std::max(longestSliceRun_, job->LongestRun());
    sliceRunTime_ += job->RunTime();
    totalMass_ += job->MassSum();
    ++jobsFinished_;
    delete job;
    jobs_[i] = jobs_.back();
    jobs_.pop_back();
  }
  if (cursor_.AllIssued() && jobs_.empty() && jobsCreated_ == jobsFinished_) allFinished_ = true;
  if (!(cursor_.AllIssued() && jobs_.empty()) && access_ != nullptr) {
    bool queued = false;
    auto post = [this, &queued](GalaxySliceJob* job) {
      job->MarkQueued();
      if (queue_ != nullptr && queue_->PostJob(job, 0)) {
        queued = true;
      } else {
        posted_.push_back(job);
      }
    };
    uint32_t posted = 0;
    for (GalaxySliceJob* job : jobs_) {
      if (posted == jobsPerFrame_) break;
      if (job->IsQueued()) continue;
      post(job);
      ++posted;
    }
    // At most jobs-per-frame slices are walked at a time.
    while (posted < jobsPerFrame_ && jobs_.size() < jobsPerFrame_ && !cursor_.AllIssued()) {
      ++jobsCreated_;
      auto* job = new GalaxySliceJob(&statistics_, access_, cursor_.Issue());
      jobs_.push_back(job);
      post(job);
      ++posted;
    }
    if (queued) queue_->CloseBatch();
  }
  statistics_.FormatLines(&lines_, reportMode_);
  // The lines go to the log (level 2) when the mode changes and when the
  // walk is done; a drawer shows them every frame.
  if (cycled || (allFinished_ && !reportWritten_)) LogLines();
  if (allFinished_ && !reportWritten_) {
    reportWritten_ = true;
    if (!statistics_.WriteReport(reportFolder_)) {
      ObjectLogFormat(1, "GalaxyAnalyzer: \"GeneratorReport.txt\" cannot be created");
    }
  }
  return false;
}

uint32_t GalaxyAnalyzer::FillMassPixels(const std::vector<SliceResult>& results, uint64_t totalMass, uint32_t side,
                                        uint32_t* pixels) {
  uint32_t skipped = 0;
  for (const SliceResult& r : results) {
    if (r.row >= side || r.column >= side) {
      ++skipped;
      continue;
    }
    // No mass at all: black rather than 0 / 0.
    const float v =
        totalMass != 0 ? static_cast<float>(static_cast<double>(r.mass) / static_cast<double>(totalMass)) : 0.0f;
    pixels[static_cast<size_t>(r.column) * side + r.row] = PackColourARGB(v, v, v);
  }
  return skipped;
}

bool GalaxyAnalyzer::MakeMassImage(o3dDevice* device) {
  const uint32_t side = GridSide();
  if (device == nullptr || side == 0) return false;
  o3dTexture* texture = device->CreateTexture(kImageFormat, side, side, 1, kImageFlags, "GalaxyAnalyzerMass");
  if (texture == nullptr) return false;
  std::vector<uint32_t> pixels(static_cast<size_t>(side) * side, 0xFF000000u);
  const uint32_t skipped = FillMassPixels(results_, totalMass_, side, pixels.data());
  if (skipped != 0) {
    skippedPixels_ += skipped;
    static std::atomic<bool> reported{false};
    if (!reported.exchange(true)) {
      ObjectLogFormat(1, "GalaxyAnalyzer: %u slices lie outside the %u x %u mass image and are not drawn", skipped,
                      side, side);
    }
  }
  results_.clear();
  if (o3dSurface* surface = texture->GetSurface(0, 0)) {
    const o3dLockedRect locked = surface->Lock(nullptr, 2);
    if (locked.bits != nullptr) {
      for (uint32_t y = 0; y < side; ++y) {
        std::memcpy(static_cast<uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch,
                    &pixels[static_cast<size_t>(y) * side], side * 4u);
      }
      surface->Unlock();
    }
    surface->Release();  // GetSurface gave a reference of its own
  }
  image_ = texture;
  if (pipeline_ != nullptr && !holderAdded_) {
    pipeline_->AddDeviceObjectHolder(this);
    holderAdded_ = true;
  }
  return true;
}

bool GalaxyAnalyzer::BuildMassImage(float) {
  if (stopped_) {
    if (holderAdded_ && pipeline_ != nullptr) pipeline_->RemoveDeviceObjectHolder(this);
    holderAdded_ = false;
    DeferredRef::Release(image_);
    imageReleased_ = true;
    return true;
  }
  if (allFinished_ && image_ == nullptr && graphics_ != nullptr) MakeMassImage(graphics_->GetRenderDevice());
  return false;
}

void GalaxyAnalyzer::DrawOnScreen(const ScreenDrawTarget& target) {
  DrawMassImage(*target.quads, static_cast<float>(target.width) / static_cast<float>(target.height));
}

void GalaxyAnalyzer::DrawMassImage(QuadRenderer& quads, float aspect) const {
  if (image_ == nullptr || !(aspect > 0.0f)) return;
  quads.BlitDefaultUV(oVector4(1.0f - 2.0f / aspect, -1.0f, 0.0f, 0.0f), oVector4(1.0f, 1.0f, 0.0f, 0.0f),
                      oVector4(0.0f, 0.0f, 0.0f, 0.0f), oVector4(1.0f, 1.0f, 0.0f, 0.0f), image_);
}
