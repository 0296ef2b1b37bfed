// ReplRefCounted and ReplRef: the intrusive counts of replication's shared
// records (variables, pending values, snapshots, change states, remote
// method handlers). Counted on the game thread only: no atomics.
#pragma once

#include <cstdint>
#include <utility>

class ReplRefCounted {
 public:
  ReplRefCounted() = default;
  ReplRefCounted(const ReplRefCounted&) = delete;
  ReplRefCounted& operator=(const ReplRefCounted&) = delete;
  virtual ~ReplRefCounted() = default;

  void AddRef() { ++refs_; }
  void Release() {
    if (--refs_ == 0) Finished();
  }
  uint32_t RefCount() const { return refs_; }

 protected:
  // The last reference went: the record is deleted (or kept for reuse).
  virtual void Finished() { delete this; }

 private:
  uint32_t refs_ = 0;
};

template <class T>
class ReplRef {
 public:
  ReplRef() = default;
  explicit ReplRef(T* object) : object_(object) {
    if (object_ != nullptr) object_->AddRef();
  }
  ReplRef(const ReplRef& other) : ReplRef(other.object_) {}
  ReplRef(ReplRef&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
  template <class U>
  ReplRef(const ReplRef<U>& other) : ReplRef(other.Get()) {}  // NOLINT: implicit upcast
  ~ReplRef() { Reset(); }
  ReplRef& operator=(const ReplRef& other) {
    ReplRef copy(other);
    std::swap(object_, copy.object_);
    return *this;
  }
  ReplRef& operator=(ReplRef&& other) noexcept {
    ReplRef moved(std::move(other));
    std::swap(object_, moved.object_);
    return *this;
  }
  void Reset() {
    if (object_ != nullptr) {
      T* old = object_;
      object_ = nullptr;
      old->Release();
    }
  }
  T* Get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }
  bool operator==(const ReplRef& other) const { return object_ == other.object_; }

 private:
  T* object_ = nullptr;
};
