// The run-time state of one emitter of a playing effect: its place, its
// orientation, its timing state machine and the key values interpolated
// along its cycle.
//
// Emitter timing: an optional start delay, then emission either
// continuously or in cycles (once, or repeating with a gap); each step
// UpdateEmission says how many particles to create, and while a cycle runs
// the keys of the description are interpolated and its timed events fired.
//
// Threads: an emitter state is touched by one thread at a time (the advance
// job of its instance).
#pragma once

#include <cstdint>

#include <cmath>
#include <limits>

#include "engine/particles/emission_shapes.h"
#include "engine/particles/particle_batch.h"
#include "engine/particles/particle_effect.h"
#include "src/core/text/string.h"

class EmitterState;
class FragmentScene;
class ParticleModelWriter;
class ParticleEffectInstance;
struct AffectorRecord;

// A particle that expired in a batch with a particle-event child effect.
struct ParticleEventRecord {
  float position[3];
  float velocity[3];
};

// What happened to a particle of a batch with an attached child effect.
struct ParticleAttachmentRecord {
  enum Kind : uint32_t { kMoved = 0, kCreated = 1, kRemoved = 2 };
  float position[3];
  // The velocity times the material's attached-velocity factor.
  float velocity[3];
  // Moved and created: the particle's link word; removed: its value.
  uint32_t* linkWord;
  uint32_t linkValue;
  uint32_t kind;
};

// Where the advance writes its records and how many more fit.
struct ParticleAdvanceOutput {
  ParticleEventRecord* events = nullptr;
  uint32_t eventCapacity = 0;
  ParticleAttachmentRecord* attachments = nullptr;
  uint32_t attachmentCapacity = 0;
};

// The description tables the advance reads.
struct ParticleTables {
  const ParticleMaterialDesc* materials = nullptr;
  // Colour keys and frames of all materials, indexed from a material's
  // first key and first frame.
  const ColourKey* colourKeys = nullptr;
  const ParticleFrame* frames = nullptr;
  const AffectorRecord* affectors = nullptr;
  uint32_t affectorCount = 0;
};

// What an effect instance hears from its emitters.
class ParticleEffectListener {
 public:
  // A timed event of emitter's description has come due.
  virtual void OnEvent(EmitterState* emitter, const oStringA& name) = 0;
  // An emitter of an instance the listener was given to was created.
  virtual void Attach(EmitterState* emitter) { (void)emitter; }
  // That emitter is being destroyed.
  virtual void Detach(EmitterState* emitter) { (void)emitter; }

 protected:
  ~ParticleEffectListener() = default;
};

// Timing states.
enum class EmitterTiming : int32_t {
  kWaiting = 0,   // for the start delay
  kEmitting = 1,  // in a cycle, or continuously
  kBetween = 2,   // cycles
  kFinished = 3,
};

// A curve of 16-byte keys {time, two values, one unused word}.
struct EmitterCurve {
  // The two values at u clamped to [0, 1]: the first key after the first
  // whose time is not below u ends the segment (the last key when none);
  // linear between it and the key before it. A single key gives its values.
  static void Evaluate(const SpeedKey* keys, uint32_t count, uint32_t stride, float u, float out[2]);
};

class EmitterState {
 public:
  EmitterState();
  ~EmitterState();
  EmitterState(const EmitterState&) = delete;
  EmitterState& operator=(const EmitterState&) = delete;

  // Takes the description (which must have passed the fix-up): its batch
  // count, spawning switch and emission kernel; frees the particles the
  // state still holds; the current key values become its first key (time
  // word 0), the previous shape parameters the first key's, and one
  // cleared fired flag per event. batches is this emitter's first batch in
  // the instance's array.
  void BindDescription(const EmitterDesc* desc, ParticleBatch* batches);
  // The batches' cumulative shares in percent (the last 100).
  void ComputeShares();
  // The step's spawn count from the timing, shared out over the batches,
  // and their start speed ranges.
  void DistributeSpawns(float dt);
  // Makes room in batch for its spawn count with blocks from the pool, on
  // its spare list; false when the pool gave fewer than needed.
  static bool ReserveBlocks(ParticleBatch& batch);
  // One step of dt: ages, affects, integrates and compacts the live
  // particles and spawns new ones into free slots.
  void Advance(float dt, const ParticleTables& tables, bool local, ParticleAdvanceOutput* out);
  // Returns every block of every batch to the pool.
  void FreeParticles();
  // The instance records of the emitter's model batches for view: every
  // live particle of each batch that has a model (with the owner's second
  // render object), one model run per batch.
  void SubmitModelParticles(FragmentScene* view, uint32_t viewPassMask, ParticleModelWriter* writer) const;
  // Returns the spare list of batch to the pool; a block that holds live
  // particles again stays with the batch.
  static void FreeSpareBlocks(ParticleBatch& batch);

  // The particles to create in a step of dt (0 or more); remainder gets the
  // emission clock's remainder (seconds) when particles are counted by
  // rate.
  int32_t UpdateEmission(float dt, float* remainder);
  // Prepares the next cycle: fraction 0, current and previous shape values
  // from the first key.
  void RestartCycle();
  // Fires the due events and interpolates the current key values at the
  // cycle fraction.
  void EvaluateTimeline();

  const EmitterDesc* desc = nullptr;
  const ParticleEffectInstance* owner = nullptr;
  ParticleBatch* batches = nullptr;
  uint32_t liveCount = 0;
  float boundsMin[4] = {ParticleBatch::kEmpty, ParticleBatch::kEmpty, ParticleBatch::kEmpty, ParticleBatch::kEmpty};
  float boundsMax[4] = {-ParticleBatch::kEmpty, -ParticleBatch::kEmpty, -ParticleBatch::kEmpty, -ParticleBatch::kEmpty};
  // NaN: no previous position yet.
  float previousPosition[4] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN()};
  float currentPosition[4] = {};
  float externalAcceleration[3] = {};
  float shapeScale[3] = {1, 1, 1};
  EmissionKernel kernel = nullptr;
  uint32_t firstBatch = 0;
  uint32_t batchCount = 0;
  uint32_t batchMask = 0;
  uint32_t spawnCount = 0;
  uint8_t spawning = 0;
  uint8_t unbound = 0;
  ParticleEffectListener* listener = nullptr;
  float inheritedVelocity[3] = {};
  float orientation[4] = {0, 0, 0, 1};
  // Low byte: the frame particles start on when their material takes the
  // start frame from the emitter.
  uint32_t frameWord = 0;
  EmitterTiming timing = EmitterTiming::kFinished;
  float time = 0.0f;
  float speedScale = 1.0f;
  float rateMultiplier = 1.0f;
  float gapMultiplier = 1.0f;
  float cycleClock = 0.0f;
  float cycleFraction = 0.0f;
  EmitterKey key{};
  float previousShape[8] = {};
  uint32_t eventCount = 0;
  uint8_t* firedEvents = nullptr;
};
