// GalaxyAnalyzer: a developer activity that measures what the galaxy model
// produces. It cuts rectangles of the level-0 cell grid into slices one
// cell wide in x and z (spanning y cells 3000 to 4999), lets one
// GalaxySliceJob per slice walk every system of its box on the job
// threads, counts each into GalaxyStatistics, formats the running figures
// every frame, writes "GeneratorReport.txt" once every slice is done, and
// builds a grey image of the mass found in each slice (pixel x = slice row,
// y = slice column).
//
// Data (after the common first word): jobs per frame, grid side, an arena
// slot of the region table (four u32 each: x0, x1, z0, z1) and the region
// count (0: one region {0, 1, 0, 1}). A region table that does not lie in
// the activity's data keeps the activity from starting (with its reason);
// 0 jobs per frame is read as 1. Slices outside the image (regions larger
// than the grid side) colour nothing and are counted; a total mass of 0
// leaves the image black.
//
// Game thread, except GalaxySliceJob::Run (job threads; each run aims to
// end within 5 ms, by estimate, not by a clock that stops it: it takes on a
// step (making a cell, counting a run of up to 32 stars, letting go of a
// batch of references) only while the longest of that kind in this run or
// the last that had one would still end within the bound, its first step
// always, and a kind it has not met yet in a run of its own. The clock is
// read once a step. The release of a finished walk's references takes as
// many runs as it needs, the job finishing with the last). The update never
// waits for the job threads: at most jobs-per-frame slices are walked at a
// time, and each frame it harvests and posts again only the jobs whose last
// run is over, so the job threads always have work queued. Without a job
// system the update runs the posted jobs itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/activities/activity.h"
#include "engine/graphics/render_pass_services.h"
#include "engine/graphics/screen_draw.h"
#include "galaxy/sectors/galaxy_statistics.h"
#include "galaxy/sectors/galaxy_system_iterator.h"
#include "galaxy/sectors/system_filter.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/containers/array.h"
#include "src/core/input/input_control_ref.h"
#include "src/core/jobs/job_queue.h"

class IGraphicsManager;
class IInputManager;
class QuadRenderer;
class SystemAccess;
class o3dDevice;
class o3dTexture;

struct AnalyzerRegion {
  uint32_t x0, x1, z0, z1;
};
static_assert(sizeof(AnalyzerRegion) == 16, "an analyzer region record");

// The issuing order of the slices: regions in order, rows of x, columns of
// z within a row. The end tests run after a slice is issued, so a region of
// width 0 still gives one slice.
class GalaxySliceCursor {
 public:
  struct Slice {
    uint32_t x, z, row, column;
  };
  // No regions: the default {0, 1, 0, 1}.
  explicit GalaxySliceCursor(std::vector<AnalyzerRegion> regions);
  bool AllIssued() const { return allIssued_; }
  // The next slice; the cursor moves on. Only while not all are issued.
  Slice Issue();

 private:
  void Load(uint32_t index);

  std::vector<AnalyzerRegion> regions_;
  uint32_t region_ = 0;
  uint32_t x_ = 0, xEnd_ = 0, z_ = 0, zStart_ = 0, zEnd_ = 0;
  uint32_t row_ = 0, column_ = 0;
  bool allIssued_ = false;
};

// One slice's walk. States: 0 not started, 1 walking, 2 waiting for the
// current system to resolve, 3 finished.
class GalaxySliceJob final : public JobDescriptor {
 public:
  static constexpr uint32_t kYStart = 3000;
  static constexpr uint32_t kYEnd = 5000;
  static constexpr uint64_t kRunNanos = 5000000;
  // Stars counted between two looks at the clock: one star takes a few
  // hundred nanoseconds, reading the clock a tenth of that.
  static constexpr uint32_t kStarsPerStep = 32;
  // References let go of between two looks at the clock once the walk is over.
  static constexpr size_t kReleaseCount = 1024;
  // The visited references are kept in blocks of this many, reserved one at
  // a time (the first at construction): a block never moves once written,
  // so growing copies nothing.
  static constexpr size_t kVisitedBlock = 2000;
  enum : uint32_t { kNotStarted = 0, kWalking = 1, kWaiting = 2, kFinished = 3 };
  // A monotonic clock in nanoseconds.
  using ClockFn = uint64_t (*)();

