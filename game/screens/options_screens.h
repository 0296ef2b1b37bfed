// The front end's options screens on "OptionsScreen" (options set).
// Leaving ("return") goes to the state named by the owner's text parameter
// "OptionsBackState" (none: the screen stays).
//
// LocalisationOptionsScreenActivity: record words 0 title (text), 1 the
//   language row's callback id, 2 its label (text). Shown, it sends
//   "SetData" {"title", "optionsList"} with one combo row of the start-up
//   resources' languages ("$LanguageName_<name>;" each, no description) at
//   the player's language (the first equal ignoring case, else 0), then
//   "Show"; the shown language is the selection until one is chosen.
//   "UintOptionChanged" (any kind, value)
//   selects language `value` of the start-up resources' list; "Save" makes
//   the selected language's name the player's language and goes to the
//   state "Change Language" (a selection past the list changes nothing and
//   goes nowhere); "Cancel" returns.
//
// AudioOptionsScreenActivity edits a copy of the audio settings' "Custom"
//   values. Shown, it sends "SetData" {"title", "optionsList"} with the
//   rows below, then "Show":
//     heading 1; float 0, combo 1 (audio volume, muted);
//     heading 2; float 2, combo 3 (music volume, muted); bools 4-10 (the
//     music contexts); heading 3; combo 11 (dynamic range: 1 and 2 as
//     themselves, else 0); heading 4; float 13 (player communication
//     volume); heading 5; float 14 (ship voice volume); bools 15-56 (the
//     callouts).
//   A float row shows the volume / 100. Its record: the title, the five
//   heading labels, then for each row in order its label and description
//   and, for a combo, its entries (two, two and three).
//   Every option change goes into the copy, which is then handed over as
//   "Custom" and applied: bools 4-10 the music flags, 12 the reserved
//   value, 15-56 the callouts (28 sets 29 too); uints 1 and 3 the buses'
//   muted flags (0 or 1), 11 the dynamic range (no mode keeps it); floats
//   × 100 (kept in 0..100) 0, 2, 13 and 14 the four volumes. "Save" hands
//   the copy over, saves and returns; "Cancel" reloads the stored presets,
//   applies the current one and returns.
//
// Game thread.
#pragma once

#include <cstdint>

#include "engine/ui/ui_handler_sets.h"
#include "game/audio/audio_settings.h"
#include "game/frontend/screen_handlers.h"
#include "game/frontend/ui_screen_activity.h"

class GenericParamTable;
class IAudioSettings;
class ICommanderDataService;
class IStellarResourceGroups;

// Rows of the options list that the shared row builders do not make yet:
// a heading {"label", "type" -1}; a bool (type 0) or float (type 1) row
// {"callbackID", "label", "selectable", "type", "initialValue",
// "description"}; the list {"title", "optionsList"}.
namespace OptionRows {
UIValueRef HeadingRow(const char* label);
UIValueRef ValueRow(int32_t callbackId, const char* label, int32_t type, UIValueRef initialValue,
                    const char* description, bool selectable = true);
UIValueRef OptionsListDialog(const char* title, UIValueRef rows);
}  // namespace OptionRows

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
  // The movie's proxy while it is open (null when it lacks a method).
  UIMovieProxy* Proxy() const { return proxy_; }

 private:
  GenericParamTable* params_;
  UIMovieProxy* proxy_ = nullptr;
  ScreenHandlers handlers_;
};

class LocalisationOptionsScreenActivity final : public OptionsScreen {
 public:
  static constexpr const char* kClassName = "LocalisationOptionsScreenActivity";
  static constexpr const char* kChangeLanguage = "Change Language";
  LocalisationOptionsScreenActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  const UpdatePassInvoker& UpdateList() const override { return ListOf<LocalisationOptionsScreenActivity>(); }

  void OnMovieOpened() override;
  void OnSave() override;
  void OnUintOptionChanged(int32_t, uint32_t value) override { selectedLanguage_ = value; }
  uint32_t SelectedLanguage() const { return selectedLanguage_; }

 private:
  ICommanderDataService* commanders_;
  IStellarResourceGroups* groups_;
  uint32_t selectedLanguage_ = 0;
};

class AudioOptionsScreenActivity final : public OptionsScreen {
 public:
  static constexpr const char* kClassName = "AudioOptionsScreenActivity";
  AudioOptionsScreenActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  const UpdatePassInvoker& UpdateList() const override { return ListOf<AudioOptionsScreenActivity>(); }

  void OnMovieOpened() override;
  void OnSave() override;
  void OnCancel() override;
  void OnBoolOptionChanged(int32_t option, bool value) override;
  void OnUintOptionChanged(int32_t option, uint32_t value) override;
  void OnFloatOptionChanged(int32_t option, float value) override;

  const AudioSettingsValues& WorkingSettings() const { return working_; }

 private:
  // Hands the copy over as "Custom" and applies it.
  void Push();
  UIValueRef MakeRows();

  IAudioSettings* audioSettings_;
  AudioSettingsValues working_;
};
