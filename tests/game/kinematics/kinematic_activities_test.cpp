// The kinematic activities made through the module's activity factories:
// DriveKinematicCurve resuming part-way, its curves, the clamp to [-1, 1]
// against the end test, a drive that never ends, the readiness rule, the
// input and parameter it writes, leaving its list when done, and its sound
// and drive events finished exactly once; DriveKinematicCurveMultiple over
// its segments (resuming in the segment that holds the value, linear, power
// and Bezier segments, done on the step after the last segment);
// GenericParamDriveKinematicActivity following its source at its rate,
// with its sound while it is up.
#include "game/kinematics/curve_drives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/objects/generic_param_table.h"
#include "game/interfaces/kinematic_audio_events.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/kinematics/kinematics_module.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"

namespace {

class InputRig final : public IKinematicRig {
 public:
  bool ReportState() const override { return ready; }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
  float* GetInput(const char* name, bool create) override {
    auto found = inputs.find(name);
    if (found != inputs.end()) return &found->second;
    return create ? &inputs[name] : nullptr;
  }
  bool ready = true;
  std::map<std::string, float> inputs;
};

class AudioEvents final : public IKinematicAudioEvents {
 public:
  void DriveStarted(const char* input) override { log.push_back(std::string("started ") + input); }
  void DriveValue(const char*, float value) override { values.push_back(value); }
  void DriveFinished(const char* input) override { log.push_back(std::string("finished ") + input); }
  std::vector<std::string> log;
  std::vector<float> values;
};

class RigOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IKinematicRig>()) return static_cast<IKinematicRig*>(rig);
    if (id == InterfaceIdFor<GenericParamTable>()) return table;
    if (id == InterfaceIdFor<IKinematicAudioEvents>()) return static_cast<IKinematicAudioEvents*>(events);
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  ActivityDataSpan DataSpan() const override { return span; }
  InputRig* rig = nullptr;
  GenericParamTable* table = nullptr;
  AudioEvents* events = nullptr;
  ActivityDataSpan span;
};

uint32_t Bits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// A curve drive's definition.
struct Curve {
  const char* input;
  const char* param;
  float from, startTime, to, endTime;
  int32_t kind;
  float a, b;
};

class KinematicActivitiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    KinematicsModule::Register();
    // One arena span holds every block and its texts.
    span_ = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(kSpanBytes));
    owner_.span = {span_, kSpanBytes};
    owner_.rig = &rig_;
    owner_.table = table_.get();
    owner_.events = &events_;
    rig_.inputs["Door"] = 0.0f;
  }
  void TearDown() override {
    for (Activity* activity : made_) activity->Destroy();
    table_.reset();
    KinematicsModule::Unregister();
    oSymbolTable::ReleaseGlobal();
    ResourceArena::Stop();
  }
  uint32_t Text(const char* text) {
    if (text == nullptr) return 0;
    const size_t bytes = std::strlen(text) + 1;
    std::memcpy(span_ + used_, text, bytes);
    const uint32_t slot = ResourceArena::Get()->OffsetOf(span_ + used_);
    used_ += (bytes + 3) & ~size_t{3};
    return slot;
  }
  // Words laid in the owner's data span (their slot).
  uint32_t Words(const std::vector<uint32_t>& words) {
    std::memcpy(span_ + used_, words.data(), words.size() * 4);
    const uint32_t slot = ResourceArena::Get()->OffsetOf(span_ + used_);
    used_ += words.size() * 4;
    return slot;
  }
  // A chain drive of Door from `from` over the segment words.
  DriveKinematicCurveMultiple* Chain(float from, const std::vector<uint32_t>& segments, uint32_t count) {
    return static_cast<DriveKinematicCurveMultiple*>(
        MakeActivity(DriveKinematicCurveMultiple::kClassKey, {Text("Door"), 0, Bits(from), Words(segments), count, 0}));
  }
  // An activity from its class key and definition words, the block laid in
  // the owner's data span.
  Activity* MakeActivity(uint32_t key, const std::vector<uint32_t>& params) {
    auto* block = reinterpret_cast<uint32_t*>(span_ + used_);
    block[0] = key;
    std::memcpy(block + 1, params.data(), params.size() * 4);
    used_ += (params.size() + 1) * 4;
    ActivityFactory* factory = FindActivityFactory(key);
    EXPECT_NE(factory, nullptr);
    if (factory == nullptr) return nullptr;
    Activity* activity = factory->Create(&owner_, block, static_cast<uint32_t>(params.size() + 1));
    if (activity != nullptr) made_.push_back(activity);
    return activity;
  }
  DriveKinematicCurve* Make(const Curve& c) {
    const uint32_t input = Text(c.input), param = Text(c.param);
    return static_cast<DriveKinematicCurve*>(MakeActivity(
        DriveKinematicCurve::kClassKey, {input, param, Bits(c.from), Bits(c.startTime), Bits(c.to), Bits(c.endTime),
                                         static_cast<uint32_t>(c.kind), Bits(c.a), Bits(c.b), 0}));
  }
  static void Frame(float dt) { gFrameUpdateHub.Run(&dt); }
  float& Door() { return rig_.inputs["Door"]; }

  static constexpr size_t kSpanBytes = 4096;
  uint8_t* span_ = nullptr;
  size_t used_ = 0;
  InputRig rig_;
  std::unique_ptr<GenericParamTable> table_ = std::make_unique<GenericParamTable>();
  AudioEvents events_;
  RigOwner owner_;
  std::vector<Activity*> made_;
};

