/*
 * Ranks the movies that want text, navigation or pointer input, picks which of them hold each
 * source and hands them the frame's input. UIInputSource::Update drives it: it sorts the receivers
 * if a registration changed, activates or deactivates them around the first exclusive one, then
 * calls the derived class's Poll once and its Deliver for each active receiver. Registration only
 * sets flags; except for Withdraw, gaining and losing a source waits for the next Update.
 * UIInputRouting puts the three sources behind one mutex, so a registration made through it on
 * another thread does not land in the middle of an update.
 */
#include "engine/ui/ui_input_sources.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/ui/ui_movie_definition.h"
#include "engine/ui/ui_movie_interface.h"
#include "src/core/text/string.h"
#include "src/core/window/clipboard.h"

// ---------------------------------------------------------------------------
// The base: ranking and activation.

void UIInputSource::Register(UIMovieInterface* movie, bool wants, bool exclusive, bool raised) {
  if (movie == nullptr) return;
  // A movie already listed keeps its place in order_ and its active flag; only the three flags
  // below change, and Update acts on them later.
  auto it = entries_.find(movie);
  if (it == entries_.end()) {
    it = entries_.emplace(movie, Entry{}).first;
    order_.push_back(movie);
  }
  it->second.wants = wants;
  it->second.exclusive = exclusive;
  it->second.raised = raised;
  resort_ = true;
}

void UIInputSource::SetCapture(UIMovieInterface* movie, bool capturing) {
  auto it = entries_.find(movie);
  if (it == entries_.end()) return;
  it->second.exclusive = capturing;
  it->second.raised = capturing;
  resort_ = true;
}

void UIInputSource::SetWants(UIMovieInterface* movie, bool wants) {
  auto it = entries_.find(movie);
  if (it == entries_.end()) return;
  it->second.wants = wants;
  resort_ = true;
}

// The hook for the movie runs before the one for the last receiver: UIMouseInput sends its button
// releases from the first and lets the controls go in the second, so swapping them would find no
// bound buttons and send nothing.
void UIInputSource::Deactivate(UIMovieInterface* movie, Entry* entry) {
  --active_;
  ReceiverDeactivated(movie);
  if (active_ == 0) LastReceiverDeactivated();
  entry->active = false;
}

void UIInputSource::Withdraw(UIMovieInterface* movie) {
  auto it = entries_.find(movie);
  if (it == entries_.end()) return;
  if (it->second.active) Deactivate(movie, &it->second);
  entries_.erase(it);
  order_.erase(std::find(order_.begin(), order_.end(), movie));
}

bool UIInputSource::Wants(const UIMovieInterface* movie) const {
  auto it = entries_.find(movie);
  return it != entries_.end() && it->second.wants;
}

bool UIInputSource::Exclusive(const UIMovieInterface* movie) const {
  auto it = entries_.find(movie);
  return it != entries_.end() && it->second.exclusive;
}

bool UIInputSource::IsActive(const UIMovieInterface* movie) const {
  auto it = entries_.find(movie);
  return it != entries_.end() && it->second.active;
}

void UIInputSource::Update(float seconds) {
  if (resort_) {
    // Insertion sort: lower priority first; of equals the recently raised
    // first; otherwise the order stays.
    auto before = [this](UIMovieInterface* a, UIMovieInterface* b) {
      return UIInputReceiver::IsBefore({static_cast<int16_t>(a->Definition().priority), entries_[a].raised},
                                       {static_cast<int16_t>(b->Definition().priority), entries_[b].raised});
    };
    // Registered as A (priority 5), B (5, raised) and C (3), the list sorts so: B moves before A,
    // then C before both, giving C, B, A. Later sorts keep B before A, since equals do not move.
    for (size_t i = 1; i < order_.size(); ++i) {
      UIMovieInterface* moving = order_[i];
      size_t j = i;
      while (j > 0 && before(moving, order_[j - 1])) {
        order_[j] = order_[j - 1];
        --j;
      }
      order_[j] = moving;
    }
    resort_ = false;
  }
  int16_t cutOff = kNoCutOff;
  bool cutOffSet = false;
  for (UIMovieInterface* movie : order_) {
    Entry& entry = entries_[movie];
    const int16_t priority = static_cast<int16_t>(movie->Definition().priority);
    // An exclusive receiver is judged before its own cut-off is set, so it does not shut itself
    // out. With priorities 2 (exclusive), 2 and 5 all wanting input, the pointer and text go to
    // both 2s, navigation to the first 2 alone; the 5 gets nothing.
    const bool should = entry.wants && (priority < cutOff || (kind_ == kPointerOrText && priority == cutOff));
    if (should && !entry.active) {
      // Controls are bound before the movie is told. When the sole holder loses the source earlier
      // in this loop and another gains it later, the count touches zero between them, so the
      // controls are unbound and bound afresh.
      if (active_ == 0) FirstReceiverActivated();
      ReceiverActivated(movie);
      entry.active = true;
      ++active_;
    } else if (!should && entry.active) {
      Deactivate(movie, &entry);
    }
    // Only the first exclusive receiver in serving order sets the cut-off, and it does so even
    // when it does not want input itself.
    if (!cutOffSet && entry.exclusive) {
      cutOff = priority;
      cutOffSet = true;
    }
    entry.raised = false;
  }
  // Poll comes after the activations, so a receiver that gained the source this frame already gets
  // this frame's input. It also runs with no active receiver.
  Poll(seconds);
  for (UIMovieInterface* movie : order_) {
    if (entries_[movie].active) Deliver(movie);
  }
}

