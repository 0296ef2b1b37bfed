// The front end's options screens on "OptionsScreen" (options set).
// Leaving ("return") goes to the state named by the owner's text parameter
// "OptionsBackState" (none: the screen stays).
//
// LocalisationOptionsScreenActivity: "UintOptionChanged" (any kind, value)
//   selects language `value` of the start-up resources' list; "Save" makes
//   the selected language's name the player's language and goes to the
//   state "Change Language" (a selection past the list changes nothing and
//   goes nowhere); "Cancel" returns.
//
// Game thread.
#pragma once

#include <cstdint>

#include "engine/ui/ui_handler_sets.h"
#include "game/frontend/ui_screen_activity.h"
#include "game/screens/screen_handlers.h"

class GenericParamTable;
class ICommanderDataService;
class IStellarResourceGroups;

// What the options screens share: the options set, its proxy, returning.
class OptionsScreen : public UiScreenActivity, public IUIOptionsEvents {
 public:
  static constexpr const char* kMovie = "OptionsScreen";
  static constexpr const char* kBackStateName = "OptionsBackState";

  ~OptionsScreen() override;
  void OnMovieOpened() override;
  void OnMovieClosing() override;

  void OnSave() override {}
  void OnCancel() override { Return(); }
  void OnBoolOptionChanged(int32_t option, bool value) override {
    (void)option;
    (void)value;
  }
  void OnUintOptionChanged(int32_t option, uint32_t value) override {
    (void)option;
    (void)value;
  }
  void OnFloatOptionChanged(int32_t option, float value) override {
    (void)option;
    (void)value;
  }
  void OnBindingOptionSelected(int32_t option, int32_t binding) override {
    (void)option;
    (void)binding;
  }
  void OnAxisOptionSelected(int32_t option) override { (void)option; }

  bool Listening() const { return handlers_.AttachedTo() != nullptr; }

 protected:
  OptionsScreen(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  // Goes to the state named by "OptionsBackState".
  void Return();
  GenericParamTable* Params() const { return params_; }

 private:
  GenericParamTable* params_;
  ScreenHandlers handlers_;
};

class LocalisationOptionsScreenActivity final : public OptionsScreen {
 public:
  static constexpr const char* kClassName = "LocalisationOptionsScreenActivity";
  static constexpr const char* kChangeLanguage = "Change Language";
  LocalisationOptionsScreenActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  const UpdatePassInvoker& UpdateList() const override { return ListOf<LocalisationOptionsScreenActivity>(); }

  void OnSave() override;
  void OnUintOptionChanged(int32_t, uint32_t value) override { selectedLanguage_ = value; }
  uint32_t SelectedLanguage() const { return selectedLanguage_; }

 private:
  ICommanderDataService* commanders_;
  IStellarResourceGroups* groups_;
  uint32_t selectedLanguage_ = 0;
};
