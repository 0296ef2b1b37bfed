/*
 * Hands out job records from a queue in blocks, and provides a forwarding record and an in-place
 * effect reference. Queue space is requested once per fresh block; later reservations only count
 * down its budget. A used-up block is published when the next reservation arrives, so the last one
 * stays unpublished here.
 */
#include "engine/particles/particle_job_block.h"

#include <new>

#include "src/core/jobs/job_queue.h"
#include "src/core/resource/resource_type_info.h"
#include "src/core/text/string.h"

void* ParticleJobBlock::ReserveCollisionJob(JobDescriptor* jobType) {
  // A block used up or full: its records go to the workers, a new block starts.
  if ((recordsLeft == 0 || bytesLeft < kCollisionCharge) && recordsLeft < recordsPerBlock) {
    queue->Publish();
    bytesLeft = bytesPerBlock;
    recordsLeft = recordsPerBlock;
  }
  // A new block: room for all of it at once.
  if (recordsLeft == recordsPerBlock && !queue->EnsureSpace(bytesPerBlock, recordsPerBlock)) return nullptr;
  --recordsLeft;
  bytesLeft -= kCollisionCharge;
  return queue->ReserveUnchecked(jobType, kCollisionPayload, 0);
}

void* ParticleJobBlock::Reserve(JobDescriptor* jobType, uint32_t payloadBytes) {
  // A payload of 20 bytes is charged 32 + 32 = 64; one of 64 is charged 96, matching
  // kCollisionCharge.
  const uint32_t charge = ChargeOf(payloadBytes);
  if ((recordsLeft == 0 || bytesLeft < charge) && recordsLeft < recordsPerBlock) {
    queue->Publish();
    bytesLeft = bytesPerBlock;
    recordsLeft = recordsPerBlock;
  }
  // On failure the counters still describe an untouched block, so the next call asks for space
  // again.
  if (recordsLeft == recordsPerBlock && !queue->EnsureSpace(bytesPerBlock, recordsPerBlock)) return nullptr;
  --recordsLeft;
  bytesLeft -= charge;
  return queue->ReserveUnchecked(jobType, payloadBytes, 0);
}

ParticleListOwner::Node* ParticleForward(ParticleListOwner* owner, ParticleListOwner::Node* node, void* context) {
  return owner->ListOperation(node, context);
}

// The record keeps a raw pointer, so owner must outlive its use.
void SetParticleForward(ParticleForwardRecord* record, ParticleListOwner* owner) {
  record->self = owner;
  record->callback = ParticleForward;
  record->cleared = 0;
}

ResourceRef* ParticleEffectRef(ResourceRef* ref, const char* name, ResourceObject* context, bool qualify) {
  oStringA full;
  if (qualify) {
    const uint32_t key =
        ResourceTypeInfo::TypeKey(oStringA("OMNIX"), oStringA("Particle"), oStringA("particleeffect"), 30);
    const ResourceTypeInfo* type = ResourceTypeInfo::FindByKey(key);
    full = type != nullptr ? type->QualifyName(name != nullptr ? name : "")
                           : oStringA::FromFormat("%s:ParticleEffect", name != nullptr ? name : "");
  } else {
    full = oStringA(name);
  }
  // Placement new runs no destructor on what ref held before, so pass raw storage.
  return new (ref) ResourceRef(full, context);
}
