/*
 * Tracks the key combinations, analogue controls and text receivers being watched and works out
 * their state from device values. Enabled objects link themselves into the lists of the manager's
 * ControlWatchers, where combinations sit by length in idle or held lists. In a frame,
 * ResetFrameCounters comes first, Advance runs for each time step, AddRest closes the clock, and
 * UpdateControlSets then gathers the records into their sets. The lists refer to links inside the
 * objects without owning them, so an object unlinks itself before it is destroyed.
 */
#include "engine/input/control_watchers.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/input/input_device_manager.h"
#include "engine/input/keyboard_device.h"

namespace {

template <typename T>
T* OwnerOf(WatchLink* link) {
  return static_cast<T*>(link->owner);
}

}  // namespace

// --- PhysicalControl -------------------------------------------------------------------

PhysicalControl::~PhysicalControl() { WatchList::Remove(&link_); }

// Bits 12 to 15 carry the threshold selector, which plays no part in an analogue value: 0x3005 and
// 0x1005 are both stored as 0x0005, once. A fifth distinct code is dropped.
void PhysicalControl::AddCode(uint32_t code) {
  code &= ~0xF000u;
  for (uint32_t i = 0; i < codes_.count; ++i) {
    if (codes_.codes[i] == code) return;
  }
  if (codes_.count < 4 && code != 0) codes_.codes[codes_.count++] = code;
  Relink();
}

void PhysicalControl::SetEnabled(bool enabled) {
  enabled_ = enabled;
  Relink();
}

void PhysicalControl::Clear() {
  codes_.Clear();
  Relink();
}

// Brings the link in line with enabled_ and the codes. Without a manager the control stays
// unlinked and reads 0, and the next change to it tries again.
void PhysicalControl::Relink() {
  const bool wanted = enabled_ && codes_.count != 0;
  if (wanted && !link_.IsLinked()) {
    if (InputDeviceManager* manager = InputDeviceManager::Get()) manager->Watchers().LinkPhysical(*this);
  } else if (!wanted && link_.IsLinked()) {
    WatchList::Remove(&link_);
    manager_ = nullptr;
  }
  if (!link_.IsLinked()) value_ = 0.0f;
}

// --- ControlSet ------------------------------------------------------------------------

ControlSet::~ControlSet() {
  Deactivate();
  for (ComboRecord* record : records_) delete record;
}

void ControlSet::AddControl(const KeyCombo& combo) {
  if (combo.count == 0 || HasCombination(combo)) return;
  // LinkSet links all records of a set at once, so an active set is taken out whole and put back
  // by Refresh. Hold times and frame counts of its other combinations start anew.
  if (active_) Deactivate();
  auto* record = new ComboRecord();
  record->link.owner = record;
  record->combo = combo;
  record->set = this;
  for (uint32_t i = 0; i < combo.count && i < 4; ++i) {
    record->thresholds[i] = ControlCode::Threshold(ControlCode::ThresholdSelectorOf(combo.codes[i]));
  }
  records_.push_back(record);
  Refresh();
}

void ControlSet::RemoveControl(const KeyCombo& combo) {
  auto it = std::find_if(records_.begin(), records_.end(), [&](const ComboRecord* r) { return r->combo == combo; });
  if (it == records_.end()) return;
  const bool wasActive = active_;
  if (wasActive) Deactivate();
  delete *it;
  records_.erase(it);
  if (wasActive) Refresh();
}

void ControlSet::Clear() {
  Deactivate();
  for (ComboRecord* record : records_) delete record;
  records_.clear();
}

void ControlSet::SetEnabled(bool enabled) {
  enabled_ = enabled;
  Refresh();
}

bool ControlSet::HasCombination(const KeyCombo& combo) const {
  return std::any_of(records_.begin(), records_.end(), [&](const ComboRecord* r) { return r->combo == combo; });
}

