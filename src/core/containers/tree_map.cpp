/*
 * Links, unlinks and rebalances red-black nodes without looking at keys; the typed map picks the
 * position and keeps the count. Between calls two rules hold: a red node has no red child, and
 * every path from the root down to a null link passes the same number of black nodes, null itself
 * counting as black. The header stands in as the root's parent but has only a left link, so a
 * parent is compared with it before being used as a node.
 */
#include "src/core/containers/tree_map.h"

#include "src/core/memory/allocator.h"
#include "src/core/memory/fixed_allocator.h"

namespace {

bool IsRed(const oTreeNode* node) { return node != nullptr && node->colour == oTreeNode::kRed; }
bool IsBlack(const oTreeNode* node) { return node == nullptr || node->colour == oTreeNode::kBlack; }

oTreeNode* AsTreeNode(oTreeLink* link) { return static_cast<oTreeNode*>(link); }

// Makes `replacement` take `old`'s place under parent (the header's link
// when parent is the header).
void ReplaceChild(oTreeLink* header, oTreeLink* parent, oTreeNode* old, oTreeNode* replacement) {
  // The header test comes first because the header has no right link to fall back on. Only the
  // downward link is written; callers set the replacement's parent, which may not exist when the
  // replacement is null.
  if (parent == header || parent->left == old) {
    parent->left = replacement;
  } else {
    AsTreeNode(parent)->right = replacement;
  }
}

// Exchanges the places (links and colours) of a node with two children and
// its in-order predecessor, the rightmost node of its left subtree.
void ExchangeWithPredecessor(oTreeLink* header, oTreeNode* node, oTreeNode* predecessor) {
  oTreeLink* nodeParent = node->parent;
  oTreeNode* nodeRight = node->right;
  oTreeNode* predecessorLeft = predecessor->left;
  oTreeNode* predecessorParent = AsTreeNode(predecessor->parent);

  ReplaceChild(header, nodeParent, node, predecessor);
  predecessor->parent = nodeParent;
  predecessor->right = nodeRight;
  nodeRight->parent = predecessor;
  // When the predecessor is node's own left child, the general relinking would make it its own
  // left child, so node is hung directly beneath it.
  if (predecessor == node->left) {
    predecessor->left = node;
    node->parent = predecessor;
  } else {
    oTreeNode* nodeLeft = node->left;
    predecessor->left = nodeLeft;
    nodeLeft->parent = predecessor;
    predecessorParent->right = node;
    node->parent = predecessorParent;
  }
  node->left = predecessorLeft;
  if (predecessorLeft != nullptr) predecessorLeft->parent = node;
  node->right = nullptr;
  // Colours stay with the places, so the exchange breaks no colour rule and only the later
  // unlinking can.
  std::swap(node->colour, predecessor->colour);
}

}  // namespace

// Needs a right child. With node 10, pivot 20 and 15 as the pivot's left child, 20 takes 10's
// place, 10 becomes its left child and 15 becomes 10's right child, so the order 10, 15, 20 is
// kept.
void oTreeCore::RotateLeft(oTreeLink* header, oTreeNode* node) {
  oTreeNode* pivot = node->right;
  node->right = pivot->left;
  if (pivot->left != nullptr) pivot->left->parent = node;
  pivot->parent = node->parent;
  ReplaceChild(header, node->parent, node, pivot);
  pivot->left = node;
  node->parent = pivot;
}

void oTreeCore::RotateRight(oTreeLink* header, oTreeNode* node) {
  oTreeNode* pivot = node->left;
  node->left = pivot->right;
  if (pivot->right != nullptr) pivot->right->parent = node;
  pivot->parent = node->parent;
  ReplaceChild(header, node->parent, node, pivot);
  pivot->right = node;
  node->parent = pivot;
}

