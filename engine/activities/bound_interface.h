// BoundInterface: a binding {implementation, key} to one named machine (or
// text variable) of a host. Invoke asks for a state by name (the host keeps
// the request and sends it while the machine runs; on a variable binding it
// sets the text); GetName is the current state's name ("" while the machine
// does not run), GetTargetState the state it heads for (else the stored
// request), HasSettled whether the current state's flight is done (below).
// Names come from the machine's definition and stay put, so
// callers may compare them as pointers. An empty binding (no
// implementation, key -1) answers "", false and null.
//
// Game thread, like the host it names.
#pragma once

#include <cstdint>

class IBoundImplementation {
 public:
  virtual bool InvokeBound(int32_t key, const char* text) = 0;
  virtual const char* GetBoundName(int32_t key) const = 0;
  virtual const char* GetBoundTargetName(int32_t key) const = 0;
  virtual bool IsBoundRunning(int32_t key) const = 0;
  // Whether every blocking activity of the current state has reported its
  // completion (a non-zero int query); a state without any has settled
  // once entered.
  virtual bool IsBoundSettled(int32_t key) const { return IsBoundRunning(key); }

 protected:
  ~IBoundImplementation() = default;
};

struct BoundInterface {
  IBoundImplementation* implementation = nullptr;
  int32_t key = -1;

  bool IsBound() const { return implementation != nullptr && key >= 0; }
  bool IsActive() const { return IsBound(); }
  bool Invoke(const char* text) const { return IsBound() && implementation->InvokeBound(key, text); }
  const char* GetName() const { return IsBound() ? implementation->GetBoundName(key) : ""; }
  // The state heading for (null when none).
  const char* GetTargetState() const { return IsBound() ? implementation->GetBoundTargetName(key) : nullptr; }
  const char* CallSlot1() const { return GetTargetState(); }
  bool IsRunning() const { return IsBound() && implementation->IsBoundRunning(key); }
  bool HasSettled() const { return IsBound() && implementation->IsBoundSettled(key); }
  // The current state's name against a wildcard pattern (case-sensitive).
  bool MatchesName(const char* pattern) const;
  bool NameMatches(const char* pattern) const { return MatchesName(pattern); }
};