void ControlSet::Refresh() {
  const bool wanted = enabled_ && !records_.empty();
  if (wanted && !active_) {
    Activate();
  } else if (!wanted && active_) {
    Deactivate();
  }
}

void ControlSet::Activate() {
  InputDeviceManager* manager = InputDeviceManager::Get();
  if (manager == nullptr) return;
  manager->Watchers().LinkSet(*this);
}

// Unlinks the records while manager_ is still set, since UnlinkRecord is reached through it, and
// then clears the state. totalPresses_ is left alone and carries on after the next activation.
void ControlSet::Deactivate() {
  WatchList::Remove(&link_);
  for (ComboRecord* record : records_) {
    if (manager_ != nullptr) manager_->Watchers().UnlinkRecord(*record);
    WatchList::Remove(&record->link);
    record->held = false;
    record->presses = 0;
    record->heldTime = 0.0f;
    record->frameTime = 0.0f;
  }
  manager_ = nullptr;
  active_ = false;
  heldTime_ = 0.0f;
  frameTime_ = 0.0f;
  pressesThisFrame_ = 0;
  held_ = false;
}

// --- InputReceiver ---------------------------------------------------------------------

InputReceiver::~InputReceiver() { Unlink(); }

void InputReceiver::Link() {
  if (link_.IsLinked()) return;
  if (InputDeviceManager* manager = InputDeviceManager::Get()) manager->Watchers().LinkReceiver(*this);
}

void InputReceiver::Unlink() {
  WatchList::Remove(&link_);
  manager_ = nullptr;
  read_ = write_ = 0;
}

// Equal read and write positions mean empty, so one slot stays free and the ring holds at most
// kRingSize - 1 codes.
void InputReceiver::Push(uint32_t code) {
  ring_[write_] = code;
  write_ = (write_ + 1) % kRingSize;
  if (write_ == read_) read_ = (read_ + 1) % kRingSize;  // full: the oldest goes
}

bool InputReceiver::Pop(uint32_t* code) {
  if (read_ == write_) return false;
  *code = ring_[read_];
  read_ = (read_ + 1) % kRingSize;
  return true;
}

// --- TextEntryDevice -------------------------------------------------------------------

TextEntryDevice::~TextEntryDevice() { delete receiver_; }

// The caller's buffer is used in place and must stay valid as long as the entry is polled or
// drawn. capacity includes the terminator: with 8, at most 7 units of initialText are taken.
void TextEntryDevice::BeginTextEntry(const char16_t* initialText, char16_t* buffer, uint32_t capacity) {
  buffer_ = buffer;
  capacity_ = capacity;
  length_ = 0;
  finished_ = false;
  accepted_ = false;
  if (buffer_ != nullptr && capacity_ != 0) {
    while (initialText != nullptr && initialText[length_] != 0 && length_ + 1 < capacity_) {
      buffer_[length_] = initialText[length_];
      ++length_;
    }
    buffer_[length_] = 0;
  }
  if (receiver_ == nullptr) receiver_ = new InputReceiver();
  receiver_->Link();
}

// Returns true once per finished entry, because finished_ is cleared on the way out. An end forced
// through EndTextEntry leaves accepted_ false and is reported as not accepted.
bool TextEntryDevice::PollTextEntry(bool* accepted) {
  if (receiver_ != nullptr && receiver_->IsLinked()) {
    uint32_t code = 0;
    while (receiver_->Pop(&code) && code != 0) {
      if (code >= 1 && code <= 0xFFFF) {
        if (buffer_ != nullptr && length_ + 1 < capacity_) buffer_[length_++] = static_cast<char16_t>(code);
      } else if (code == kTextBackspace) {
        if (length_ > 0) --length_;
      } else if (code == kTextEnter || code == kTextEscape) {
        accepted_ = code == kTextEnter;
        // Unlinking empties the ring, so codes queued after Enter or Escape are dropped.
        EndTextEntry();
        break;
      }
    }
  }
  if (buffer_ != nullptr && capacity_ != 0) buffer_[length_] = 0;
  if (!finished_) return false;
  if (accepted != nullptr) *accepted = accepted_;
  finished_ = false;
  accepted_ = false;
  return true;
}

