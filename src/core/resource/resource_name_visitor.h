// ResourceNameVisitor: what a type hands its items to when an overlay's
// items are enumerated (ResourceTypeInfo::VisitItem). Three forms of a
// visit by name; each reduces to the next simpler one, so a subclass that
// overrides VisitName receives all three, one that overrides VisitNameWords
// the last two. A visitor asks an enumeration to end with Stop.
//
// Called on the loader's or the enumerating thread with the resource lock
// held: a visitor must not wait for threads that take the lock.
#pragma once

#include <cstdint>

class ResourceNameVisitor {
 public:
  virtual ~ResourceNameVisitor() = default;
  virtual void VisitName(const char* name);
  virtual void VisitNameWords(const char* name, uint32_t first, uint32_t second);
  // Builds name + ':' + tag and hands it to VisitNameWords.
  virtual void VisitNameTag(const char* name, const char* tag, uint32_t first, uint32_t second);

  void Stop() { stopped_ = true; }
  bool Stopped() const { return stopped_; }

 private:
  bool stopped_ = false;
};
