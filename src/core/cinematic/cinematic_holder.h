// CinematicHolder: the counted handle that owns one CinematicPlayer and
// links it into its manager's holder list; CinematicHolderRef is a counted
// reference to one. CinematicLoadHandle keeps its holder's cinematic loaded
// (the player's use count includes it) without playing.
//
// Counts are plain integers: holders, handles and references are used on
// the thread that drives their manager. The last reference destroys the
// holder, which unlinks itself from its manager's list (when still linked)
// and destroys its player.
#pragma once

#include <cstdint>

class CinematicPlayer;

class CinematicHolder {
 public:
  explicit CinematicHolder(CinematicPlayer* player) : player_(player) {}
  virtual ~CinematicHolder();
  CinematicHolder(const CinematicHolder&) = delete;
  CinematicHolder& operator=(const CinematicHolder&) = delete;

  void AddRef() { ++refCount_; }
  void Release() {
    if (--refCount_ == 0) delete this;
  }
  int32_t RefCount() const { return refCount_; }
  CinematicPlayer* Player() const { return player_; }

  // The manager's intrusive list: next holder and the address of the link
  // that points at this one.
  void LinkFront(CinematicHolder** head);
  void Unlink();
  bool IsLinked() const { return previousNext_ != nullptr; }
  CinematicHolder* Next() const { return next_; }

 private:
  int32_t refCount_ = 1;
  CinematicPlayer* player_;
  CinematicHolder* next_ = nullptr;
  CinematicHolder** previousNext_ = nullptr;
};

class CinematicHolderRef {
 public:
  CinematicHolderRef() = default;
  // Takes over the one reference a new holder starts with.
  static CinematicHolderRef Adopt(CinematicHolder* holder) {
    CinematicHolderRef ref;
    ref.holder_ = holder;
    return ref;
  }
  CinematicHolderRef(const CinematicHolderRef& other) : holder_(other.holder_) {
    if (holder_ != nullptr) holder_->AddRef();
  }
  CinematicHolderRef& operator=(const CinematicHolderRef& other) {
    if (other.holder_ != nullptr) other.holder_->AddRef();
    Reset();
    holder_ = other.holder_;
    return *this;
  }
  ~CinematicHolderRef() { Reset(); }

  void Reset() {
    CinematicHolder* holder = holder_;
    holder_ = nullptr;
    if (holder != nullptr) holder->Release();
  }
  CinematicHolder* Get() const { return holder_; }
  explicit operator bool() const { return holder_ != nullptr; }
  CinematicPlayer* Player() const { return holder_ != nullptr ? holder_->Player() : nullptr; }

 private:
  CinematicHolder* holder_ = nullptr;
};

class CinematicLoadHandle {
 public:
  // Raises the player's use count (the handle starts with one reference).
  explicit CinematicLoadHandle(const CinematicHolderRef& holder);
  virtual ~CinematicLoadHandle();
  CinematicLoadHandle(const CinematicLoadHandle&) = delete;
  CinematicLoadHandle& operator=(const CinematicLoadHandle&) = delete;

  void AddRef() { ++refCount_; }
  void Release() {
    if (--refCount_ == 0) delete this;
  }
  const CinematicHolderRef& Holder() const { return holder_; }

 private:
  int32_t refCount_ = 1;
  CinematicHolderRef holder_;
};
