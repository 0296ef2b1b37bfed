// StarSystemTestView: the state of the star-system generation test. It
// generates one star system at a time from a held system request, timed,
// and shows it in a DebugTreeMenu: the "Profilers" menu (the system's name
// or seed, three show toggles, the timings, the body counts), the
// "TimeLapseControls" menu (fifteen factors from 0 to 1e13) and the body
// tree "StarSystem_<seed in 16 hex digits>" with every body's lines.
//
// Regenerate makes a new system on the view's service finder with the held
// request (flag 0), asks for the generation mode's level (1, or 2 with the
// system's default key: its address's low word, 0), runs one make-ready step with an unlimited budget (SysGenTime)
// and, once ready, builds the body tree and drops the request. The frame
// update makes a system that was not ready in one step ready, handles
// regeneration, the menu's controls and the time lapse.
//
// A planet's lines come from the generator's records: the class record's
// fractions, temperature, pressure and labels, the ranked gas and surface
// amounts (the three largest, as the planet mapping reads them), the ocean
// measure as the liquid coverage and the interior temperature as the magma
// temperature. Class indices outside their tables print "Error".
//
// The thread that runs the test.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "galaxy/sectors/system_request.h"
#include "game/devtools/debug_tree_menu.h"
#include "game/devtools/test_comet.h"

class ServiceFinder;
class StarSystem;
class SystemBody;
class PlanetBody;

// The controls' presses of one frame.
struct StarSystemTestInput {
  bool up = false, down = false, expand = false, collapse = false, select = false;
  bool cycleToNextMode = false, togglePlanets = false, cycleRenderScale = false;
};

class StarSystemTestView {
 public:
  static constexpr double kSolarRadius = 699500032.0;
  static constexpr double kAUPerMetre = 6.6845873e-12;
  static constexpr double kSphereVolume = 4.1887903;
  static constexpr double kAtmospheresPerPascal = 9.90099e-6;
  static constexpr uint32_t kTimeLapseSteps = 15;

  // What the frame update asks of its owner.
  enum class Outcome { kContinue, kCycleToNextMode };

  // The finder is what new systems look their services up on (it must
  // outlive the view); the request is the system to show first.
  StarSystemTestView(const ServiceFinder* finder, SystemRequestRef request);
  ~StarSystemTestView();
  StarSystemTestView(const StarSystemTestView&) = delete;
  StarSystemTestView& operator=(const StarSystemTestView&) = delete;

  // The two fixed menus, the regeneration when asked, then the body counts
  // appended to "Profilers".
  void BuildMenu(bool regenerate);
  // A new system from the held request (see above).
  void Regenerate();
  // The body tree of the shown system, once: nothing while one exists or
  // while no system is shown.
  void BuildBodyTree();
  // The body's node with its lines and its children's nodes, added under
  // the parent; answers it.
  static DebugMenuNode* AddBodyNode(const SystemBody& body, DebugMenuNode* parent);
  // The planet's class name and its "planet data" node under the parent.
  static void AddPlanetData(const PlanetBody& planet, DebugMenuNode* parent);

  Outcome Update(float dt, const StarSystemTestInput& input);
  // Shuts down the shown system and clears the menu.
  void Shutdown();

  DebugTreeMenu& Menu() { return menu_; }
  StarSystem* System() const { return system_; }
  DebugMenuNode* BodyTree() const { return bodyTree_; }
  const SystemRequestRef& Request() const { return request_; }
  void SetRequest(SystemRequestRef request) { request_ = std::move(request); }

  uint32_t generationMode = 2;
  uint32_t renderScaleIndex = 0;
  float timeLapse = 1.0f;
  float simCalcTime = 0.0f;
  float simRenderTime = 0.0f;
  float sysGenTime = 0.0f;
  float scale = 1.0f;
  bool showComets = false;
  bool showAURanges = false;
  bool drawGalaxyMarkers = false;
  uint64_t seed = 1;
  bool regenerateRequested = false;
  bool planetsShown = false;
  uint32_t stars = 0, planets = 0, terrestrials = 0, jovians = 0, moons = 0, rings = 0;
  // Emptied on regeneration, advanced with the system.
  std::vector<TestComet> comets;

 private:
  void DestroySystem();
  void ShowReadySystem();

  const ServiceFinder* finder_;
  SystemRequestRef request_;
  StarSystem* system_ = nullptr;
  DebugTreeMenu menu_;
  DebugMenuNode* bodyTree_ = nullptr;
};
