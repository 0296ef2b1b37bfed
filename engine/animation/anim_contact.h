// The contact records of a LeafNode: one per contact definition of its
// animation, built when the node binds the animation and freed when it
// unbinds. Each holds the three IK contributions the contact can add (the
// two legs of the contact bone's chain and the contact bone's placement),
// the leg hints (owned by the two leg contributions), where and how the
// contact is planted, and the weights an owner sets to plant or lift it.
// Until an owner sets contactWeight the contact adds nothing.
//
// Also the views of the two stored forms the records come from: the
// skeleton's contact definitions (its 36-byte record list) and an
// animation's contact table.
//
// Threads: built and read by the job that owns the node's instance.
// Bad input: the stored counts were checked when the skeleton and the set
// loaded; bone indices past the skeleton leave the contributions without
// those bones (255).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/animation/anim_ik_chain.h"
#include "engine/animation/anim_maths.h"

class omModelSkeleton;
struct omAnimation;

// One contact definition of a skeleton.
struct omSkeletonContactDef {
  uint16_t name = 0;         // name symbol
  uint16_t mirror = 0;       // index of the mirror partner's definition
  uint16_t bone = 255;       // the contact bone
  uint16_t hintSpace = 255;  // bone whose space the knee hint is given in; 255: model space
  float kneeHint[3] = {};
};

// The skeleton's contact definitions, in stored order (none without a
// record list).
std::vector<omSkeletonContactDef> omSkeletonContactDefs(const omModelSkeleton& skeleton);

// One entry of an animation's contact table.
struct omAnimContactEntry {
  uint16_t name = 0;       // name symbol
  uint16_t reference = 0;  // name symbol of the reference bone
  bool hasReference = false;
  uint16_t plantCount = 0;
  uint16_t placementCount = 0;
  const uint8_t* plants = nullptr;      // {f32 time, f32 value} each
  const uint8_t* placements = nullptr;  // {f32 time, x, y, z, i16 qx, qy, qz, qw} each
};

// The animation's contact table (none without one).
std::vector<omAnimContactEntry> omAnimContactEntries(const omAnimation& animation);

// The plant value of an entry at time (a phase): 1.0 without keys, the one
// key's value, else eased (d * d * (3 - 2d)) between the keys of the
// segment holding time. Looping: times wrap into [0, 1) and the last
// segment runs on to the first key; clamped: the end values outside the
// keys.
float omAnimContactPlant(const omAnimContactEntry& entry, float time, bool looping);
// The placement of an entry at time: the key starting the segment holding
// it (the last key after every segment; the first before it when clamped);
// position 0 and the identity without keys.
void omAnimContactPlacement(const omAnimContactEntry& entry, float time, bool looping, float position[3],
                            omAnimQuat* rotation);

struct omAnimContact {
  static constexpr uint16_t kNoContact = 0xFFFF;

  // The leg contributions' bones stay 255 and every weight 1.0 until the
  // binding fills them; both hints are (0, 0, 1, 0) with 1.0.
  omAnimContact();

  IKChainDef legA;       // two-joint chain: the contact bone's parent under its own parent
  IKChainDef legB;       // legA's bones and segments with the second hint
  IKChainDef placement;  // turns the contact bone towards its planted orientation
  float anchorPosition[4] = {0.0f, 0.0f, 100.0f, 0.0f};  // model space
  omAnimQuat anchorRotation{0.0f, 0.0f, 0.0f, 1.0f};
  float contactWeight = 0.0f;
  float liftTime = 0.0f;
  uint16_t skeletonContact = kNoContact;  // the skeleton's definition of the same name; none: disabled
  uint16_t mirrorContact = 0;             // the record of the mirror partner's definition
  uint16_t referenceBone = 255;           // the reference bone of the animation's definition
};

// The records for an animation on a skeleton, one per contact table entry
// in order; empty when either side has no contacts.
std::vector<omAnimContact> omAnimBuildContacts(const omAnimation& animation, const omModelSkeleton& skeleton);
