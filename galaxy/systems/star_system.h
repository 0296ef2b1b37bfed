// StarSystem: the run-time record of one star system: its names, the tree
// of its bodies (owned through a map by body address), the breadth-first
// body table with a record of three frames per body, and the state of
// making it, step by step, on job threads.
//
// One make-ready step of a system runs at a time (its owner posts one job);
// the owner reads the state and levels without a lock. The body map changes
// only while the system is not Ready, so a Ready system is read from any
// thread without a lock. Counts change by compare-and-swap. Every interface
// the system needs is looked up on its owner once; a missing one means "not
// loaded", "no overrides", "no generator".
#pragma once

#include <atomic>
#include <cstdint>

#include "galaxy/sectors/system_request.h"
#include "galaxy/systems/star_system_services.h"
#include "galaxy/systems/survey_totals.h"
#include "galaxy/systems/system_body.h"
#include "src/core/containers/array.h"
#include "src/core/containers/hash_map.h"
#include "src/core/maths/matrix_double.h"
#include "src/core/text/string.h"

class ServiceFinder;
class SystemOverrideIndex;

struct BodyAddressKeyTraits {
  static uint32_t Hash(uint64_t key) {
    return HashUInt32(static_cast<uint32_t>(key) ^ static_cast<uint32_t>(key >> 32));
  }
  static bool Equal(uint64_t a, uint64_t b) { return a == b; }
};

// The three frames of one body: local (relative to its parent), spin, and
// composed (in the system's reference space).
struct BodyFrameRecord {
  enum : int { kLocal = 0, kSpin = 1, kComposed = 2 };
  oMatrix44d frames[3];
};

// A body and a frame in that body's space. A reset reference has address 0
// and a frame whose origin is not a number.
struct BodyReference {
  BodyReference();
  BodyReference(BodyAddress body, const oMatrix44d& inBody) : address(body.Value()), frame(inBody) {}
  uint64_t address;
  oMatrix44d frame;
};

class StarSystem {
 public:
  enum State : uint32_t {
    kUnmade = 0,
    kGenerating = 1,
    kGenerated = 2,
    kLinking = 3,
    kReady = 4,
    kResetting = 5,
    kReset = 6,
  };
  struct TableEntry {
    uint32_t firstChild;
    uint32_t childCount;
    SystemBody* body;
  };
  using BodyMap = oHashMap<uint64_t, SystemBody*, BodyAddressKeyTraits>;

  // `owner` finds the interfaces (null: none); the request may be empty.
  StarSystem(const ServiceFinder* owner, const SystemRequestRef& request, uint32_t flag);
  ~StarSystem();
  StarSystem(const StarSystem&) = delete;
  StarSystem& operator=(const StarSystem&) = delete;

  void AddRef();
  void Release();
  uint32_t References() const { return count_.load(std::memory_order_relaxed) >> 1; }
  // Clears the mark bit that every added reference sets (the owner's sweep).
  void ClearMark() { count_.fetch_and(~1u, std::memory_order_acq_rel); }
  bool Marked() const { return (count_.load(std::memory_order_relaxed) & 1u) != 0; }
  // The raw count word: references x 2, bit 0 the mark.
  uint32_t Count() const { return count_.load(std::memory_order_acquire); }
  // The sweep: a count of exactly 1 (no references, marked) becomes 0.
  void ClearMarkIfUnreferenced() {
    uint32_t expected = 1;
    while (!count_.compare_exchange_weak(expected, 0, std::memory_order_acq_rel) && expected == 1) {
    }
  }

  // One step of making; true when the system is Ready.
  bool MakeReadyStep(float allowance);
  void Generate(float allowance);
  void Link();
  void Reset();

  // Called by the body constructors' registration and the base destructor.
  void AddBody(SystemBody* body);
  void RemoveBody(SystemBody* body);
  // The next body id, or false (and one log line) when all 512 are used.
  bool TakeBodyId(uint32_t* id);

