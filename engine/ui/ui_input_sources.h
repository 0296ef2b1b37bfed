// The UI's input sources: the pointer (UIMouseInput), the navigation
// buttons (UINavigationInput) and text entry (UITextInput), owned by the
// movie manager. A movie interface registers with the sources its
// definition asks for when it opens and stops wanting them when it closes;
// once a frame each source ranks its receivers (lower priority first, of
// equal priorities the recently raised first, otherwise in registration
// order), decides which hold it (an exclusive receiver cuts off those
// behind it: of higher priority, and in the navigation source of equal
// priority too), binds its controls when the first receiver takes it and
// unbinds them when the last leaves, tells each receiver that gains or
// loses it, then gathers the frame's input and hands it to every receiver
// that holds it.
//
// Navigation: the eleven controls "UI_Up", "UI_Down", "UI_Scroll_Up",
// "UI_Scroll_Down", "UI_Right", "UI_Left", "UI_Select", "UI_Back",
// "UI_Confirm", "UI_CyclePreviousPanel", "UI_CycleNextPanel", sent to the
// movie with "OnInputButton" under their names without "UI_" (the last two
// as "CyclePreviousPanel" and "CycleNextPanel"): one "buttonDown" per press
// of the frame (a held direction or scroll control repeats 0.35 s after it
// went down, then every 0.05 s) and one "buttonUp" when it is let go (a
// tap inside one frame sends both); a control already down when the
// controls are bound sends only its release. Nothing reaches a movie that
// is not loaded or has a pause requested.
// Gaining and losing navigation invoke "ReceivingButtons" with true and
// false, the pointer "ReceivingMouse".
//
// Threads: the game thread that runs the manager's update.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/input/control_watchers.h"
#include "engine/ui/ui_hit_mesh.h"
#include "src/core/input/input_control_ref.h"
#include "src/core/text/symbol.h"

class UIMovieInterface;

// Where the sources find their named input controls (the game's input
// manager).
class IUIControlSource {
 public:
  virtual ~IUIControlSource() = default;
  // An empty reference when there is no control of the name.
  virtual InputControlRef GetControl(const char* name) = 0;
  // The pointer in the program's window, 0 to 1 across it; false without a
  // window or while the window is not the active one.
  virtual bool GetPointerPosition(float* x, float* y) {
    (void)x;
    (void)y;
    return false;
  }
};

// How a routing stack ranks two of its receivers: the lower layer first; of
// equal layers, the first goes before the second only when it alone is
// preferred (recently raised), so two preferred receivers of one layer keep
// their order.
struct UIInputReceiver {
  int16_t layer = 0;
  bool preferred = false;
  static bool IsBefore(const UIInputReceiver& first, const UIInputReceiver& second) {
    if (first.layer != second.layer) return first.layer < second.layer;
    return first.preferred && !second.preferred;
  }
};

class UIInputSource {
 public:
  static constexpr int16_t kNoCutOff = 0x7FFF;
  enum Kind : uint8_t { kPointerOrText = 0, kNavigation = 1 };

  explicit UIInputSource(Kind kind) : kind_(kind) {}
  virtual ~UIInputSource() = default;
  UIInputSource(const UIInputSource&) = delete;
  UIInputSource& operator=(const UIInputSource&) = delete;

  // Adds the movie (at the end of the list) or sets its bytes; marks the
  // list for re-sorting.
  void Register(UIMovieInterface* movie, bool wants, bool exclusive, bool raised);
  // Sets a receiver's exclusive and recently-raised bytes (capture).
  void SetCapture(UIMovieInterface* movie, bool capturing);
  // Sets a receiver's wants-input byte (an unknown movie: nothing).
  void SetWants(UIMovieInterface* movie, bool wants);
  // Takes the movie out: an active receiver is deactivated first.
  void Withdraw(UIMovieInterface* movie);
  void Update(float seconds);

  bool IsActive(const UIMovieInterface* movie) const;
  bool Wants(const UIMovieInterface* movie) const;
  bool Exclusive(const UIMovieInterface* movie) const;
  uint32_t ActiveCount() const { return active_; }
  // The receivers in serving order (as of the last update's sort).
  const std::vector<UIMovieInterface*>& Receivers() const { return order_; }

 protected:
  virtual void Poll(float seconds) { (void)seconds; }
  virtual void Deliver(UIMovieInterface* movie) { (void)movie; }
  virtual void FirstReceiverActivated() {}
  virtual void LastReceiverDeactivated() {}
  virtual void ReceiverActivated(UIMovieInterface* movie) { (void)movie; }
  virtual void ReceiverDeactivated(UIMovieInterface* movie) { (void)movie; }

 private:
  struct Entry {
    bool wants = false, exclusive = false, raised = false, active = false;
  };
  void Deactivate(UIMovieInterface* movie, Entry* entry);

  Kind kind_;
  std::map<const UIMovieInterface*, Entry> entries_;
  std::vector<UIMovieInterface*> order_;
  bool resort_ = false;
  uint32_t active_ = 0;
};

