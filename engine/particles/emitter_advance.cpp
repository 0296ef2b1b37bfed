// Emitter advance: shares, spawn distribution, block reservation and the
// step that ages, affects, integrates, compacts and spawns particles.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "engine/particles/emitter_state.h"
#include "engine/particles/particle_affector.h"
#include "engine/particles/particle_block_pool.h"
#include "engine/particles/particle_block_step.h"
#include "engine/particles/particle_maths.h"
#include "engine/particles/particle_system.h"
#include "src/core/maths/scalar_functions.h"

using namespace particle_maths;

namespace {

constexpr uint32_t kSampleBuffer = 32;

void Unlink(ParticleBatch& batch, ParticleBlock* block) {
  if (block->next != nullptr) block->next->previous = block->previous;
  if (block->previous != nullptr) block->previous->next = block->next;
  if (batch.blocks == block) batch.blocks = block->next;
  block->next = block->previous = nullptr;
}

// A batch's only block has null links on both sides, so the head test is needed to recognise it.
// The link tests rely on Unlink clearing both pointers.
bool Linked(const ParticleBatch& batch, const ParticleBlock* block) {
  return batch.blocks == block || block->previous != nullptr || block->next != nullptr;
}

bool OnSpareList(const ParticleBatch& batch, const ParticleBlock* block) {
  for (const ParticleBlock* b = batch.spare; b != nullptr; b = b->nextSpare) {
    if (b == block) return true;
  }
  return false;
}

void ReturnBlock(ParticleBatch& batch, ParticleBlock* block) {
  if (ParticleBlockPool* pool = Particles::Pool(); pool != nullptr) pool->Return(block);
  --batch.blockCount;
}

// Takes the first spare block off the spare list (unlinking it should it
// still sit in the block list).
ParticleBlock* PopSpare(ParticleBatch& batch) {
  ParticleBlock* block = batch.spare;
  if (block == nullptr) return nullptr;
  batch.spare = block->nextSpare;
  block->nextSpare = nullptr;
  // A block emptied in Advance goes on the spare list without leaving the block list, so it can be
  // in both.
  if (Linked(batch, block)) Unlink(batch, block);
  return block;
}

// Rows 0 and 1 are the min and max with the radius, rows 2 and 3 those of the centres alone: on an
// empty box, x = 5 with radius 2 gives 3, 7, 5 and 5.
void Grow(float bounds[4][4], Vec3 p, float radius) {
  const float v[3] = {p.x, p.y, p.z};
  for (int k = 0; k < 3; ++k) {
    bounds[0][k] = std::min(bounds[0][k], v[k] - radius);
    bounds[1][k] = std::max(bounds[1][k], v[k] + radius);
    bounds[2][k] = std::min(bounds[2][k], v[k]);
    bounds[3][k] = std::max(bounds[3][k], v[k]);
  }
}

Vec3 AdvanceVec(const float v[3]) { return {v[0], v[1], v[2]}; }

}  // namespace

// Turns the weights into running percentages: weights 1, 1, 2 give 25, 50, 100. Fractions are cut,
// so 1, 1, 1 gives 33, 66, and the last is set to 100 to make the shares add up. The 0.01 floor
// avoids a division by zero; when every weight is 0, the last batch gets everything.
void EmitterState::ComputeShares() {
  if (batches == nullptr || batchCount == 0) return;
  if (batchCount == 1) {
    batches[0].cumulativeShare = 100;
    return;
  }
  float total = 0.0f;
  for (uint32_t i = 0; i < batchCount; ++i) total += batches[i].description->shareWeight;
  total = std::max(0.01f, total);
  float running = 0.0f;
  for (uint32_t i = 0; i < batchCount; ++i) {
    running += batches[i].description->shareWeight * 100.0f / total;
    batches[i].cumulativeShare = static_cast<uint32_t>(std::clamp(running, 0.0f, 100.0f));
  }
  batches[batchCount - 1].cumulativeShare = 100;
}

