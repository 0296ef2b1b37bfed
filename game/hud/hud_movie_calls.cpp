#include "game/hud/hud_movie_calls.h"

#include "engine/ui/ui_movie_interface.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"

#include <utility>

namespace {

template <typename T>
T* ProxyOf(const IHudPanelBindings& bindings) {
  UIInterfaceRef* binding = bindings.FindPanel(T::kPanelName);
  return binding != nullptr ? binding->GetProxy<T>() : nullptr;
}

}  // namespace

bool GaugePanelProxy::InvokeBare(const char* method) {
  UIMovieInterface* target = Target();
  return target != nullptr && target->Invoke(oSymbol(oStringA(method)), UIRef<UIValueArray>());
}

bool GaugePanelProxy::SetFuelLevels(const UIValueRef& a, const UIValueRef& b, const UIValueRef& c, const UIValueRef& d,
                                    const UIValueRef& jumpCost, const UIValueRef& usage) {
  UIMovieInterface* target = Target();
  if (target == nullptr) return false;
  UIRef<UIValueArray> args = UIValueArray::Create(6);
  if (!args) return false;
  for (const UIValueRef* value : {&a, &b, &c, &d, &jumpCost, &usage}) args->Append(*value);
  return target->Invoke("SetFuelLevels", std::move(args));
}

bool HUDRingProxy::SendList(const char* method, const UIValueRef& list) {
  if (!list) return false;
  const UIRef<UIValueArray> array = list->AsArray();
  if (!array || array->Count() == 0) return false;
  return Invoke(method, list);
}

HudPanelProxies GetHudPanelProxies(const IHudPanelBindings& bindings) {
  HudPanelProxies proxies;
  proxies.external = ProxyOf<ExternalDataPanelProxy>(bindings);
  proxies.internal = ProxyOf<InternalDataPanelProxy>(bindings);
  proxies.info = ProxyOf<InfoPanelProxy>(bindings);
  proxies.fuelScoop = ProxyOf<FuelScoopGaugeProxy>(bindings);
  proxies.gauge = ProxyOf<GaugePanelProxy>(bindings);
  proxies.ring = ProxyOf<HUDRingProxy>(bindings);
  proxies.services = ProxyOf<ServicesPanelProxy>(bindings);
  proxies.comms = ProxyOf<CommsPanelProxy>(bindings);
  return proxies;
}

void SendTargetToPanels(GaugePanelProxy* gauge, ExternalDataPanelProxy* external, const UIValueRef& target) {
  if (gauge != nullptr) gauge->SetTarget(target);
  if (external != nullptr) external->SetTarget(target);
}

bool GaugePanelProxy::ClearTargetedSystem() { return Target()->Invoke("ClearTargetedSystem", nullptr); }

bool ExternalDataPanelProxy::ClearTargetModule() { return Target()->Invoke("ClearTargetModule", nullptr); }

bool GaugePanelProxy::ClearTarget() { return Target()->Invoke("ClearTarget", nullptr); }

bool ExternalDataPanelProxy::ClearTarget() { return Target()->Invoke("ClearTarget", nullptr); }

bool ExternalDataPanelProxy::HidePopup() { return Target()->Invoke("HidePopup", nullptr); }

bool GaugePanelProxy::ClearScoopData() { return Target()->Invoke("ClearScoopData", nullptr); }

bool GaugePanelProxy::HideCargoScoopMessage() { return Target()->Invoke("HideCargoScoopMessage", nullptr); }

bool GaugePanelProxy::HighlightCompass() { return Target()->Invoke("HighlightCompass", nullptr); }

bool GaugePanelProxy::ClearCruiseInfo() { return Target()->Invoke("ClearCruiseInfo", nullptr); }

bool ExternalDataPanelProxy::HideJumpingPanel() { return Target()->Invoke("HideJumpingPanel", nullptr); }

bool InternalDataPanelProxy::HidePopup() { return Target()->Invoke("HidePopup", nullptr); }

bool InternalDataPanelProxy::HideJumpingPanel() { return Target()->Invoke("HideJumpingPanel", nullptr); }
