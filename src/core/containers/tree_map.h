// oTreeMap: intrusive red-black tree for ordered maps.
//
// The tree object is {a word, count, root}; the root field is the header
// (end node): its link is the root and the root's parent is the header.
// Nodes are {left, right, parent, colour, payload}. A node keeps its address
// for its whole life: erasing a node with two children exchanges its place
// in the tree with its in-order predecessor instead of moving payloads.
// No operation recurses.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

class FixedAllocator;
struct oTreeNode;

// The part of a node that the header shares: its first link. For the header
// this is the root field.
struct oTreeLink {
  oTreeNode* left = nullptr;
};

struct oTreeNode : oTreeLink {
  static constexpr uint8_t kRed = 0;
  static constexpr uint8_t kBlack = 1;

  oTreeNode* right;
  oTreeLink* parent;  // the header for the root
  uint8_t colour;
};

// The untyped tree: the object's three words and the algorithms on nodes.
class oTreeCore {
 public:
  oTreeCore() = default;
  oTreeCore(const oTreeCore&) = delete;
  oTreeCore& operator=(const oTreeCore&) = delete;

  uint32_t Count() const { return count_; }
  bool IsEmpty() const { return count_ == 0; }
  oTreeLink* Header() { return &header_; }
  const oTreeLink* Header() const { return &header_; }
  oTreeNode* Root() const { return header_.left; }

  // Links a new node immediately before position (the header stands for
  // the end) and rebalances. The caller raises the count.
  static void InsertNodeBefore(oTreeLink* header, oTreeLink* position, oTreeNode* node);
  // Unlinks a node and rebalances; no other node moves. The caller frees it
  // and lowers the count.
  static void EraseNode(oTreeLink* header, oTreeNode* node);
  static void RotateLeft(oTreeLink* header, oTreeNode* node);
  static void RotateRight(oTreeLink* header, oTreeNode* node);

  // In-order neighbours; the header is the end (Next of the last node,
  // Previous of the header is the last node).
  static oTreeLink* Next(const oTreeLink* header, oTreeLink* link);
  static oTreeLink* Previous(const oTreeLink* header, oTreeLink* link);
  // The first node in order, the header when empty.
  oTreeLink* First() { return header_.left != nullptr ? Leftmost(header_.left) : &header_; }

 protected:
  static oTreeNode* Leftmost(oTreeNode* node) {
    while (node->left != nullptr) node = node->left;
    return node;
  }
  static oTreeNode* Rightmost(oTreeNode* node) {
    while (node->right != nullptr) node = node->right;
    return node;
  }

  // Node storage: the FixedAllocator when one was given, else the engine
  // heap (16-byte aligned).
  void* AllocNode(size_t size);
  void FreeNode(void* node);
  // Frees every node without recursion, calling destroy on each first.
  void DeleteAllWith(void (*destroy)(oTreeNode* node));

  uint32_t word_ = 0;
  uint32_t count_ = 0;
  oTreeLink header_;
  FixedAllocator* nodeAllocator_ = nullptr;
};

// Default key order: operator<.
template <typename Key>
struct oTreeLess {
  bool operator()(const Key& a, const Key& b) const { return a < b; }
};

template <typename Key, typename Value, typename Less = oTreeLess<Key>>
class oTreeMap : public oTreeCore {
 public:
  struct Node : oTreeNode {
    Key key;
    Value value;
  };

  struct InsertResult {
    Node* node;  // null when no node could be allocated
    bool inserted;
  };

  oTreeMap() = default;
  // Nodes come from the given allocator (its element size must hold a
  // Node) instead of the engine heap.
  explicit oTreeMap(FixedAllocator* nodeAllocator) { nodeAllocator_ = nodeAllocator; }
  ~oTreeMap() { DeleteAll(); }

  // In-order walking: Begin() up to End() with Next().
  oTreeLink* Begin() { return First(); }
  oTreeLink* End() { return &header_; }
  oTreeLink* Next(oTreeLink* link) { return oTreeCore::Next(&header_, link); }
  oTreeLink* Previous(oTreeLink* link) { return oTreeCore::Previous(&header_, link); }
  static Node* AsNode(oTreeLink* link) { return static_cast<Node*>(static_cast<oTreeNode*>(link)); }

  // First node whose key is not less than key; End() when none.
  oTreeLink* LowerBound(const Key& key) {
    oTreeLink* candidate = &header_;
    for (oTreeNode* node = header_.left; node != nullptr;) {
      if (less_(AsNode(node)->key, key)) {
        node = node->right;
      } else {
        candidate = node;
        node = node->left;
      }
    }
    return candidate;
  }

  // First node whose key is greater than key; End() when none.
  oTreeLink* UpperBound(const Key& key) {
    oTreeLink* candidate = &header_;
    for (oTreeNode* node = header_.left; node != nullptr;) {
      if (less_(key, AsNode(node)->key)) {
        candidate = node;
        node = node->left;
      } else {
        node = node->right;
      }
    }
    return candidate;
  }

  Node* Find(const Key& key) {
    oTreeLink* link = LowerBound(key);
    if (link == &header_ || less_(key, AsNode(link)->key)) return nullptr;
    return AsNode(link);
  }

  // Adds {key, value} unless the key is present; an existing node is
  // returned unchanged with inserted false.
  InsertResult Insert(const Key& key, const Value& value) {
    oTreeLink* position = LowerBound(key);
    if (position != &header_ && !less_(key, AsNode(position)->key)) return {AsNode(position), false};
    void* memory = AllocNode(sizeof(Node));
    if (memory == nullptr) return {nullptr, false};
    Node* node = static_cast<Node*>(memory);
    ::new (static_cast<void*>(&node->key)) Key(key);
    ::new (static_cast<void*>(&node->value)) Value(value);
    InsertNodeBefore(&header_, position, node);
    ++count_;
    return {node, true};
  }

  // Unlinks, destroys and frees one node.
  void Erase(Node* node) {
    EraseNode(&header_, node);
    DestroyNode(node);
    --count_;
  }

  // Erases [first, last), destroying each payload (for string keys this
  // releases the key). Returns last.
  oTreeLink* EraseRange(oTreeLink* first, oTreeLink* last) {
    while (first != last) {
      oTreeLink* next = Next(first);
      Erase(AsNode(first));
      first = next;
    }
    return last;
  }

  // Erases every node whose key equals key; answers how many.
  uint32_t EraseKey(const Key& key) {
    const uint32_t before = count_;
    EraseRange(LowerBound(key), UpperBound(key));
    return before - count_;
  }

  // Frees every node, destroying its payload, without recursion.
  void DeleteAll() { DeleteAllWith(&oTreeMap::DestroyPayload); }

 private:
  static void DestroyPayload(oTreeNode* link) {
    Node* node = static_cast<Node*>(link);
    node->value.~Value();
    node->key.~Key();
  }
  void DestroyNode(Node* node) {
    DestroyPayload(node);
    FreeNode(node);
  }

  Less less_;
};
