// VoiceRef<T>: a counted pointer to a voice encoder or decoder. Copies add a
// reference, destruction and Reset release one; the object goes with its
// last reference. A handle belongs to one thread at a time; the count itself
// is atomic, so copies held by different threads are safe.
#pragma once

#include <utility>

namespace oNet2 {

template <typename T>
class VoiceRef {
 public:
  VoiceRef() = default;
  // Adopts one reference the caller already holds (a new object's first).
  static VoiceRef Adopt(T* object) {
    VoiceRef ref;
    ref.object_ = object;
    return ref;
  }
  VoiceRef(const VoiceRef& other) : object_(other.object_) {
    if (object_) object_->AddRef();
  }
  VoiceRef(VoiceRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ~VoiceRef() { Reset(); }
  VoiceRef& operator=(const VoiceRef& other) {
    VoiceRef copy(other);
    std::swap(object_, copy.object_);
    return *this;
  }
  VoiceRef& operator=(VoiceRef&& other) noexcept {
    VoiceRef taken(std::move(other));
    std::swap(object_, taken.object_);
    return *this;
  }
  void Reset() {
    if (T* object = std::exchange(object_, nullptr)) object->Release();
  }
  T* Get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

}  // namespace oNet2
