/*
 * Fills the panels and popup for one node, or for the system when there is none, and decides when
 * the panel movie is shown. Hovering and picking both end in ShowNodeInfo, which remembers the
 * last node so that an unchanged choice costs nothing and plays no second sound. StereoPanelSwitch
 * works apart from this and keeps its own state.
 */
#include "game/maps/system/system_map_info_panel.h"

#include "game/maps/system/system_map_nodes.h"
#include "game/maps/system/system_map_rows.h"
#include "game/maps/system/system_map_station_texts.h"

namespace system_map {
namespace {

float AlongAxis(const oVector4& a, const oVector4& b) { return a.x() * b.x() + a.y() * b.y() + a.z() * b.z(); }

}  // namespace

void SystemMapInfoPanel::ShowNodeInfo(SystemMapNode* node) {
  // A null last node alone could mean either nothing shown yet or the overview shown; the flag
  // tells them apart, so the first call with null still fills the panel.
  if (node == lastShown_ && shown_) return;
  shown_ = true;
  panels_.ClearPanels();
  UIRef<UIValueArray> rows = UIValueArray::Create(16);
  UIRef<UIValueArray> ships = UIValueArray::Create(4);
  if (node != nullptr) {
    // The popup is anchored at the body's scaled edge on the +x side, not at its centre.
    const oVector4 position = node->Position() + oVector4(node->Radius(false) * node->DisplayScale(), 0.0f, 0.0f, 0.0f);
    oStringA title;
    oStringA subtitle;
    node->GetTitle(title);
    node->GetSubtitle(subtitle);
    const oStringA name = node->GetName();
    panels_.ShowSystemPopup(position, name, title, subtitle);
    if (rows) {
      AddHeaderRow(*rows, name, node->HeaderType());
      node->AddInfoRows(*rows);
    }
    if (ships) node->AddShipRows(*ships);
    panels_.ConfigurePanels(UIValueRef(rows), UIValueRef(ships));
    node->PlaySelectSound();
  } else {
    panels_.HideSystemInfoPopup();
    if (rows) AddSystemOverviewRows(*rows, host_.Facts(), host_.ServerView());
    panels_.ConfigurePanels(UIValueRef(rows), UIValueRef(ships));
  }
  lastShown_ = node;
}

void SystemMapInfoPanel::Hover(SystemMapNode* root, const oVector4& focus, bool cameraHolds) {
  if (cameraHolds) return;
  ShowNodeInfo(root != nullptr ? root->Pick(focus) : nullptr);
}

SystemMapNode* SystemMapInfoPanel::SelectAtScreenPoint(SystemMapNode* root, float x, float y) {
  SystemMapNode* node = root != nullptr ? root->ScreenPick(x, y) : nullptr;
  if (node != nullptr) ShowNodeInfo(node);
  return node;
}

float RemainingDistance(float z, float d) {
  // With d = 10, a depth of -2 gives 10, 4 gives 6 and 12 gives 0.
  if (z < 0.0f) return d;
  if (z >= d) return 0.0f;
  return d - z;
}

void StereoPanelSwitch::Update(bool stereoMode, const oVector4* viewer, const oMatrix44& cameraTransform,
                               float focusDistance, ISystemMapPanelController& panels) {
  bool wanted = true;
  if (stereoMode) {
    if (viewer == nullptr) return;
    const float z = AlongAxis(*viewer - cameraTransform.translation, cameraTransform.rows[2]);
    // The comparison is strict: with the focus at 10, a viewer at depth 6 has 4 left and sees the
    // panel, while one at depth 7 has exactly 3 left and does not.
    wanted = RemainingDistance(z, focusDistance) > kStereoPanelDistance;
  }
  if (wanted == state_) return;
  panels.ShowPanelMovie(wanted);
  state_ = wanted;
}

}  // namespace system_map