void TextEntryDevice::EndTextEntry() {
  if (receiver_ != nullptr) receiver_->Unlink();
  finished_ = true;
}

void TextEntryDevice::DrawTextEntry(float x, float y, TextEntryDrawer* drawer) const {
  if (drawer == nullptr || finished_ || buffer_ == nullptr) return;
  std::string text;
  for (uint32_t i = 0; i < length_; ++i) text.push_back(buffer_[i] < 0x100 ? static_cast<char>(buffer_[i]) : '?');
  float width = 0.0f, height = 0.0f;
  drawer->Measure(text.c_str(), &width, &height);
  const float margin = 4.0f;
  drawer->FilledBox(x - margin, y - margin, width + 2 * margin, height + 2 * margin);
  drawer->Frame(x - margin, y - margin, width + 2 * margin, height + 2 * margin);
  drawer->Text(x, y, text.c_str());
}

// --- ControlWatchers -------------------------------------------------------------------

ControlWatchers::~ControlWatchers() {
  while (!physical_.IsEmpty()) {
    PhysicalControl* control = OwnerOf<PhysicalControl>(physical_.First());
    WatchList::Remove(&control->link_);
    control->codes_.Clear();
    control->value_ = 0.0f;
    control->manager_ = nullptr;
  }
  while (!sets_.IsEmpty()) {
    ControlSet* set = OwnerOf<ControlSet>(sets_.First());
    set->Clear();
  }
  while (!receivers_.IsEmpty()) OwnerOf<InputReceiver>(receivers_.First())->Unlink();
}

void ControlWatchers::LinkPhysical(PhysicalControl& control) {
  physical_.PushBack(&control.link_);
  control.manager_ = &manager_;
}

void ControlWatchers::LinkReceiver(InputReceiver& receiver) {
  receivers_.PushBack(&receiver.link_);
  receiver.manager_ = &manager_;
}

void ControlWatchers::LinkSet(ControlSet& set) {
  sets_.PushBack(&set.link_);
  set.manager_ = &manager_;
  set.active_ = true;
  bool held = false;
  for (ComboRecord* record : set.records_) {
    LinkRecord(*record);
    // Passing true keeps keys that are already down from counting as a press on activation. The
    // call stands before the ||, so it runs for each record even when held is already true.
    held = TestWatcher(*record, 0.0f, true) || held;
  }
  set.held_ = held;
}

// Puts the record in the idle list for its length and pairs it with the linked records of all
// sets. Ctrl+S is contained in Ctrl+Shift+S, so the longer one goes into supersets of the shorter,
// and the shorter into subsets of the longer. Records of equal length are not paired.
void ControlWatchers::LinkRecord(ComboRecord& record) {
  MoveTo(record, 1);
  record.supersets.clear();
  record.subsets.clear();
  auto contains = [](const ComboRecord& outer, const ComboRecord& inner) {
    for (uint32_t i = 0; i < inner.combo.count; ++i) {
      if (std::find(outer.combo.codes, outer.combo.codes + outer.combo.count, inner.combo.codes[i]) ==
          outer.combo.codes + outer.combo.count) {
        return false;
      }
    }
    return true;
  };
  for (uint32_t c = 0; c < 4; ++c) {
    for (WatchList* list : {&idle_[c], &held_[c]}) {
      for (WatchLink* link = list->First(); link != list->End(); link = link->next) {
        ComboRecord& other = *OwnerOf<ComboRecord>(link);
        if (&other == &record) continue;
        if (other.combo.count > record.combo.count && contains(other, record)) {
          record.supersets.push_back(&other);
          other.subsets.push_back(&record);
        } else if (other.combo.count < record.combo.count && contains(record, other)) {
          record.subsets.push_back(&other);
          other.supersets.push_back(&record);
        }
      }
    }
  }
  for (uint32_t i = 0; i < record.combo.count && i < 4; ++i) {
    byControl_[KeyOf(record.combo.codes[i])].push_back({&record, i});
  }
}

