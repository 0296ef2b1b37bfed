// FlightHud: the cockpit of the flying ship, for flighttest's --hud and
// --cockpit. The UI kit, the UI value pool and the game's UI services run
// the stand-in cockpit panel movies, compiled from their documents in the
// folder given (data/standin/ui) as the services load them. The cockpit
// object is the ships overlay's "StandInShipCockpit" (the cockpit UI,
// gunsight and HUD components, the "CockpitUI" machine and the pilot
// figure's motion graph and pilot animation), made under the ship; its
// gunsight panel opens its own movie ("StandInGunsight", whose calls can
// be watched as the panels' are) through the UI services, and so does
// each of its panel components (one for each panel movie), which the
// cockpit files as its panels, so its HUD finds the panels' proxies at
// activation; once live each panel is wanted shown and its displays are
// powered. The cockpit's sound is
// the tool's stand-in (FlightHud::Audio), which keeps the screens it is
// told of.
//
// Each HUD report is one line read from the movies' value trees (the
// arguments each movie keeps of the latest call of each method): the
// target's name, legal status and distance, the contact count, the latest
// message, the central warning, the compass, the jumping info, the
// destinations, the local legal status, the ring's current fire group,
// weapon count and the weapon states and read-outs last sent to it, the
// cockpit's markers (the numbers its gunsight panel holds of each of its
// two pools, "A+B", and how many of them are placed in view), the
// status panel's page, power levels, the pilot's
// shares of power and the power inputs indicated, cargo capacity and rows, latest scoop message and fuel
// usage, the options panel's rows and its lights row's value, and the
// location markers. Each cockpit report is the
// cockpit's state: its machine state, display mode, power, the HUD's full
// updates since the previous report, its screens (built without a
// graphics manager, as for a cockpit drawn elsewhere), the highest boot
// mosaic of a booting screen, the highest glitch intensity of any frame
// and the screens' draws into the cockpit view since the previous report,
// and the pilot figure ("pilot 1" with the graph's throttle and stick
// deflection once its graph runs with the pilot's drivers, else
// "pilot 0"); a reboot the script asked for adds a
// line once it ends, with the first screen's mosaic at its first frame,
// at the first frame past the mosaic's delay and at its last frame.
//
// Game thread; the movies advance on the job system's workers, and each
// Frame waits for them, so a report reads settled trees. Owns the UI kit
// and the value pool while started.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/replication/game_object_handle.h"

class GameObject;
class o3dDevice;
class o3dxEffectSystem;
class IAudioCockpitControl;
class ICameraStackService;
class IUserInterface;
class IViewHeadTransform;
class ICockpitUI;

namespace flighttest {

class FlightHud {
 public:
  // The cockpit object's prototype in the ships overlay.
  static constexpr const char* kCockpitPrototype = "StandInShipCockpit";

  FlightHud();
  ~FlightHud();
  FlightHud(const FlightHud&) = delete;
  FlightHud& operator=(const FlightHud&) = delete;

