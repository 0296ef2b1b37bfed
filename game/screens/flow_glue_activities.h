// The plain activities that glue the front end to the game flow (no movie
// of their own):
//
// SetGenericParamActivity: its start sets one named parameter. Record
//   words: value type (0 text, 1 signed 32-bit, 2 unsigned 32-bit, 3
//   float, 4 the commander's object handle), table scope (0 the owner's
//   lookup: the owner, its ancestors, then the global registry; 1 the
//   owner's parents only; 2 the owner object itself), append flag,
//   parameter name (text), value text. Without the append flag the scalar
//   parameter of the name and type is found or made and assigned; with it
//   the array parameter of the element type (texts, signed integers,
//   floats) is found or made and the value appended. Numbers are decimal
//   after leading blanks and tabs and stop before they would overflow 32
//   bits; floats are read as doubles and narrowed. A missing table or
//   interface, a name held by a value of another kind, a type outside 0-4
//   or an append of a type without an array kind sets nothing.
//
// KeepMovieLoadedActivity: record words: the names (a block of text
//   offsets) and their count. Its start holds a UI interface reference for
//   each name on the owner's user interface, so those movies stay loaded;
//   its stop and destruction release them all.
//
// GoToReportPlayerActivity: record word 0, the state to go to. While
//   started it asks the commander data every frame whether a player report
//   is pending and then requests the state (it stays in its update list).
//
// BackButtonActivity: record words: the sound event (text) and the state
//   to go to. Its creation makes an audio object "BackButtonActivity"; its
//   start asks the input manager to run the control group "UI" (a counted
//   request, priority 0), takes the control "UI_Cancel" and joins its
//   update list. Every frame in which "UI_Cancel" reports a press the
//   sound event is posted and the state requested (it stays in its list).
//   Its stop leaves the list and drops the group request.
//
// SuppressLocationRenderingActivity: while started the location of slot 0
//   is not drawn (the location rendering switch of the owner's lookup).
//
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/activities/activity.h"
#include "engine/input/control_groups.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/input/input_control_ref.h"

class AudioObject;
class IAudioService;
class ICodeStateMachine;
class IInputManager;
class ILocationRendering;
class ICommanderDataService;
class IUserInterface;
class UIInterfaceRef;

class SetGenericParamActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "SetGenericParamActivity";
  SetGenericParamActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;

  // The decimal readers (leading blanks and tabs skipped, digits read while
  // the value stays within 32 bits).
  static int32_t ReadInt32(const char* text);
  static uint32_t ReadUInt32(const char* text);
};

class KeepMovieLoadedActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "KeepMovieLoadedActivity";
  KeepMovieLoadedActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~KeepMovieLoadedActivity() override;
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;
  size_t KeptCount() const { return kept_.size(); }

 private:
  void ReleaseAll();
  IUserInterface* userInterface_;
  std::vector<UIInterfaceRef*> kept_;
};

class GoToReportPlayerActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "GoToReportPlayerActivity";
  GoToReportPlayerActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~GoToReportPlayerActivity() override;
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;
  bool FrameUpdate(float seconds);
  bool InUpdateList() const { return subscribed_; }

  SubscriberSlot updateSlot;

 private:
  void Leave();
  ICommanderDataService* commanders_;
  ICodeStateMachine* machine_;
  bool subscribed_ = false;
};

class BackButtonActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "BackButtonActivity";
  static constexpr const char* kGroup = "UI";
  static constexpr const char* kCancel = "UI_Cancel";
  BackButtonActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~BackButtonActivity() override;
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;
  bool FrameUpdate(float seconds);
  bool InUpdateList() const { return subscribed_; }
  bool HoldsGroup() const { return static_cast<bool>(uiControls_); }

  SubscriberSlot updateSlot;

 private:
  void Leave();
  IInputManager* input_;
  IAudioService* audio_;
  ICodeStateMachine* machine_;
  AudioObject* sound_ = nullptr;
  ControlGroupRequestRef uiControls_;
  InputControlRef cancel_;
  bool subscribed_ = false;
};

class SuppressLocationRenderingActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "SuppressLocationRenderingActivity";
  SuppressLocationRenderingActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;

 private:
  ILocationRendering* rendering_;
};