  GalaxySliceJob(GalaxyStatistics* statistics, SystemAccess* access, const GalaxySliceCursor::Slice& slice);
  void Run(void* payload) override;

  uint32_t State() const { return state_; }
  uint64_t MassSum() const { return massSum_; }
  const GalaxySliceCursor::Slice& SliceOf() const { return slice_; }
  size_t VisitedCount() const { return visitedCount_; }
  // The longest of its runs so far, and all of them together (seconds).
  double LongestRun() const { return static_cast<double>(longestRun_) * 1e-9; }
  double RunTime() const { return static_cast<double>(runTime_) * 1e-9; }
  // The kinds of step a run is made of: making a cell, counting up to
  // kStarsPerStep stars, letting go of kReleaseCount references.
  enum Step : uint32_t { kCellStep = 0, kStarStep = 1, kReleaseStep = 2 };
  // The longest step of a kind so far (seconds; 0 before the first).
  double LongestStep(Step kind) const { return static_cast<double>(longestStep_[kind]) * 1e-9; }
  // The clock the runs are timed by (the steady clock unless replaced).
  void SetClock(ClockFn clock) { clock_ = clock; }
  // Posted and not yet through its run: the analyzer leaves it alone.
  void MarkQueued() { queued_.store(true, std::memory_order_relaxed); }
  bool IsQueued() const { return queued_.load(std::memory_order_acquire); }

 private:
  // The iterator's current system kept, and made the current one.
  void Keep();
  // Counts the current system and steps on (state 1); false while it is
  // still resolving (state 2).
  bool CountCurrent(uint32_t block);
  // Makes the cell the walk has reached (false: another thread is making
  // it, or a parent of it).
  bool MakeNextCell();
  // Lets go of up to kReleaseCount kept references.
  void ReleaseSome();

  GalaxyStatistics* statistics_;
  SystemAccess* access_;
  GalaxySliceCursor::Slice slice_;
  uint32_t state_ = kNotStarted;
  std::optional<CellRangeFilter> filter_;
  std::optional<GalaxySystemIterator> iterator_;
  // The last kept reference while the walk goes on (null before the first).
  SystemRequestRef* current_ = nullptr;
  std::vector<std::unique_ptr<SystemRequestRef[]>> visited_;
  size_t visitedCount_ = 0;
  // How many of the visited references the finished walk has let go of.
  size_t released_ = 0;
  ClockFn clock_;
  uint64_t longestRun_ = 0;
  uint64_t runTime_ = 0;
  uint64_t longestStep_[3] = {0, 0, 0};
  // The longest step of each kind in the current run, and in the last run
  // that had one (nanoseconds).
  uint64_t thisRunStep_[3] = {0, 0, 0};
  uint64_t lastRunStep_[3] = {0, 0, 0};
  bool seen_[3] = {false, false, false};
  uint64_t massSum_ = 0;
  std::atomic<bool> queued_{false};
};

// The mass image is a device object: the analyzer lets it go when the
// render pipeline tears down (as one of its device object holders), since
// the activity may outlive the device's pipeline at shutdown.
class GalaxyAnalyzer final : public Activity, public IDeviceObjectHolder, public IScreenDrawer {
 public:
  static constexpr const char* kClassName = "GalaxyAnalyzer";
  static constexpr uint32_t kClassKey = 0x9B7434D1u;
  static constexpr const char* kQueueName = "GalaxyAnalyzerQueue";
  static constexpr uint32_t kQueueCapacity = 2097152;
  static constexpr const char* kCycleControl = "GalAnalyzeCycleRepmode";
  static constexpr uint32_t kImageFormat = 74;  // B8G8R8A8un_In32
  static constexpr uint16_t kImageFlags = 32;

  struct SliceResult {
    uint32_t row, column;
    uint64_t mass;
  };

