// StarSystemTestView: the state of the star-system generation test. It
// generates one star system at a time from a held system request, timed,
// and shows it in a DebugTreeMenu: the "Profilers" menu (the system's name
// or seed, three show toggles, the timings, the body counts), the
// "TimeLapseControls" menu (fifteen factors from 0 to 1e13) and the body
// tree "StarSystem_<seed in 16 hex digits>" with every body's lines.
//
// Regenerate makes a new system on the view's service finder with the held
// request (flag 0), asks for the generation mode's level (1, or 2 with the
// system's default key: its address's low word, 0), runs one make-ready step with an unlimited budget (SysGenTime)
// and, once ready, builds the body tree and drops the request. The frame
// update makes a system that was not ready in one step ready, handles
// regeneration, the menu's controls and the time lapse.
//
// A planet's lines come from the generator's records: the class record's
// fractions, temperature, pressure and labels, the ranked gas and surface
// amounts (the three largest, as the planet mapping reads them), the ocean
// measure as the liquid coverage and the interior temperature as the magma
// temperature. Class indices outside their tables print "Error".
//
// The thread that runs the test.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "galaxy/sectors/galaxy_system_iterator.h"
#include "galaxy/sectors/system_filter.h"
#include "galaxy/sectors/system_request.h"
#include "game/devtools/debug_tree_menu.h"
#include "game/devtools/test_comet.h"
#include "src/core/jobs/job_queue.h"

class IGalacticRegion;
class ServiceFinder;
class StarSystem;
class SystemAccess;
class SystemBody;
class PlanetBody;

// One slot of the batch test: it makes one system ready to level 2 on the
// job threads (one unlimited make-ready step a run; a run that leaves it
// not ready clears the posted flag, so the view posts it again). A run
// that finishes sets done and leaves the posted flag set: setting done is
// its last touch of the slot, and the view clears the flag when it takes
// the system, so a finished run can never clear the flag of the slot's
// next posting (which would post that one twice). The view reads the
// system only after done is set.
class BatchGenerateSystemSet final : public JobDescriptor {
 public:
  BatchGenerateSystemSet() : JobDescriptor("BatchGenerateSystemSet", 0) {}
  void Run(void* payload) override;

  std::atomic<bool> posted{false};
  std::atomic<bool> done{false};
  SystemRequestRef request;
  uint32_t cursor = 0;
  uint32_t count = 0;
  StarSystem* system = nullptr;
  const ServiceFinder* owner = nullptr;
  uint32_t creationFlag = 0;
};

// The names of a named-system list, one a line (ends of line "\n" or
// "\r\n"; empty lines skipped). A line longer than kMaxSystemNameLength is
// skipped and counted. False when the file cannot be read.
constexpr size_t kMaxSystemNameLength = 255;
bool ReadSystemNameList(const char* path, std::vector<oStringA>* names, uint32_t* skipped);

// The controls' presses of one frame.
struct StarSystemTestInput {
  bool up = false, down = false, expand = false, collapse = false, select = false;
  bool cycleToNextMode = false, togglePlanets = false, startLogging = false, cycleRenderScale = false;
};

class StarSystemTestView {
 public:
  static constexpr double kSolarRadius = 699500032.0;
  static constexpr double kAUPerMetre = 6.6845873e-12;
  static constexpr double kSphereVolume = 4.1887903;
  static constexpr double kAtmospheresPerPascal = 9.90099e-6;
  static constexpr uint32_t kTimeLapseSteps = 15;

  // What the frame update asks of its owner.
  enum class Outcome { kContinue, kCycleToNextMode };

  // The finder is what new systems look their services up on (it must
  // outlive the view); the request is the system to show first.
  StarSystemTestView(const ServiceFinder* finder, SystemRequestRef request);
  ~StarSystemTestView();
  StarSystemTestView(const StarSystemTestView&) = delete;
  StarSystemTestView& operator=(const StarSystemTestView&) = delete;

  // The two fixed menus, the regeneration when asked, then the body counts
  // appended to "Profilers".
  void BuildMenu(bool regenerate);
  // A new system from the held request (see above).
  void Regenerate();
  // The body tree of the shown system, once: nothing while one exists or
  // while no system is shown.
  void BuildBodyTree();
  // The body's node with its lines and its children's nodes, added under
  // the parent; answers it.
  static DebugMenuNode* AddBodyNode(const SystemBody& body, DebugMenuNode* parent);
  // The planet's class name and its "planet data" node under the parent.
  static void AddPlanetData(const PlanetBody& planet, DebugMenuNode* parent);

  Outcome Update(float dt, const StarSystemTestInput& input);