class UINavigationInput final : public UIInputSource {
 public:
  static constexpr uint32_t kControlCount = 11;
  static constexpr float kRepeatStart = -0.3f;  // the accumulator of a control that is up
  static constexpr float kRepeatStep = 0.05f;

  struct Control {
    const char* control;  // the input control's name
    const char* button;   // the name the movie receives
    bool repeats;
  };
  static const Control kControls[kControlCount];

  explicit UINavigationInput(IUIControlSource* controls = nullptr) : UIInputSource(kNavigation), source_(controls) {}
  void SetControlSource(IUIControlSource* controls) { source_ = controls; }
  // Binds the eleven entries in their order (a name the control source does
  // not know still makes an entry, with an empty control that never
  // counts a press); an initialised source is rebuilt, not doubled. The
  // first receiver's activation calls it, the last one's deactivation
  // Shutdown, which lets every entry go.
  void Initialise();
  void Shutdown();
  // The controls are bound (between Initialise and Shutdown).
  bool Bound() const { return bound_; }
  size_t EntryCount() const { return entries_.size(); }
  // The presses the last poll counted for entry `index` (0 past the end),
  // and whether any entry counted one.
  int32_t Presses(size_t index) const { return index < entries_.size() ? entries_[index].presses : 0; }
  bool AnyInput() const { return anyInput_; }

 protected:
  void Poll(float seconds) override;
  void Deliver(UIMovieInterface* movie) override;
  void FirstReceiverActivated() override;
  void LastReceiverDeactivated() override;
  void ReceiverActivated(UIMovieInterface* movie) override;
  void ReceiverDeactivated(UIMovieInterface* movie) override;

 private:
  struct Entry {
    InputControlRef control;
    oSymbol button;
    float accumulator = kRepeatStart;
    int32_t presses = 0;
    bool wasDown = false, released = false;
  };
  IUIControlSource* source_;
  std::vector<Entry> entries_;
  bool bound_ = false;
  bool anyInput_ = false;
};

// One pointer update for a movie, its position in the movie's own
// coordinates (0 to 1 across its view): each button's transition (0 none,
// 1 went down, 2 went up; buttons 0-2), whether it moved and a wheel step.
struct UIPointerState {
  static constexpr uint32_t kButtonCount = 3;
  bool present = false;
  float x = 0, y = 0;
  uint8_t buttons[kButtonCount] = {0, 0, 0};
  bool moved = false;
  bool wheelPresent = false;
  float wheelDelta = 0;
};

// Turns a window point (0 to 1 across the window) into the pointer's ray
// in the space the hit meshes of movies drawn in the scene lie in (the
// game's view of its cameras and geometry).
class IUIPointerRays {
 public:
  virtual ~IUIPointerRays() = default;
  // False when there is no ray (no window or view).
  virtual bool RayAt(float x, float y, UIVector3* origin, UIVector3* direction) const = 0;
};

// While it has receivers and the window is active, the pointer is read
// once a frame: a position below the window (vertically past 1) is not an
// update. It shows once it moves or a button changes and stays shown until
// a hide is asked for (one poll each; hidden it sits at (-100, -100)). The
// first update of a period with receivers only moves it there; later ones
// carry the buttons that went down (1) or up (2), a move when the position
// differs from the one last sent and the wheel's value x 0.025. Receivers
// that are loaded and have no pause requested get the update, at (-1, -1)
// when the position lies outside them. Where a receiver lies decides what
// outside means: a movie drawn in the scene (its hit mesh is not empty) is
// hit by the pointer's ray and gets the movie coordinates of the first
// triangle hit (outside without a ray); a movie whose definition has a
// mapping mesh gets the window point, in display pixels, mapped through it;
// any other movie covers the window.
//
// A movie that loses the pointer is told so ("ReceivingMouse" false) and
// then sent a release of every pointer button the source knows (those whose
// controls are bound), at the position last sent, placed on the movie as an
// update is, so that no button stays pressed in it.
class UIMouseInput final : public UIInputSource {
 public:
  // A pointer of the source: where it was last read, 0 to 1 across the
  // window.
  struct Record {
    bool active = false;
    float x = 0, y = 0;
  };

  explicit UIMouseInput(IUIControlSource* controls = nullptr) : UIInputSource(kPointerOrText), source_(controls) {}
  static constexpr float kWheelScale = 0.025f;
  static constexpr float kHiddenPosition = -100.0f;
  static constexpr float kMissPosition = -1.0f;

  void SetControlSource(IUIControlSource* controls) { source_ = controls; }
  // Binds the wheel and the three buttons and makes the one pointer record,
  // active at the window's centre (0.5, 0.5) until the pointer is first
  // read; Shutdown lets the controls and the records go. The first
  // receiver's activation and the last one's deactivation call them.
  void Initialise();
  void Shutdown();
  bool Bound() const { return bound_; }
  const std::vector<Record>& Pointers() const { return records_; }
  // The next poll hides the pointer.
  void RequestHide() { hideRequested_ = true; }
  // Where pointer rays come from for movies drawn in the scene (null:
  // none; such movies then get every update outside them).
  void SetPointerRays(const IUIPointerRays* rays) { rays_ = rays; }
  // The update as a movie receives it: the window point placed on the
  // movie as above, or (-1, -1) when it lies outside it.
  UIPointerState PlaceOn(const UIMovieInterface* movie, const UIPointerState& state) const;

