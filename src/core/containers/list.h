// oList: intrusive circular doubly linked list. The list object is the
// sentinel node {next, previous}; every element begins with the same two
// links. An empty list points to itself. The list never allocates.
#pragma once

#include <cstdint>

struct oListNode {
  oListNode* next;
  oListNode* previous;
};

// T derives from oListNode. Less(a, b) answers whether a sorts before b.
template <typename T>
class oList {
 public:
  oList() { sentinel_.next = sentinel_.previous = &sentinel_; }
  oList(const oList&) = delete;
  oList& operator=(const oList&) = delete;

  bool IsEmpty() const { return sentinel_.next == &sentinel_; }
  // The sentinel: what Next of the last element and First of an empty list
  // give.
  oListNode* End() { return &sentinel_; }
  const oListNode* End() const { return &sentinel_; }
  T* First() { return IsEmpty() ? nullptr : static_cast<T*>(sentinel_.next); }
  T* Last() { return IsEmpty() ? nullptr : static_cast<T*>(sentinel_.previous); }
  // Next element, null after the last.
  T* Next(T* node) { return node->next == &sentinel_ ? nullptr : static_cast<T*>(node->next); }

  uint32_t Count() const {
    uint32_t n = 0;
    for (const oListNode* p = sentinel_.next; p != &sentinel_; p = p->next) ++n;
    return n;
  }

  void PushBack(T* node) { LinkBefore(&sentinel_, node); }
  void PushFront(T* node) { LinkBefore(sentinel_.next, node); }
  // Links node immediately before position (End() appends).
  static void InsertBefore(oListNode* position, T* node) { LinkBefore(position, node); }
  // Unlinks a node from whatever list holds it; its links point to itself.
  static void Remove(oListNode* node) {
    node->previous->next = node->next;
    node->next->previous = node->previous;
    node->next = node->previous = node;
  }

  // Stable merge sort in place: elements with equal keys keep their order.
  template <typename Less>
  void Sort(Less less) {
    oListNode* first = sentinel_.next;
    if (first == &sentinel_ || first->next == &sentinel_) return;
    // The slow cursor moves one node for every two of the fast one and ends
    // on the last node of the first half.
    oListNode* slow = first;
    for (oListNode* fast = first->next; fast != &sentinel_ && fast->next != &sentinel_; fast = fast->next->next) {
      slow = slow->next;
    }
    oList secondHalf;
    SpliceRange(&secondHalf.sentinel_, slow->next, sentinel_.previous);
    Sort(less);
    secondHalf.Sort(less);
    Merge(secondHalf, less);
  }

  // Moves every node of the sorted other list into this sorted list. A run of
  // other's nodes that sorts before the current node of this list
  // (less(other node, this node)) goes in before it, so on equal keys this
  // list's nodes stay first. The other list ends empty.
  template <typename Less>
  void Merge(oList& other, Less less) {
    oListNode* current = sentinel_.next;
    while (!other.IsEmpty()) {
      if (current == &sentinel_) {
        SpliceRange(&sentinel_, other.sentinel_.next, other.sentinel_.previous);
        return;
      }
      oListNode* runFirst = other.sentinel_.next;
      if (!less(*static_cast<T*>(runFirst), *static_cast<T*>(current))) {
        current = current->next;
        continue;
      }
      oListNode* runLast = runFirst;
      while (runLast->next != &other.sentinel_ && less(*static_cast<T*>(runLast->next), *static_cast<T*>(current))) {
        runLast = runLast->next;
      }
      SpliceRange(current, runFirst, runLast);
    }
  }

 private:
  static void LinkBefore(oListNode* position, oListNode* node) {
    node->next = position;
    node->previous = position->previous;
    position->previous->next = node;
    position->previous = node;
  }

  // Moves the chain [first, last] out of its list and in before position.
  static void SpliceRange(oListNode* position, oListNode* first, oListNode* last) {
    first->previous->next = last->next;
    last->next->previous = first->previous;
    first->previous = position->previous;
    last->next = position;
    position->previous->next = first;
    position->previous = last;
  }

  oListNode sentinel_;
};
