// The page interfaces through which the cockpit's side movies talk back:
// a page is a listener on one movie whose handler table turns each of the
// movie's messages into one operation. ExternalPanelPage serves the left
// movie ("ExternalDataPanel"), InternalPanelPage the right one
// ("InternalDataPanel"), ServicesPanelPage the services movie
// ("ServicesPanel", its "ButtonPressed"). Every operation of the bases
// does nothing: a page overrides what it handles. Several pages may listen
// on one movie; each hears every message of it.
//
// Arguments read as the handler sets read them (a missing argument or one
// of another kind reads 0). Game thread, as the movie's events are
// delivered.
#pragma once

#include <cstdint>

#include "engine/ui/ui_handler_sets.h"
#include "engine/ui/ui_interface_node.h"

class ExternalPanelPage : public IUITargetPanelEvents, public UIInterfaceListener {
 public:
  ExternalPanelPage() { UIHandlerSets::AddTargetPanelHandlers(&table_); }
  const UIHandlerTable* Handlers() const override { return &table_; }
  void* HandlerOwner() override { return static_cast<UIEventOwner*>(this); }

  void OnTargetHighlighted(uint32_t, uint32_t) override {}
  void OnTargetSelected(uint32_t, uint32_t) override {}
  void OnTargetModuleHighlighted(uint32_t) override {}
  void OnTargetModuleSelected(uint32_t) override {}
  void OnTargetCargoSelected(uint32_t, int32_t) override {}
  void OnRequestFullTargetDetails(uint32_t, uint32_t) override {}
  void OnLocationSelected(uint32_t) override {}
  void OnExternalOnPanel(int32_t) override {}
  void OnExternalOnPopup(int32_t) override {}
  void OnExternalPopupRowSelected(int32_t) override {}
  void OnCancelJump() override {}
  void OnShowGalaxyMap() override {}
  void OnShowSystemMap() override {}
  void OnMissionSelected(int32_t, uint32_t, uint32_t) override {}

 private:
  UIHandlerTable table_;
};

class InternalPanelPage : public IUISystemsPanelEvents, public UIInterfaceListener {
 public:
  InternalPanelPage() { UIHandlerSets::AddSystemsPanelHandlers(&table_); }
  const UIHandlerTable* Handlers() const override { return &table_; }
  void* HandlerOwner() override { return static_cast<UIEventOwner*>(this); }

  void OnToggleModuleState(uint32_t) override {}
  void OnModulePriority(uint32_t, int32_t) override {}
  void OnCargoSelected(uint32_t, int32_t) override {}
  void OnModifyCapacitorRechargeWeight(int32_t, float) override {}
  void OnModuleGroupSelected(uint32_t, uint32_t) override {}
  void OnRefreshFireGroupData() override {}
  void OnInternalOnPanel(int32_t) override {}
  void OnComboOptionSelected(int32_t) override {}
  void OnSliderOptionSelected(int32_t, bool) override {}
  void OnNullOptionSelected(int32_t) override {}
  void OnInternalOnPopup(int32_t) override {}
  void OnInternalPopupRowSelected(int32_t) override {}
  void OnInternalPopupRangeSelected(int32_t, int32_t) override {}
  void OnHopperItemSelected(int32_t) override {}
  void OnBinItemSelected(int32_t) override {}
  void OnChangeStatusPanel(int32_t) override {}
  void OnSystemFactionSelected(uint32_t, uint32_t) override {}
  void OnSystemFactionDeselected(uint32_t, uint32_t) override {}

 private:
  UIHandlerTable table_;
};

class ServicesPanelPage : public IUIButtonEvents, public UIInterfaceListener {
 public:
  ServicesPanelPage() { UIHandlerSets::AddButtonHandler(&table_); }
  const UIHandlerTable* Handlers() const override { return &table_; }
  void* HandlerOwner() override { return static_cast<UIEventOwner*>(this); }

  void OnButtonPressed(int32_t) override {}

 private:
  UIHandlerTable table_;
};
