// Activities that hold a request on the owner's user interface while they
// live or run:
//   MenuBackgroundActivity: requests the menu background from its creation
//     to its destruction; ready to start once the background's movie is;
//     its start hands the background image named by its first parameter (a
//     text) to the user interface (an empty name hands over none).
//   MouseCursorActivity: ready to start once the cursor movie is (it asks
//     for the movie first); holds one mouse cursor request from its start
//     to its stop or destruction; a second start without a stop keeps one.
// While not ready they report a wait on IUserInterface.
//   LoadingSpinnerActivity: ready to start once the spinner movie is; puts
//     its spinner request (the text of its first parameter, the priority of
//     its second, flag set) into the user interface's list from its start
//     to its stop or destruction.
// CursorRequestHolder keeps one mouse cursor request on at most one user
// interface for ship activities and cameras.
//
// The game thread (the activities' owner and its state machine).
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "engine/ui/ui_interface_ref.h"

class CursorRequestHolder {
 public:
  CursorRequestHolder() = default;
  ~CursorRequestHolder() { Set(nullptr); }
  CursorRequestHolder(const CursorRequestHolder&) = delete;
  CursorRequestHolder& operator=(const CursorRequestHolder&) = delete;
  // Releases the request held on the current interface (if any), then holds
  // the new one and requests the cursor there (null holds none).
  void Set(IUserInterface* userInterface);
  IUserInterface* Held() const { return held_; }

 private:
  IUserInterface* held_ = nullptr;
};

class MenuBackgroundActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "MenuBackgroundActivity";
  MenuBackgroundActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~MenuBackgroundActivity() override;
  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  // The background image's name ("" when the block gives none).
  const char* ImageName() const;

 private:
  IUserInterface* userInterface_;
  IUserInterface* requestHeld_ = nullptr;
};

class MouseCursorActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "MouseCursorActivity";
  MouseCursorActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~MouseCursorActivity() override;
  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;
  IUserInterface* RequestHolder() const { return request_.Held(); }

 private:
  IUserInterface* userInterface_;
  CursorRequestHolder request_;
};

class LoadingSpinnerActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "LoadingSpinnerActivity";
  LoadingSpinnerActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~LoadingSpinnerActivity() override;
  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;
  const SpinnerRequest& Request() const { return request_; }
  // The user interface the request is listed with (null when none).
  IUserInterface* ListedWith() const { return listedWith_; }

 private:
  void Remove();
  IUserInterface* userInterface_;
  SpinnerRequest request_;
  IUserInterface* listedWith_ = nullptr;
};