void oTreeCore::InsertNodeBefore(oTreeLink* header, oTreeLink* position, oTreeNode* node) {
  node->left = nullptr;
  node->right = nullptr;
  // A red node adds no black to its path, so the only rule it can break is red under red, which
  // the loop below repairs.
  node->colour = oTreeNode::kRed;
  if (position == header) {
    // Before the end: after the last node, or the root of an empty tree.
    if (header->left == nullptr) {
      header->left = node;
      node->parent = header;
    } else {
      oTreeNode* last = Rightmost(header->left);
      last->right = node;
      node->parent = last;
    }
  } else {
    oTreeNode* at = AsTreeNode(position);
    if (at->left != nullptr) {
      oTreeNode* predecessor = Rightmost(at->left);
      predecessor->right = node;
      node->parent = predecessor;
    } else {
      at->left = node;
      node->parent = at;
    }
  }

  oTreeNode* x = node;
  while (x->parent != header && IsRed(AsTreeNode(x->parent))) {
    oTreeNode* parent = AsTreeNode(x->parent);
    oTreeNode* grandparent = AsTreeNode(parent->parent);  // a red parent is never the root
    if (parent == grandparent->left) {
      oTreeNode* uncle = grandparent->right;
      // With a red uncle, recolouring keeps the black counts and moves the possible conflict two
      // levels up, where the loop resumes.
      if (IsRed(uncle)) {
        parent->colour = oTreeNode::kBlack;
        uncle->colour = oTreeNode::kBlack;
        grandparent->colour = oTreeNode::kRed;
        x = grandparent;
        continue;
      }
      // An inner grandchild is first turned outward, and parent is read again because the rotation
      // changed it. For grandparent 30, parent 10 and new node 20, the first rotation gives the
      // chain 30, 20, 10; the second puts 20 on top of 10 and 30.
      if (x == parent->right) {
        x = parent;
        RotateLeft(header, x);
        parent = AsTreeNode(x->parent);
      }
      parent->colour = oTreeNode::kBlack;
      grandparent->colour = oTreeNode::kRed;
      RotateRight(header, grandparent);
    } else {
      oTreeNode* uncle = grandparent->left;
      if (IsRed(uncle)) {
        parent->colour = oTreeNode::kBlack;
        uncle->colour = oTreeNode::kBlack;
        grandparent->colour = oTreeNode::kRed;
        x = grandparent;
        continue;
      }
      if (x == parent->left) {
        x = parent;
        RotateRight(header, x);
        parent = AsTreeNode(x->parent);
      }
      parent->colour = oTreeNode::kBlack;
      grandparent->colour = oTreeNode::kRed;
      RotateLeft(header, grandparent);
    }
  }
  // Recolouring can leave the root red; blackening it adds one to every path alike.
  header->left->colour = oTreeNode::kBlack;
}

