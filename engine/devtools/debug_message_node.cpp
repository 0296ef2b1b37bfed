/*
 * Keeps a tree of drawable nodes and arranges it in three passes: bounds are computed from the
 * leaves up and cached, Layout hands world transforms from the root down, and Draw uses those
 * transforms. Layout must therefore run before Draw, after the root has been given its own world
 * transform. Changes that affect size mark the cached bounds of a node and its containers through
 * RefreshChain. Parents own children by reference count, while a child's pointer to its parent is
 * plain and has to be cleared when the parent dies. DebugLayoutNode arranges its children by a
 * description read from data, so its slots are range-checked and its recursion is limited.
 */
#include "engine/devtools/debug_message_node.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "engine/replication/object_log.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3dx/debug_draw.h"

namespace {

oAabb Box2(float minX, float minY, float maxX, float maxY) {
  return {oVector4(minX, minY, 0.0f, 0.0f), oVector4(maxX, maxY, 0.0f, 0.0f)};
}

oAabb EmptyBounds() { return Box2(0.0f, 0.0f, 0.0f, 0.0f); }

DebugVector ToDebug(oVector4 v) { return DebugVector{v.x(), v.y(), v.z(), v.w()}; }

// Identity axes at (x, y, 0).
oMatrix44 PlacedAt(float x, float y) {
  oMatrix44 m = oMatrix44::Identity();
  m.translation = oVector4(x, y, 0.0f, 0.0f);
  return m;
}

oMatrix44 WithPosition(const oMatrix44& axes, oVector4 position) {
  oMatrix44 m = axes;
  m.translation = position;
  return m;
}

float Height(const oAabb& b) { return b.max.y() - b.min.y(); }
float Width(const oAabb& b) { return b.max.x() - b.min.x(); }

// Counts come from the description's data; the cap bounds the loops over them whatever number
// stands there.
uint32_t Entries(uint32_t count) { return std::min(count, DebugLayoutDesc::kMaxEntries); }

// A slot of a description that leads outside its data reads as absent
// (said once).
void ReportBadSlot() {
  static std::atomic<bool> reported{false};
  if (!reported.exchange(true)) {
    ObjectLogFormat(1, "DebugLayoutNode: a layout description names memory outside its data; not read");
  }
}

}  // namespace

// --- DebugMessageNode -------------------------------------------------------

DebugMessageNode::DebugMessageNode(bool container) : container_(container) {
  local_ = oMatrix44::Identity();
  local_.translation = oVector4::Zero();
  world_ = local_;
  bounds_ = EmptyBounds();
}

// Marks the node itself before testing whether to go on, so even a node outside the layout loses
// its own cached bounds. The walk then climbs while the node takes part in the layout and its
// parent is a container.
void DebugMessageNode::RefreshChain(DebugMessageNode* node) {
  DebugRef<DebugMessageNode> at(node);
  while (at) {
    at->boundsValid_ = false;
    DebugMessageNode* parent = at->parent_;
    if (!at->inLayout || parent == nullptr || !parent->container_) break;
    at = DebugRef<DebugMessageNode>(parent);
  }
}

void DebugMessageNode::DetachFromParent() {
  if (parent_ == nullptr) return;
  // RemoveChild may drop the last counted reference to this node; self keeps it alive until
  // parent_ has been cleared.
  DebugRef<DebugMessageNode> self(this);
  DebugRef<DebugMessageNode> parent(parent_);
  parent->RemoveChild(self);
  parent_ = nullptr;
}

void DebugMessageNode::SetLocalTransform(const oMatrix44& transform) {
  local_ = transform;
  // The node's own bounds stay valid because they are in its own frame and do not include local_.
  // What moves is its place in the parent, so marking starts there.
  if (inLayout && parent_ != nullptr && parent_->container_) RefreshChain(parent_);
}

// The reference leads to the cached box, which a later recomputation overwrites; copy it if it
// must outlast one. The flag is set after ComputeBounds, so a mark put on this node while that
// runs does not stick.
const oAabb& DebugMessageNode::Bounds(DebugDraw* context) {
  if (!boundsValid_) {
    bounds_ = ComputeBounds(context);
    boundsValid_ = true;
  }
  return bounds_;
}

