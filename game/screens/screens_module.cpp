/*
 * Maps the class name in a UI module row to the registration of the matching C++ activity.
 * MakeScreenClass tries the classes one after another and stops at the first match;
 * RegisterScreensModule hands that function to the UI module, which gets its registrations through
 * it. Nothing is stored here, so a screen becomes available by adding its line to the chain.
 */
#include "game/screens/screens_module.h"

#include <cstring>

#include "engine/activities/activity_type.h"
#include "game/screens/control_bindings_screen.h"
#include "game/screens/debug_options_screen.h"
#include "game/screens/dialog_screens.h"
#include "game/screens/flow_glue_activities.h"
#include "game/screens/graphics_options_screen.h"
#include "game/screens/menu_screens.h"
#include "game/screens/multiplayer_options_screen.h"
#include "game/screens/options_screens.h"
#include "game/screens/overlay_screens.h"
#include "game/screens/report_player_screen.h"
#include "game/screens/settings_dialogs.h"

namespace {

// Compares the whole name, case included, with the class's own kClassName, so a row and its class
// must be spelled alike. The row's name must be a non-null, terminated string, as strcmp requires.
template <class T>
bool Is(const UiModuleRow& row) {
  return std::strcmp(row.className, T::kClassName) == 0;
}

}  // namespace

// The class has to be named twice on each line, once for the test and once for the type to build;
// the two must agree, or a row would get another screen's activity. Order carries no meaning as
// long as the class names differ.
std::unique_ptr<UiModuleRegistration> MakeScreenClass(const UiModuleRow& row) {
  if (Is<BasicMenuActivity>(row)) return MakeUiModuleRegistration<ActivityType<BasicMenuActivity>>(row);
  if (Is<PrivateGroupMenuActivity>(row)) {
    return MakeUiModuleRegistration<ActivityType<PrivateGroupMenuActivity>>(row);
  }
  if (Is<HelpActivity>(row)) return MakeUiModuleRegistration<ActivityType<HelpActivity>>(row);
  if (Is<CreditsActivity>(row)) return MakeUiModuleRegistration<ActivityType<CreditsActivity>>(row);
  if (Is<DialogBoxActivity>(row)) return MakeUiModuleRegistration<ActivityType<DialogBoxActivity>>(row);
  if (Is<GenericDialogBoxActivity>(row)) {
    return MakeUiModuleRegistration<ActivityType<GenericDialogBoxActivity>>(row);
  }
  if (Is<DisconnectDialogBoxActivity>(row)) {
    return MakeUiModuleRegistration<ActivityType<DisconnectDialogBoxActivity>>(row);
  }
  if (Is<QuitDialogBoxActivity>(row)) return MakeUiModuleRegistration<ActivityType<QuitDialogBoxActivity>>(row);
  if (Is<ReportPlayerActivity>(row)) return MakeUiModuleRegistration<ActivityType<ReportPlayerActivity>>(row);
  if (Is<BackButtonActivity>(row)) return MakeUiModuleRegistration<ActivityType<BackButtonActivity>>(row);
  if (Is<ScenarioContextDialogBoxActivity>(row)) {
    return MakeUiModuleRegistration<ActivityType<ScenarioContextDialogBoxActivity>>(row);
  }
  if (Is<SuppressLocationRenderingActivity>(row)) {
    return MakeUiModuleRegistration<ActivityType<SuppressLocationRenderingActivity>>(row);
  }
  if (Is<DeathDialogBoxActivity>(row)) return MakeUiModuleRegistration<ActivityType<DeathDialogBoxActivity>>(row);
  if (Is<AudioOptionsScreenActivity>(row)) {
    return MakeUiModuleRegistration<ActivityType<AudioOptionsScreenActivity>>(row);
  }
  if (Is<DebugOptionsScreenActivity>(row)) {
    return MakeUiModuleRegistration<ActivityType<DebugOptionsScreenActivity>>(row);
  }
  if (Is<LocalisationOptionsScreenActivity>(row)) {
    return MakeUiModuleRegistration<ActivityType<LocalisationOptionsScreenActivity>>(row);
  }
  // This class and ScenarioTextDisplayActivity share the movie "TextDisplay", so only the class
  // name can tell their rows apart.
  if (Is<TextDisplayActivity>(row)) return MakeUiModuleRegistration<ActivityType<TextDisplayActivity>>(row);
  if (Is<VignetteActivity>(row)) return MakeUiModuleRegistration<ActivityType<VignetteActivity>>(row);
  if (Is<ChatWindowActivity>(row)) return MakeUiModuleRegistration<ActivityType<ChatWindowActivity>>(row);
  if (Is<SetGenericParamActivity>(row)) return MakeUiModuleRegistration<ActivityType<SetGenericParamActivity>>(row);
  if (Is<KeepMovieLoadedActivity>(row)) return MakeUiModuleRegistration<ActivityType<KeepMovieLoadedActivity>>(row);
  if (Is<GoToReportPlayerActivity>(row)) {
    return MakeUiModuleRegistration<ActivityType<GoToReportPlayerActivity>>(row);
  }
  // Unlike the report screen this one derives straight from Activity and brings its own popup; the
  // registration is made the same way.
  if (Is<DetectSettingsActivity>(row)) return MakeUiModuleRegistration<ActivityType<DetectSettingsActivity>>(row);
  if (Is<GraphicOptionsScreenActivity>(row)) {
    return MakeUiModuleRegistration<ActivityType<GraphicOptionsScreenActivity>>(row);
  }
  if (Is<ScenarioTextDisplayActivity>(row)) {
    return MakeUiModuleRegistration<ActivityType<ScenarioTextDisplayActivity>>(row);
  }
  // The two Oculus notices share one base class but need a line each, since a registration builds
  // one concrete type. The base has no line because it takes its notice and texts from the derived
  // constructors.
  if (Is<OculusDirectModeMessageActivity>(row)) {
    return MakeUiModuleRegistration<ActivityType<OculusDirectModeMessageActivity>>(row);
  }
  if (Is<OculusWarningActivity>(row)) return MakeUiModuleRegistration<ActivityType<OculusWarningActivity>>(row);
  if (Is<ControlBindingsScreenActivity>(row)) {
    return MakeUiModuleRegistration<ActivityType<ControlBindingsScreenActivity>>(row);
  }
  if (Is<MultiplayerOptionsActivity>(row)) {
    return MakeUiModuleRegistration<ActivityType<MultiplayerOptionsActivity>>(row);
  }
  if (Is<MultiplayerStatisticsActivity>(row)) {
    return MakeUiModuleRegistration<ActivityType<MultiplayerStatisticsActivity>>(row);
  }
  // An unknown name is an ordinary outcome: null tells the caller that the row's class is not
  // built here.
  return nullptr;
}

bool RegisterScreensModule() { return RegisterUiModule(&MakeScreenClass); }
