// The kit's loader: the program installs its states (file opener, image
// creator, translator, external interface, zlib and script support, task
// manager, font library and map) and asks for movie definitions by file
// name. A definition is read through the file opener (open flags 33, mode
// 0666) in chunks, checked by the movie reader and made with the loader's
// states of that moment. With a task manager installed, requested loads run
// on its worker threads and report their progress; they can be cancelled.
//
// Threads: states are set before loads start; loads may be requested from
// any thread. A failed load creates nothing and leaves a message.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/uikit/sui_base.h"
#include "platform/uikit/sui_movie.h"
#include "platform/uikit/sui_states.h"

namespace sui {

class LoadHandle : public RefCounted {
 public:
  enum Status : uint32_t { kPending, kLoading, kDone, kFailed, kCancelled };
  Status GetStatus() const { return status_.load(); }
  bool IsFinished() const { return GetStatus() >= kDone; }
  // Bytes read so far and the file's length (0 until known).
  void GetProgress(uint64_t* loaded, uint64_t* total) const;
  // Asks the load to stop; a load that has finished is not changed.
  void Cancel();
  // Waits until the load has finished or the time is up (milliseconds);
  // true when finished.
  bool Wait(uint32_t milliseconds);
  // The definition with a reference for the caller; null unless done.
  MovieDef* GetMovieDef() const;
  std::string Error() const;
  const std::string& Url() const { return url_; }

 protected:
  ~LoadHandle() override;

 private:
  friend class Loader;
  explicit LoadHandle(std::string url) : url_(std::move(url)) {}
  void Finish(Status status, MovieDef* def, std::string error);
  std::string url_;
  std::atomic<Status> status_{kPending};
  std::atomic<uint64_t> loaded_{0}, total_{0};
  std::atomic<bool> cancel_{false};
  mutable std::mutex lock_;
  std::condition_variable done_;
  MovieDef* def_ = nullptr;
  std::string error_;
};

class Loader {
 public:
  Loader();
  ~Loader();
  Loader(const Loader&) = delete;
  Loader& operator=(const Loader&) = delete;

  // Installs (counted) or removes (null) the state of a code.
  void SetState(uint32_t code, State* state);
  State* GetState(uint32_t code) const;

  // A definition read at once on the calling thread (a new reference), or
  // null with LastError.
  MovieDef* CreateMovie(const char* url);
  // A load on the task manager's workers (at once without one).
  LoadHandle* RequestMovie(const char* url);
  std::string LastError() const;

 private:
  LoaderStates Snapshot() const;
  MovieDef* Load(const std::string& url, LoadHandle* handle, std::string* error) const;

  mutable std::mutex lock_;
  std::map<uint32_t, State*> states_;
  std::string lastError_;
};

}  // namespace sui
