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

void ControlSet::Deactivate() {
  WatchList::Remove(&link_);
  for (ComboRecord* record : records_) {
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
    const uint32_t count = std::clamp<uint32_t>(record->combo.count, 1, 4);
    idle_[count - 1].PushBack(&record->link);
    held = TestWatcher(*record, 0.0f, true) || held;
  }
  set.held_ = held;
}

bool ControlWatchers::HasActivity() const { return !physical_.IsEmpty() || !sets_.IsEmpty(); }

bool ControlWatchers::TestWatcher(ComboRecord& record, float step, bool initial) {
  // 1. Nothing to hold.
  if (record.combo.count == 0) {
    record.held = false;
    record.heldTime = 0.0f;
    return false;
  }
  // 2. Every code past its threshold.
  bool released = false;
  const bool mouseActive = manager_.MouseCountsAsActive();
  for (uint32_t i = 0; i < record.combo.count && i < 4 && !released; ++i) {
    const uint32_t code = record.combo.codes[i];
    if (ControlCode::ClassOf(code) == ControlCode::kClassMouse && !mouseActive) {
      released = true;
      break;
    }
    const float v = manager_.GetValue(code);
    const float t = record.thresholds[i];
    released = t < 0.0f ? v > t : v < t;
  }
  // 3. A held longer combination that contains every code hides this one.
  for (uint32_t count = record.combo.count + 1; count <= 4 && !released; ++count) {
    for (WatchLink* link = held_[count - 1].First(); link != held_[count - 1].End() && !released; link = link->next) {
      const ComboRecord& other = *OwnerOf<ComboRecord>(link);
      bool all = true;
      for (uint32_t i = 0; i < record.combo.count && all; ++i) {
        all = std::find(other.combo.codes, other.combo.codes + other.combo.count, record.combo.codes[i]) !=
              other.combo.codes + other.combo.count;
      }
      released = all;
    }
  }
  // 4. Released.
  if (released) {
    if (record.held) record.frameTime += step;
    record.held = false;
    record.heldTime = 0.0f;
    return false;
  }
  // 5. Held. The frame time counts every step it stays held (not only the
  // step that ends in a release), so events of other devices in between do
  // not cut it short.
  if (record.held) {
    record.heldTime += step;
    record.frameTime += step;
  } else {
    record.held = true;
    record.frameTime = 0.0f;
    if (!initial && !manager_.WasUnfocused()) ++record.presses;
  }
  return true;
}

void ControlWatchers::Advance(float step) {
  // 1. Held records back to idle.
  for (uint32_t c = 0; c < 4; ++c) {
    while (!held_[c].IsEmpty()) {
      WatchLink* link = held_[c].First();
      WatchList::Remove(link);
      idle_[c].PushBack(link);
    }
  }
  // 2. Longer combinations first.
  for (int32_t c = 3; c >= 0; --c) {
    WatchList& idle = idle_[c];
    WatchLink* link = idle.First();
    while (link != idle.End()) {
      WatchLink* next = link->next;
      ComboRecord& record = *OwnerOf<ComboRecord>(link);
      if (TestWatcher(record, step, false)) {
        WatchList::Remove(link);
        held_[c].PushBack(link);
      }
      link = next;
    }
  }
}

void ControlWatchers::ResetFrameCounters() {
  for (uint32_t c = 0; c < 4; ++c) {
    for (WatchList* list : {&idle_[c], &held_[c]}) {
      for (WatchLink* link = list->First(); link != list->End(); link = link->next) {
        ComboRecord& record = *OwnerOf<ComboRecord>(link);
        record.presses = 0;
        record.frameTime = 0.0f;
      }
    }
  }
}

void ControlWatchers::AddRest(float rest) {
  for (uint32_t c = 0; c < 4; ++c) {
    for (WatchLink* link = held_[c].First(); link != held_[c].End(); link = link->next) {
      ComboRecord& record = *OwnerOf<ComboRecord>(link);
      record.heldTime += rest;
      record.frameTime += rest;
    }
  }
}

void ControlWatchers::UpdatePhysicalControls() {
  for (WatchLink* link = physical_.First(); link != physical_.End(); link = link->next) {
    PhysicalControl& control = *OwnerOf<PhysicalControl>(link);
    float value = 0.0f;
    for (uint32_t i = 0; i < control.codes_.count && i < 4; ++i) {
      const float v = manager_.GetValue(control.codes_.codes[i]);
      if (i == 0 || std::fabs(v) > std::fabs(value)) value = v;
    }
    control.value_ = value;
  }
}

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

void ControlWatchers::DeliverText(const uint32_t* codes) {
  for (WatchLink* link = receivers_.First(); link != receivers_.End(); link = link->next) {
    InputReceiver& receiver = *OwnerOf<InputReceiver>(link);
    for (const uint32_t* code = codes; *code != 0; ++code) receiver.Push(*code);
  }
}
