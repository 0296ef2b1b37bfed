// ResourceLink and ResourceLinkList: the intrusive, circular, doubly linked
// lists of the resource system (dependants, scoped refs, listeners, the
// pending re-resolution list). Each link names its owner.
//
// Not thread-safe: every list of the resource system is changed under the
// resource lock. Unlinking a link that is in no list does nothing.
#pragma once

struct ResourceLink {
  ResourceLink* next = nullptr;
  ResourceLink* previous = nullptr;
  void* owner = nullptr;

  bool IsLinked() const { return next != nullptr; }
  void Unlink() {
    if (next == nullptr) return;
    next->previous = previous;
    previous->next = next;
    next = previous = nullptr;
  }
};

class ResourceLinkList {
 public:
  ResourceLinkList() { head_.next = head_.previous = &head_; }
  ResourceLinkList(const ResourceLinkList&) = delete;
  ResourceLinkList& operator=(const ResourceLinkList&) = delete;

  bool IsEmpty() const { return head_.next == &head_; }
  ResourceLink* First() { return IsEmpty() ? nullptr : head_.next; }
  ResourceLink* Next(ResourceLink* link) { return link->next == &head_ ? nullptr : link->next; }

  // Appends link at the end; a linked link is taken out of its list first.
  void Append(ResourceLink* link) {
    link->Unlink();
    link->previous = head_.previous;
    link->next = &head_;
    head_.previous->next = link;
    head_.previous = link;
  }

  // Takes every link out (the links are left unlinked).
  void UnlinkAll() {
    while (!IsEmpty()) head_.next->Unlink();
  }

 private:
  ResourceLink head_;
};