  // The galaxy the batch walks and finds names in (either may be null:
  // no batch is started without both).
  void SetGalaxy(SystemAccess* access, IGalacticRegion* regions) {
    access_ = access;
    regions_ = regions;
  }
  // The batch over the level-0 cells (4998, 4098, 2410) +- h.
  void StartBatchBox(uint32_t h);
  // The batch over the level-0 cells between two corners (inclusive).
  void StartBatchCube(SystemAddress start, SystemAddress end);
  // The batch over a list of system names; the names that cannot be
  // generated are reported in the text file at messagesPath. False (no
  // batch) when that file cannot be created.
  bool StartBatchNamedList(std::vector<oStringA> names, const char* messagesPath);
  // One frame of the batch: collects finished slots (the first shows its
  // system, the others are released), posts again the slots a run left
  // not ready, then fills the free slots from the names or the cube.
  void StepBatch();
  // Stops taking new systems; the batch ends once its slots are back.
  void FinishBatch();

  bool BatchRunning() const { return batchRunning_; }
  bool BatchFinishing() const { return batchFinishing_; }
  size_t InFlight() const { return inFlight_.size(); }
  size_t FreeSlots() const { return free_.size(); }
  // Systems the batch generated (every finished slot).
  uint64_t BatchGenerated() const { return batchGenerated_; }
  // Cube systems walked over for their star kind (44 and above).
  uint64_t BatchSkippedKinds() const { return batchSkippedKinds_; }
  SystemAddress BatchStart() const { return cubeStart_; }
  SystemAddress BatchEnd() const { return cubeEnd_; }
  static constexpr uint32_t kBatchSlots = 32;
  static constexpr uint32_t kBatchBoxHalfSize = 50;
  static constexpr uint32_t kFirstSkippedKind = 44;
  static constexpr const char* kBatchQueueName = "TestStarSystemConstruct.BatchGenJobs";
  static constexpr uint32_t kBatchQueueCapacity = 147456;
  // Shuts down the shown system and clears the menu; a batch ends at once
  // (its running slots waited for, their systems released, every slot
  // free again).
  void Shutdown();

  DebugTreeMenu& Menu() { return menu_; }
  // Writes every line of the menus, a level deeper two blanks further in,
  // to the log (VerboseLogging 2), then "end of the body tree". Done each
  // time the body tree is built, where no view draws the menus.
  void LogMenu() const;
  StarSystem* System() const { return system_; }
  DebugMenuNode* BodyTree() const { return bodyTree_; }
  const SystemRequestRef& Request() const { return request_; }
  void SetRequest(SystemRequestRef request) { request_ = std::move(request); }

  uint32_t generationMode = 2;
  uint32_t renderScaleIndex = 0;
  float timeLapse = 1.0f;
  float simCalcTime = 0.0f;
  float simRenderTime = 0.0f;
  float sysGenTime = 0.0f;
  float scale = 1.0f;
  bool showComets = false;
  bool showAURanges = false;
  bool drawGalaxyMarkers = false;
  uint64_t seed = 1;
  bool regenerateRequested = false;
  bool planetsShown = false;
  uint32_t stars = 0, planets = 0, terrestrials = 0, jovians = 0, moons = 0, rings = 0;
  // Emptied on regeneration, advanced with the system.
  std::vector<TestComet> comets;

 private:
  void DestroySystem();
  void ShowReadySystem();
  void ShowBatchSystem(StarSystem* system);
  void PostSlot(uint32_t index);
  void FillFromNames();
  void FillFromCube();
  void WaitForBatchQueue();
  void ResetBatchSlots();
  void WriteMessage(const char* format, const char* name);

  const ServiceFinder* finder_;
  SystemAccess* access_ = nullptr;
  IGalacticRegion* regions_ = nullptr;
  bool batchRunning_ = false;
  bool batchFinishing_ = false;
  SystemAddress cubeStart_, cubeEnd_;
  enum : uint32_t { kWalkNotStarted = 0, kWalking = 1, kWalkFinished = 3 };
  uint32_t walkState_ = kWalkNotStarted;
  std::optional<CellRangeFilter> filter_;
  std::optional<GalaxySystemIterator> iterator_;
  SystemRequestRef walkRequest_;
  std::FILE* batchFile_ = nullptr;
  std::vector<oStringA> names_;
  size_t nameCursor_ = 0;
  std::deque<uint32_t> free_;
  std::vector<uint32_t> inFlight_;
  BatchGenerateSystemSet slots_[kBatchSlots];
  JobQueue* queue_ = nullptr;
  uint64_t batchGenerated_ = 0;
  uint64_t batchSkippedKinds_ = 0;
  SystemRequestRef request_;
  StarSystem* system_ = nullptr;
  DebugTreeMenu menu_;
  DebugMenuNode* bodyTree_ = nullptr;
};
