// The celestial render module's registrations: at module start-up the
// component factories with their fixed pools (the scene object holder, body
// locations, the star-system scene, star appearance, and the three planet
// and star data components), the object customisation commands, the render
// option activities and the planet resource types; at shutdown the mirror.
// The render-object and render-layer factories by body kind follow star
// appearance (planets, kind 2; stars, kind 1), then the render-object
// factories of rings (3), belts (4) and asteroid clusters (7) over the
// module's one ring-cell model service.
//
// Also the start-up state the module's code shares, built by static
// initialisers before the entry point: the interface ids the render objects
// implement or look up, the class type ids of the scene's component classes,
// three limits of 128, and the "UniversalAddress" value kind.
//
// Start-up and shutdown thread only. A factory that cannot be made leaves
// its key unregistered (and the start-up answers false).
#pragma once

#include <cstdint>

class CelestialRenderModule {
 public:
  CelestialRenderModule();
  ~CelestialRenderModule();
  CelestialRenderModule(const CelestialRenderModule&) = delete;
  CelestialRenderModule& operator=(const CelestialRenderModule&) = delete;

  // Idempotent; false when a registration could not be made.
  bool Register();
  void Unregister();
  bool IsRegistered() const { return registered_; }

  struct State;

 private:
  State* state_ = nullptr;
  bool registered_ = false;
};

bool RegisterCelestialRenderModule();
void UnregisterCelestialRenderModule();

// The pool sizes (elements per block) the start-up gives each class key, 0
// for a key it does not register.
uint32_t CelestialPoolSize(uint32_t classKey);
// The start-up limits (index 0-2): the smaller of 128 and the build's limit
// less one.
uint32_t CelestialStartupLimit(uint32_t index);
