// The cockpit's panel components: each drives one UI movie panel (shows and
// hides it, gives it focus) from the panel state that other code writes
// through the panel record (CockpitPanel), and learns from the movie when
// it has finished showing or hiding.
//
// CockpitPanelComponent is their base: the panel record (filed by name
// with the cockpit's ICockpitUI on the own object from initialisation to
// shut down), the visibility handlers ("ShowComplete" sets the movie's
// shown flag, "HideComplete" clears it, "ElementVisible" (index, flag)
// sets or clears one bit of the element mask; an index outside 0-31 is
// ignored) and the applied visibility and focus, which change only when
// their movie call is made, so that each change is sent once.
//
// Definition words: 0 the panel's name, 1 the movie file name, 2 the kind
// word, 3 the view name (texts through ModuleDefinition's checks).
//
// CockpitChatWindowComponent (key 0x8398965D) shows, hides and focuses the
// comms panel's movie (ICommsPanel on the same object): its binding and
// shared parameters are that panel's, and a focus change raises or lowers
// the comms panel's counter. It drives nothing while the application
// clock's hold flag or the panel's suspended flag is set.
//
// CockpitModuleComponent (key 0x5A58090B) owns its movie binding (the
// definition's movie file and view name), opens it when it goes live
// unless it is open already, and closes it at shut down only when it
// opened it. "FocusOn" goes without an argument and tells nobody.
//
// Per frame (both): "Show" when the wanted visibility turned on; the focus
// ("FocusOn" for an index of 0 or more, "FocusOff" for a negative one) when
// it changed; then "Hide" when the wanted visibility turned off. So a panel
// shown and focused in one frame gets "Show" before "FocusOn", and one
// hidden with its focus cleared gets "FocusOff" before "Hide". A movie
// without every method of a list ("Hide", "Show"; "FocusOff", "FocusOn")
// when the panel goes live gets no calls of that list.
//
// Game thread; the passes run in their hub between the game thread's
// calls.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "engine/ui/ui_handler_sets.h"
#include "engine/ui/ui_interface_node.h"
#include "game/interfaces/cockpit_panel.h"
#include "game/interfaces/cockpit_ui.h"
#include "game/interfaces/comms_panel.h"
#include "src/core/app/subscriber_hub.h"

class ApplicationClock;
class UIMovieBinding;
class UIMovieProxy;

class CockpitPanelComponent : public ComponentBase,
                              public CockpitPanel,
                              public IUIVisibilityEvents,
                              private UIInterfaceListener {
 public:
  static constexpr uint32_t kPoolSize = 32;
  static constexpr uint32_t kNameWord = 0;
  static constexpr uint32_t kMovieWord = 1;
  static constexpr uint32_t kKindWord = 2;
  static constexpr uint32_t kViewWord = 3;

  CockpitPanelComponent(GameObject* owner, const void* data);
  ~CockpitPanelComponent() override;

  // Initialise: the panel is named by its definition and filed with the
  // cockpit.
  void OnAttached() override;

  // CockpitPanel.
  const char* GetViewName() const override;
  bool IsKindOne() const override;

  // The movie's visibility events.
  void OnShowComplete() override { shown[1] = true; }
  void OnHideComplete() override { shown[1] = false; }
  void OnElementVisible(uint32_t element, bool visible) override;

  bool WantedVisible() const { return shown[0]; }
  void SetWantedVisible(bool visible) { shown[0] = visible; }
  bool MovieShown() const { return shown[1]; }
  bool AppliedVisible() const { return appliedVisible_; }
  int32_t AppliedFocusIndex() const { return appliedFocus_; }
  bool IsFiled() const { return filed_ != nullptr; }

  UpdateSlot slot_;

 protected:
  // The definition's text at a word ("" when it does not read).
  const char* DefinitionText(uint32_t word) const;
  // The wait of readiness phase 1 for a binding's movie.
  static bool AppendMovieWait(ReadinessReporter& reporter, const UIInterfaceRef* binding, const char* name);
  // The two lists' proxies of a binding (null where its movie lacks a
  // method).
  void TakeProxies(UIInterfaceRef* binding);
  // Listens to a movie's events (none for null), leaving any other.
  void AttachTo(UIInterfaceNode* movie);
  void StopListening();
  // One frame's calls; `focusArgument` sends the index with "FocusOn".
  // Answers +1 when focus was given, -1 when it was taken, 0 otherwise.
  int32_t Drive(bool focusArgument);
  void Unfile();

  UIMovieProxy* showProxy_ = nullptr;
  UIMovieProxy* focusProxy_ = nullptr;

 private:
  const UIHandlerTable* Handlers() const override { return &handlers_; }
  void* HandlerOwner() override { return static_cast<UIEventOwner*>(static_cast<IUIVisibilityEvents*>(this)); }

  UIHandlerTable handlers_;
  InterfaceRef<ICockpitUI> provider_;
  ICockpitUI* filed_ = nullptr;
  UIInterfaceNode* listenedTo_ = nullptr;
  bool appliedVisible_ = false;
  int32_t appliedFocus_ = -1;
};

class CockpitChatWindowComponent final : public CockpitPanelComponent {
 public:
  static constexpr const char* kClassName = "CockpitChatWindowComponent";
  static constexpr uint32_t kClassKey = 0x8398965Du;

  CockpitChatWindowComponent(GameObject* owner, const void* data);
  ~CockpitChatWindowComponent() override;

  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // CockpitPanel: the comms panel's.
  UIInterfaceRef* GetInterfaceRef() const override;
  UIMovieMaterial* GetSharedParameters() const override;

  bool Update(float dt);

 private:
  InterfaceRef<ICommsPanel> comms_;
  const ApplicationClock* clock_ = nullptr;
};

class CockpitModuleComponent final : public CockpitPanelComponent {
 public:
  static constexpr const char* kClassName = "CockpitModuleComponent";
  static constexpr uint32_t kClassKey = 0x5A58090Bu;
  static constexpr int32_t kListId = 4;

  CockpitModuleComponent(GameObject* owner, const void* data);
  ~CockpitModuleComponent() override;

  // The binding is made once the definition can be read.
  void OnAttached() override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // CockpitPanel: the own binding.
  UIInterfaceRef* GetInterfaceRef() const override;
  UIMovieMaterial* GetSharedParameters() const override;

  bool Update(float dt);
  bool OpenedHere() const { return openedHere_; }

 private:
  UIMovieBinding* binding_ = nullptr;
  bool openedHere_ = false;
};