  GalaxyAnalyzer(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~GalaxyAnalyzer() override;

  const char* TypeName() const override { return kClassName; }
  // Waits for the galaxy's system access; refuses a region table outside
  // the activity's data.
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  // True while no slice job is in flight.
  bool IsBlocking() const override { return jobs_.empty(); }
  void Stop() override;

  // The three passes (frame update, frame update, drawing).
  bool Update(float dt);
  bool BuildMassImage(float dt);
  // Blits the image as a square of full height at the right edge of a view
  // of that aspect (width over height).
  void DrawMassImage(QuadRenderer& quads, float aspect) const;
  // The client's screen draw: the mass image at the back buffer's aspect,
  // from Start until Stop.
  void DrawOnScreen(const ScreenDrawTarget& target) override;

  // The image's pixels as BuildMassImage writes them (row-major, side x
  // side, 0xAARRGGBB); answers the slices that fell outside.
  static uint32_t FillMassPixels(const std::vector<SliceResult>& results, uint64_t totalMass, uint32_t side,
                                 uint32_t* pixels);
  // Builds the texture on the device from the waiting results (emptied),
  // and joins the pipeline's holders.
  bool MakeMassImage(o3dDevice* device);
  // The pipeline's teardown: the image goes and no other is made.
  void ReleaseDeviceObjects() override;

  uint32_t JobsPerFrame() const { return jobsPerFrame_; }
  uint32_t GridSide() const { return Param(1); }
  int32_t ReportMode() const { return reportMode_; }
  uint64_t JobsCreated() const { return jobsCreated_; }
  uint64_t JobsFinished() const { return jobsFinished_; }
  bool AllIssued() const { return cursor_.AllIssued(); }
  bool AllFinished() const { return allFinished_; }
  bool ReportWritten() const { return reportWritten_; }
  bool ImageReleased() const { return imageReleased_; }
  size_t InFlight() const { return jobs_.size(); }
  uint64_t TotalMass() const { return totalMass_; }
  const std::vector<SliceResult>& Results() const { return results_; }
  const GalaxyStatistics& Statistics() const { return statistics_; }
  const oArray<oStringA>& Lines() const { return lines_; }
  o3dTexture* MassImage() const { return image_; }
  uint32_t SkippedPixels() const { return skippedPixels_; }
  // The longest run of the slice jobs harvested so far, and the time all
  // their runs took (seconds).
  double LongestSliceRun() const { return longestSliceRun_; }
  double SliceRunTime() const { return sliceRunTime_; }
  // Where "GeneratorReport.txt" goes (null: the working directory).
  void SetReportFolder(const char* folder) { reportFolder_ = folder; }

 private:
  std::vector<AnalyzerRegion> Regions() const;
  // Runs the jobs the queue did not take.
  void RunPosted();
  void LogLines() const;

  IGraphicsManager* graphics_ = nullptr;
  IRenderPipelineService* pipeline_ = nullptr;
  bool holderAdded_ = false;
  SystemAccess* access_ = nullptr;
  IInputManager* input_ = nullptr;
  JobQueue* queue_ = nullptr;
  GalaxyStatistics statistics_;
  int32_t reportMode_ = 0;
  InputControlRef cycle_;
  GalaxySliceCursor cursor_;
  uint32_t jobsPerFrame_;
  std::vector<GalaxySliceJob*> jobs_;
  // Jobs posted this frame when there is no queue (run by the update).
  std::vector<GalaxySliceJob*> posted_;
  uint64_t jobsCreated_ = 0;
  uint64_t jobsFinished_ = 0;
  bool allFinished_ = false;
  bool reportWritten_ = false;
  bool stopped_ = false;
  bool imageReleased_ = false;
  uint64_t totalMass_ = 0;
  std::vector<SliceResult> results_;
  oArray<oStringA> lines_;
  o3dTexture* image_ = nullptr;
  uint32_t skippedPixels_ = 0;
  double longestSliceRun_ = 0.0;
  double sliceRunTime_ = 0.0;
  const char* reportFolder_ = nullptr;
  SubscriberSlot updateSlot_;
  SubscriberSlot imageSlot_;

  static const UpdatePass<GalaxyAnalyzer, &GalaxyAnalyzer::updateSlot_, float, &GalaxyAnalyzer::Update> kUpdatePass;
  static const UpdatePass<GalaxyAnalyzer, &GalaxyAnalyzer::imageSlot_, float, &GalaxyAnalyzer::BuildMassImage>
      kImagePass;
};
