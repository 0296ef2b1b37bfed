// Scoped guards for the engine's locks: the lock is taken in the constructor
// and given back when the guard leaves scope, on every way out of the
// function. Guards are neither copied nor moved; use one per scope that locks.
//   oScopedLock<oCriticalSection> guard(section);   // Lock / Unlock
//   oSharedGuard<oRWLock> reading(rwLock);           // LockShared / UnlockShared
//   oExclusiveGuard<oRWLock> writing(rwLock);        // LockExclusive / UnlockExclusive
// oScopedLock serves any type with Lock()/Unlock() (oCriticalSection,
// oLockable, oSpinLock); the shared and exclusive guards serve oRWLock and
// oSharedLockable.
#pragma once

template <typename Lock>
class oScopedLock {
 public:
  explicit oScopedLock(Lock& lock) : lock_(lock) { lock_.Lock(); }
  ~oScopedLock() { lock_.Unlock(); }
  oScopedLock(const oScopedLock&) = delete;
  oScopedLock& operator=(const oScopedLock&) = delete;

 private:
  Lock& lock_;
};

template <typename Lock>
class oSharedGuard {
 public:
  explicit oSharedGuard(Lock& lock) : lock_(lock) { lock_.LockShared(); }
  ~oSharedGuard() { lock_.UnlockShared(); }
  oSharedGuard(const oSharedGuard&) = delete;
  oSharedGuard& operator=(const oSharedGuard&) = delete;

 private:
  Lock& lock_;
};

template <typename Lock>
class oExclusiveGuard {
 public:
  explicit oExclusiveGuard(Lock& lock) : lock_(lock) { lock_.LockExclusive(); }
  ~oExclusiveGuard() { lock_.UnlockExclusive(); }
  oExclusiveGuard(const oExclusiveGuard&) = delete;
  oExclusiveGuard& operator=(const oExclusiveGuard&) = delete;

 private:
  Lock& lock_;
};

// The same for the platform's section, which enters and leaves.
template <typename Section>
class oScopedSection {
 public:
  explicit oScopedSection(Section& section) : section_(section) { section_.Enter(); }
  ~oScopedSection() { section_.Leave(); }
  oScopedSection(const oScopedSection&) = delete;
  oScopedSection& operator=(const oScopedSection&) = delete;

 private:
  Section& section_;
};