// Removes the pointers to the record from its neighbours, the control index, the queues and its
// list, so it can be deleted afterwards. List 0 marks it as unlinked, and a second call returns at
// once.
void ControlWatchers::UnlinkRecord(ComboRecord& record) {
  if (record.list == 0) return;
  auto drop = [&record](std::vector<ComboRecord*>& from) {
    from.erase(std::remove(from.begin(), from.end(), &record), from.end());
  };
  for (ComboRecord* other : record.supersets) drop(other->subsets);
  for (ComboRecord* other : record.subsets) drop(other->supersets);
  record.supersets.clear();
  record.subsets.clear();
  for (uint32_t i = 0; i < record.combo.count && i < 4; ++i) {
    auto it = byControl_.find(KeyOf(record.combo.codes[i]));
    if (it == byControl_.end()) continue;
    std::erase_if(it->second, [&record](const Use& use) { return use.record == &record; });
    if (it->second.empty()) byControl_.erase(it);
  }
  for (std::vector<ComboRecord*>& queue : queue_) drop(queue);
  WatchList::Remove(&record.link);
  record.list = 0;
}

// List 0 means unlinked, 1 idle and 2 held. The arrays are indexed by length minus one, so a
// combination of three codes goes to index 2.
void ControlWatchers::MoveTo(ComboRecord& record, uint8_t list) {
  if (record.list == list) return;
  const uint32_t count = std::clamp<uint32_t>(record.combo.count, 1, 4);
  WatchList::Remove(&record.link);
  if (list == 1) idle_[count - 1].PushBack(&record.link);
  if (list == 2) held_[count - 1].PushBack(&record.link);
  record.list = list;
}

// Books time only when a record is looked at. If it is held with clockMark 0.004 and clock_ is
// 0.010, both times grow by 0.006. An idle record just moves its mark, so idle time is not added
// later.
void ControlWatchers::Settle(ComboRecord& record) {
  if (record.held) {
    const float elapsed = clock_ - record.clockMark;
    record.heldTime += elapsed;
    record.frameTime += elapsed;
  }
  record.clockMark = clock_;
}

bool ControlWatchers::HasActivity() const { return !physical_.IsEmpty() || !sets_.IsEmpty(); }

bool ControlWatchers::TestWatcher(ComboRecord& record, float step, bool initial) {
  return TestWatcher(record, step, initial, manager_.MouseCountsAsActive());
}

bool ControlWatchers::CodePast(const ComboRecord& record, uint32_t slot, bool mouseActive) const {
  const uint32_t code = record.combo.codes[slot];
  if (ControlCode::ClassOf(code) == ControlCode::kClassMouse && !mouseActive) return false;
  const float v = manager_.GetValue(code);
  const float t = record.thresholds[slot];
  // A negative threshold is passed downwards: at -0.5, a value of -0.7 counts and -0.3 does not.
  // Reaching the threshold exactly counts in both directions.
  return t < 0.0f ? !(v > t) : !(v < t);
}

bool ControlWatchers::TestWatcher(ComboRecord& record, float, bool initial, bool mouseActive) {
  // 2. Every code past its threshold (looked at again).
  record.past = 0;
  for (uint32_t i = 0; i < record.combo.count && i < 4; ++i) {
    if (CodePast(record, i, mouseActive)) record.past |= static_cast<uint8_t>(1u << i);
  }
  return Decide(record, initial);
}