  // The UI over the movie documents' folder, and the panels' movies asked
  // to open; false with a reason. `watched` names the calls TakeCalls
  // reports, as "<panel>.<method>" (a name that is not one of the panels'
  // is refused); with keepCalls the calls of the latest frame in which the
  // movies took any are kept for Dump.
  bool Start(const std::string& uiSource, std::string* error, const std::vector<std::string>& watched = {},
             bool keepCalls = false);
  // One UI frame, its movie jobs waited for.
  void Frame(float dt);
  // Every panel's movie offers its list: the cockpit can hand out proxies.
  bool PanelsReady() const;
  // The cockpit's sound (the tool's stand-in), for the world's registry.
  IAudioCockpitControl* Audio();
  // The UI services, for the world's registry: the cockpit's gunsight
  // panel opens its movie through them.
  IUserInterface* UserInterface();
  // The HUD's view while no graphics manager runs, for the world's
  // registry (the weapons panel places its markers through it): one
  // camera stack, "FlightTestCockpitView", at the followed ship's place
  // looking along its nose, a vertical field of view of 1 radian over
  // 1280 x 720; a point is on screen when it lies at least 1 m ahead and
  // inside the frame (0 to 1 across and down).
  IViewHeadTransform* ViewTransform();
  ICameraStackService* ViewStacks();
  void FollowShip(const GameObjectHandle& ship);
  // The cockpit object, made but not yet live, is the one reported; false
  // when it offers no ICockpitUI.
  bool AttachPanels(GameObject* cockpit);
  // The cockpit is live: each of its panels of the panel movies is wanted
  // shown, its displays are powered and, for the cockpit reports, its
  // screens built; false when it lacks one of those panels.
  bool CockpitLive(GameObject* cockpit, bool screens);
  // Both reboot (kind 0) or glitch (kind 1) every screen of the cockpit.
  void TriggerScreens(int32_t kind);
  // The right panel's movie tells its listeners the message with one
  // number ("InternalOnPanel" for a tab shown, "ComboOptionSelected" for
  // an options row chosen, "ChangeStatusPanel" for a status page step),
  // delivered with the next frame; with two unsigned numbers
  // ("ModuleGroupSelected" for a fire groups page cell: the slot, then the
  // group).
  void PanelEvent(const char* message, int32_t value);
  void PanelEvent(const char* message, int32_t value, int32_t second);
  // The functions tab's slider row stepped up or down
  // ("SliderOptionSelected" with the row and a flag).
  void PanelSlider(int32_t row, bool up);
  // The left panel's movie tells its listeners the tab shown
  // ("ExternalOnPanel"), delivered with the next frame.
  void ExternalPanelTab(int32_t tab);
  // Takes in the status panel's web replies (the missions tab's fines
  // and vouchers) that have come; whether one is still out.
  bool AwaitsWebReplies();
  // Dump's pictures: drawn on the device with its effects, at the HUD's
  // size (1280 x 720); false with a reason when they cannot be.
  bool OpenPictures(o3dDevice* device, o3dxEffectSystem* effects, std::string* error);
  // The watched calls the movies took since the previous take: for each
  // panel in turn (in the order Start's list of panels has them) its calls
  // in the order its movie took them, "<panel>.<method> <arguments>". The
  // last call of a method in a frame shows its arguments as the movie
  // keeps them ([a, b], objects in full); an earlier one of the same frame
  // as the kit traced it (objects as "[object]").
  std::vector<std::string> TakeCalls();
  // The report line of the HUD at flight time t.
  std::string Report(double t) const;
  // The value tree of each panel movie (each member the movie keeps, one
  // "<name> = <value>" line, in name order) written to
  // "<folder>/<panel>.txt", the panels in the order Start opens them, and
  // with Start's keepCalls the calls of the latest frame in which the
  // movies took any, in TakeCalls' order and form, to
  // "<folder>/calls.txt"; each file's path and line count appended to
  // written. False with a reason when a file cannot be written.
  // Each file name has `suffix` before its ".txt". Once OpenPictures
  // succeeded every panel movie is also drawn as it shows, in the same
  // order, to "<folder>/<panel>.png" (`suffix` before ".png"), its path,
  // size and the number of pixels drawn (not black) appended as "<path>
  // <width>x<height> drawn <n>", and the device's records of the draws
  // that made it to "<folder>/<panel>.draws.txt" (one line each, as
  // HudPicture::Write gives them), appended as "<path> <draws>".
  bool Dump(const std::string& folder, std::vector<std::string>* written, std::string* error,
            const std::string& suffix = "") const;
  // The report line of the cockpit at flight time t.
  std::string CockpitReport(double t);
  // The panels go and the movies close; the UI lets go (after the cockpit
  // object).
  void Stop();

  struct Parts;

 private:
  // The watched calls of the frame from the kit's record.
  void TakeTracedCalls();

  std::unique_ptr<Parts> parts_;
};

}  // namespace flighttest
