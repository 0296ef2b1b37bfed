/*
 * Tracks the star system under the pointer or at the view's centre, the hovered one and the
 * selected one. HoverStep turns picks into the hovered request, while a press and release, or a
 * centre selection, goes through SelectSystem. Without commit that only flies the camera and
 * remembers the system; with commit it also changes the selection, route and ship destination.
 * Keep holds loaded system data beside the hovered and selected requests.
 */
#include "game/galaxymap/map_selection.h"

#include "game/galaxymap/map_picking.h"
#include "game/galaxymap/map_route_state.h"
#include "game/interfaces/galaxy_map_camera.h"
#include "game/interfaces/galaxy_map_input.h"
#include "game/interfaces/galaxy_map_renderer.h"
#include "game/interfaces/plotted_route.h"

namespace {

bool IsReady(const SystemRequestRef& request) { return request && request.Resolve(); }

}  // namespace

void GalaxyMapSelection::Start(const SystemRequestRef& location, const SystemRequestRef& shipDestination,
                               const Links& links) {
  location_ = location;
  hovered_ = location;
  remembered_ = location;
  // Without a ship destination, selected_ is not assigned here and the location alone seeds the
  // hover.
  if (shipDestination) {
    hovered_ = shipDestination;
    remembered_ = shipDestination;
    selected_ = shipDestination;
  }
  Keep(hovered_, &hoveredSystem_, links);
  Keep(selected_, &selectedSystem_, links);
}

void GalaxyMapSelection::ReleaseAll() {
  pointerPicked_.Release();
  centrePicked_.Release();
  hovered_.Release();
  hoveredSystem_ = StarSystemRef();
  remembered_.Release();
  selected_.Release();
  selectedSystem_ = StarSystemRef();
  pressed_.Release();
  location_.Release();
}

void GalaxyMapSelection::HoverStep(float dt, const Pick& pointerPick, const Pick& centrePick, const Links& links) {
  const bool pad = links.input != nullptr && links.input->IsPadMode();
  const bool transition = links.camera != nullptr && links.camera->IsTransitionRunning();
  if (links.camera != nullptr && links.camera->IsMoving()) {
    // A running transition spares remembered_, so a system stored by SelectSystem can still become
    // the hover fallback afterwards.
    if (links.camera->IsFocusMoving() && !transition) remembered_.Release();
    SystemRequestRef picked;
    if (links.input != nullptr && links.input->IsNear() && centrePick && centrePick(&picked)) centrePicked_ = picked;
  } else if (!pressedFlag_) {
    SystemRequestRef picked;
    if (pointerPick && pointerPick(&picked)) pointerPicked_ = picked;
  }

  // Precedence matters: in pad mode the centre pick beats the pointer pick, then a running linger
  // holds the old hover, and only then does remembered_ apply.
  if (pad && centrePicked_) {
    hovered_ = centrePicked_;
    hoverLinger_ = 0.0f;
  } else if (pointerPicked_) {
    hovered_ = pointerPicked_;
    hoverLinger_ = 0.0f;
    if (!transition) remembered_.Release();
  } else if (hoverLinger_ > 0.0f) {
    hoverLinger_ -= dt;
  } else if (links.input != nullptr && (pad ? links.input->IsNear() : links.input->IsFar())) {
    hovered_ = remembered_;
  } else {
    hovered_.Release();
    hoveredSystem_ = StarSystemRef();
  }

  if (!hovered_ || hovered_->State() == SystemRequest::kNoStar) hoveredSystem_ = StarSystemRef();
  if (IsReady(selected_)) selectionAge_ += dt;
}

void GalaxyMapSelection::PointerPressed() {
  pressedFlag_ = true;
  pressX_ = static_cast<float>(pointerX_);
  pressY_ = static_cast<float>(pointerY_);
  if (IsReady(pointerPicked_)) {
    pressed_ = pointerPicked_;
  } else {
    pressed_.Release();
  }
}

void GalaxyMapSelection::PointerReleased(const Links& links) {
  pressedFlag_ = false;
  // Selects the system captured at press time, so a pick that changes before release cannot
  // redirect the click.
  if (map_picking::IsClick(pressX_, pressY_, pointerX_, pointerY_) && IsReady(pressed_)) {
    const SystemRequestRef system = pressed_;
    SelectSystem(system, false, links);
  }
}

void GalaxyMapSelection::SelectCentredSystem(const Links& links) {
  if (IsReady(centrePicked_)) {
    const SystemRequestRef system = centrePicked_;
    SelectSystem(system, false, links);
  }
}

void GalaxyMapSelection::SelectSystem(const SystemRequestRef& system, bool commit, const Links& links) {
  // An empty or unresolved request yields the zero vector, which then serves as flight target,
  // zoom cell and focus.
  const oVector4 p = IsReady(system) ? system.GetPosition() : oVector4::Zero();
  if (links.camera != nullptr) links.camera->FlyTo(p);
  remembered_ = system;
  if (!commit) return;
  // An empty request is passed on as well; a non-empty one must be pickable.
  if ((!system || map_picking::IsPickable(system)) && links.makeShipDestination) links.makeShipDestination(system);
  selectionAge_ = 0.0f;
  if (links.renderer != nullptr && links.zoomDistance) {
    links.renderer->SetBaseRadius(links.zoomDistance(SystemAddress::CellFromPosition(p, 0)));
  }
  selected_ = system;
  selectionChanged_ = true;
  if (links.renderer != nullptr) links.renderer->SetFocusPosition(p);
  // Must follow the assignment of selected_, which the route is reset to.
  route_.Reset(selected_, {links.ui, links.renderer});
  Keep(hovered_, &hoveredSystem_, links);
  Keep(selected_, &selectedSystem_, links);
  if (links.playerRoute != nullptr) links.playerRoute->Clear();
}

void GalaxyMapSelection::ClearSelection(const Links& links) {
  selected_.Release();
  route_.Reset(selected_, {links.ui, links.renderer});
  selectedSystem_ = StarSystemRef();
}

void GalaxyMapSelection::PlotRouteTo(SystemAddress destination, const IGalaxyMapRoute& plotter, const Links& links) {
  SystemRequestRef first = route_.PlotRouteTo(destination, plotter, links.playerRoute, links.makeShipDestination);
  // An empty result leaves the current selection unchanged.
  if (first) selected_ = first;
}

// Loads only when the address differs from the one held. An unpickable request or absent loader
// leaves *kept untouched, so callers clear it themselves.
void GalaxyMapSelection::Keep(const SystemRequestRef& request, StarSystemRef* kept, const Links& links) {
  if (!map_picking::IsPickable(request) || !links.loadStarSystem) return;
  const SystemAddress address = request.GetAddress();
  if (*kept && (*kept)->Address() == address) return;
  *kept = links.loadStarSystem(address);
}