bool ControlWatchers::Decide(ComboRecord& record, bool initial) {
  // The time since the record was last brought up to date counts while it
  // was held (this step included).
  Settle(record);
  // 1. Nothing to hold.
  if (record.combo.count == 0) {
    record.held = false;
    record.heldTime = 0.0f;
    return false;
  }
  // 2. Every code past its threshold.
  const uint32_t all = (1u << std::min<uint32_t>(record.combo.count, 4)) - 1u;
  // Three codes give all = 7; past = 5 then means the second code is not past, so the combination
  // is released.
  bool released = record.past != all;
  // 3. A held longer combination that contains every code hides this one.
  for (const ComboRecord* other : record.supersets) {
    if (released) break;
    // This works only if longer combinations were decided and moved before this one; both paths in
    // Advance go from four codes down to one for that.
    released = other->list == 2;
  }
  // 4. Released.
  if (released) {
    record.held = false;
    // frameTime stays, so a short press that ended within the frame still reports its length.
    record.heldTime = 0.0f;
    return false;
  }
  // 5. Held. The frame time counts every step it stays held (settled
  // above), not only the step that ends in a release, so events of other
  // devices in between do not cut it short.
  if (!record.held) {
    record.held = true;
    record.frameTime = 0.0f;
    // A hold found at activation, or while the manager reports having been unfocused, is held
    // without being counted as a press.
    if (!initial && !manager_.WasUnfocused()) ++record.presses;
  }
  return true;
}

void ControlWatchers::Advance(float step, const ChangedControls* changed) {
  clock_ += step;
  const bool mouseActive = manager_.MouseCountsAsActive();  // the windows do not change meanwhile
  if (changed == nullptr || changed->overflow || everything_) {
    // Every record: held ones back to idle, then the longer combinations
    // first.
    for (uint32_t c = 0; c < 4; ++c) {
      while (!held_[c].IsEmpty()) MoveTo(*OwnerOf<ComboRecord>(held_[c].First()), 1);
    }
    // Only the lists were reset. The held flag keeps its old value, so a combination that is still
    // down is not counted as pressed again.
    for (int32_t c = 3; c >= 0; --c) {
      WatchLink* link = idle_[c].First();
      while (link != idle_[c].End()) {
        WatchLink* next = link->next;
        ComboRecord& record = *OwnerOf<ComboRecord>(link);
        if (TestWatcher(record, step, false, mouseActive)) MoveTo(record, 2);
        link = next;
      }
    }
    return;
  }
  // Only what the event can have changed: the records for which a code of
  // its controls crossed its threshold so that all or no longer all of
  // their codes are past, then, longer first, the shorter records under
  // any record that changed.
  ++pass_;
  auto enqueue = [this](ComboRecord* record) {
    // The stamp lets a record in once per pass, though several codes or longer combinations may
    // ask for it.
    if (record->queued == pass_) return;
    record->queued = pass_;
    queue_[std::clamp<uint32_t>(record->combo.count, 1, 4) - 1].push_back(record);
  };
  for (uint32_t i = 0; i < changed->count && i < 8; ++i) {
    auto it = byControl_.find((changed->deviceClass << 24) | changed->indices[i]);
    if (it == byControl_.end()) continue;
    // Codes of one control that differ only in threshold read one value.
    uint32_t lastControl = 0;
    bool haveValue = false;
    float value = 0.0f;
    for (const Use& use : it->second) {
      ComboRecord& record = *use.record;
      const uint8_t all = static_cast<uint8_t>((1u << std::min<uint32_t>(record.combo.count, 4)) - 1u);
      const bool wasAll = record.past == all;
      const uint8_t bit = static_cast<uint8_t>(1u << use.slot);
      const uint32_t code = record.combo.codes[use.slot];
      bool past = false;
      if (ControlCode::ClassOf(code) != ControlCode::kClassMouse || mouseActive) {
        const uint32_t control = code & ~0xF000u;
        if (!haveValue || control != lastControl) {
          haveValue = true;
          lastControl = control;
          value = manager_.GetValue(code);
        }
        const float t = record.thresholds[use.slot];
        past = t < 0.0f ? !(value > t) : !(value < t);
      }
      record.past = past ? (record.past | bit) : (record.past & ~bit);
      // A crossing that leaves the combination incomplete changes nothing: with three codes, past
      // going from 1 to 3 is not enough, but from 3 to 7 is.
      if ((record.past == all) != wasAll) enqueue(&record);
    }
  }
  for (int32_t c = 3; c >= 0; --c) {
    std::vector<ComboRecord*>& queue = queue_[c];
    for (size_t i = 0; i < queue.size(); ++i) {
      ComboRecord& record = *queue[i];
      const bool wasHeld = record.held;
      const bool held = Decide(record, false);
      MoveTo(record, held ? 2 : 1);
      if (held != wasHeld) {
        // A longer combination that starts or ends hides or frees the ones it contains. They have
        // fewer codes, so they join queues this loop reaches later.
        for (ComboRecord* shorter : record.subsets) enqueue(shorter);
      }
    }
    queue.clear();
  }
}

