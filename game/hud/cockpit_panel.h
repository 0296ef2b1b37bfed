// CockpitPanel (game/interfaces/cockpit_panel.h) is the panel record the
// cockpit keeps.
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

#include "game/interfaces/cockpit_panel.h"
#include "src/core/maths/matrix.h"

class ICockpitUI;
class IUserInterface;
class UIInterfaceRef;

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
