// CockpitPanel: one cockpit panel as the cockpit object keeps it: its name,
// the binding of its movie, whether it follows the cockpit displays' power,
// and the state that the cockpit switches and hands over to the cockpit of
// another ship (active, the two shown flags, the visibility mask, powered,
// the focus and selection indexes and one counted reference that travels
// with the state). The panel code owns its panels and registers them with
// the cockpit (ICockpitUI) in its own hooks.
//
// ShieldDisplay: a shield picture in the cockpit (0 the own ship, 1 the
// target): its power, its placement and its value.
//
// StandInCockpitPanel stands for the panels' own classes until they exist:
// a named panel over a movie binding of the same name, registered with a
// cockpit while it lives.
//
// Game thread.
#pragma once

#include <cstdint>
#include <memory>

#include "src/core/maths/matrix.h"
#include "src/core/text/string.h"

class ICockpitUI;
class IUserInterface;
class UIInterfaceRef;

class CockpitPanel {
 public:
  // `binding` may be null (the movie is not there); the panel holds one
  // reference to it.
  CockpitPanel(const char* name, UIInterfaceRef* binding, bool poweredWithCockpit);
  virtual ~CockpitPanel();
  CockpitPanel(const CockpitPanel&) = delete;
  CockpitPanel& operator=(const CockpitPanel&) = delete;

  UIInterfaceRef* GetInterfaceRef() const { return binding_; }
  // The name of the panel's movie (its binding's name; the panel's name
  // without one).
  const char* GetMovieName() const;
  const char* GetName() const { return name_.Text(); }
  bool IsPoweredWithCockpit() const { return poweredWithCockpit_; }

  bool active = true;
  bool shown[2] = {false, false};
  uint32_t visibilityMask = 0;
  bool powered = false;
  int32_t focusIndex = -1;
  int32_t selectionIndex = -1;
  std::shared_ptr<void> heldState;

 private:
  oStringA name_;
  UIInterfaceRef* binding_;
  bool poweredWithCockpit_;
};

class ShieldDisplay {
 public:
  virtual ~ShieldDisplay() = default;
  virtual const char* GetName() const = 0;
  virtual void SetPower(bool on) = 0;
  virtual int32_t GetIndex() const = 0;
  virtual void GetTransform(oMatrix44* out) const = 0;
  virtual float GetValue() const = 0;
};

class StandInCockpitPanel final : public CockpitPanel {
 public:
  // Binds the movie of the panel's name through `ui` (none: no binding)
  // and registers with `cockpit` (none: not registered).
  StandInCockpitPanel(const char* name, IUserInterface* ui, ICockpitUI* cockpit, bool poweredWithCockpit = true);
  ~StandInCockpitPanel() override;

 private:
  ICockpitUI* cockpit_;
};