// heldTime runs on across frames. Time not yet settled is lost when the clock and the marks go
// back to 0, so the previous frame must have been closed before.
void ControlWatchers::ResetFrameCounters() {
  clock_ = 0.0f;
  for (uint32_t c = 0; c < 4; ++c) {
    for (WatchList* list : {&idle_[c], &held_[c]}) {
      for (WatchLink* link = list->First(); link != list->End(); link = link->next) {
        ComboRecord& record = *OwnerOf<ComboRecord>(link);
        record.presses = 0;
        record.frameTime = 0.0f;
        record.clockMark = 0.0f;
      }
    }
  }
}

// Held records that saw no further event get their time here: one pressed at 0.004 in a frame of
// 0.016 is credited with the remaining 0.012.
void ControlWatchers::AddRest(float rest) {
  clock_ += rest;
  for (uint32_t c = 0; c < 4; ++c) {
    for (WatchLink* link = held_[c].First(); link != held_[c].End(); link = link->next) {
      Settle(*OwnerOf<ComboRecord>(link));
    }
  }
}

void ControlWatchers::UpdatePhysicalControls() {
  for (WatchLink* link = physical_.First(); link != physical_.End(); link = link->next) {
    PhysicalControl& control = *OwnerOf<PhysicalControl>(link);
    float value = 0.0f;
    for (uint32_t i = 0; i < control.codes_.count && i < 4; ++i) {
      const float v = manager_.GetValue(control.codes_.codes[i]);
      // The value furthest from zero wins and keeps its sign: -0.8 beats 0.5. On a tie the earlier
      // code stays.
      if (i == 0 || std::fabs(v) > std::fabs(value)) value = v;
    }
    control.value_ = value;
  }
}

// Meant to run once per frame, as each run adds the current presses to totalPresses_. Times take
// the longest record while presses add up: frame times of 0.010 and 0.016 give 0.016, and one
// press in each gives 2.
void ControlWatchers::UpdateControlSets() {
  for (WatchLink* link = sets_.First(); link != sets_.End(); link = link->next) {
    ControlSet& set = *OwnerOf<ControlSet>(link);
    float heldTime = 0.0f, frameTime = 0.0f;
    uint32_t presses = 0;
    bool held = false;
    for (const ComboRecord* record : set.records_) {
      heldTime = std::max(heldTime, record->heldTime);
      frameTime = std::max(frameTime, record->frameTime);
      presses += record->presses;
      held = held || record->held;
    }
    set.heldTime_ = heldTime;
    set.frameTime_ = frameTime;
    set.pressesThisFrame_ = presses;
    set.totalPresses_ += presses;
    set.held_ = held;
  }
}

// codes ends with a 0 and must not be null. Each receiver gets the full run; none takes codes away
// from another.
void ControlWatchers::DeliverText(const uint32_t* codes) {
  for (WatchLink* link = receivers_.First(); link != receivers_.End(); link = link->next) {
    InputReceiver& receiver = *OwnerOf<InputReceiver>(link);
    for (const uint32_t* code = codes; *code != 0; ++code) receiver.Push(*code);
  }
}