  SystemBodyRef FindBody(BodyAddress address) const;
  SystemBodyRef FindStationById(uint64_t id) const;
  SystemBodyRef GetPrimaryBody() const { return SystemBodyRef(primaryBody_, true); }
  SystemBodyRef FindLeadingStar() const;
  // Appends the body when it is a star, then goes on with the first
  // non-null child of each body visited; true when a star was found.
  bool CollectStars(oArray<SystemBodyRef>* stars, SystemBody* body) const;
  // Bucket order, each chain in order: First() up to null with Next().
  const BodyMap& Bodies() const { return bodies_; }

  void UpdateAllVisibility();
  void UpdateAllCells(const float viewpoint[3], bool clear);

  // Moves every body by dt seconds and recomputes the composed frames
  // relative to the reference.
  void Advance(double dt);
  // Makes r the reference and returns the transform from the old reference
  // space into the new one (identity when the old one was unset). A body not
  // in this system keeps the previous reference (identity returned).
  oMatrix44d SetReference(const BodyReference& r);
  void ResetReference();
  const BodyReference& Reference() const { return reference_; }
  SystemBody* ReferenceBody() const { return referenceBody_; }
  // From one body's frame space to another's; identity when either body is
  // not in this system.
  oMatrix44d RebaseTransform(const BodyReference& from, const BodyReference& to) const;
  // The same place given relative to the deepest body whose influence holds
  // it (r unchanged when that is r's own body or its body is missing).
  BodyReference RebaseToInfluence(const BodyReference& r) const;
  // Depth first through the children of `body`: the first that contains the
  // point, or null.
  SystemBody* FindInfluenceBody(const oVector3d& point, SystemBody* body) const;
  // The product of the local frames from the body up to the primary body.
  oMatrix44d BodyFrameInSystem(const SystemBody* body) const;
  // The rotation of the system's root in the reference space.
  oMatrix44d ReferenceRotation() const;
  double LastAdvanceTime() const { return lastAdvanceTime_; }
  uint64_t FactionsForStation(uint64_t faction, uint64_t government, uint64_t allegiance);

  // The readiness reason of a component that waits for a system.
  static oStringA DescribeDelay(const StarSystem* system);

  void AddListener(IBodyListener* listener) { listeners_.Append(listener); }
  void RemoveListener(IBodyListener* listener);
  // The observer's position listeners (game thread).
  void AddPositionListener(ISystemPositionListener* listener) { positionListeners_.Append(listener); }
  void RemovePositionListener(ISystemPositionListener* listener) { positionListeners_.Remove(listener); }
  void NotifyObserverPosition(const oVector3d& position, bool travelling) {
    for (ISystemPositionListener* listener : positionListeners_) listener->ObserverMoved(position, travelling);
  }

  // Set by the generator when it finishes.
  void SetGenerated(uint32_t level) {
    madeLevel_ = level;
    state_.store(kGenerated, std::memory_order_release);
  }
  void SetWantedLevel(uint32_t level) { wantedLevel_ = level; }
  // The generator's state word while it works (Generating).
  void SetGenerating() { state_.store(kGenerating, std::memory_order_release); }
  // The body counter after the generator numbered its stars and pairs.
  void SetNextBodyId(uint32_t next) { nextBodyId_ = next; }
  // The frame of orientation angles (b, a, c): a rotation about the Y axis
  // by a times rotations about the X axis by b and about the Y axis by c,
  // zero translation.
  static oMatrix44d BuildOrientationFrame(double b, double a, double c) { return OrbitOrientation(b, a, c); }
  // The system's orientation frame (zero translation).
  void SetOrientationFrame(const oMatrix44d& frame) { frame_ = frame; }
  const oMatrix44d& OrientationFrame() const { return frame_; }
  void SetSystemKey(uint32_t low, uint32_t high) {
    systemKey_[0] = low;
    systemKey_[1] = high;
  }
  // The level-2 key (low word first).
  uint64_t SystemKey() const { return systemKey_[0] | static_cast<uint64_t>(systemKey_[1]) << 32; }

