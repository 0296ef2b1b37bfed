// The web services' place in the application's start-up and shutdown:
// WebServicesStartUp / WebServicesShutDown keep the process's HttpClient
// (counted: the first start-up makes it, the last shutdown destroys it),
// and UserEnvironment is the small probe of the user's environment the
// application runs early (documents folder, common data folder, language,
// geographical ids).
//
// Start-up and shutdown calls run on the main thread. The probe reads only
// environment variables and the user's folder list; missing values leave a
// folder empty (state 5) or an id at -1.
#pragma once

#include <cstdint>

#include "engine/webservices/http_client.h"
#include "engine/webservices/web_api_login.h"
#include "src/core/text/string.h"

namespace oWeb {

// The first call keeps the "WebApi" settings, makes the HttpClient (trusting
// the settings' CA file when given, else the system's) and registers the
// three component types (login, telemetry, server time) with their pools;
// every call counts.
void WebServicesStartUp(const WebApiSettings& settings = WebApiSettings(),
                        const oStringA& telemetryCachePath = oStringA());
// The last matching call removes the types (time, telemetry, login) and
// destroys the HttpClient.
void WebServicesShutDown();
// The process's HttpClient; null outside start-up and shutdown.
HttpClient* GetHttpClient();
uint32_t WebServicesStartCount();

class UserEnvironment {
 public:
  enum State : uint32_t { kNotRun = 0, kDone = 4, kFailed = 5 };

  // Counted; the first call starts the file system, makes the probe with
  // the text and runs it.
  static void StartUp(const oStringA& applicationText = oStringA());
  static uint32_t Run();
  static uint32_t GetState();
  // The last matching call destroys the probe and shuts the file system
  // down.
  static void ShutDown();
  // The probe (null when none).
  static UserEnvironment* Get();

  const oStringA& ApplicationText() const { return applicationText_; }
  const oStringA& DocumentsFolder() const { return documents_; }
  const oStringA& CommonDataFolder() const { return commonData_; }
  uint32_t ResultFlags() const { return flags_; }
  int32_t Language() const { return language_; }
  int32_t Region() const { return region_; }
  int32_t Nation() const { return nation_; }

  // The language id of a locale text such as "de_DE.UTF-8"; -1 when the
  // table does not know it.
  static int32_t LanguageOf(const char* locale);

  explicit UserEnvironment(const oStringA& applicationText) : applicationText_(applicationText) {}
  uint32_t RunSteps();

 private:
  uint32_t Probe();

  oStringA applicationText_;
  oStringA documents_;
  oStringA commonData_;
  uint32_t state_ = kNotRun;
  uint32_t flags_ = 0;
  int32_t language_ = -1;
  int32_t region_ = -1;
  int32_t nation_ = -1;
};

}  // namespace oWeb