// ---------------------------------------------------------------------------
// Navigation.

const UINavigationInput::Control UINavigationInput::kControls[kControlCount] = {
    {"UI_Up", "Up", true},
    {"UI_Down", "Down", true},
    {"UI_Scroll_Up", "Scroll_Up", true},
    {"UI_Scroll_Down", "Scroll_Down", true},
    {"UI_Right", "Right", true},
    {"UI_Left", "Left", true},
    {"UI_Select", "Select", false},
    {"UI_Back", "Back", false},
    {"UI_Confirm", "Confirm", false},
    {"UI_CyclePreviousPanel", "CyclePreviousPanel", false},
    {"UI_CycleNextPanel", "CycleNextPanel", false},
};

void UINavigationInput::FirstReceiverActivated() { Initialise(); }

void UINavigationInput::LastReceiverDeactivated() { Shutdown(); }

void UINavigationInput::Initialise() {
  entries_.clear();
  entries_.resize(kControlCount);
  for (uint32_t i = 0; i < kControlCount; ++i) {
    if (source_ != nullptr) entries_[i].control = source_->GetControl(kControls[i].control);
    entries_[i].button = oSymbol(oStringA(kControls[i].button));
    // A control already down when the buttons are bound (the key that
    // opened this menu, still held) is no press here: only its release
    // is sent.
    const InputControl* c = entries_[i].control.Record();
    entries_[i].wasDown = c != nullptr && c->down != 0;
  }
  bound_ = true;
}

void UINavigationInput::Shutdown() {
  entries_.clear();
  anyInput_ = false;
  bound_ = false;
}

void UINavigationInput::ReceiverActivated(UIMovieInterface* movie) { movie->SetReceivingButtons(true); }

void UINavigationInput::ReceiverDeactivated(UIMovieInterface* movie) { movie->SetReceivingButtons(false); }

void UINavigationInput::Poll(float seconds) {
  anyInput_ = false;
  for (uint32_t i = 0; i < entries_.size(); ++i) {
    Entry& e = entries_[i];
    const InputControl* c = e.control.Record();
    const bool down = c != nullptr && c->down != 0;
    // A press and its release inside one frame (a frame longer than the
    // tap) still reach the movie: the press, then the release.
    const bool pressed = c != nullptr && c->presses > 0;
    // A tap shorter than the frame has down and wasDown both false; the press count alone reveals
    // it.
    e.released = !down && (e.wasDown || pressed);
    if (!down) {
      e.accumulator = kRepeatStart;
      e.presses = pressed ? 1 : 0;
    } else {
      e.presses = !e.wasDown || pressed ? 1 : 0;
      if (kControls[i].repeats) {
        // The accumulator starts at -0.3 and has to pass 0.05, hence the longer first delay. With
        // 0.18 s frames it goes to -0.12 (the press itself), to 0.06 (one repeat, 0.01 left), then
        // to 0.19 (three repeats, 0.04 left); the loop makes up for long frames.
        e.accumulator += seconds;
        while (e.accumulator > kRepeatStep) {
          e.accumulator -= kRepeatStep;
          ++e.presses;
        }
      }
    }
    e.wasDown = down;
    anyInput_ = anyInput_ || e.presses > 0;
  }
}

