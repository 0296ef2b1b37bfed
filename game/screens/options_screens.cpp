#include "game/screens/options_screens.h"

#include "engine/activities/activity_owner.h"
#include "engine/activities/code_state_machine.h"
#include "engine/objects/generic_param_table.h"
#include "engine/replication/object_log.h"
#include "engine/startup_resources/stellar_resource_manager.h"
#include "engine/ui/ui_movie_interface.h"
#include "game/interfaces/commander_data_service.h"

namespace {

class OptionsProxy final : public UIMovieProxy {
 public:
  using UIMovieProxy::UIMovieProxy;
  static uint32_t TypeId() {
    static const uint32_t id = NextTypeId();
    return id;
  }
  static const char* const* Methods() { return UIMethodLists::kOptions; }
};

}  // namespace

// --- OptionsScreen ------------------------------------------------------------

OptionsScreen::OptionsScreen(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UiScreenActivity(owner, block, words, kMovie, kMovie, kMovie),
      params_(owner != nullptr ? owner->LookupInterface<GenericParamTable>() : nullptr),
      handlers_(static_cast<IUIOptionsEvents*>(this), &UIHandlerSets::AddOptionsHandlers) {}

OptionsScreen::~OptionsScreen() { handlers_.Detach(Binding().Interface()); }

void OptionsScreen::OnMovieOpened() {
  if (Binding().GetProxy<OptionsProxy>() == nullptr) return;
  handlers_.Attach(Binding().Interface());
}

void OptionsScreen::OnMovieClosing() { handlers_.Detach(Binding().Interface()); }

void OptionsScreen::Return() {
  const ParamValueRef value = params_ != nullptr ? params_->Get(kBackStateName) : ParamValueRef();
  if (!value || &value->GetKind() != &ParamText::Kind()) return;
  const oStringA& name = static_cast<const TypedParamValue<ParamText>*>(value.Get())->value;
  if (!name.IsEmpty() && StateMachine() != nullptr) StateMachine()->GoToStateByName(name.Text());
}

// --- LocalisationOptionsScreenActivity ----------------------------------------

LocalisationOptionsScreenActivity::LocalisationOptionsScreenActivity(IActivityOwner* owner, const uint32_t* block,
                                                                     uint32_t words)
    : OptionsScreen(owner, block, words),
      commanders_(owner != nullptr ? owner->LookupInterface<ICommanderDataService>() : nullptr),
      groups_(owner != nullptr ? owner->LookupInterface<IStellarResourceGroups>() : nullptr) {}

void LocalisationOptionsScreenActivity::OnSave() {
  const oArray<StartupLanguagePair>* languages = groups_ != nullptr ? &groups_->GetMainList() : nullptr;
  if (languages == nullptr || selectedLanguage_ >= languages->Count()) {
    static bool said = false;
    if (!said) ObjectLogFormat(0, "UI: language %u is not one of the list; nothing changed", selectedLanguage_);
    said = true;
    return;
  }
  if (commanders_ != nullptr) commanders_->SetPlayerLanguageKey((*languages)[selectedLanguage_].name);
  if (StateMachine() != nullptr) StateMachine()->GoToStateByName(kChangeLanguage);
}
