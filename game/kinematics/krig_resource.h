// "KRig" resources (group "Project", tag "kinematic", version 4): the tree of
// parts a kinematic rig is built from, read in place from its packed block.
// Each node names a render model, a collision model, a greeble definition,
// attach points (outputs and their aliases), level-of-detail distances,
// bone drivers, tags and two render-effect definitions; children lie in one
// contiguous array.
//
// Threads: items are checked on the loader's thread under the resource
// lock; lookups take the lock.
// Bad input: every slot inside the block is checked before use: the root,
// every node (reached once each: no cycle, no shared subtree; at most
// kMaxDepth levels and kMaxNodes nodes), the child, output, tag, driver and
// distance arrays, every text (terminated inside the block), the shared
// level-of-detail table and the indices into it, the bone-driver keys and
// their axis codes (0 to 2), the fixed-rotation axis (0 to 2 or none).
// Model, greeble and effect slots name records of the resource arena
// outside the block. A failing item logs "KRig '<name>': <reason>" and
// stays unbound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "engine/models/model2_records.h"
#include "game/kinematics/greeble_def.h"
#include "src/core/memory/ptr32.h"
#include "src/core/resource/resource_type_info.h"

class ResourceRef;

struct KRigNode;

// One entry of the shared level-of-detail table.
struct KRigLodEntry {
  Ptr32<const uint32_t> values;
  uint32_t count;
};
static_assert(sizeof(KRigLodEntry) == 8);

// An output entry: a named attach point of a part, optionally known under
// a second name.
struct KRigOutputEntry {
  Ptr32<const char> name;
  Ptr32<const char> alias;  // null: none
  uint32_t unread;
};
static_assert(sizeof(KRigOutputEntry) == 12);

// An attach reference: the output named by the owning part's name followed
// by the output's name.
struct KRigAttachRef {
  Ptr32<const char> outputName;
  uint32_t unread;
  Ptr32<const char> partName;
};
static_assert(sizeof(KRigAttachRef) == 12);

// A bone-driver definition: the driver type's key, then four words. Most
// types: {input name, axis, A, B}; the oscillating driver {axis, bound A,
// bound B, speed in cycles per minute}; the look-at driver {attach
// reference of its target, axis}.
struct KRigDriverDef {
  uint32_t key;
  uint32_t words[4];

  bool AxisFirst() const;
  Ptr32<const char> InputName() const { return Ptr32<const char>::FromOffset(AxisFirst() ? 0 : words[0]); }
  Ptr32<const KRigAttachRef> Target() const { return Ptr32<const KRigAttachRef>::FromOffset(words[0]); }
  uint32_t Axis() const { return AxisFirst() ? words[0] : words[1]; }
  // A and B of most types; the oscillating driver's bounds.
  float A() const { return Float(AxisFirst() ? 1 : 2); }
  float B() const { return Float(AxisFirst() ? 2 : 3); }
  float Speed() const { return Float(3); }

 private:
  float Float(int i) const {
    float f;
    __builtin_memcpy(&f, &words[i], 4);
    return f;
  }
};
static_assert(sizeof(KRigDriverDef) == 20);

struct KRigNode {
  static constexpr uint16_t kAttachToParentRoot = 0x1;
  static constexpr uint16_t kDistantRender = 0x2;
  static constexpr uint8_t kNoBody = 2;
  // A body rays and probes meet that stays out of collision pairs (it
  // pushes nothing and nothing pushes it), queued for the world as kind 0.
  static constexpr uint8_t kQueryBody = 3;

  Ptr32<const char> name;
  Ptr32<const omModel2Model> model;
  Ptr32<const omModel2Model> collisionModel;
  Ptr32<const GreebleDef> greebles;
  uint16_t flags;
  uint8_t bodyKind;
  uint8_t pad19;
  Ptr32<const KRigAttachRef> attach;
  uint32_t fixedAxis;  // 0 X, 1 Y, 2 Z, else none
  float fixedAngleDegrees;
  Ptr32<const char> lodName;
  uint32_t lodIndex;
  Ptr32<const uint32_t> lodDistances;
  uint32_t lodDistanceCount;  // 0: the shared table's entry
  uint16_t deepestLevel;
  uint16_t pad50;
  Ptr32<const char> bodyName;
  Ptr32<const KRigOutputEntry> outputs;
  uint32_t outputCount;
  Ptr32<const KRigNode> children;
  uint32_t childCount;
  Ptr32<const Ptr32<const KRigDriverDef>> drivers;
  uint32_t driverCount;
  Ptr32<const Ptr32<const char>> tags;
  uint32_t tagCount;
  uint32_t unread88;
  uint32_t unread92;
  uint32_t effects[2];  // render-effect definitions of kind 0 and 1 (opaque), 0: none
};
static_assert(sizeof(KRigNode) == 104);
static_assert(offsetof(KRigNode, fixedAxis) == 24);
static_assert(offsetof(KRigNode, deepestLevel) == 48);
static_assert(offsetof(KRigNode, drivers) == 72);
static_assert(offsetof(KRigNode, effects) == 96);

struct KRigRoot {
  Ptr32<const char> name;
  Ptr32<const char> defaultLodName;
  Ptr32<const KRigNode> root;
  Ptr32<const KRigLodEntry> lodTable;
  uint32_t lodTableCount;
  uint32_t unreadRecord;
};
static_assert(sizeof(KRigRoot) == 24);

// The bone-driver type keys.
namespace krig_driver {
constexpr uint32_t kLookAt = 0x0BE37ACFu;
constexpr uint32_t kSpin = 0x2613DE2Bu;
constexpr uint32_t kInputRotate = 0x4DA41D2Fu;
constexpr uint32_t kRangeRotate = 0x4E4252DCu;
constexpr uint32_t kOscillate = 0xEB81B90Au;
constexpr uint32_t kInputTranslate = 0x3171608Eu;
constexpr uint32_t kRangeTranslate = 0x320F963Bu;
constexpr uint32_t kNoAxis = 0xFFFFFFFFu;
bool IsKnown(uint32_t key);
}  // namespace krig_driver

constexpr uint32_t kKRigMaxDepth = 64;
constexpr uint32_t kKRigMaxNodes = 4096;

// True when the rig at arena offset `record` passes the checks above
// inside [blockOffset, blockOffset + blockBytes); else the reason. Counts
// the nodes when nodeCount is given.
bool CheckKRig(uint32_t record, uint32_t blockOffset, uint32_t blockBytes, std::string* error,
               uint32_t* nodeCount = nullptr);

class KRigType final : public ResourceTypeInfo {
 public:
  static constexpr const char* kTypeName = "KRig";

  // The first type made while none is up becomes the one rigs find
  // their resources through (Active).
  KRigType();
  ~KRigType() override;
  static KRigType* Active();

  using ResourceTypeInfo::Create;
  bool WantsItemNotices() override { return true; }
  void NotifyItem(ResourceLoadInfo* loadInfo, void* itemData, uint32_t item, uint32_t flags,
                  const char* streamName) override;
  void ReleaseItem(uintptr_t dataWord) override;

  // The checked rig a ref is bound to; null otherwise.
  const KRigRoot* Find(const ResourceRef& ref) const;
  // The reason the last failing item gave ("" when none failed).
  std::string LastError() const;
  // The reason the item of that name failed with ("" when it did not).
  std::string ErrorOf(const std::string& itemName) const;

 private:
  std::unordered_set<uintptr_t> valid_;
  std::string lastError_;
  std::unordered_map<std::string, std::string> errors_;
};