// --- Leaves -----------------------------------------------------------------

oAabb DebugTextNode::ComputeBounds(DebugDraw* context) {
  // The text fills 0 to its width and 0 to size, and the margins widen that. With width 40, size
  // 10, side margins 2 and top and bottom margins 1, the box runs from (-2, -1) to (42, 11).
  const float width = context != nullptr ? context->TextWidth(text.Text(), size) : 0.0f;
  return Box2(-left, -bottom, width + right, size + top);
}

void DebugTextNode::Draw(DebugDraw* context) {
  if (context == nullptr) return;
  const oMatrix44& w = WorldTransform();
  const DebugVector axes[3] = {ToDebug(ClearW(w.rows[0])), ToDebug(ClearW(w.rows[1])), ToDebug(ClearW(w.rows[2]))};
  // The node's origin is the lower left corner of the text, whereas the point passed on lies one
  // text size further up the node's y axis.
  const oVector4 at = SetW(w.translation + w.rows[1] * oVector4::Splat(size), 1.0f);
  context->DrawText3D(text, size, ToDebug(at), axes, colour);
}

oAabb DebugBoxNode::ComputeBounds(DebugDraw* context) {
  (void)context;
  return Box2(-left, -bottom, width + right, height + top);
}

void DebugBoxNode::Draw(DebugDraw* context) {
  if (context == nullptr) return;
  const oMatrix44& w = WorldTransform();
  const oVector4 p = w.translation;
  const oVector4 x = w.rows[0] * oVector4::Splat(width);
  const oVector4 y = w.rows[1] * oVector4::Splat(height);
  // The two triangles share the diagonal from p to p + x + y. Margins count in the bounds but are
  // not filled.
  context->AddTriangle(ToDebug(p), ToDebug(p + x), ToDebug(p + x + y), colour);
  context->AddTriangle(ToDebug(p), ToDebug(p + x + y), ToDebug(p + y), colour);
}

// --- DebugNodeSet -----------------------------------------------------------

DebugNodeSet::~DebugNodeSet() {
  // The children are collected and the container emptied before any is released, so no Release
  // runs while the container is being walked or still lists the child. The parent pointer is
  // cleared first because Release may destroy the child.
  std::vector<DebugMessageNode*> children;
  ForEachChild([&children](DebugMessageNode* child) { children.push_back(child); });
  children_.ClearNodes();
  for (DebugMessageNode* child : children) {
    if (child->Parent() == this) child->SetParent(nullptr);
    child->Release();
  }
}

oAabb DebugNodeSet::ComputeBounds(DebugDraw* context) {
  if (children_.Count() == 0) return EmptyBounds();
  // The first child seeds the box instead of the empty one, which would pull the origin in: a lone
  // child spanning x 5 to 9 gives 5 to 9, not 0 to 9.
  bool first = true;
  oAabb all = EmptyBounds();
  ForEachChild([&](DebugMessageNode* child) {
    const oAabb placed = child->Bounds(context).Transform(child->LocalTransform());
    all.min = first ? placed.min : Min4(all.min, placed.min);
    all.max = first ? placed.max : Max4(all.max, placed.max);
    first = false;
  });
  return Box2(all.min.x(), all.min.y(), all.max.x(), all.max.y());
}

void DebugNodeSet::Draw(DebugDraw* context) {
  ForEachChild([context](DebugMessageNode* child) {
    if (child->visible) child->Draw(context);
  });
}

void DebugNodeSet::Layout(DebugDraw* context) {
  ForEachChild([this, context](DebugMessageNode* child) {
    // Called for its side effect: DebugLabelRow places its label and value while computing bounds,
    // and the child's Layout below reads those placements.
    child->Bounds(context);
    child->SetWorldTransform(TransformFrame(child->LocalTransform(), WorldTransform()));
    child->Layout(context);
  });
}

// Gives back the reference InsertChild took, but leaves the child's parent pointer alone.
// DetachFromParent clears that pointer, so it is the call to use for taking a node out.
void DebugNodeSet::RemoveChild(const DebugRef<DebugMessageNode>& child) {
  if (child && children_.Erase(child.Get()) != 0) child->Release();
  RefreshChain(this);
}

