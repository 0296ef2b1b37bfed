// CockpitGunsightComponent (key 0x2806402E): the cockpit's gunsight panel.
// It keeps numbered indicators, each an element of the panel's UI movie
// (added, updated, hidden and removed through the movie's indicator
// methods) and a place in the frame of the object's location that the
// callers set. Indicator numbers come from two pools of atlas cells: kinds
// 0 to 8 take a number of pool A (0 .. count A - 1), kinds 9 to 16 one of
// pool B after count A; any other kind, or a pool with none free, gets -1.
// Each pool hands out the next free number after the last one it handed
// out. An indicator's cell is its number's column and row in its pool
// (a pool of 0 columns is read as one column).
//
// Definition words: 0 panel name, 1 movie file, 2 kind word, 3 view name,
// 4 item name (its data is requested at initialise), 5 indicator model
// name (texts), then pool A at words 8-13
// and pool B at words 14-19, each {cell origin x, origin y, cell width,
// cell height (floats), columns, count}.
//
// The panel shows and hides as the panel base drives it (no focus), in
// list phase 4. From its render stage on, each active indicator has a
// billboard of the indicator model (made on its first draw from the item's
// data, with the movie's parameters and its atlas cell as sources): after
// the show and hide step of each frame every visible one is turned to face
// the viewpoint from its place (its up taken from the "Location" camera's
// position), scaled by its pool's scale times its distance, so that it
// keeps its apparent size, and placed in the location's frame; the per-view
// submission then hands it to every view whose planes hold it.
// Game thread; the pass runs in its hub between the game thread's calls,
// the submission from the per-view pass (it only reads).
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "engine/modelparts/uv_scale_offset_binding.h"
#include "game/interfaces/indicator_panel.h"
#include "game/interfaces/item_database.h"
#include "game/ship_modules/cockpit_panel_components.h"
#include "game/ship_modules/cockpit_panel_models.h"
#include "src/core/containers/cyclic_id_pool.h"
#include "src/core/maths/vector.h"

class ICameraStackService;
class ILocation;
class ModelInstance;
class ModuleDefinition;
class UIMovieBinding;

// One pool of atlas cells.
struct GunsightPool {
  float originX = 0.0f;
  float originY = 0.0f;
  float cellWidth = 0.0f;
  float cellHeight = 0.0f;
  uint32_t columns = 1;
  uint32_t count = 0;
};

// One indicator: shown at its place once placed visible.
struct GunsightIndicator {
  bool active = true;
  bool visible = false;
  float scale = 0.0f;
  oVector4 position = oVector4(0.0f, 0.0f, 2000.0f, 0.0f);  // in the location's frame
  // The atlas cell {cell width, cell height, x, y} ("pUVScaleOffset").
  float cell[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // The cell as a source of the view's material, and the billboard (made
  // on its first draw; null before).
  std::unique_ptr<UVScaleOffsetBinding> atlas;
  ModelInstance* instance = nullptr;
};

// The gunsight's indicator numbers: the two pools read from a definition,
// their cyclic ids and the record of every number handed out.
class GunsightIndicators {
 public:
  static constexpr uint32_t kPoolAWord = 8;
  static constexpr uint32_t kPoolBWord = 14;
  static constexpr float kScaleA = 0.375f;
  static constexpr float kScaleB = 0.09375f;

  // Reads both pools; `panel` names the panel in the log line of a pool
  // without columns; `view` names the material each record's atlas cell
  // is set on.
  void Read(const ModuleDefinition& definition, const char* panel, const char* view = nullptr);
  // The next number for a kind (-1 for none), taken from its pool.
  int32_t Take(int32_t kind);
  // Makes the number's record, or marks it active again; a number of
  // neither pool gets none.
  void Register(int32_t number);
  // Gives a number back and clears its record's active byte (a number
  // whose record is not active is not given back again).
  void GiveBack(int32_t number);

  const std::map<int32_t, GunsightIndicator>& Records() const { return records_; }
  std::map<int32_t, GunsightIndicator>& Records() { return records_; }
  const GunsightPool& PoolA() const { return poolA_; }
  const GunsightPool& PoolB() const { return poolB_; }

 private:
  GunsightPool poolA_;
  GunsightPool poolB_;
  CyclicIdPool idsA_{0};
  CyclicIdPool idsB_{0};
  oStringA view_;
  std::map<int32_t, GunsightIndicator> records_;
};

class CockpitGunsightComponent final : public CockpitPanelComponent, public IIndicatorPanel {
 public:
  static constexpr const char* kClassName = "CockpitGunsightComponent";
  static constexpr uint32_t kClassKey = 0x2806402Eu;
  static constexpr int32_t kListId = 4;
  static constexpr uint32_t kItemWord = 4;
  static constexpr uint32_t kModelWord = 5;
  CockpitGunsightComponent(GameObject* owner, const void* data);
  ~CockpitGunsightComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;
  // The render stage: the billboards are drawn from its start and
  // destroyed at its end.
  void OnSecondaryOn() override;
  void OnSecondaryOff() override;

  // CockpitPanel: the own binding.
  UIInterfaceRef* GetInterfaceRef() const override;
  UIMovieMaterial* GetSharedParameters() const override;

  // IIndicatorPanel
  void AddIndicators(int32_t kind, int32_t* ids, uint32_t count) override;
  void AddIndicatorList(const IndicatorRequest* requests, uint32_t count) override;
  void AddIndicator(int32_t kind, int32_t* id) override;
  void RemoveIndicator(int32_t id) override;
  void ReleaseIndicators(const int32_t* ids, uint32_t count) override;
  void HideIndicators(const int32_t* ids, uint32_t count) override;
  void HideIndicator(int32_t id) override;
  void UpdateIndicator(const UIValueRef& marker) override;
  void UpdateIndicatorsList(const UIValueRef& markers) override;
  void PlaceIndicator(int32_t id, const oVector3d& position, bool visible) override;

  bool Update(float dt);
  // The billboards' frame step: made where missing, turned, scaled and
  // placed where visible.
  void Draw();
  // One view's submission: every visible billboard the view's planes hold.
  bool SubmitView(const void* view);
  // The direction the billboards' up is taken from, in the location's
  // frame.
  oVector4 ReferenceDirection(const oMatrix44& frame) const;

  static constexpr const char* kViewpointCamera = "Location";
  UpdateSlot renderSlot_;
  bool IsDrawing() const { return drawing_; }

  const std::map<int32_t, GunsightIndicator>& Indicators() const { return numbers_.Records(); }
  const GunsightPool& PoolA() const { return numbers_.PoolA(); }
  const GunsightPool& PoolB() const { return numbers_.PoolB(); }
  bool OpenedHere() const { return openedHere_; }
  const ItemDataRef& ItemData() const { return itemData_; }

 private:
  UIMovieBinding* binding_ = nullptr;
  UIMovieProxy* indicatorProxy_ = nullptr;
  bool openedHere_ = false;
  GunsightIndicators numbers_;
  ItemDataRef itemData_;
  PanelModels models_;
  std::unique_ptr<PanelMovieParams> movieParams_;
  const ICameraStackService* cameras_ = nullptr;
  const ILocation* location_ = nullptr;
  bool drawing_ = false;
};
