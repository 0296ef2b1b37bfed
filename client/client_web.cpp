/*
 * Reads the web settings and starts and stops the user environment and the web services. One flag
 * for each pair makes a repeated start, or a shutdown without its start, do nothing.
 */
#include "client/client_web.h"

#include "engine/webservices/web_services_startup.h"

namespace {
// The probe stops in this state when it wants one more run.
constexpr uint32_t kEnvironmentRunAgain = 3;
bool gEnvironmentStarted = false;
bool gWebServicesStarted = false;
}  // namespace

oWeb::WebApiSettings ReadClientWebApiSettings(const XmlElement* const* roots, uint32_t count, oStringA* notes) {
  oWeb::WebApiSettings settings;
  // One settings object passes through all the roots, which is how a later file overrides an
  // earlier one.
  for (uint32_t i = 0; i < count; ++i) {
    const XmlElement* section = oWeb::FindWebApiSection(roots[i]);
    if (section != nullptr) oWeb::ReadWebApiSettings(section, settings, notes != nullptr ? &notes[i] : nullptr);
  }
  return settings;
}

oStringA ClientTelemetryCachePath(KnownFolder folder, const char* subFolder) {
  oStringA path;
  if (!GetKnownFolderPath(path, folder)) return oStringA();
  if (subFolder != nullptr && subFolder[0] != '\0') {
    // Appended directly, so the known folder's path has to end in a separator; a subFolder of
    // "Game" adds "Game/TelemetryCache.log".
    path.AppendCString(subFolder);
    path.AppendChar('/');
  }
  path.AppendCString("TelemetryCache.log");
  return path;
}

void StartClientWebEnvironment() {
  if (gEnvironmentStarted) return;
  gEnvironmentStarted = true;
  oWeb::UserEnvironment::StartUp();
  // The state is tested once, not in a loop, so a probe that stops here again is not run a third
  // time.
  if (oWeb::UserEnvironment::GetState() == kEnvironmentRunAgain) oWeb::UserEnvironment::Run();
}

void StartClientWebServices(const oWeb::WebApiSettings& settings, const oStringA& telemetryCachePath) {
  if (gWebServicesStarted) return;
  gWebServicesStarted = true;
  oWeb::WebServicesStartUp(settings, telemetryCachePath);
}

void ShutDownClientWebServices() {
  if (!gWebServicesStarted) return;
  gWebServicesStarted = false;
  oWeb::WebServicesShutDown();
}

void ShutDownClientWebEnvironment() {
  if (!gEnvironmentStarted) return;
  gEnvironmentStarted = false;
  oWeb::UserEnvironment::ShutDown();
}
