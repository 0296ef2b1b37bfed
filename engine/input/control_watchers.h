// Watchers: how the rest of the input system looks at devices.
//   - PhysicalControl follows the strongest of up to four control codes as
//     one value;
//   - ControlSet holds key combinations and reports, per frame, whether one
//     is held, how often the set was pressed and for how long it is held;
//   - InputReceiver collects the keyboard's typed text codes (a ring of 32,
//     31 usable; a full ring drops its oldest code);
//   - TextEntryDevice is the small line editor over a receiver.
// Watchers register with the input device manager only while active; the
// manager advances them between input events (so short presses inside one
// frame count) and detaches them when it goes (a set loses its records, a
// physical control its codes).
//
// Owned by their users; everything runs on the thread that updates the
// input. Without a device manager a watcher stays inactive and reads 0.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/input/control_code.h"
#include "engine/input/input_device.h"

class InputDeviceManager;
class ControlSet;

// An intrusive list link (a sentinel-headed ring).
struct WatchLink {
  WatchLink* prev = nullptr;
  WatchLink* next = nullptr;
  void* owner = nullptr;  // the watcher or record holding the link
  bool IsLinked() const { return next != nullptr; }
};

class WatchList {
 public:
  WatchList() { head_.prev = head_.next = &head_; }
  WatchList(const WatchList&) = delete;
  WatchList& operator=(const WatchList&) = delete;
  bool IsEmpty() const { return head_.next == &head_; }
  void PushBack(WatchLink* link) {
    link->prev = head_.prev;
    link->next = &head_;
    head_.prev->next = link;
    head_.prev = link;
  }
  static void Remove(WatchLink* link) {
    if (!link->IsLinked()) return;
    link->prev->next = link->next;
    link->next->prev = link->prev;
    link->prev = link->next = nullptr;
  }
  WatchLink* First() const { return head_.next; }
  const WatchLink* End() const { return &head_; }

 private:
  WatchLink head_;
};

// One key combination of a set, as the manager's lists hold it.
struct ComboRecord {
  WatchLink link;
  KeyCombo combo;
  float thresholds[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  ControlSet* set = nullptr;
  bool held = false;
  uint32_t presses = 0;    // this frame
  float heldTime = 0.0f;   // since the press, across frames
  float frameTime = 0.0f;  // the part of this frame during which it was held
  // While linked: which list holds it (0 none, 1 idle, 2 held), which of
  // its codes were past their thresholds when last looked at (bit per
  // code), the linked records of more codes that hold all of its codes and
  // those of fewer codes whose codes it holds, the manager's frame clock its
  // times were last brought up to, and the last pass that queued it.
  uint8_t list = 0;
  uint8_t past = 0;
  std::vector<ComboRecord*> supersets;
  std::vector<ComboRecord*> subsets;
  float clockMark = 0.0f;
  uint32_t queued = 0;
};

class PhysicalControl {
 public:
  PhysicalControl() { link_.owner = this; }
  virtual ~PhysicalControl();
  PhysicalControl(const PhysicalControl&) = delete;
  PhysicalControl& operator=(const PhysicalControl&) = delete;

  // Bits 12-15 cleared; a code already held is ignored; at most 4.
  void AddCode(uint32_t code);
  void SetEnabled(bool enabled);
  void Clear();
  float Value() const { return value_; }
  const KeyCombo& Codes() const { return codes_; }
  bool IsLinked() const { return link_.IsLinked(); }
  bool IsEnabled() const { return enabled_; }

 private:
  friend class ControlWatchers;
  // Linked exactly when enabled and holding a code; unlinking reads 0.
  void Relink();

  WatchLink link_;
  InputDeviceManager* manager_ = nullptr;
  KeyCombo codes_;
  float value_ = 0.0f;
  bool enabled_ = true;
};

class ControlSet {
 public:
  ControlSet() { link_.owner = this; }
  virtual ~ControlSet();
  ControlSet(const ControlSet&) = delete;
  ControlSet& operator=(const ControlSet&) = delete;

  // Nothing when an equal combination is in the set already.
  void AddControl(const KeyCombo& combo);
  // Takes the combination's record out (nothing when it is not there).
  void RemoveControl(const KeyCombo& combo);
  // Every record out.
  void Clear();
  void SetEnabled(bool enabled);
  bool HasCombination(const KeyCombo& combo) const;

  bool IsActive() const { return active_; }
  bool IsEnabled() const { return enabled_; }
  uint32_t RecordCount() const { return static_cast<uint32_t>(records_.size()); }
  float HeldTime() const { return heldTime_; }
  float FrameTime() const { return frameTime_; }
  uint32_t PressesThisFrame() const { return pressesThisFrame_; }
  uint32_t TotalPresses() const { return totalPresses_; }
  bool Held() const { return held_; }

 private:
  friend class ControlWatchers;
  void Activate();
  void Deactivate();
  void Refresh();

  WatchLink link_;
  InputDeviceManager* manager_ = nullptr;
  std::vector<ComboRecord*> records_;
  bool active_ = false;
  bool enabled_ = true;
  float heldTime_ = 0.0f;
  float frameTime_ = 0.0f;
  uint32_t pressesThisFrame_ = 0;
  uint32_t totalPresses_ = 0;
  bool held_ = false;
};

class InputReceiver {
 public:
  static constexpr uint32_t kRingSize = 32;