void DebugNodeSet::InsertChild(const DebugRef<DebugMessageNode>& node) {
  if (!node) return;
  // Detaching first keeps a node under one parent at a time. A node already in this set leaves and
  // comes back, ending with one entry and one counted reference.
  node->DetachFromParent();
  if (children_.FindOrInsert(node.Get()).inserted) node->AddRef();
  node->SetParent(this);
}

// --- DebugLabelRow ----------------------------------------------------------

DebugLabelRow::DebugLabelRow() : label_(new DebugTextNode()) { InsertChild(label_); }

DebugLabelRow::~DebugLabelRow() {
  // These are the row's own references; the ones counted by InsertChild are released by the base
  // destructor, which runs next.
  value_.Reset();
  label_.Reset();
}

// Puts label and value on either side of x = 0, the line on which DebugLayoutNode stacks its
// nodes. A label spanning -2 to 42 moves by -42 and a value spanning -3 to 20 moves by 3, so the
// row runs from -44 to 23. Without a value the label stays at the origin.
oAabb DebugLabelRow::ComputeBounds(DebugDraw* context) {
  if (!value_) {
    label_->PlaceLocal(PlacedAt(0.0f, 0.0f));
  } else {
    const float valueMin = value_->Bounds(context).min.x();
    const float labelMax = label_->Bounds(context).max.x();
    value_->PlaceLocal(PlacedAt(-valueMin, 0.0f));
    label_->PlaceLocal(PlacedAt(-labelMax, 0.0f));
  }
  return DebugNodeSet::ComputeBounds(context);
}

void DebugLabelRow::RemoveChild(const DebugRef<DebugMessageNode>& child) {
  DebugNodeSet::RemoveChild(child);
  // Keeps value_ in step when the value is taken away from outside, for example by being inserted
  // under another parent.
  if (child.Get() == value_.Get()) value_.Reset();
  RefreshChain(this);
}

// A null node removes the current value and leaves a row with a label only.
void DebugLabelRow::SetValueNode(const DebugRef<DebugMessageNode>& node) {
  if (value_) {
    // Detaching comes back through RemoveChild, which resets value_ midway; old keeps the node
    // alive until the call has finished.
    DebugRef<DebugMessageNode> old = value_;
    old->DetachFromParent();
    value_.Reset();
  }
  value_ = node;
  InsertChild(node);
}

void DebugLabelRow::SetText(const oStringA& text) { label_->text = text; }

void DebugLabelRow::SetTextC(const char* text) {
  // Null counts as empty text. Marking starts at the label, whose width has changed, and climbs to
  // the row and its containers.
  label_->text = oStringA(text != nullptr ? text : "");
  RefreshChain(label_.Get());
}

void DebugLabelRow::SetSharedFloat(float size) { label_->size = size; }

void DebugLabelRow::SetSharedInt(uint32_t colour) { label_->colour = colour; }

// Creates either box_ or text_ and leaves the other null; the setters below use that to tell the
// two kinds of row apart.
DebugLabelValueRow::DebugLabelValueRow(Value kind) {
  if (kind == Value::kBox) {
    box_ = DebugRef<DebugBoxNode>(new DebugBoxNode());
    SetValueNode(box_);
  } else {
    text_ = DebugRef<DebugTextNode>(new DebugTextNode());
    SetValueNode(text_);
  }
}

void DebugLabelValueRow::SetValueSize(float size) {
  if (box_) box_->height = size;
  if (text_) text_->size = size;
}

// Does nothing on a text row. On a box row the new height marks the bounds from the box upwards,
// so the next layout makes room for it.
void DebugLabelValueRow::SetBoxHeight(float height) {
  if (!box_) return;
  box_->height = height;
  RefreshChain(box_.Get());
}

void DebugLabelValueRow::SetBoxWidth(float width) {
  if (!box_) return;
  box_->width = width;
  RefreshChain(box_.Get());
}

// --- DebugLayoutNode --------------------------------------------------------