TEST_F(KinematicActivitiesTest, ACurveDriveResumesPartWayAndIsDoneAtItsEndValue) {
  // Linear from 0 to 1 between 1 s and 3 s, started with the input at 0.5.
  DriveKinematicCurve* drive = Make({"Door", nullptr, 0.0f, 1.0f, 1.0f, 3.0f, DriveKinematicCurve::kLinear, 0, 0});
  ASSERT_NE(drive, nullptr);
  EXPECT_STREQ(drive->TypeName(), "DriveKinematicCurve");
  Door() = 0.5f;
  drive->StartAll();
  EXPECT_FLOAT_EQ(drive->Elapsed(), 2.0f);
  Frame(0.1f);
  EXPECT_NEAR(Door(), 0.55f, 1e-5f);
  EXPECT_TRUE(drive->IsBlocking());
  int frames = 0;
  while (drive->IsBlocking() && frames < 100) {
    Frame(0.1f);
    ++frames;
  }
  EXPECT_NEAR(Door(), 1.0f, 1e-5f);
  EXPECT_FALSE(drive->IsBlocking());
  // Done, it has left its list: the time stands still while it stays started.
  const float elapsed = drive->Elapsed();
  Door() = 0.25f;
  Frame(0.1f);
  EXPECT_EQ(drive->Elapsed(), elapsed);
  EXPECT_EQ(Door(), 0.25f);
  drive->StopAll();
}