void UINavigationInput::Deliver(UIMovieInterface* movie) {
  // Poll has already moved wasDown on, so presses made while the movie is not loaded or is paused
  // are lost to it, not queued.
  if (!movie->IsLoaded() || movie->IsPauseRequested()) return;
  for (const Entry& e : entries_) {
    for (int32_t p = 0; p < e.presses; ++p) movie->SendInputButton(e.button, 1);
    if (e.released) movie->SendInputButton(e.button, 2);
  }
}

// ---------------------------------------------------------------------------
// The pointer.

void UIMouseInput::FirstReceiverActivated() { Initialise(); }

void UIMouseInput::LastReceiverDeactivated() { Shutdown(); }

void UIMouseInput::Initialise() {
  Shutdown();
  if (source_ != nullptr) {
    wheel_ = source_->GetControl("UI_Mouse_ZAxis");
    for (int i = 0; i < 3; ++i) {
      char name[32];
      std::snprintf(name, sizeof(name), "UI_Mouse_Button%d", i);
      buttons_[i] = source_->GetControl(name);
    }
  }
  records_.push_back(Record{true, 0.5f, 0.5f});
  // Every period with receivers starts with a first update.
  first_ = true;
  bound_ = true;
}

void UIMouseInput::Shutdown() {
  records_.clear();
  wheel_.Reset();
  for (InputControlRef& button : buttons_) button.Reset();
  bound_ = false;
}

void UIMouseInput::Poll(float) {
  hasUpdate_ = false;
  if (ActiveCount() == 0 || source_ == nullptr) return;
  float x = 0, y = 0;
  // Returning here leaves wasDown_ and a hide request untouched: a button let go while the window
  // is inactive is reported as up by the next poll that gets through (a first update aside).
  if (!source_->GetPointerPosition(&x, &y) || y > 1.0f) return;
  bool down[UIPointerState::kButtonCount];
  bool buttonChanged = false;
  for (uint32_t i = 0; i < UIPointerState::kButtonCount; ++i) {
    const InputControl* c = buttons_[i].Record();
    down[i] = c != nullptr && c->down != 0;
    buttonChanged = buttonChanged || down[i] != wasDown_[i];
  }
  // Compared with the raw position of the previous poll, not with the one last sent: while hidden
  // that is -100, which would count as a move each frame and show the pointer again at once.
  const bool changed = buttonChanged || x != polledX_ || y != polledY_;
  polledX_ = x;
  polledY_ = y;
  if (!records_.empty()) {
    records_[0].x = x;
    records_[0].y = y;
  }
  visible_ = !hideRequested_ && (visible_ || changed);
  hideRequested_ = false;
  if (!visible_) x = y = kHiddenPosition;
  UIPointerState state;
  state.present = true;
  state.x = x;
  state.y = y;
  // The first update carries no buttons, yet wasDown_ is set below: a button already held sends no
  // press, only its release later.
  if (first_) {
    state.moved = true;
    first_ = false;
  } else {
    for (uint32_t i = 0; i < UIPointerState::kButtonCount; ++i) {
      if (down[i] != wasDown_[i]) state.buttons[i] = down[i] ? 1 : 2;
    }
    state.moved = x != lastX_ || y != lastY_;
    const InputControl* wheel = wheel_.Record();
    if (wheel != nullptr && wheel->value != 0.0f) {
      state.wheelPresent = true;
      state.wheelDelta = wheel->value * kWheelScale;
    }
  }
  for (uint32_t i = 0; i < UIPointerState::kButtonCount; ++i) wasDown_[i] = down[i];
  lastX_ = x;
  lastY_ = y;
  update_ = state;
  hasUpdate_ = true;
}