  InputReceiver() { link_.owner = this; }
  virtual ~InputReceiver();
  InputReceiver(const InputReceiver&) = delete;
  InputReceiver& operator=(const InputReceiver&) = delete;

  // Links with the manager (nothing without one).
  void Link();
  // Unlinks and empties the ring.
  void Unlink();
  bool IsLinked() const { return link_.IsLinked(); }
  // Appends; a full ring drops its oldest code.
  void Push(uint32_t code);
  // The oldest code; false when the ring is empty.
  bool Pop(uint32_t* code);

 private:
  friend class ControlWatchers;
  WatchLink link_;
  InputDeviceManager* manager_ = nullptr;
  uint32_t ring_[kRingSize] = {};
  uint32_t read_ = 0;
  uint32_t write_ = 0;
};

// What DrawTextEntry draws with (the caller's debug text drawer).
class TextEntryDrawer {
 public:
  virtual void FilledBox(float x, float y, float width, float height) = 0;
  virtual void Frame(float x, float y, float width, float height) = 0;
  virtual void Text(float x, float y, const char* text) = 0;
  // The size of a text as drawn.
  virtual void Measure(const char* text, float* width, float* height) = 0;

 protected:
  ~TextEntryDrawer() = default;
};

// The text-entry device (class code 0x18000000, "Win32 Soft Keyboard").
class TextEntryDevice {
 public:
  static constexpr uint32_t kClassCode = 0x18000000u;
  static constexpr const char* kName = "Win32 Soft Keyboard";

  TextEntryDevice() = default;
  virtual ~TextEntryDevice();

  // Copies at most capacity - 1 characters of the initial text into the
  // buffer (0-terminated) and starts collecting.
  void BeginTextEntry(const char16_t* initialText, char16_t* buffer, uint32_t capacity);
  // True once the entry has finished (accepted tells how).
  bool PollTextEntry(bool* accepted);
  void EndTextEntry();
  void DrawTextEntry(float x, float y, TextEntryDrawer* drawer) const;
  uint32_t Length() const { return length_; }

 private:
  char16_t* buffer_ = nullptr;
  uint32_t capacity_ = 0;
  uint32_t length_ = 0;
  bool finished_ = false;
  bool accepted_ = false;
  InputReceiver* receiver_ = nullptr;
};

// The manager's watcher lists and their algorithms.
class ControlWatchers {
 public:
  explicit ControlWatchers(InputDeviceManager& manager) : manager_(manager) {}
  // Detaches every watcher.
  ~ControlWatchers();
  ControlWatchers(const ControlWatchers&) = delete;
  ControlWatchers& operator=(const ControlWatchers&) = delete;

  // Frame step 1: press counts and frame times of every record to 0.
  void ResetFrameCounters();
  // Between events: every record tested again, longer combinations first
  // (changed null), or only the records whose controls changed and the
  // shorter ones that a change of a longer one may hide or uncover; both
  // give the same result. The time since the previous advance counts for
  // every held record (settled when it changes and at the frame's end).
  void Advance(float step, const ChangedControls* changed = nullptr);
  // Every advance tests every record (the tests compare the two ways).
  void SetLookAtEverything(bool on) { everything_ = on; }
  // Frame step 2: the rest of the frame on every held record.
  void AddRest(float rest);
  // Frame steps 3-5.
  void UpdatePhysicalControls();
  void UpdateControlSets();
  void DeliverText(const uint32_t* codes);
  // Whether the record's combination is held now (and its counters).
  // mouseActive: whether mouse codes may count as held (asked of the
  // manager when not given).
  bool TestWatcher(ComboRecord& record, float step, bool initial);
  bool TestWatcher(ComboRecord& record, float step, bool initial, bool mouseActive);

  void LinkPhysical(PhysicalControl& control);
  void LinkSet(ControlSet& set);
  void UnlinkRecord(ComboRecord& record);
  void LinkReceiver(InputReceiver& receiver);
  bool HasActivity() const;

 private:
  friend class ControlSet;
  void LinkRecord(ComboRecord& record);
  void MoveTo(ComboRecord& record, uint8_t list);
  // Whether the record's code is past its threshold now.
  bool CodePast(const ComboRecord& record, uint32_t slot, bool mouseActive) const;
  // Steps 1 and 3-5 of the test from the record's mask of codes past.
  bool Decide(ComboRecord& record, bool initial);
  // Brings a held record's times up to the frame clock.
  void Settle(ComboRecord& record);
  static uint32_t KeyOf(uint32_t code) { return (code & 0xFF000000u) | (code & 0xFFFu); }

  InputDeviceManager& manager_;
  WatchList physical_;
  WatchList sets_;
  WatchList receivers_;
  WatchList idle_[4];
  WatchList held_[4];
  // The linked records by the controls of their codes (class and index),
  // with the code's place in the combination.
  struct Use {
    ComboRecord* record;
    uint32_t slot;
  };
  std::unordered_map<uint32_t, std::vector<Use>> byControl_;
  std::vector<ComboRecord*> queue_[4];
  uint32_t pass_ = 0;
  bool everything_ = false;
  float clock_ = 0.0f;  // the steps advanced this frame
};