TEST_F(KinematicActivitiesTest, CurveKindsShapeTheDriveAndTheClampDoesNotEndIt) {
  struct Case {
    const char* name;
    Curve curve;
    float start;    // the input's value at Start
    int steps;      // 0.1 s frames run
    float written;  // the input after them
    bool blocking;  // still blocking after them
    bool finished;  // its sound finished: the drive reported done
  };
  const float k = std::log(2.0f);  // the power curve p^2
  constexpr float kPi = 3.14159265f;
  const float shortSigmoid = 1.0f / (std::exp(-0.001f * std::tan(kPi * 0.999f - kPi / 2.0f)) + 1.0f);
  const Case cases[] = {
      {"linear", {"Door", nullptr, 0.0f, 0.0f, 1.0f, 1.0f, 0, 0, 0}, 0.0f, 3, 0.3f, true, false},
      {"power p^2", {"Door", nullptr, 0.0f, 0.0f, 1.0f, 1.0f, 2, k, 0}, 0.0f, 5, 0.25f, true, false},
      // Resumed at 0.25 on p^2: progress 0.5, then one frame on.
      {"power resumed", {"Door", nullptr, 0.0f, 0.0f, 1.0f, 1.0f, 2, k, 0}, 0.25f, 1, 0.36f, true, false},
      {"sigmoid midway", {"Door", nullptr, 0.0f, 0.0f, 1.0f, 1.0f, 1, 2.0f, 1.0f}, 0.0f, 5, 0.5f, true, false},
      // A small a never gets near the end value: blocking until stopped.
      {"sigmoid short",
       {"Door", nullptr, 0.0f, 0.0f, 1.0f, 1.0f, 1, 0.001f, 1.0f},
       0.0f,
       30,
       shortSigmoid,
       true,
       false},
      // To 2: written as 1 above 1, done only once the computed value is 2.
      {"beyond one", {"Door", nullptr, 0.0f, 0.0f, 2.0f, 1.0f, 0, 0, 0}, 0.0f, 8, 1.0f, true, false},
      {"beyond one, ended", {"Door", nullptr, 0.0f, 0.0f, 2.0f, 1.0f, 0, 0, 0}, 0.0f, 11, 1.0f, true, true},
      // A start time not before the end time holds the end value.
      {"no span", {"Door", nullptr, 0.0f, 0.5f, 0.75f, 0.5f, 0, 0, 0}, 0.0f, 12, 0.75f, false, false},
      {"unknown kind", {"Door", nullptr, 0.0f, 0.0f, 1.0f, 1.0f, 7, 0, 0}, 0.2f, 5, 0.2f, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Door() = c.start;
    DriveKinematicCurve* drive = Make(c.curve);
    ASSERT_NE(drive, nullptr);
    drive->StartAll();
    for (int i = 0; i < c.steps; ++i) Frame(0.1f);
    EXPECT_NEAR(Door(), c.written, 1e-4f);
    EXPECT_EQ(drive->IsBlocking(), c.blocking);
    EXPECT_EQ(drive->Sound().IsStopped(), c.finished);
    drive->StopAll();
  }
}

TEST_F(KinematicActivitiesTest, ACurveDriveWaitsForTheRigOnlyWhenItNamesAnInput) {
  rig_.ready = false;
  DriveKinematicCurve* paramOnly = Make({nullptr, "Glow", 0.0f, 0.0f, 1.0f, 1.0f, 0, 0, 0});
  ReadinessReporter reporter(true);
  EXPECT_TRUE(paramOnly->IsReadyToStart(reporter));
  DriveKinematicCurve* withInput = Make({"Door", "Glow", 0.0f, 0.0f, 1.0f, 1.0f, 0, 0, 0});
  EXPECT_FALSE(withInput->IsReadyToStart(reporter));
  EXPECT_NE(std::string(reporter.Text().Text()).find("IKinematicRig"), std::string::npos);
  rig_.ready = true;
  EXPECT_TRUE(withInput->IsReadyToStart(reporter));

  // Both the input and the parameter (made at 0) are written; a name the
  // rig does not have makes no input.
  withInput->StartAll();
  Frame(0.5f);
  EXPECT_NEAR(Door(), 0.5f, 1e-5f);
  EXPECT_NEAR(*table_->GetOrInsertFloat("Glow", -1.0f), 0.5f, 1e-5f);
  withInput->StopAll();
  DriveKinematicCurve* unknown = Make({"Hatch", nullptr, 0.0f, 0.0f, 1.0f, 1.0f, 0, 0, 0});
  unknown->StartAll();
  Frame(0.5f);
  EXPECT_EQ(rig_.inputs.count("Hatch"), 0u);
  unknown->StopAll();
}

TEST_F(KinematicActivitiesTest, ACurveDrivesSoundAndEventsFinishExactlyOnce) {
  // Run to its end, then stopped: one finish.
  DriveKinematicCurve* drive = Make({"Door", nullptr, 0.0f, 0.0f, 1.0f, 0.5f, 0, 0, 0});
  drive->StartAll();
  EXPECT_FALSE(drive->Sound().IsStopped());
  for (int i = 0; i < 6; ++i) Frame(0.1f);
  EXPECT_TRUE(drive->Sound().IsStopped());
  EXPECT_FLOAT_EQ(drive->SoundRecord().valueA, 1.0f);
  EXPECT_FLOAT_EQ(drive->SoundRecord().valueB, 0.5f);
  drive->StopAll();
  EXPECT_EQ(events_.log, (std::vector<std::string>{"started Door", "finished Door"}));
  // The drive's progress is the sound's percentage of its range.
  ASSERT_FALSE(events_.values.empty());
  EXPECT_NEAR(events_.values.front(), 20.0f, 1e-3f);

  // Interrupted: Stop finishes it, at the end value and time.
  events_.log.clear();
  Door() = 0.0f;
  DriveKinematicCurve* interrupted = Make({"Door", nullptr, 0.0f, 0.0f, 1.0f, 2.0f, 0, 0, 0});
  interrupted->StartAll();
  Frame(0.1f);
  interrupted->StopAll();
  EXPECT_EQ(events_.log, (std::vector<std::string>{"started Door", "finished Door"}));
  EXPECT_FLOAT_EQ(interrupted->SoundRecord().valueA, 1.0f);
  EXPECT_FLOAT_EQ(interrupted->SoundRecord().valueB, 2.0f);
}

TEST_F(KinematicActivitiesTest, AParameterFollowerClimbsAtItsRateAndSoundsWhileUp) {
  struct Case {
    const char* name;
    float rate;
    int frames;  // 0.1 s each, after the source jumps from low to high
    float output;
  };
  const Case cases[] = {
      {"half a second in", 0.5f, 5, 0.25f},
      {"one second in", 0.5f, 10, 0.5f},
      {"at the top", 0.5f, 30, 1.0f},
      {"unlimited", 0.0f, 1, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Door() = 0.0f;
    const std::string source = std::string("Throttle") + c.name;
    // Source over [2, 6]; the missing source is made at its low value.
    auto* follow = static_cast<GenericParamDriveKinematicActivity*>(
        MakeActivity(GenericParamDriveKinematicActivity::kClassKey,
                     {Text("Door"), Text("DoorCopy"), Bits(c.rate), Text(source.c_str()), Bits(2.0f), Bits(6.0f), 0}));
    ASSERT_NE(follow, nullptr);
    EXPECT_STREQ(follow->TypeName(), "GenericParamDriveKinematicActivity");
    follow->StartAll();
    float* throttle = table_->GetOrInsertFloat(source.c_str(), -1.0f);
    EXPECT_EQ(*throttle, 2.0f);
    Frame(0.1f);
    EXPECT_EQ(Door(), 0.0f);
    EXPECT_TRUE(follow->Sound().IsStopped());
    *throttle = 6.0f;
    for (int i = 0; i < c.frames; ++i) Frame(0.1f);
    EXPECT_NEAR(Door(), c.output, 1e-4f);
    EXPECT_NEAR(*table_->GetOrInsertFloat("DoorCopy", -1.0f), c.output, 1e-4f);
    EXPECT_FALSE(follow->IsBlocking());
    EXPECT_NEAR(follow->SoundRecord().valueA, c.output, 1e-4f);
    // Back at the low end the sound's event stops.
    *throttle = 0.0f;
    for (int i = 0; i < 40; ++i) Frame(0.1f);
    EXPECT_EQ(Door(), 0.0f);
    EXPECT_TRUE(follow->Sound().IsStopped());
    follow->StopAll();
  }
}

TEST_F(KinematicActivitiesTest, AChainDriveRisesAndFallsAndIsDoneTheStepAfterItsLastSegment) {
  // One second up to 1, one second down to 0.
  DriveKinematicCurveMultiple* chain = Chain(0.0f, {Bits(1.0f), Bits(1.0f), 0, Bits(1.0f), Bits(0.0f), 0}, 2);
  ASSERT_NE(chain, nullptr);
  EXPECT_STREQ(chain->TypeName(), "DriveKinematicCurveMultiple");
  chain->StartAll();
  EXPECT_EQ(chain->SoundRecord().rangeASecond, 1.0f);
  EXPECT_EQ(chain->SoundRecord().rangeBSecond, 2.0f);
  for (int i = 0; i < 5; ++i) Frame(0.1f);
  EXPECT_NEAR(Door(), 0.5f, 1e-4f);
  EXPECT_TRUE(chain->IsBlocking());
  for (int i = 0; i < 100 && chain->SegmentIndex() == 0; ++i) Frame(0.1f);
  EXPECT_NEAR(Door(), 1.0f, 1e-3f);
  EXPECT_EQ(chain->SegmentIndex(), 1u);
  Frame(0.3f);
  EXPECT_NEAR(Door(), 0.7f, 1e-3f);
  for (int i = 0; i < 100 && chain->SegmentIndex() == 1; ++i) Frame(0.1f);
  EXPECT_EQ(chain->SegmentIndex(), 2u);
  EXPECT_NEAR(Door(), 0.0f, 1e-3f);
  // Not blocking once the last end value is reached; done the step after.
  EXPECT_FALSE(chain->IsBlocking());
  EXPECT_FALSE(chain->Sound().IsStopped());
  Frame(0.1f);
  EXPECT_TRUE(chain->Sound().IsStopped());
  Door() = 0.3f;
  Frame(0.1f);
  EXPECT_EQ(Door(), 0.3f);
  chain->StopAll();
}

TEST_F(KinematicActivitiesTest, AChainDriveResumesInTheSegmentHoldingTheValue) {
  const float k = std::log(2.0f);  // p^2
  struct Case {
    const char* name;
    float from;
    std::vector<uint32_t> segments;
    uint32_t count;
    float start;  // Door at Start
    uint32_t index;
    float elapsed;
    int frames;  // 0.1 s each
    float after;
  };
  const std::vector<uint32_t> falling = {Bits(1.0f), Bits(-1.0f), 0, Bits(1.0f), Bits(-2.0f), 0};
  // Two seconds to 1 with level ends and half-second handles.
  const std::vector<uint32_t> bezier = {Bits(2.0f), Bits(1.0f), 3, 0, Bits(0.5f), 0, Bits(0.5f)};
  const Case cases[] = {
      {"first segment", 0.0f, {Bits(1.0f), Bits(1.0f), 0, Bits(1.0f), Bits(0.0f), 0}, 2, 0.5f, 0, 0.5f, 1, 0.6f},
      {"falling, second segment", 0.0f, falling, 2, -1.5f, 1, 1.5f, 1, -1.6f},
      {"beyond the last", 0.0f, falling, 2, -3.0f, 2, 0.0f, 1, -3.0f},
      // The power segment's k is the word after its three.
      {"power", 0.0f, {Bits(1.0f), Bits(1.0f), 2, Bits(k)}, 1, 0.0f, 0, 0.0f, 5, 0.25f},
      {"bezier midway", 0.0f, bezier, 1, 0.0f, 0, 0.0f, 10, 0.5f},
      {"bezier resumed", 0.0f, bezier, 1, 0.5f, 0, 1.0f, 0, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Door() = c.start;
    DriveKinematicCurveMultiple* chain = Chain(c.from, c.segments, c.count);
    ASSERT_NE(chain, nullptr);
    chain->StartAll();
    EXPECT_EQ(chain->SegmentIndex(), c.index);
    EXPECT_NEAR(chain->Elapsed(), c.elapsed, 1e-3f);
    for (int i = 0; i < c.frames; ++i) Frame(0.1f);
    EXPECT_NEAR(Door(), c.after, 1e-3f);
    chain->StopAll();
  }
}

}  // namespace
