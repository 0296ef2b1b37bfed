/*
 * Shows one level of a node tree at a time and moves a single selection through it. Presses gather
 * in pending_ until Update applies them, either moving selected_ within the level that Level()
 * picks or changing open_, the node whose children are on show. Lines are composed anew at each
 * draw through the virtual AppendBody, so a bound value shows as it stands then. open_ and
 * selected_ only point into the tree that roots_ owns.
 */
#include "game/devtools/debug_tree_menu.h"

#include <cinttypes>

#include "src/core/o3dx/debug_draw.h"
#include "src/core/serialisation/random.h"

void DebugMenuNode::AppendBody(oStringA& line) const { line.Append(text_); }

oStringA DebugMenuNode::Line() const {
  oStringA line(children_.empty() ? "0 " : "+ ");
  AppendBody(line);
  return line;
}

void DebugMenuNode::Draw(const DebugVector& position, DebugDraw& batch, float scale) const {
  const oStringA line = Line();
  batch.DrawText(line.Text(), static_cast<uint32_t>(line.Length()), scale, position,
                 selected_ ? kSelectedColour : kColour);
}

// The raw pointer is taken before the move, which leaves child null. It stays valid as siblings
// are added, since a growing vector moves the owning pointers and not the nodes.
DebugMenuNode* DebugMenuNode::AddChild(DebugMenuNode* parent, std::unique_ptr<DebugMenuNode> child) {
  DebugMenuNode* node = child.get();
  node->parent_ = parent;
  parent->children_.push_back(std::move(child));
  return node;
}

void DebugMenuFloatNode::AppendBody(oStringA& line) const {
  DebugMenuNode::AppendBody(line);
  line.Append(oStringA::FromFormat("%f", static_cast<double>(*value_)));
}

void DebugMenuUIntNode::AppendBody(oStringA& line) const {
  DebugMenuNode::AppendBody(line);
  line.Append(oStringA::FromFormat("%u", *value_));
}

void DebugMenuSeedNode::AppendBody(oStringA& line) const {
  DebugMenuNode::AppendBody(line);
  line.Append(oStringA::FromFormat("%" PRIu64, *seed_));
}

void DebugMenuSeedNode::Activate() {
  *seed_ = RandomBetween(0u, 0xFFFFFFFFu);  // the high word 0
  *dirty_ = true;
}

void DebugMenuToggleNode::AppendBody(oStringA& line) const {
  DebugMenuNode::AppendBody(line);
  if (*value_) line.Append(oStringA(" [ENABLED]"));
}

void DebugMenuToggleNode::Activate() {
  *value_ = !*value_;
  if (dirty_ != nullptr) *dirty_ = true;
}

void DebugMenuBodyNode::AppendBody(oStringA& line) const {
  DebugMenuNode::AppendBody(line);
  if ((flags_ & 1u) != 0) line.Append(oStringA(" [v]"));
}

void DebugMenuTimeLapseNode::AppendBody(oStringA& line) const {
  DebugMenuNode::AppendBody(line);
  line.Append(oStringA::FromFormat("%f", static_cast<double>(value_)));
}

DebugMenuNode* DebugTreeMenu::AddRoot(std::unique_ptr<DebugMenuNode> node) {
  DebugMenuNode* root = node.get();
  roots_.push_back(std::move(node));
  if (selected_ == nullptr) Select(root);
  return root;
}

const std::vector<std::unique_ptr<DebugMenuNode>>& DebugTreeMenu::Level() const {
  return open_ != nullptr ? open_->Children() : roots_;
}

void DebugTreeMenu::Select(DebugMenuNode* node) {
  if (selected_ != nullptr) selected_->SetSelected(false);
  selected_ = node;
  if (node != nullptr) node->SetSelected(true);
}

void DebugTreeMenu::Update() {
  uint8_t flags = pending_;
  // Cleared before anything acts, so a Press made from within Activate waits for the next update.
  pending_ = 0;
  // For example 19 (up, down, select) leaves 16, and only the select acts.
  if ((flags & (kUp | kDown)) == (kUp | kDown)) flags &= static_cast<uint8_t>(~(kUp | kDown));
  if ((flags & (kExpand | kCollapse)) == (kExpand | kCollapse)) flags &= static_cast<uint8_t>(~(kExpand | kCollapse));
  const auto& level = Level();
  // The level's size means that the selection is not in this level, and then neither up nor down
  // moves. There is no wrapping: with three lines and the selection at 2, down tests 3 < 3 and
  // stays.
  size_t at = level.size();
  for (size_t i = 0; i < level.size(); ++i) {
    if (level[i].get() == selected_) at = i;
  }
  if ((flags & kUp) != 0 && at < level.size() && at > 0) Select(level[at - 1].get());
  if ((flags & kDown) != 0 && at + 1 < level.size()) Select(level[at + 1].get());
  // Runs after the move, so down with expand opens the newly selected node. A node without
  // children cannot be opened.
  if ((flags & kExpand) != 0 && selected_ != nullptr && !selected_->Children().empty()) {
    open_ = selected_;
    Select(open_->Children().front().get());
  }
  if ((flags & kCollapse) != 0 && open_ != nullptr) {
    // A root's parent is null, for which Level() answers the roots. It must be asked again here,
    // as the earlier reference still names the level just left.
    open_ = open_->Parent();
    const auto& up = Level();
    Select(up.empty() ? nullptr : up.front().get());
  }
  if ((flags & kSelect) != 0 && selected_ != nullptr) selected_->Activate();
}

void DebugTreeMenu::Clear() {
  // The borrowed pointers are dropped before the nodes they point to are destroyed.
  open_ = nullptr;
  selected_ = nullptr;
  pending_ = 0;
  roots_.clear();
}

void DebugTreeMenu::DrawLevel(DebugDraw& batch, const DebugVector& position, float scale, float lineStep) const {
  DebugVector at = position;
  for (const auto& node : Level()) {
    node->Draw(at, batch, scale);
    at.y += lineStep;
  }
}