DebugLayoutNode::~DebugLayoutNode() {
  for (Group& group : groups_) {
    for (DebugRef<DebugMessageNode>& node : group.nodes) {
      // A child may outlive this node through a reference held elsewhere, so its pointer back is
      // cleared before the groups let go.
      if (node->Parent() == this) node->SetParent(nullptr);
    }
    group.nodes.clear();
  }
}

// Tells whether the whole range lies in the description's data: in dataSpan if that has a size,
// otherwise in the resource arena.
bool DebugLayoutNode::InData(const void* pointer, size_t bytes) const {
  const auto* at = static_cast<const uint8_t*>(pointer);
  if (dataSpan.bytes == 0) {
    const ResourceArena* arena = ResourceArena::Get();
    return arena != nullptr && arena->Contains(at, bytes);
  }
  // The length is compared first so that the subtraction cannot wrap. In a span of 100 bytes, an
  // 8-byte read passes at offset 92 and fails at 93.
  return at >= dataSpan.start && bytes <= dataSpan.bytes &&
         static_cast<size_t>(at - dataSpan.start) <= dataSpan.bytes - bytes;
}

// Null stands for an empty slot as well as a bad one, and the group functions treat it as the
// empty name. Only a bad slot is reported.
const char* DebugLayoutNode::NameAt(const DebugLayoutDesc& level, uint32_t i) const {
  if (level.names.Offset() == 0) return nullptr;
  const Ptr32<const char>* names = level.names.Get();
  if (names == nullptr || !InData(names + i, sizeof *names)) {
    ReportBadSlot();
    return nullptr;
  }
  if (names[i].Offset() == 0) return nullptr;
  const char* name = names[i].Get();
  // Each byte is range-checked before it is read, and the terminator must come within
  // kMaxNameLength bytes, so the longest accepted name is one character shorter than that.
  for (size_t n = 0; name != nullptr && n < DebugLayoutDesc::kMaxNameLength && InData(name + n, 1); ++n) {
    if (name[n] == '\0') return name;
  }
  ReportBadSlot();
  return nullptr;
}

const DebugLayoutDesc* DebugLayoutNode::LevelAt(const DebugLayoutDesc& level, uint32_t i) const {
  if (level.levels.Offset() == 0) return nullptr;
  const DebugLayoutDesc* levels = level.levels.Get();
  if (levels == nullptr || !InData(levels + i, sizeof *levels)) {
    ReportBadSlot();
    return nullptr;
  }
  return &levels[i];
}

// Adding a group may move the others in memory, so a returned reference holds only until the next
// call; the layout passes copy the node list for that reason. Names met in a description get an
// empty group here even before a child is added.
DebugLayoutNode::Group& DebugLayoutNode::FindOrMakeGroup(const char* name) {
  const char* key = name != nullptr ? name : "";
  for (Group& group : groups_) {
    if (std::strcmp(group.name.Text(), key) == 0) return group;
  }
  groups_.push_back(Group{oStringA(key), {}});
  return groups_.back();
}

const std::vector<DebugRef<DebugMessageNode>>* DebugLayoutNode::FindGroup(const char* name) const {
  const char* key = name != nullptr ? name : "";
  for (const Group& group : groups_) {
    if (std::strcmp(group.name.Text(), key) == 0) return &group.nodes;
  }
  return nullptr;
}

void DebugLayoutNode::AddChild(const char* group, const DebugRef<DebugMessageNode>& node) {
  if (!node) return;
  // The caller's reference may itself sit in a group that detaching erases from, so a copy is
  // held. Within a group, the order of adding is the order of stacking.
  DebugRef<DebugMessageNode> keep(node);
  keep->DetachFromParent();
  FindOrMakeGroup(group).nodes.push_back(keep);
  keep->SetParent(this);
}

void DebugLayoutNode::RemoveChild(const DebugRef<DebugMessageNode>& child) {
  for (Group& group : groups_) {
    auto& nodes = group.nodes;
    nodes.erase(std::remove_if(nodes.begin(), nodes.end(),
                               [&child](const DebugRef<DebugMessageNode>& n) { return n.Get() == child.Get(); }),
                nodes.end());
  }
  RefreshChain(this);
}

