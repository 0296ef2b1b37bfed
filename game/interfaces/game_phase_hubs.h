// The application's game phase hubs as services: each tag names one
// SubscriberHub that the application registers under the tag's interface
// id (the implementation pointer is the hub itself), so that components
// bind an UpdateSlot's hub reference to it through their owner. The hubs
// run with the frame time (E with the previous frame's, F during rendering).
#pragma once

struct GamePhaseHubA {
  static constexpr const char* kInterfaceName = "GamePhaseHubA";
};
struct GamePhaseHubB {
  static constexpr const char* kInterfaceName = "GamePhaseHubB";
};
struct GamePhaseHubC {
  static constexpr const char* kInterfaceName = "GamePhaseHubC";
};
struct GamePhaseHubD {
  static constexpr const char* kInterfaceName = "GamePhaseHubD";
};
struct GamePhaseHubE {
  static constexpr const char* kInterfaceName = "GamePhaseHubE";
};
// The first hub of the frame's early passes, run before GamePhaseHubD with
// the frame time.
struct GamePhaseHubH {
  static constexpr const char* kInterfaceName = "GamePhaseHubH";
};
// The render-phase hub, run during rendering with the frame's render
// context (a `const RenderContext*`, null without a device) for each pass.
struct GamePhaseHubF {
  static constexpr const char* kInterfaceName = "GamePhaseHubF";
};
// The view-list hub, run during rendering once the frame's views are
// registered, with the frame's view list (a `const void*` to the
// `FrameViewList`; null in a frame that has none). Its lists hand the
// game's objects to those views.
struct GamePhaseHubG {
  static constexpr const char* kInterfaceName = "GamePhaseHubG";
};
// The application phase hub 5, run in the application step before the game
// step with the frame time.
struct ApplicationPhaseHub5 {
  static constexpr const char* kInterfaceName = "ApplicationPhaseHub5";
};
// The render hand-over hub, run in the render preparation (after the game
// step, before rendering) with the frame time: render-side objects of game
// code are made and released there.
struct RenderHandoverHub {
  static constexpr const char* kInterfaceName = "RenderHandoverHub";
};
// The game-time hub: a SubscriberHub that an object offers to its
// descendants under this tag and runs with the game clock's time step.
struct GameTimeHub {
  static constexpr const char* kInterfaceName = "GameTimeHub";
};
// The frame hub between the frame update and the frame end (the camera
// manager's update runs there), with the frame time.
struct PreFrameEndHub {
  static constexpr const char* kInterfaceName = "PreFrameEndHub";
};
// The activity update hub: the first hub of the game-logic step, run with
// the frame time; the AI commands and duties keep their update lists there.
struct ActivityUpdateHub {
  static constexpr const char* kInterfaceName = "ActivityUpdateHub";
};
// The cockpit visibility hub: run once a frame with the cockpit's hide
// flag (a `bool`, true while the cockpit's overlays are to be hidden).
struct CockpitVisibilityHub {
  static constexpr const char* kInterfaceName = "CockpitVisibilityHub";
};