  State GetState() const { return static_cast<State>(state_.load(std::memory_order_acquire)); }
  void SetUnmade() { state_.store(kUnmade, std::memory_order_release); }
  const oStringA& Name() const { return name_; }
  const oStringA& DisplayName() const { return displayName_; }
  uint32_t MadeLevel() const { return madeLevel_; }
  uint32_t WantedLevel() const { return wantedLevel_; }
  SystemAddress Address() const { return systemAddress_; }
  const SystemRequestRef& Request() const { return request_; }
  bool HasGenerator() const { return generator_ != nullptr; }
  const oArray<TableEntry>& BodyTable() const { return bodyTable_; }
  const oArray<BodyFrameRecord>& FrameRecords() const { return frameRecords_; }
  // A stamp of the bodies and their table, new with each change: bodies
  // added and removed, each link and reset, each orbit set. Stamps are
  // never handed out twice, by any system, so an equal stamp means this
  // system unchanged. Advance leaves it, so what is kept from the orbits'
  // shapes and the table stands while it holds.
  uint64_t BodyChanges() const { return bodyChanges_.load(std::memory_order_acquire); }
  void CountBodyChange();
  // A stamp of the composed frames, new with each Advance (and so with each
  // SetReference), from the same never repeated stamps: an equal stamp and
  // an equal BodyChanges mean every body's frame unchanged.
  uint64_t FrameChanges() const { return frameChanges_.load(std::memory_order_acquire); }
  uint32_t NextBodyId() const { return nextBodyId_; }
  // The generator's survey of the system's bodies (level 2; empty before).
  const SurveyTotals& Survey() const { return survey_; }
  SurveyTotals& MutableSurvey() { return survey_; }

 private:
  void CountFrameChange();

  std::atomic<uint32_t> state_{kUnmade};
  std::atomic<uint32_t> count_{0};
  std::atomic<uint64_t> bodyChanges_;
  std::atomic<uint64_t> frameChanges_;
  oStringA name_;
  oStringA displayName_;
  StarSystemGenerator* generator_ = nullptr;
  uint32_t madeLevel_ = 0;
  uint32_t wantedLevel_ = 0;
  uint32_t systemKey_[2] = {0, 0};
  uint32_t flag_;
  const SystemOverrideIndex* overrides_ = nullptr;
  IGalaxy* galaxy_ = nullptr;
  IFactionService* factions_ = nullptr;
  IPlanetOverrides* planetOverrides_ = nullptr;
  IStarSystemGeneratorFactory* generators_ = nullptr;
  SystemRequestRef request_;
  BodyMap bodies_;
  SystemBody* primaryBody_ = nullptr;
  SystemBody* referenceBody_ = nullptr;
  BodyReference reference_;
  double lastAdvanceTime_ = 0.0;
  SystemAddress systemAddress_;
  uint32_t nextBodyId_ = 0;
  oMatrix44d frame_ = oMatrix44d::Identity();
  oArray<BodyFrameRecord> frameRecords_;
  oArray<TableEntry> bodyTable_;
  oArray<IBodyListener*> listeners_;
  oArray<ISystemPositionListener*> positionListeners_;
  SurveyTotals survey_;
};

// A counted star system (null when empty).
class StarSystemRef {
 public:
  StarSystemRef() = default;
  explicit StarSystemRef(StarSystem* system) : system_(system) {
    if (system_) system_->AddRef();
  }
  StarSystemRef(const StarSystemRef& other) : StarSystemRef(other.system_) {}
  StarSystemRef& operator=(const StarSystemRef& other) {
    if (other.system_) other.system_->AddRef();
    if (system_) system_->Release();
    system_ = other.system_;
    return *this;
  }
  ~StarSystemRef() {
    if (system_) system_->Release();
  }
  StarSystem* Get() const { return system_; }
  StarSystem* operator->() const { return system_; }
  explicit operator bool() const { return system_ != nullptr; }

 private:
  StarSystem* system_ = nullptr;
};

// Where the one log line of a refused body goes (stderr when unset).
using StarSystemLogSink = void (*)(const char* line);
void SetStarSystemLogSink(StarSystemLogSink sink);
