// IncrementingSequenceEffects: a randomised run of short particle effects,
// each with a positional sound, over the parts of the ship's rig, spread
// over a length of about 0.75 s; the state machine that runs it waits
// until the whole run has played.
//
// Start draws the run with the minimal standard generator, seeded from the
// integer parameter named by the record (else from the process-wide
// generator; a seed of 0 becomes 1), so that a fixed seed gives the same
// parts, effects, scales and times every time:
//   - the length: exactly 0.75 when the record says 0.75, else a draw
//     between the record's length and 0.75;
//   - the count: an integer in [min count, max count), the upper bound
//     excluded unless both are equal (bounds given the wrong way round are
//     swapped); mean interval = length / count;
//   - per element, with a timing table: entry i while i is below the
//     table's count, else a random entry; a fixed entry sets the running
//     time to t0 (t0 = t1) or a draw between them, another adds a draw in
//     [0, mean interval]; the entry names the rig part. Without a timing
//     table: a random part of the rig, and a start time of the running
//     time plus a draw in [0, mean interval], the running time then
//     advancing by exactly the mean interval;
//   - then an {effect, sound} entry from the event table and a scale
//     between the value bounds. Each sound gets an audio object named
//     "<effect>_id_<n>" at its part, switched by whether the local player
//     flies the ship.
// The end flag (a bool parameter, made when missing) starts false; an end
// event gets its audio object at the rig's "Ship_Origin" node.
//
// Each frame the elements count their delays down; an element whose delay
// reaches 0 makes its effect at its part with its scale, shows it and plays
// its sound; a started element keeps its effect at its part. The end flag
// is raised at (duration - its lead time), the end event posted once at
// (duration - its lead time), and at the duration the run is finished and
// leaves the list.
//
// Record (byte offsets; word 0 is the common first word): 4/8 timing table
// and count (16-byte entries: part name, fixed flag, t0, t1), 12/16 event
// table and count (12-byte entries: effect name, sound event name, a word
// not read), 20/24
// value min and max, 28 length, 32/34 min and max count (u16), 36 attach
// (byte, kept on the elements), 40 end flag parameter name, 44 its lead
// time, 48 seed parameter name (0: a random seed), 52 end event name (0:
// none), 56 its lead time. Names, tables and figures are checked against
// the data: a record that fails is refused with its reason.
//
// Threads: the activity container's and the update hub's thread.
#pragma once

#include <cstdint>
#include <vector>

#include "game/particles/activities/particle_activity.h"

struct SequenceTimingEntry {
  uint32_t partName;  // text slot of the rig part's name
  int32_t fixed;
  float t0;
  float t1;
};
static_assert(sizeof(SequenceTimingEntry) == 16);

struct SequenceEventEntry {
  uint32_t effectName;  // text slots
  uint32_t soundName;
  uint32_t unread8;
};
static_assert(sizeof(SequenceEventEntry) == 12);

class IncrementingSequenceEffects final : public ParticleActivity {
 public:
  static constexpr const char* kClassName = "IncrementingSequenceEffects";
  static constexpr uint32_t kClassKey = 0xaa5cd281u;
  static constexpr uint32_t kPoolElements = 20;
  // The length the record's length is drawn against.
  static constexpr float kBaseLength = 0.75f;
  static constexpr const char* kOriginNode = "Ship_Origin";

  struct Element {
    const KinematicOutput* part = nullptr;
    HeldAudioObject sound;
    const char* soundEvent = nullptr;
    const char* effectName = nullptr;
    float scale = 0.0f;
    float delay = 0.0f;
    bool attach = false;
    bool started = false;
    LocationParticleRef effect;
  };

  IncrementingSequenceEffects(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~IncrementingSequenceEffects() override;

  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;
  bool IsBlocking() const override { return !finished_; }
  bool IsReadyToDestroy(ReadinessReporter&) override { return true; }
  // Leaves the list once the run has played.
  bool Update(float dt);

  // The generator's integer in [a, b) (a when they are equal, without a
  // step) and float between a and b.
  static int32_t DrawInt(uint32_t* state, int32_t a, int32_t b);
  static float DrawFloat(uint32_t* state, float a, float b);

  const std::vector<Element>& Elements() const { return elements_; }
  float Duration() const { return duration_; }
  float Length() const { return length_; }
  float Elapsed() const { return elapsed_; }
  bool Finished() const { return finished_; }
  const AudioObject* EndSound() const { return endSound_.Get(); }

 private:
  static const UpdatePass<IncrementingSequenceEffects, &IncrementingSequenceEffects::slot_, float,
                          &IncrementingSequenceEffects::Update>
      kPass;

  uint32_t Seed() const;
  // The rig's nodes in index order (its part list).
  std::vector<const KinematicOutput*> RigParts() const;
  void Release();

  const SequenceTimingEntry* timing_ = nullptr;
  uint32_t timingCount_ = 0;
  std::vector<const char*> timingParts_;
  const SequenceEventEntry* events_ = nullptr;
  uint32_t eventCount_ = 0;
  float valueMin_ = 0.0f;
  float valueMax_ = 0.0f;
  float lengthData_ = 0.0f;
  int32_t minCount_ = 0;
  int32_t maxCount_ = 0;
  bool attach_ = false;
  const char* endFlagName_ = nullptr;
  float endFlagLead_ = 0.0f;
  const char* seedName_ = nullptr;
  const char* endEventName_ = nullptr;
  float endEventLead_ = 0.0f;

  std::vector<Element> elements_;
  float elapsed_ = 0.0f;
  float duration_ = 0.0f;
  float length_ = 0.0f;
  bool* endFlag_ = nullptr;
  HeldAudioObject endSound_;
  bool endPlayed_ = false;
  bool finished_ = false;
};
