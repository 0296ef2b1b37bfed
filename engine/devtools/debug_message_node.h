// The debug-message hierarchy: small trees of counted display nodes that
// objects build to show live debug information about themselves.
//
//   DebugMessageNode    the base: a plain reference count, local and world
//                       transforms, cached local bounds (x and y only), the
//                       parent link (never counted) and the visible and
//                       in-layout flags;
//   DebugTextNode       a text label (size 1, white, no margins);
//   DebugBoxNode        a filled box, used as a bar;
//   DebugNodeSet        children placed by their own local transforms;
//   DebugLabelRow       a label and an optional value node: the label ends
//                       at x = 0 and the value starts there;
//   DebugLabelValueRow  a row that made its own box or text value;
//   DebugLayoutNode     named groups of nodes stacked along a spine as its
//                       layout description orders them, growing up or down,
//                       with sub-levels side by side beyond the stack.
//
// A node measures itself, places its children (Layout, from the world
// transform its parent gave it) and draws itself into a DebugDraw; a
// drawer lays a root out from a base transform, then draws it. Bounds are
// cached until RefreshChain clears them along the chain of parents.
//
// Threads: the thread that runs the owning components; no locks and no
// atomic counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "src/core/containers/hash_map.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"
#include "src/core/memory/ptr32.h"
#include "src/core/text/string.h"

class DebugDraw;
class DebugMessageNode;

// A counted reference to a node (or null).
template <class T>
class DebugRef {
 public:
  DebugRef() = default;
  DebugRef(T* node) : node_(node) {  // NOLINT: a node converts to its reference
    if (node_ != nullptr) node_->AddRef();
  }
  DebugRef(const DebugRef& other) : DebugRef(other.node_) {}
  template <class U>
  DebugRef(const DebugRef<U>& other) : DebugRef(other.Get()) {}  // NOLINT: a derived reference converts
  DebugRef& operator=(const DebugRef& other) {
    DebugRef copy(other);
    Swap(copy);
    return *this;
  }
  ~DebugRef() { Reset(); }

  void Reset() {
    T* node = node_;
    node_ = nullptr;
    if (node != nullptr) node->Release();
  }
  void Swap(DebugRef& other) {
    T* node = node_;
    node_ = other.node_;
    other.node_ = node;
  }
  T* Get() const { return node_; }
  T* operator->() const { return node_; }
  T& operator*() const { return *node_; }
  explicit operator bool() const { return node_ != nullptr; }

 private:
  T* node_ = nullptr;
};

class DebugMessageNode {
 public:
  DebugMessageNode(const DebugMessageNode&) = delete;
  DebugMessageNode& operator=(const DebugMessageNode&) = delete;

  void AddRef() { ++references_; }
  // The holder that drops the count to 0 destroys the node.
  void Release() {
    if (--references_ == 0) delete this;
  }
  int32_t ReferenceCount() const { return references_; }

  // The node's bounds about its own origin ({min, max}; x and y used).
  virtual oAabb ComputeBounds(DebugDraw* context) = 0;
  virtual void Draw(DebugDraw* context) = 0;
  // Places the children from this node's world transform.
  virtual void Layout(DebugDraw* context) { (void)context; }
  // Takes a child out (a container's; leaves have none).
  virtual void RemoveChild(const DebugRef<DebugMessageNode>& child) { (void)child; }

  // Clears the node's cached bounds, and, while it is in layout, those of
  // its parents up the chain.
  static void RefreshChain(DebugMessageNode* node);
  // Leaves the parent (its RemoveChild), then clears the link; nothing
  // without a parent.
  void DetachFromParent();
  // Stores the rows; an in-layout node then refreshes its parent's chain
  // (its own bounds do not depend on its transform).
  void SetLocalTransform(const oMatrix44& transform);

  // The cached bounds, computed first when not valid.
  const oAabb& Bounds(DebugDraw* context);

  const oMatrix44& LocalTransform() const { return local_; }
  const oMatrix44& WorldTransform() const { return world_; }
  void SetWorldTransform(const oMatrix44& transform) { world_ = transform; }
  DebugMessageNode* Parent() const { return parent_; }
  void SetParent(DebugMessageNode* parent) { parent_ = parent; }
  bool BoundsValid() const { return boundsValid_; }
  bool IsContainer() const { return container_; }
  // Sets the local transform without refreshing any bounds (a row placing
  // its own label and value while it measures them).
  void PlaceLocal(const oMatrix44& transform) { local_ = transform; }
  bool visible = true;
  bool inLayout = true;