 protected:
  void Poll(float seconds) override;
  void Deliver(UIMovieInterface* movie) override;
  void FirstReceiverActivated() override;
  void LastReceiverDeactivated() override;
  void ReceiverActivated(UIMovieInterface* movie) override;
  void ReceiverDeactivated(UIMovieInterface* movie) override;

 private:
  IUIControlSource* source_;
  const IUIPointerRays* rays_ = nullptr;
  InputControlRef wheel_;
  InputControlRef buttons_[3];
  bool bound_ = false;
  float lastX_ = -1.0f, lastY_ = -1.0f;      // the position last sent
  float polledX_ = -1.0f, polledY_ = -1.0f;  // the previous poll's
  bool wasDown_[UIPointerState::kButtonCount] = {};
  bool first_ = true, visible_ = false, hideRequested_ = false, hasUpdate_ = false;
  UIPointerState update_;
  std::vector<Record> records_;
};

// A text event for a movie: type 0 a key press (down then up), 1 key down,
// 2 key up, 3 a character; the value a virtual key code or the character.
struct UITextEvent {
  uint32_t type = 0;
  uint32_t value = 0;
  bool operator==(const UITextEvent& o) const { return type == o.type && value == o.value; }
};

// Typed text reaches the source two ways: the keyboard reader, a watcher
// of the input device manager that collects the keyboard's text codes, and
// TypeKey. A paste is asked for by RequestPaste or by one of the paste
// shortcuts (Control+V of either side, Shift+Insert of either side).
// Every poll's events go to each open movie holding the source that has no
// pause requested.
class UITextInput final : public UIInputSource {
 public:
  static constexpr uint32_t kRingSize = 32;
  static constexpr uint32_t kShortcutCount = 4;
  // The paste shortcuts: keyboard key indices, first and second key.
  static const uint32_t kPasteShortcuts[kShortcutCount][2];

  UITextInput() : UIInputSource(kPointerOrText) {}
  // Enables the source, makes its keyboard reader and adds the paste
  // shortcuts in their order; both watch the device manager while it
  // exists (one made later is joined at the next poll).
  void Initialise();
  // Disables the source, destroys the reader and empties the shortcuts.
  void Shutdown();
  bool IsEnabled() const { return enabled_; }
  const ControlSet& PasteShortcuts() const { return shortcuts_; }
  // The keyboard side: one key code (below 0x10000 a character, from
  // 0x10000 the keyboard's editing keys); false when the ring is full (the
  // code is dropped).
  bool TypeKey(uint32_t code);
  bool TypeCharacter(char16_t character) { return TypeKey(character); }
  // The next poll reads the clipboard instead of the ring: the text up to
  // its first carriage return or line feed, characters at or above 256
  // skipped.
  void RequestPaste() { pasteRequested_ = true; }
  // What the last poll read, in typing order: the events, and the
  // characters among them.
  const std::vector<UITextEvent>& FrameEvents() const { return events_; }
  const std::u16string& FrameCharacters() const { return frame_; }

 protected:
  void Poll(float seconds) override;
  void Deliver(UIMovieInterface* movie) override;

 private:
  void Add(uint32_t type, uint32_t value);
  void Attach();
  bool enabled_ = false;
  std::unique_ptr<InputReceiver> reader_;
  ControlSet shortcuts_;
  uint32_t ring_[kRingSize] = {};
  uint32_t head_ = 0, count_ = 0;
  bool pasteRequested_ = false;
  std::vector<UITextEvent> events_;
  std::u16string frame_;
};

// The three sources of one manager. Movies open and close on the game
// thread or, through their "CloseMovie" native, in their advance job: the
// routing's own lock keeps registration apart from the update.
class UIInputRouting {
 public:
  UITextInput text;
  UINavigationInput navigation;
  UIMouseInput pointer;

  void SetControlSource(IUIControlSource* controls) {
    navigation.SetControlSource(controls);
    pointer.SetControlSource(controls);
  }
  // Text entry, then navigation, then the pointer.
  void Update(float seconds);
  // Open: registration from the definition's flag bits (navigation: wants
  // 19, exclusive and raised 19 and 20; text: 18, 18 and 20; pointer:
  // exclusive and raised 9 and 20, its wants byte as the pointer handling
  // set it). Close: nothing wanted, exclusive or raised (the movie loses
  // the sources at the next update). Withdraw: out of all three.
  void Open(UIMovieInterface* movie, uint32_t flags);
  void Close(UIMovieInterface* movie);
  // The pointer handling's wants byte of a movie (none until it is set).
  void SetWantsPointer(UIMovieInterface* movie, bool wants);
  // Capture of the buttons (navigation) or of the pointer.
  void Capture(UIMovieInterface* movie, bool buttons, bool capturing);
  void Withdraw(UIMovieInterface* movie);

 private:
  std::mutex lock_;
};