// Charges one level to the pass's budget, or refuses it. The depth limit ends a description that
// contains itself; the total limit also ends one that branches, where two sub-levels per level
// would double the work at each step.
bool DebugLayoutNode::EnterLevel(uint32_t depth) {
  if (depth >= DebugLayoutDesc::kMaxDepth || levelsLeft_ == 0) {
    static std::atomic<bool> reported{false};
    if (!reported.exchange(true)) {
      ObjectLogFormat(1,
                      "DebugLayoutNode: a layout description nests deeper than %u levels (or past %u in all); the "
                      "deeper levels are not measured, laid out or drawn",
                      DebugLayoutDesc::kMaxDepth, DebugLayoutDesc::kMaxLevels);
    }
    return false;
  }
  --levelsLeft_;
  return true;
}

oAabb DebugLayoutNode::ComputeBounds(DebugDraw* context) {
  const DebugLayoutDesc* level = description;
  if (level == nullptr) return EmptyBounds();
  levelsLeft_ = DebugLayoutDesc::kMaxLevels;
  return Measure(*level, context, 0);
}

float DebugLayoutNode::StackHeight(const DebugLayoutDesc& level, DebugDraw* context) {
  float s = 0.0f;
  for (uint32_t i = 0; i < Entries(level.nameCount); ++i) {
    const std::vector<DebugRef<DebugMessageNode>> nodes = FindOrMakeGroup(NameAt(level, i)).nodes;
    for (const DebugRef<DebugMessageNode>& node : nodes) {
      const oAabb& b = node->Bounds(context);
      if (node->inLayout) s += Height(b);
    }
  }
  return s;
}

// A level is a stack of nodes with a row of sub-levels beyond its end: stack heights add up,
// sub-level widths add up, and the tallest sub-level counts. Nodes of heights 10 and 12 with a
// minimum extent of 30 give 30; sub-levels of 40 by 8 and 20 by 15 add a row 60 wide and 15 high.
// The result is 45 high and, unless a node reaches further, spans x -30 to 30.
oAabb DebugLayoutNode::Measure(const DebugLayoutDesc& level, DebugDraw* context, uint32_t depth) {
  float s = 0.0f, rangeMin = 0.0f, rangeMax = 0.0f;
  for (uint32_t i = 0; i < Entries(level.nameCount); ++i) {
    const std::vector<DebugRef<DebugMessageNode>> nodes = FindOrMakeGroup(NameAt(level, i)).nodes;
    for (const DebugRef<DebugMessageNode>& node : nodes) {
      const oAabb& b = node->Bounds(context);
      if (!node->inLayout) continue;
      s += Height(b);
      rangeMin = std::min(rangeMin, b.min.x());
      rangeMax = std::max(rangeMax, b.max.x());
    }
  }
  s = std::max(s, level.minimumExtent);
  float w = 0.0f, h = 0.0f;
  for (uint32_t i = 0; i < Entries(level.levelCount); ++i) {
    const DebugLayoutDesc* sub = LevelAt(level, i);
    if (sub == nullptr || !EnterLevel(depth + 1)) break;
    const oAabb m = Measure(*sub, context, depth + 1);
    w += Width(m);
    h = std::max(h, Height(m));
  }
  const float minX = std::min(rangeMin, -w * 0.5f);
  const float maxX = std::max(rangeMax, w * 0.5f);
  return growsUp ? Box2(minX, 0.0f, maxX, s + h) : Box2(minX, -(s + h), maxX, 0.0f);
}

void DebugLayoutNode::Layout(DebugDraw* context) {
  // The spines belong to one layout and are rebuilt with it; without a description none remain for
  // Draw.
  spines_.clear();
  levelsLeft_ = DebugLayoutDesc::kMaxLevels;
  if (const DebugLayoutDesc* level = description) LayOutLevel(*level, context, WorldTransform(), 0);
}