 protected:
  explicit DebugMessageNode(bool container);
  virtual ~DebugMessageNode() = default;

 private:
  int32_t references_ = 0;
  oMatrix44 local_;
  oMatrix44 world_;
  bool boundsValid_ = false;
  oAabb bounds_;
  DebugMessageNode* parent_ = nullptr;
  bool container_;
};

class DebugTextNode final : public DebugMessageNode {
 public:
  DebugTextNode() : DebugMessageNode(false) {}
  oAabb ComputeBounds(DebugDraw* context) override;
  void Draw(DebugDraw* context) override;

  oStringA text;
  float size = 1.0f;
  uint32_t colour = 0xFFFFFFFFu;
  float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
};

class DebugBoxNode final : public DebugMessageNode {
 public:
  DebugBoxNode() : DebugMessageNode(false) {}
  oAabb ComputeBounds(DebugDraw* context) override;
  // Two triangles over the box; the margins widen only the bounds.
  void Draw(DebugDraw* context) override;

  float width = 0.0f;
  float height = 0.0f;
  uint32_t colour = 0xFFFFFFFFu;
  float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
};

// Children keyed by identity, each held counted once.
struct DebugNodeIdentity {
  static uint32_t Hash(DebugMessageNode* node) {
    const uint64_t address = reinterpret_cast<uintptr_t>(node);
    return HashUInt32(static_cast<uint32_t>(address ^ (address >> 32)));
  }
  static bool Equal(DebugMessageNode* a, DebugMessageNode* b) { return a == b; }
};

class DebugNodeSet : public DebugMessageNode {
 public:
  DebugNodeSet() : DebugMessageNode(true) {}
  ~DebugNodeSet() override;

  // The union of the children's cached bounds, each moved by its local
  // transform ({0, 0} for no children).
  oAabb ComputeBounds(DebugDraw* context) override;
  void Draw(DebugDraw* context) override;
  void Layout(DebugDraw* context) override;
  // Out of the set (released), then the set's chain refreshed.
  void RemoveChild(const DebugRef<DebugMessageNode>& child) override;
  // Moves the node here from its old parent; a node already here is not
  // added twice. No refresh: callers refresh once they have filled it in.
  void InsertChild(const DebugRef<DebugMessageNode>& node);
  bool Contains(DebugMessageNode* node) const { return children_.Find(node) != nullptr; }
  uint32_t ChildCount() const { return children_.Count(); }

 protected:
  template <class F>
  void ForEachChild(F f) const {
    for (const auto* entry = children_.First(); entry != nullptr; entry = children_.Next(entry)) f(entry->key);
  }

 private:
  oHashSet<DebugMessageNode*, DebugNodeIdentity> children_;
};

class DebugLabelRow : public DebugNodeSet {
 public:
  DebugLabelRow();
  ~DebugLabelRow() override;

  // The label ends at x = 0 and the value node (when set) starts there.
  oAabb ComputeBounds(DebugDraw* context) override;
  void RemoveChild(const DebugRef<DebugMessageNode>& child) override;
  // Replaces the value node (the old one leaves the row).
  void SetValueNode(const DebugRef<DebugMessageNode>& node);

  // The label's text (bounds kept until a refresh), its text then a
  // refresh, its size and its colour.
  void SetText(const oStringA& text);
  void SetTextC(const char* text);
  void SetSharedFloat(float size);
  void SetSharedInt(uint32_t colour);

  DebugTextNode* Label() const { return label_.Get(); }
  DebugMessageNode* ValueNode() const { return value_.Get(); }

 private:
  DebugRef<DebugTextNode> label_;
  DebugRef<DebugMessageNode> value_;
};

class DebugLabelValueRow final : public DebugLabelRow {
 public:
  enum class Value { kBox, kText };
  explicit DebugLabelValueRow(Value kind);

  // The value's size (text size or box height); the box's height and width
  // each then refresh the box's chain.
  void SetValueSize(float size);
  void SetBoxHeight(float height);
  void SetBoxWidth(float width);

