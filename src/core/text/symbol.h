// Interned names. oSymbol is a 16-bit handle of a reference-counted name in
// the process-wide oSymbolTable; equal handles mean equal names, and handle 0
// is the empty name. The entries live in a HandleHeap, so a handle also
// locates its entry with one multiplication.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/core/platform/locks.h"

class HandleHeap;
class oStringA;

class oSymbolTable : public oLockable {
 public:
  static constexpr uint32_t kMinBucketCount = 128;
  static constexpr uint32_t kGlobalBucketCount = 1024;
  static constexpr size_t kDefaultGlobalHeapSize = 131072;
  // The result of an intern that could not get storage for a new name. It
  // is never a handle of the table and never the empty name 0; GetText
  // gives "" for it and AddRef / Release ignore it.
  static constexpr uint16_t kInvalidSymbol = 0xFFFF;

  // The entry's count: -1 permanent, 0 being removed, else references.
  static constexpr int32_t kPermanent = -1;

  // heapInitialSize: bytes of the HandleHeap's single region (C run-time
  // memory). The bucket count is max(requestedBuckets, 128) and never
  // changes. caseSensitive 0: names compare and hash without regard to ASCII
  // case; 1: exactly.
  oSymbolTable(size_t heapInitialSize, uint32_t requestedBuckets, uint8_t caseSensitive);
  ~oSymbolTable() override;

  // False when the heap or the bucket array could not be had; such a table
  // interns nothing.
  bool IsReady() const { return buckets_ != nullptr; }
  uint32_t BucketCount() const { return bucketCount_; }
  bool IsCaseSensitive() const { return caseSensitive_ != 0; }

  // HashString for a case-sensitive table, HashStringNoCase otherwise.
  uint32_t Hash(const char* text) const;

  // Finds or adds the name and takes a reference; a permanent request makes
  // the name permanent. Empty (or null) text gives 0. When no storage can be
  // had for a new name the failure is logged and kInvalidSymbol returned.
  uint16_t Intern(const char* text, uint32_t hash, bool permanent);
  // The handle of the name without adding it or taking a reference; 0 when
  // absent.
  uint16_t Find(const char* text, uint32_t hash);
  // Takes a reference (or makes the entry permanent). Lock-free.
  void AddRef(uint16_t handle, bool permanent);
  // Drops a reference; the last one removes the entry.
  void Release(uint16_t handle);
  // The name as first interned; "" for 0 and kInvalidSymbol. No lock: the
  // caller holds a reference.
  const char* GetText(uint16_t handle) const;
  // The entry's count (see kPermanent); 0 for 0 and kInvalidSymbol.
  int32_t RefCount(uint16_t handle) const;

  // The global table: Acquire counts one more user and the first creates
  // the table (GlobalHeapInitialSize bytes, 1024 buckets, case-insensitive);
  // it answers the table, null when it could not be created. ReleaseGlobal
  // drops one use and the last destroys the table. Called by the framework
  // on one thread at start-up and shutdown.
  static oSymbolTable* Acquire();
  static void ReleaseGlobal();
  static oSymbolTable* Global() { return global_; }
  // The heap initial size for the global table (131,072 unless set).
  static void SetGlobalHeapInitialSize(size_t bytes) { globalHeapInitialSize_ = bytes; }
  static size_t GlobalHeapInitialSize() { return globalHeapInitialSize_; }

 private:
  struct Entry;

  bool IsEntryHandle(uint16_t handle) const { return handle != 0 && handle != kInvalidSymbol; }
  Entry* EntryOf(uint16_t handle) const;
  uint16_t* Buckets() const { return buckets_; }
  bool Matches(const Entry* entry, const char* text) const;

  HandleHeap* heap_ = nullptr;
  uint16_t* buckets_ = nullptr;
  uint16_t bucketHandle_ = 0;
  uint32_t bucketCount_;
  uint8_t caseSensitive_;

  static oSymbolTable* global_;
  static int32_t globalUses_;
  static size_t globalHeapInitialSize_;
};

// A reference to an interned name of the global table.
class oSymbol {
 public:
  oSymbol() = default;
  // Interns the string's text ("" for the null string gives 0). When the
  // name cannot be interned the symbol holds kInvalidSymbol: IsValid() is
  // false and it equals no interned name and not the empty name.
  explicit oSymbol(const oStringA& name, bool permanent = false);
  // Another reference to a handle.
  explicit oSymbol(uint16_t handle) : handle_(handle) { AddRef(handle_); }
  oSymbol(const oSymbol& other) : handle_(other.handle_) { AddRef(handle_); }
  ~oSymbol() { Release(handle_); }

  oSymbol& operator=(const oSymbol& other) {
    Assign(other.handle_);
    return *this;
  }
  // Releases the old handle first, then adds a reference to the new one;
  // assigning the same handle changes nothing.
  void Assign(uint16_t handle);

  uint16_t Handle() const { return handle_; }
  bool IsEmpty() const { return handle_ == 0; }
  bool IsValid() const { return handle_ != oSymbolTable::kInvalidSymbol; }
  const char* Text() const;

  bool operator==(const oSymbol& other) const { return handle_ == other.handle_; }
  bool operator!=(const oSymbol& other) const { return handle_ != other.handle_; }

 private:
  static void AddRef(uint16_t handle);
  static void Release(uint16_t handle);

  uint16_t handle_ = 0;
};