// Splits this step's spawn count over the batches by their shares, carrying what the division by
// 100 leaves in shareRemainder. With several batches it reads the cumulative shares, so
// ComputeShares has to run before it. It sets the spawn counts that ReserveBlocks and Advance
// read, and the speed ranges for new particles.
void EmitterState::DistributeSpawns(float dt) {
  if (owner == nullptr) {
    unbound = 1;
    return;
  }
  if (unbound != 0 || batchCount == 0 || batches == nullptr) return;
  // Called before the test of spawning, so an emitter that has stopped spawning still goes through
  // UpdateEmission; only its count is dropped.
  int32_t counted = UpdateEmission(dt, nullptr);
  if (spawning == 0) counted = 0;
  uint32_t n = static_cast<uint32_t>(std::max(counted, 0));
  spawnCount = n;
  auto speedRange = [this](ParticleBatch& b) {
    EmitterCurve::Evaluate(b.description->speedCurve.Get(), b.description->speedKeyCount, b.description->speedKeyStride,
                           cycleFraction, b.speedRange);
  };
  if (batchCount == 1) {
    ParticleBatch& b = batches[0];
    speedRange(b);
    if (b.spawns == 0) {
      n = 0;
      spawnCount = 0;
    }
    b.spawnCount = n;
    return;
  }
  uint64_t given = 0;
  uint32_t previous = 0;
  for (uint32_t i = 0; i < batchCount; ++i) {
    ParticleBatch& b = batches[i];
    // Shares 33, 33, 34 with n = 10 give products 330, 330, 340: three spawns each and remainders
    // 30, 30, 40. The 64-bit product cannot overflow, and the min keeps the unsigned difference
    // from wrapping.
    const uint64_t m = uint64_t{b.cumulativeShare - std::min(previous, b.cumulativeShare)} * n;
    previous = b.cumulativeShare;
    const auto q = static_cast<uint32_t>(m / 100);
    b.shareRemainder += static_cast<uint32_t>(m % 100);
    if (b.spawns != 0) {
      b.spawnCount = q;
      given += q;
    } else {
      b.spawnCount = 0;
      spawnCount -= std::min(spawnCount, q);
    }
  }
  uint64_t left = n - std::min<uint64_t>(n, given);
  // Whole hundredths carried by the batches place the rest; what they
  // cannot place is not spawned.
  bool placed = true;
  while (left > 0 && placed) {
    placed = false;
    for (uint32_t i = 0; i < batchCount && left > 0; ++i) {
      ParticleBatch& b = batches[i];
      // In that example one spawn is left, but no remainder reaches 100, so it is not placed. Two
      // equal steps later the remainders are 90, 90, 120, and the third batch gets one more and
      // keeps 20. A batch that does not spawn also pays its 100, so its carried share is not
      // handed to the others.
      while (b.shareRemainder >= 100 && left > 0) {
        if (b.spawns != 0) ++b.spawnCount;
        b.shareRemainder -= 100;
        --left;
        placed = true;
      }
    }
  }
  for (uint32_t i = 0; i < batchCount; ++i) speedRange(batches[i]);
}

// Makes sure the batch has slots for its spawns before Advance places them. One block of 32 with
// 20 live leaves 12 free; 40 spawns then need one more block, making 44. On false, the blocks
// already taken stay on the spare list.
bool EmitterState::ReserveBlocks(ParticleBatch& batch) {
  const uint64_t wanted = batch.spawnCount;
  if (wanted == 0) return true;
  uint64_t free = uint64_t{ParticleBlock::kParticles} * batch.blockCount -
                  std::min<uint64_t>(batch.liveCount, 32ull * batch.blockCount);
  ParticleBlockPool* pool = Particles::Pool();
  while (free < wanted) {
    ParticleBlock* block = pool != nullptr ? pool->Take() : nullptr;
    if (block == nullptr) return false;
    // Zeroing gives the block no live particles and null links, which Linked and Advance rely on.
    // It must precede the push on the spare list, which writes nextSpare.
    std::memset(static_cast<void*>(block), 0, sizeof *block);
    ++batch.blockCount;
    block->nextSpare = batch.spare;
    batch.spare = block;
    free += ParticleBlock::kParticles;
  }
  return true;
}