UIPointerState UIMouseInput::PlaceOn(const UIMovieInterface* movie, const UIPointerState& state) const {
  UIPointerState placed = state;
  const float x = state.x, y = state.y;
  // Starts as a miss, so each early return before a hit means outside. The button, move and wheel
  // fields are kept, so a movie the pointer is not over still receives them.
  placed.x = placed.y = kMissPosition;
  if (!std::isfinite(x) || !std::isfinite(y)) return placed;
  if (!movie->HitMesh().Triangles().empty()) {
    // A movie in the scene: the ray through the window point.
    UIVector3 origin, direction;
    if (rays_ == nullptr || !rays_->RayAt(x, y, &origin, &direction)) return placed;
    float u = 0, v = 0;
    if (movie->HitTestCoordinates(origin, direction, &u, &v)) {
      placed.x = u;
      placed.y = v;
    }
    return placed;
  }
  const UIMappingMesh& mapping = movie->MappingMesh();
  if (!mapping.Empty()) {
    int32_t width = 0, height = 0;
    // The first triangle's display sets the scale for the whole mesh: x 0.5 on a display 1920
    // pixels wide is looked up at 960.
    const IUIDisplay* display = mapping.Triangles().front().display;
    if (display == nullptr || !display->DisplaySize(&width, &height)) return placed;
    float u = 0, v = 0;
    if (movie->MapPoint(x * static_cast<float>(width), y * static_cast<float>(height), &u, &v)) {
      placed.x = u;
      placed.y = v;
    }
    return placed;
  }
  // A movie on the screen covers the window.
  if (x >= 0.0f && x <= 1.0f && y >= 0.0f && y <= 1.0f) {
    placed.x = x;
    placed.y = y;
  }
  return placed;
}

void UIMouseInput::Deliver(UIMovieInterface* movie) {
  if (!hasUpdate_ || !movie->IsLoaded() || movie->IsPauseRequested()) return;
  movie->SendPointerEvents({PlaceOn(movie, update_)});
}

void UIMouseInput::ReceiverActivated(UIMovieInterface* movie) { movie->SetReceivingMouse(true); }

void UIMouseInput::ReceiverDeactivated(UIMovieInterface* movie) {
  movie->SetReceivingMouse(false);
  UIPointerState release;
  release.present = true;
  release.x = lastX_;
  release.y = lastY_;
  bool any = false;
  for (uint32_t i = 0; i < UIPointerState::kButtonCount; ++i) {
    if (!buttons_[i]) continue;
    release.buttons[i] = 2;
    any = true;
  }
  // Where the pointer last was on this movie.
  if (any) movie->SendPointerEvents({PlaceOn(movie, release)});
}

// ---------------------------------------------------------------------------
// Text entry.

const uint32_t UITextInput::kPasteShortcuts[kShortcutCount][2] = {
    {0x1D, 0x2F},  // Key_LeftControl, V
    {0x6B, 0x2F},  // Key_RightControl, V
    {0x2A, 0x80},  // Key_LeftShift, Key_Insert
    {0x36, 0x80},  // Key_RightShift, Key_Insert
};

// This source overrides neither activation hook, so gaining a receiver does not set it up. Poll
// relies on reader_ existing whenever enabled_ is set.
void UITextInput::Initialise() {
  enabled_ = true;
  reader_ = std::make_unique<InputReceiver>();
  Attach();
}

void UITextInput::Shutdown() {
  enabled_ = false;
  reader_.reset();
  shortcuts_.Clear();
}

void UITextInput::Attach() {
  // Without a device manager neither watches anything; one that goes takes
  // the shortcuts with it and unlinks the reader. Both are set up again
  // once one exists.
  reader_->Link();
  for (const auto& keys : kPasteShortcuts) {
    shortcuts_.AddControl(KeyCombo::Build(ControlCode::Make(ControlCode::kClassKeyboard, 0, 0, 0, keys[0]),
                                          ControlCode::Make(ControlCode::kClassKeyboard, 0, 0, 0, keys[1])));
  }
  if (!shortcuts_.IsActive()) shortcuts_.SetEnabled(true);
}

bool UITextInput::TypeKey(uint32_t code) {
  if (count_ == kRingSize) return false;
  // With head_ 30 and count_ 3 the code goes to slot 1. Keeping a count instead of a tail index
  // lets all 32 slots fill.
  ring_[(head_ + count_) % kRingSize] = code;
  ++count_;
  return true;
}

void UITextInput::Add(uint32_t type, uint32_t value) {
  events_.push_back(UITextEvent{type, value});
  if (type == 3) frame_.push_back(static_cast<char16_t>(value));
}

