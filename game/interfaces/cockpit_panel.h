// CockpitPanel: one cockpit panel as the cockpit object keeps it (ICockpitUI
// files panels by name): its name, the binding of its movie, whether it
// follows the cockpit displays' power, and the state that the panel's code
// and the cockpit share and that the cockpit hands over to the cockpit of
// another ship: active, the two shown flags (0: the panel is wanted
// visible; 1: the movie has reported its show complete and not yet its
// hide), the element visibility mask (bit i: element i), powered, the focus
// and selection indexes (-1: none), the suspended flag (the panel's code
// drives nothing while it is set) and one counted reference that travels
// with the state.
//
// The panel classes derive from it: a panel whose movie belongs to another
// component answers that component's binding. The shared parameters are
// the binding's movie material (its texture and metrics), from which the
// panel's 3D models take their common parameters; null without a binding.
//
// Game thread.
#pragma once

#include <cstdint>
#include <memory>

#include "src/core/text/string.h"

class UIInterfaceRef;
class UIMovieMaterial;

class CockpitPanel {
 public:
  // `binding` may be null (the movie is not there, or the panel answers
  // another's); the panel holds one reference to it.
  CockpitPanel(const char* name, UIInterfaceRef* binding, bool poweredWithCockpit);
  virtual ~CockpitPanel();
  CockpitPanel(const CockpitPanel&) = delete;
  CockpitPanel& operator=(const CockpitPanel&) = delete;

  virtual UIInterfaceRef* GetInterfaceRef() const { return binding_; }
  virtual UIMovieMaterial* GetSharedParameters() const { return nullptr; }
  // The name of the panel's movie (its binding's name; the panel's name
  // without one).
  const char* GetMovieName() const;
  const char* GetName() const { return name_.Text(); }
  virtual const char* GetViewName() const { return ""; }
  // The panel's definition names kind 1.
  virtual bool IsKindOne() const { return false; }
  bool IsPoweredWithCockpit() const { return poweredWithCockpit_; }

  bool active = true;
  bool shown[2] = {false, false};
  uint32_t visibilityMask = 0;
  bool powered = false;
  int32_t focusIndex = -1;
  int32_t selectionIndex = -1;
  bool suspended = false;
  std::shared_ptr<void> heldState;

 protected:
  // Panels named by their definition name themselves once it can be read.
  void SetName(const char* name) { name_ = name; }

 private:
  oStringA name_;
  UIInterfaceRef* binding_;
  bool poweredWithCockpit_;
};