void EmitterState::FreeSpareBlocks(ParticleBatch& batch) {
  ParticleBlock* block = batch.spare;
  batch.spare = nullptr;
  while (block != nullptr) {
    ParticleBlock* following = block->nextSpare;
    block->nextSpare = nullptr;
    // A spare block that is still linked and holds particles again only loses its place on the
    // spare list; the others are returned.
    if (block->liveCount == 0 || !Linked(batch, block)) {
      if (Linked(batch, block)) Unlink(batch, block);
      ReturnBlock(batch, block);
    }
    block = following;
  }
}

// Spare blocks go first because a block can be on both lists; returning the block list first could
// leave the spare list pointing at returned blocks.
ParticleBatch::~ParticleBatch() {
  EmitterState::FreeSpareBlocks(*this);
  while (blocks != nullptr) {
    ParticleBlock* block = blocks;
    blocks = block->next;
    ReturnBlock(*this, block);
  }
  delete[] impacts;
}

void EmitterState::FreeParticles() {
  if (batches != nullptr) {
    for (uint32_t i = 0; i < batchCount; ++i) {
      ParticleBatch& b = batches[i];
      FreeSpareBlocks(b);
      while (b.blocks != nullptr) {
        ParticleBlock* block = b.blocks;
        b.blocks = block->next;
        ReturnBlock(b, block);
      }
      b.blockCount = 0;
      b.liveCount = 0;
    }
  }
  liveCount = 0;
}

