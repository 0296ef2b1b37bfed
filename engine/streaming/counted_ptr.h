// CountedPtr: holds one reference on an object with AddRef/Release (streams,
// providers). Copying adds a reference; destruction releases it. Plain
// (not atomic) counts: the holder's thread owns the object's count.
#pragma once

#include <utility>

template <class T>
class CountedPtr {
 public:
  CountedPtr() = default;
  // Takes a new reference on object.
  explicit CountedPtr(T* object) : object_(object) {
    if (object_ != nullptr) object_->AddRef();
  }
  CountedPtr(const CountedPtr& other) : CountedPtr(other.object_) {}
  CountedPtr(CountedPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  CountedPtr& operator=(const CountedPtr& other) {
    Reset(other.object_);
    return *this;
  }
  CountedPtr& operator=(CountedPtr&& other) noexcept {
    if (this != &other) {
      T* old = std::exchange(object_, std::exchange(other.object_, nullptr));
      if (old != nullptr) old->Release();
    }
    return *this;
  }
  ~CountedPtr() { Reset(nullptr); }

  // Holds object (a new reference) and lets the old one go, in that order.
  void Reset(T* object) {
    if (object != nullptr) object->AddRef();
    T* old = std::exchange(object_, object);
    if (old != nullptr) old->Release();
  }
  // Takes over a reference the caller already holds.
  static CountedPtr Adopt(T* object) {
    CountedPtr p;
    p.object_ = object;
    return p;
  }

  T* Get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};