void DebugLayoutNode::LayOutLevel(const DebugLayoutDesc& level, DebugDraw* context, const oMatrix44& base,
                                  uint32_t depth) {
  const oVector4 p = base.translation;
  const oVector4 y = base.rows[1];
  const float s = StackHeight(level, context);
  const float extent = std::max(s, level.minimumExtent);
  spines_.push_back(Spine{p, p + y * oVector4::Splat(growsUp ? extent : -extent)});
  // Contents shorter than the minimum extent sit at the far end.
  float c = growsUp ? std::max(level.minimumExtent - s, 0.0f) : std::min(s - level.minimumExtent, 0.0f);
  // With a minimum extent of 30 and contents of 22, c starts at 8 and ends at 30 when growing up,
  // or runs from -8 to -30 when growing down. Either way it ends at the spine's end, where the
  // sub-levels begin.
  for (uint32_t i = 0; i < Entries(level.nameCount); ++i) {
    const std::vector<DebugRef<DebugMessageNode>> nodes = FindOrMakeGroup(NameAt(level, i)).nodes;
    for (const DebugRef<DebugMessageNode>& node : nodes) {
      const oAabb b = node->Bounds(context);
      // Moves the origin so that the node's near edge meets the cursor. Growing up from c = 5, a
      // box from -1 to 11 gets its origin at 6, fills 5 to 17 and leaves c at 17. A node outside
      // the layout is placed at the cursor without moving it.
      if (node->inLayout) c -= growsUp ? b.min.y() : b.max.y();
      node->SetWorldTransform(WithPosition(base, p + y * oVector4::Splat(c)));
      node->Layout(context);
      if (node->inLayout) c += growsUp ? b.max.y() : b.min.y();
    }
  }
  // The sub-levels' measures first (their widths centre the row of them).
  std::vector<oAabb> measures;
  for (uint32_t i = 0; i < Entries(level.levelCount); ++i) {
    const DebugLayoutDesc* sub = LevelAt(level, i);
    if (sub == nullptr || !EnterLevel(depth + 1)) break;
    measures.push_back(Measure(*sub, context, depth + 1));
  }
  float w = 0.0f;
  for (const oAabb& m : measures) w += Width(m);
  const oVector4 at = p + y * oVector4::Splat(c);
  float t = -w * 0.5f;
  for (uint32_t i = 0; i < measures.size(); ++i) {
    // Not null here: measures has an entry only for slots that LevelAt answered, in the same
    // order.
    const DebugLayoutDesc* sub = LevelAt(level, i);
    if (!EnterLevel(depth + 1)) break;
    const oAabb& m = measures[i];
    // t is the left edge still free. For boxes of -20 to 20 and -10 to 10, t starts at -30, the
    // first level goes to x = -10, t becomes 10, the second goes to 20 and t ends at 30.
    const float x = t - m.min.x();
    LayOutLevel(*sub, context, WithPosition(base, at + base.rows[0] * oVector4::Splat(x)), depth + 1);
    t = x + m.max.x();
  }
}

void DebugLayoutNode::Draw(DebugDraw* context) {
  const DebugLayoutDesc* level = description;
  if (level == nullptr) return;
  if (context != nullptr) {
    // These are the lines recorded by the last Layout, so they show the positions of that pass.
    for (const Spine& spine : spines_) {
      context->AddLineTwoColours(ToDebug(spine.start), ToDebug(spine.end), colour, colour);
    }
  }
  levelsLeft_ = DebugLayoutDesc::kMaxLevels;
  DrawLevel(*level, context, 0);
}

void DebugLayoutNode::DrawLevel(const DebugLayoutDesc& level, DebugDraw* context, uint32_t depth) {
  for (uint32_t i = 0; i < Entries(level.nameCount); ++i) {
    // Drawing looks groups up without creating them; a name without a group is skipped.
    const std::vector<DebugRef<DebugMessageNode>>* nodes = FindGroup(NameAt(level, i));
    if (nodes == nullptr) continue;
    const std::vector<DebugRef<DebugMessageNode>> copy = *nodes;
    for (const DebugRef<DebugMessageNode>& node : copy) {
      // visible alone decides here, while inLayout decides whether a node takes up room, so a
      // hidden node can still leave a gap in the stack.
      if (node->visible) node->Draw(context);
    }
  }
  for (uint32_t i = 0; i < Entries(level.levelCount); ++i) {
    const DebugLayoutDesc* sub = LevelAt(level, i);
    if (sub == nullptr || !EnterLevel(depth + 1)) break;
    DrawLevel(*sub, context, depth + 1);
  }
}