void oTreeCore::EraseNode(oTreeLink* header, oTreeNode* node) {
  if (node->left != nullptr && node->right != nullptr) {
    ExchangeWithPredecessor(header, node, Rightmost(node->left));
  }
  // At most one child is left here, since an exchanged node has taken over the predecessor's
  // place, which has no right child.
  oTreeNode* child = node->left != nullptr ? node->left : node->right;
  oTreeLink* parent = node->parent;
  ReplaceChild(header, parent, node, child);
  if (child != nullptr) child->parent = parent;
  if (node->colour == oTreeNode::kRed) return;
  if (IsRed(child)) {
    child->colour = oTreeNode::kBlack;
    return;
  }

  // A black node left: the path through child is one black short.
  oTreeNode* x = child;
  // The parent is tracked apart from x because x may be null.
  oTreeLink* xParent = parent;
  while (xParent != header && IsBlack(x)) {
    oTreeNode* p = AsTreeNode(xParent);
    if (x == p->left) {
      oTreeNode* sibling = p->right;
      // The sibling cannot be null, as its side holds one more black than x's. A red one is
      // rotated above p, which gives x a black sibling for the cases below.
      if (IsRed(sibling)) {
        sibling->colour = oTreeNode::kBlack;
        p->colour = oTreeNode::kRed;
        RotateLeft(header, p);
        sibling = p->right;
      }
      // Reddening the sibling makes both sides of p equally short, so the shortage moves up to p.
      // If p is red, the loop ends and the last line blackens it.
      if (IsBlack(sibling->left) && IsBlack(sibling->right)) {
        sibling->colour = oTreeNode::kRed;
        x = p;
        xParent = p->parent;
        continue;
      }
      // Only the near child is red here, so a rotation moves that red to the far side, where the
      // final step needs it.
      if (IsBlack(sibling->right)) {
        sibling->left->colour = oTreeNode::kBlack;
        sibling->colour = oTreeNode::kRed;
        RotateRight(header, sibling);
        sibling = p->right;
      }
      // The sibling takes over p's colour and place, p turns black to make up the missing black on
      // x's side, and the blackened far child keeps the other side's count.
      sibling->colour = p->colour;
      p->colour = oTreeNode::kBlack;
      if (sibling->right != nullptr) sibling->right->colour = oTreeNode::kBlack;
      RotateLeft(header, p);
      x = nullptr;
      break;
    } else {
      oTreeNode* sibling = p->left;
      if (IsRed(sibling)) {
        sibling->colour = oTreeNode::kBlack;
        p->colour = oTreeNode::kRed;
        RotateRight(header, p);
        sibling = p->left;
      }
      if (IsBlack(sibling->left) && IsBlack(sibling->right)) {
        sibling->colour = oTreeNode::kRed;
        x = p;
        xParent = p->parent;
        continue;
      }
      if (IsBlack(sibling->left)) {
        sibling->right->colour = oTreeNode::kBlack;
        sibling->colour = oTreeNode::kRed;
        RotateLeft(header, sibling);
        sibling = p->left;
      }
      sibling->colour = p->colour;
      p->colour = oTreeNode::kBlack;
      if (sibling->left != nullptr) sibling->left->colour = oTreeNode::kBlack;
      RotateRight(header, p);
      x = nullptr;
      break;
    }
  }
  if (x != nullptr) x->colour = oTreeNode::kBlack;
}

// Must not be given the header, which has no right link. Without a right subtree, the climb goes
// on while the node is a right child; from the last node it ends at the header.
oTreeLink* oTreeCore::Next(const oTreeLink* header, oTreeLink* link) {
  oTreeNode* node = AsTreeNode(link);
  if (node->right != nullptr) return Leftmost(node->right);
  oTreeLink* parent = node->parent;
  while (parent != header && AsTreeNode(parent)->right == node) {
    node = AsTreeNode(parent);
    parent = node->parent;
  }
  return parent;
}

oTreeLink* oTreeCore::Previous(const oTreeLink* header, oTreeLink* link) {
  if (link == header) return header->left != nullptr ? Rightmost(header->left) : link;
  oTreeNode* node = AsTreeNode(link);
  if (node->left != nullptr) return Rightmost(node->left);
  oTreeLink* parent = node->parent;
  // The header test ends the climb from the first node, because the root is also the header's left
  // link.
  while (parent != header && parent->left == node) {
    node = AsTreeNode(parent);
    parent = node->parent;
  }
  return parent;
}

void* oTreeCore::AllocNode(size_t size) {
  // The size is ignored here, as the allocator hands out its own fixed element size.
  if (nodeAllocator_ != nullptr) return nodeAllocator_->Alloc();
  return EngineHeapAlloc(16, size, 0);
}

void oTreeCore::FreeNode(void* node) {
  if (nodeAllocator_ != nullptr) {
    nodeAllocator_->Free(node);
  } else {
    EngineHeapFree(node);
  }
}

void oTreeCore::DeleteAllWith(void (*destroy)(oTreeNode* node)) {
  while (header_.left != nullptr) {
    oTreeNode* root = header_.left;
    // Right rotations bring the smallest node to the root, which is then cut off, so nodes go in
    // ascending order: for 20 over 10 and 30, first 10, then 20, then 30. Colours are ignored,
    // since the whole tree is going away.
    while (root->left != nullptr) {
      RotateRight(&header_, root);
      root = header_.left;
    }
    header_.left = root->right;
    if (root->right != nullptr) root->right->parent = &header_;
    destroy(root);
    FreeNode(root);
  }
  count_ = 0;
}