// Moves the emitter's particles on by dt in one walk over each batch's blocks: expired ones are
// dropped or replaced, survivors are stepped and packed towards the front, and spawns fill the
// free slots. DistributeSpawns and ReserveBlocks come before it, since it takes the counts and
// spare blocks they leave. Event and attachment records go through out, whose pointers and
// capacities it advances across all batches.
void EmitterState::Advance(float dt, const ParticleTables& tables, bool local, ParticleAdvanceOutput* out) {
  const EmitterDesc& d = *desc;
  // 1. The frame of the step.
  Vec3 a = AdvanceVec(externalAcceleration) + AdvanceVec(key.acceleration);
  const float drag = key.drag;
  const bool turbulence = d.turbulence != 0;
  Quat q{orientation[0], orientation[1], orientation[2], orientation[3]};
  Vec3 now = AdvanceVec(currentPosition);
  Vec3 before{std::isnan(previousPosition[0]) ? 0.0f : previousPosition[0],
              std::isnan(previousPosition[1]) ? 0.0f : previousPosition[1],
              std::isnan(previousPosition[2]) ? 0.0f : previousPosition[2]};
  if (!local) {
    if (d.space == 2) a = Rotate(a, q);
  } else {
    // The acceleration has to be turned into the emitter's frame before q is reset to identity on
    // the next line.
    if (d.space != 2) a = Rotate(a, Conjugate(q));
    q = {0, 0, 0, 1};
    now = before = {0, 0, 0};
  }
  const float accel[3] = {a.x, a.y, a.z};
  // 2. The emitter's offset.
  const Vec3 r = Rotate(AdvanceVec(key.offset), q);
  const float pNow[3] = {now.x + r.x, now.y + r.y, now.z + r.z};
  const float pPrev[3] = {before.x + r.x, before.y + r.y, before.z + r.z};
  const float qv[4] = {q.x, q.y, q.z, q.w};
  // 3. The first samples.
  float shape[8];
  std::memcpy(shape, key.shape, sizeof shape);
  SpawnSample samples[kSampleBuffer];
  uint32_t samplesLeft = 0;
  auto refill = [&](uint32_t wanted) {
    // At most 32 samples are made at a time: 50 spawns in one batch take 32, then 18. They are
    // used from the end of the buffer, and leftovers pass on to the next batch.
    samplesLeft = std::min(wanted, kSampleBuffer);
    const EmissionKernel emit = kernel != nullptr ? kernel : EmissionKernelFor(d.shape);
    if (samplesLeft != 0) emit(pNow, pPrev, qv, samples, samplesLeft, d, previousShape, shape, shapeScale);
  };
  if (spawnCount > 0) refill(spawnCount);

  liveCount = 0;
  for (int k = 0; k < 4; ++k) {
    boundsMin[k] = ParticleBatch::kEmpty;
    boundsMax[k] = -ParticleBatch::kEmpty;
  }
  // 4. Each batch.
  for (uint32_t bi = 0; bi < batchCount; ++bi) {
    ParticleBatch& batch = batches[bi];
    const ParticleMaterialDesc& m = tables.materials[batch.materialIndex];
    uint32_t s = batch.spawnCount;
    const bool eventChild = !m.eventChildName.IsNull();
    const bool attached = !m.attachedChildName.IsNull();
    const float extent = batch.modelExtent * 1.4142135f;
    uint32_t live = 0, events = 0, attachments = 0;
    for (int k = 0; k < 4; ++k) {
      batch.bounds[0][k] = batch.bounds[2][k] = ParticleBatch::kEmpty;
      batch.bounds[1][k] = batch.bounds[3][k] = -ParticleBatch::kEmpty;
    }
    auto attach = [&](const Particle& p, uint32_t kind) {
      // A record that does not fit is dropped and not counted. linkWord points into the particle's
      // slot, so a survivor is recorded after it has moved to its slot for this step; a removed
      // one gets null because its slot may be reused at once.
      if (out == nullptr || out->attachmentCapacity == 0) return;
      ParticleAttachmentRecord& rec = *out->attachments++;
      --out->attachmentCapacity;
      std::memcpy(rec.position, p.position, sizeof rec.position);
      for (int k = 0; k < 3; ++k) rec.velocity[k] = p.velocity[k] * m.attachedVelocityFactor;
      rec.linkWord = kind == ParticleAttachmentRecord::kRemoved ? nullptr : const_cast<uint32_t*>(&p.link);
      rec.linkValue = p.link;
      rec.kind = kind;
      ++attachments;
    };
    auto spawnInto = [&](Particle& slot) {
      if (samplesLeft == 0) refill(s);
      --s;
      const float u = SimdRandom::NextUniform();
      const float speed = batch.speedRange[0] + u * (batch.speedRange[1] - batch.speedRange[0]);
      slot.SpawnAt(dt, accel, drag, samples[--samplesLeft], speed, turbulence, m, tables.colourKeys, tables.frames,
                   batch, *this);
      if (attached) attach(slot, ParticleAttachmentRecord::kCreated);
      ++live;
      Grow(batch.bounds, AdvanceVec(slot.position), slot.size * extent);
    };

    ParticleBlockStep step;
    step.dt = dt;
    std::memcpy(step.acceleration, accel, sizeof accel);
    step.drag = drag;
    step.material = &m;
    step.keys = tables.colourKeys;
    step.frames = tables.frames;
    step.affectors = tables.affectors;
    step.affectorCount = tables.affectorCount;
    step.extent = extent;
    // Without turbulence or attached children nothing else happens between
    // the survivors' steps, so a block's survivors step together and its
    // new particles follow.
    const bool together = !turbulence && !attached;

    // a. A batch without blocks starts on its first spare one.
    if (batch.blocks == nullptr && batch.spare != nullptr) batch.blocks = PopSpare(batch);
    ParticleBlock* block = batch.blocks;
    while (block != nullptr) {
      const uint32_t had = block->liveCount;
      // The list need not run through memory in order: fetch the next
      // block while this one steps.
      if (const ParticleBlock* ahead = block->next; ahead != nullptr) {
        const auto* bytes = reinterpret_cast<const char*>(ahead);
        const uint32_t length = std::min(ahead->liveCount, ParticleBlock::kParticles) * sizeof(Particle) +
                                offsetof(ParticleBlock, particles);
        for (uint32_t at = 0; at < length; at += 64) __builtin_prefetch(bytes + at, 1);
      }
      uint32_t target = 0;
      uint32_t blockEvents = 0;
      uint8_t sources[ParticleBlock::kParticles], targets[ParticleBlock::kParticles];
      uint8_t slots[ParticleBlock::kParticles];
      uint32_t kept = 0, spawns = 0, left = s;
      for (uint32_t source = 0; source < had && source < ParticleBlock::kParticles; ++source) {
        Particle& p = block->particles[source];
        // The negated comparison also expires a particle whose life ends exactly now or is NaN.
        const bool expired = (p.flags & ParticleFlags::kDead) != 0 || !(p.remainingLife - dt > 0.0f);
        bool keep = !expired;
        // A particle with an event child stays one step longer: it is marked dead and kept now,
        // and the next step drops it, so its event is raised once. The event is counted even when
        // no record fits.
        if (expired && (p.flags & ParticleFlags::kDead) == 0 && eventChild) {
          ++events;
          ++blockEvents;
          if (out != nullptr && out->eventCapacity != 0) {
            ParticleEventRecord& rec = *out->events++;
            --out->eventCapacity;
            std::memcpy(rec.position, p.position, sizeof rec.position);
            std::memcpy(rec.velocity, p.velocity, sizeof rec.velocity);
          }
          p.flags |= ParticleFlags::kDead;
          keep = true;
        }
        // Only the plan is made here. With five live particles, number 1 expired and two spawns
        // left, 0, 2, 3 and 4 keep their slots and the new ones take 1 and 5. With no spawns left,
        // the survivors move to slots 0 to 3.
        if (together) {
          if (keep) {
            sources[kept] = static_cast<uint8_t>(source);
            targets[kept++] = static_cast<uint8_t>(target++);
          } else if (left > 0) {
            slots[spawns++] = static_cast<uint8_t>(source);
            --left;
            ++target;
          }
          continue;
        }
        if (keep) {
          Particle& t = block->particles[target];
          StepKeptParticle(step, p, t, turbulence, batch.bounds);
          if (attached) attach(t, ParticleAttachmentRecord::kMoved);
          ++target;
          ++live;
          continue;
        }
        // The record must be made before a spawn overwrites the slot.
        if (attached) attach(p, ParticleAttachmentRecord::kRemoved);
        // While spawns remain, each source slot is either kept or refilled, so target equals
        // source here and no gap opens.
        if (s > 0) {
          spawnInto(block->particles[source]);
          ++target;
        }
      }
      if (together) {
        while (left > 0 && target < ParticleBlock::kParticles) {
          slots[spawns++] = static_cast<uint8_t>(target++);
          --left;
        }
        StepKeptParticles(step, *block, sources, targets, kept, batch.bounds);
        live += kept;
        for (uint32_t i = 0; i < spawns; ++i) spawnInto(block->particles[slots[i]]);
      }
      while (s > 0 && target < ParticleBlock::kParticles) {
        spawnInto(block->particles[target]);
        ++target;
      }
      block->liveCount = target;
      // An emptied block stays linked while it is on the spare list. A second push would make that
      // list loop, hence the membership test.
      if (s == 0 && had > 0 && target == 0 && blockEvents == 0 && !OnSpareList(batch, block)) {
        block->nextSpare = batch.spare;
        batch.spare = block;
      }
      ParticleBlock* following = block->next;
      if (following == nullptr && s > 0 && batch.spare != nullptr) {
        following = PopSpare(batch);
        if (following == block) {
          following = nullptr;
        } else if (following != nullptr) {
          // PopSpare may have unlinked the current block's neighbour; find
          // the list's end again.
          ParticleBlock* last = block;
          while (last->next != nullptr) last = last->next;
          last->next = following;
          following->previous = last;
          following->next = nullptr;
        }
      }
      block = following;
    }
    // c. The batch's results.
    batch.liveCount = live;
    batch.particleEventCount = events;
    batch.attachedCount = attachments;
    // Spawns that found no slot stay in spawnCount; it is 0 when all were placed.
    batch.spawnCount = s;
    liveCount += live;
    for (int k = 0; k < 3; ++k) {
      boundsMin[k] = std::min(boundsMin[k], batch.bounds[2][k]);
      boundsMax[k] = std::max(boundsMax[k], batch.bounds[3][k]);
    }
  }
}