  DebugBoxNode* Box() const { return box_.Get(); }
  DebugTextNode* Text() const { return text_.Get(); }

 private:
  DebugRef<DebugBoxNode> box_;
  DebugRef<DebugTextNode> text_;
};

// One level of a layout, as component data holds it (20 bytes, pointer
// slots into the resource arena): group names stacked in this order, then
// sub-levels side by side beyond them, the groups taking at least the
// minimum extent along the level's axis. Levels nested deeper than
// kMaxDepth, names or levels past kMaxEntries, and levels past kMaxLevels
// in one measure, layout or draw (a description whose levels lead back to
// themselves), are not read; nor are name tables, names (longer than
// kMaxNameLength) and levels that do not lie in the layout node's data span
// (a name reads as "", a level ends its row).
struct DebugLayoutDesc {
  static constexpr uint32_t kMaxDepth = 16;
  static constexpr uint32_t kMaxEntries = 256;
  static constexpr uint32_t kMaxLevels = 1024;
  static constexpr size_t kMaxNameLength = 256;

  Ptr32<const Ptr32<const char>> names;
  Ptr32<const DebugLayoutDesc> levels;
  uint32_t nameCount = 0;
  uint32_t levelCount = 0;
  float minimumExtent = 0.0f;
};
static_assert(sizeof(DebugLayoutDesc) == 20, "the layout description's record");

// The bytes a layout description read from data was loaded in: its tables,
// names and levels must lie inside. Empty: a description made by code,
// checked only against the resource arena's span.
struct DebugDataSpan {
  const uint8_t* start = nullptr;
  size_t bytes = 0;
};

class DebugLayoutNode final : public DebugMessageNode {
 public:
  struct Spine {
    oVector4 start;
    oVector4 end;
  };

  DebugLayoutNode() : DebugMessageNode(true) {}
  // Empties every group first; the nodes that live on are left detached.
  ~DebugLayoutNode() override;

  oAabb ComputeBounds(DebugDraw* context) override;
  // The spine lines, then the groups' visible nodes and the sub-levels.
  void Draw(DebugDraw* context) override;
  void Layout(DebugDraw* context) override;
  // Every occurrence leaves every group (the others keep their order), then
  // the chain is refreshed. Emptied groups stay.
  void RemoveChild(const DebugRef<DebugMessageNode>& child) override;
  // Moves the node here, at the end of the named group (made when missing).
  // No refresh.
  void AddChild(const char* group, const DebugRef<DebugMessageNode>& node);

  // The group of that name (exact match), or null.
  const std::vector<DebugRef<DebugMessageNode>>* FindGroup(const char* name) const;
  const std::vector<Spine>& Spines() const { return spines_; }

  const DebugLayoutDesc* description = nullptr;
  DebugDataSpan dataSpan;
  bool growsUp = false;
  uint32_t colour = 0xFFFFFFFFu;

 private:
  struct Group {
    oStringA name;
    std::vector<DebugRef<DebugMessageNode>> nodes;
  };
  Group& FindOrMakeGroup(const char* name);
  // Whether [pointer, pointer + bytes) lies in the data span.
  bool InData(const void* pointer, size_t bytes) const;
  // Name i and sub-level i of a level; null when absent or outside the data.
  const char* NameAt(const DebugLayoutDesc& level, uint32_t i) const;
  const DebugLayoutDesc* LevelAt(const DebugLayoutDesc& level, uint32_t i) const;
  oAabb Measure(const DebugLayoutDesc& level, DebugDraw* context, uint32_t depth);
  void LayOutLevel(const DebugLayoutDesc& level, DebugDraw* context, const oMatrix44& base, uint32_t depth);
  void DrawLevel(const DebugLayoutDesc& level, DebugDraw* context, uint32_t depth);
  // The sum of the heights of the level's nodes that are in layout.
  float StackHeight(const DebugLayoutDesc& level, DebugDraw* context);

  // Groups in the order they were made (found by name).
  std::vector<Group> groups_;
  std::vector<Spine> spines_;
  // The levels the running walk may still visit.
  uint32_t levelsLeft_ = 0;
  // Whether one more level may be visited at this depth.
  bool EnterLevel(uint32_t depth);
};
