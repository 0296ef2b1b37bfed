// Small helpers of the particle code: the job block that hands out
// collision-job records from a job queue in blocks whose ring space is
// secured once, the forwarding function that lets a generic caller reach a
// particle object's list operation, and the reference to a particle effect
// by its plain name.
//
// Threads: a job block is the one producer of its queue while it is used
// (on its owner's stack); the effect reference binds under the resource
// manager's lock as every ResourceRef does.
#pragma once

#include <cstdint>

#include "src/core/resource/resource_ref.h"

class JobDescriptor;
class JobQueue;
class ResourceObject;

struct ParticleJobBlock {
  // What one collision-job reservation charges to bytesLeft: 16 bytes more
  // than the ring space its record takes.
  static constexpr uint32_t kCollisionCharge = 96;
  // The collision job's payload: the ring takes the 16-byte record header
  // and the payload.
  static constexpr uint32_t kCollisionPayload = kCollisionCharge - 16 - 16;

  JobQueue* queue;
  uint32_t recordsPerBlock;
  uint32_t bytesPerBlock;
  uint32_t recordsLeft;
  uint32_t bytesLeft;

  // The payload of a new record of the job type (flags 0); null when the
  // queue could not reserve it.
  void* ReserveCollisionJob(JobDescriptor* jobType);
  // The same for a payload of payloadBytes, charged at the payload rounded
  // up to 16 plus 32 bytes.
  void* Reserve(JobDescriptor* jobType, uint32_t payloadBytes);
  static constexpr uint32_t ChargeOf(uint32_t payloadBytes) { return ((payloadBytes + 15u) & ~15u) + 32u; }
};

// The list operation of a particle object that a generic caller reaches
// through the forwarding record.
class ParticleListOwner {
 public:
  struct Node;
  // Unlinks the run of nodes that share the owner's current key and passes
  // them on; answers the node that follows.
  virtual Node* ListOperation(Node* node, void* context) = 0;

 protected:
  ~ParticleListOwner() = default;
};

struct ParticleForwardRecord {
  ParticleListOwner* self;
  ParticleListOwner::Node* (*callback)(ParticleListOwner* owner, ParticleListOwner::Node* node, void* context);
  uintptr_t cleared;
};

// Calls owner's list operation (node, context) and answers its result.
ParticleListOwner::Node* ParticleForward(ParticleListOwner* owner, ParticleListOwner::Node* node, void* context);
// Fills a forwarding record for the owner.
void SetParticleForward(ParticleForwardRecord* record, ParticleListOwner* owner);

// Constructs ref as a reference to the particle effect name (with qualify,
// "<name>:ParticleEffect", the tag of the "OMNIX" "Particle" type version
// 30) in the context; a null or empty name gives the empty name.
ResourceRef* ParticleEffectRef(ResourceRef* ref, const char* name, ResourceObject* context, bool qualify);