void UITextInput::Poll(float) {
  events_.clear();
  frame_.clear();
  if (enabled_) {
    if (!reader_->IsLinked() || !shortcuts_.IsActive()) Attach();
    // The loop stops on a full ring before popping, so surplus codes stay in the reader instead of
    // being dropped by TypeKey.
    uint32_t code = 0;
    while (count_ < kRingSize && reader_->Pop(&code)) TypeKey(code);
    if (shortcuts_.PressesThisFrame() > 0) pasteRequested_ = true;
  }
  if (pasteRequested_) {
    // Cleared before the clipboard is read, so a failed paste is not retried. Each return in this
    // block leaves the ring alone: keys typed in the frame of a paste arrive with a later poll.
    pasteRequested_ = false;
    oStringW text;
    if (!Clipboard::HasText() || !Clipboard::GetText(&text)) return;
    const char16_t* units = text.Text();
    for (int32_t i = 0; i < text.Length() && units[i] != u'\r' && units[i] != u'\n' && units[i] != 0; ++i) {
      if (units[i] < 256) Add(3, units[i]);
    }
    return;
  }
  // The editing keys as virtual key codes: backspace, delete, return, left,
  // right, home, end as presses; shift down and up.
  struct KeyEvent {
    uint32_t code, type, value;
  };
  static constexpr KeyEvent kKeys[] = {{0x10000, 0, 8},  {0x10001, 0, 46}, {0x10002, 0, 13},
                                       {0x10005, 0, 37}, {0x10006, 0, 39}, {0x10008, 0, 36},
                                       {0x10009, 0, 35}, {0x1000D, 1, 16}, {0x1001E, 2, 16}};
  while (count_ > 0) {
    const uint32_t code = ring_[head_];
    head_ = (head_ + 1) % kRingSize;
    --count_;
    if (code < 0x10000) {
      Add(3, code);
      continue;
    }
    for (const KeyEvent& key : kKeys) {
      if (key.code == code) Add(key.type, key.value);
    }
  }
}

void UITextInput::Deliver(UIMovieInterface* movie) {
  if (events_.empty() || !movie->IsOpen() || movie->IsPauseRequested()) return;
  movie->SendKeyEvents(events_);
}

// ---------------------------------------------------------------------------
// Routing.

void UIInputRouting::Open(UIMovieInterface* movie, uint32_t flags) {
  const bool raised = (flags & UIMovieDefinition::kExclusiveInput) != 0;
  const bool navigationWanted = (flags & UIMovieDefinition::kWantsNavigation) != 0;
  const bool textWanted = (flags & UIMovieDefinition::kWantsText) != 0;
  const bool pointerExclusive = (flags & UIMovieDefinition::kExclusivePointer) != 0;
  std::lock_guard<std::mutex> hold(lock_);
  // Exclusive and raised need the wanted flag as well, so opening a movie that does not want
  // navigation does not cut others off from it.
  navigation.Register(movie, navigationWanted, navigationWanted && raised, navigationWanted && raised);
  text.Register(movie, textWanted, textWanted && raised, textWanted && raised);
  // Register overwrites all three flags, so the pointer's wants value is read back first; it may
  // have been set before the movie opened.
  pointer.Register(movie, pointer.Wants(movie), pointerExclusive && raised, pointerExclusive && raised);
}

void UIInputRouting::Close(UIMovieInterface* movie) {
  std::lock_guard<std::mutex> hold(lock_);
  navigation.Register(movie, false, false, false);
  text.Register(movie, false, false, false);
  pointer.Register(movie, false, false, false);
}

void UIInputRouting::SetWantsPointer(UIMovieInterface* movie, bool wants) {
  std::lock_guard<std::mutex> hold(lock_);
  pointer.Register(movie, wants, pointer.Exclusive(movie), false);
}

void UIInputRouting::Capture(UIMovieInterface* movie, bool buttons, bool capturing) {
  std::lock_guard<std::mutex> hold(lock_);
  (buttons ? static_cast<UIInputSource&>(navigation) : static_cast<UIInputSource&>(pointer))
      .SetCapture(movie, capturing);
}

void UIInputRouting::Withdraw(UIMovieInterface* movie) {
  // Takes effect at once: an active movie gets its loss notices and button releases inside this
  // call, so it has to be still alive. The sources keep plain pointers, so a movie must be
  // withdrawn before it is destroyed.
  std::lock_guard<std::mutex> hold(lock_);
  text.Withdraw(movie);
  navigation.Withdraw(movie);
  pointer.Withdraw(movie);
}

void UIInputRouting::Update(float seconds) {
  // Held across polling and delivery to the movies. std::mutex is not recursive, so nothing a
  // movie runs synchronously in here may call back into the routing.
  std::lock_guard<std::mutex> hold(lock_);
  text.Update(seconds);
  navigation.Update(seconds);
  pointer.Update(seconds);
}
