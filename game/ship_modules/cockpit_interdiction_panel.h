// CockpitInterdictionComponent (key 0x2F7006D1): the cockpit panel that
// shows an interdiction while the ship's interdiction reports one: a dot
// on the movie's dial towards the pull ("SetParallax" (A, -B, 2.0)), the
// lock gauge ("SetLockedProp") and the two-sided progress bar
// ("SetProgress" (F, 1 - F)), and a gunsight indicator of kind 7 at the
// interdiction's marker unless the marker sits on an object.
//
// The dial angle of a pull at polar angle p off the nose is gain x p up to
// the turning point 2.7488937, past it 2.7488937 - (p - 2.7488937) x 7
// (so a pull from straight behind sits near the centre), clamped to
// [0, maximum dial angle]; the lock is 1 - gain x p / maximum, clamped to
// [0, 1]. It shows and hides as its wanted visibility says whatever its
// suspended byte (no focus). The panel keeps driving the dial until its movie reports that
// hiding is complete, then resets it once to (0, 0, 2.0), 0 and (0, 0).
// A panel whose object's location is not of kind 0 disables itself for
// good when it goes live: it never subscribes, files an indicator or
// shuts anything down.
//
// From its render stage on (unless disabled) the panel has a compass model
// (the definition's compass model from the item's data, with the movie's
// parameters as its source): after each pass that drives the dial it
// points along the gauge direction (its up away from the frame's x axis),
// 24 times its size, at the location, and the per-view submission hands it
// to every view whose planes hold it while the panel drives the dial.
//
// Definition words: 0 panel name, 1 movie file, 2 kind word, 3 view name,
// 4 item name (its data is requested at initialise), 5 compass model name
// (texts), 8 the angle gain, 9 the maximum dial angle (radians).
//
// Game thread; the pass runs in its hub between the game thread's calls,
// the submission from the per-view pass (it only reads).
#pragma once

#include <cstdint>
#include <memory>

#include "game/interfaces/indicator_panel.h"
#include "game/interfaces/item_database.h"
#include "game/ship_modules/cockpit_panel_components.h"
#include "game/ship_modules/cockpit_panel_models.h"
#include "src/core/maths/vector.h"

class ILocation;
class ModelInstance;
class UIMovieBinding;

// The interdiction panel's own mark on its object.
class ICockpitInterdictionPanel {
 public:
  static constexpr const char* kInterfaceName = "ICockpitInterdictionPanel";

 protected:
  ~ICockpitInterdictionPanel() = default;
};

// What the dial shows for a pull direction d (a unit vector in the ship's
// frame).
struct InterdictionDial {
  float a = 0.0f;
  float b = 0.0f;
  float w = 1.0f;
  float locked = 1.0f;
  oVector4 gauge = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
};
InterdictionDial ComputeInterdictionDial(const oVector4& direction, float gain, float maximum);

class CockpitInterdictionComponent final : public CockpitPanelComponent, public ICockpitInterdictionPanel {
 public:
  static constexpr const char* kClassName = "CockpitInterdictionComponent";
  static constexpr uint32_t kClassKey = 0x2F7006D1u;
  static constexpr int32_t kListId = 4;
  static constexpr uint32_t kItemWord = 4;
  static constexpr uint32_t kCompassWord = 5;
  static constexpr uint32_t kGainWord = 8;
  static constexpr uint32_t kMaximumWord = 9;
  static constexpr int32_t kIndicatorKind = 7;
  static constexpr float kTurningPoint = 2.7488937f;
  static constexpr float kDialDepth = 2.0f;
  static constexpr float kCompassSize = 24.0f;

  CockpitInterdictionComponent(GameObject* owner, const void* data);
  ~CockpitInterdictionComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;
  // The render stage: the compass is made at its start and destroyed at
  // its end.
  void OnSecondaryOn() override;
  void OnSecondaryOff() override;

  // CockpitPanel: the own binding.
  UIInterfaceRef* GetInterfaceRef() const override;
  UIMovieMaterial* GetSharedParameters() const override;

  bool Update(float dt);
  // One view's submission: the compass while the panel drives the dial.
  bool SubmitView(const void* view);
  UpdateSlot renderSlot_;
  const ModelInstance* Compass() const { return compass_; }

  bool IsDisabled() const { return disabled_; }
  bool WasActive() const { return wasActive_; }
  int32_t IndicatorNumber() const { return indicator_; }
  const oVector4& GaugeDirection() const { return gauge_; }
  bool OpenedHere() const { return openedHere_; }
  const ItemDataRef& ItemData() const { return itemData_; }

 private:
  void ResetDial();
  // The compass along the gauge direction at the location.
  void PlaceCompass();

  InterfaceRef<IIndicatorPanel> indicators_;
  UIMovieBinding* binding_ = nullptr;
  UIMovieProxy* progressProxy_ = nullptr;
  ItemDataRef itemData_;
  bool openedHere_ = false;
  bool disabled_ = false;
  bool wasActive_ = false;
  int32_t indicator_ = -1;
  oVector4 gauge_ = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
  bool driving_ = false;
  bool drawing_ = false;
  PanelModels models_;
  std::unique_ptr<PanelMovieParams> movieParams_;
  ModelInstance* compass_ = nullptr;
  const ILocation* location_ = nullptr;
};
