// IIndicatorPanel: the cockpit's world-space markers as the HUD panels
// drive them (declared minimal here for the marker layer to implement).
// A panel registers its marker ids under a marker kind, places each
// marker at a world position, shown or hidden, every frame, and sends a
// marker's description (or a list of them) when it changes. Game thread.
#pragma once

#include <cstdint>

#include "engine/ui/ui_value.h"
#include "src/core/maths/matrix_double.h"

// One marker asked for in a list: its kind and where its id goes (-1 when
// none is free).
struct IndicatorRequest {
  int32_t kind = 0;
  int32_t* id = nullptr;
};

class IIndicatorPanel {
 public:
  static constexpr const char* kInterfaceName = "IIndicatorPanel";

  // Writes a fresh id into each of the count slots, for markers of kind.
  virtual void AddIndicators(int32_t kind, int32_t* ids, uint32_t count) = 0;
  virtual void PlaceIndicator(int32_t id, const oVector3d& position, bool visible) = 0;
  // Creates (or updates) one marker from its description ("uid" first).
  virtual void UpdateIndicator(const UIValueRef& marker) = 0;
  virtual void RemoveIndicator(int32_t id) = 0;
  // Gives the ids back; they name no marker afterwards.
  virtual void ReleaseIndicators(const int32_t* ids, uint32_t count) = 0;
  // Ids for a list of markers of several kinds, in one call.
  virtual void AddIndicatorList(const IndicatorRequest* requests, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) AddIndicators(requests[i].kind, requests[i].id, 1);
  }
  // An array of descriptions (possibly empty).
  virtual void UpdateIndicatorsList(const UIValueRef& markers) = 0;
  // One marker of the kind, its id into *id (-1 when none is free).
  virtual void AddIndicator(int32_t kind, int32_t* id) { AddIndicators(kind, id, 1); }
  // Hides markers without giving their ids back (-1 entries are skipped).
  virtual void HideIndicators(const int32_t* ids, uint32_t count) {
    (void)ids;
    (void)count;
  }
  virtual void HideIndicator(int32_t id) { (void)id; }

 protected:
  ~IIndicatorPanel() = default;
};
