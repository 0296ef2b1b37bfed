// The web services' place in the client's start-up and shutdown: the user
// environment probe first and last, and the web services (the HTTP client
// and the login, telemetry and server-time component types) with the other
// subsystems, set from the "WebApi" sections of both configuration files.
//
// Main thread only, called by ClientApplication in this order:
// StartClientWebEnvironment, StartClientWebServices, ShutDownClientWebServices,
// ShutDownClientWebEnvironment. Each start is undone once by its shutdown; a
// shutdown without its start does nothing. Missing or empty settings leave
// the hosts unconfigured, so nothing is ever sent.
#pragma once

#include "engine/webservices/web_api_login.h"
#include "src/core/file/native_device.h"
#include "src/core/text/string.h"

class XmlElement;

// The "WebApi" settings of the configuration roots, read in order so the
// later ones (the local file) win; null roots are skipped.
// `notes`, when given, holds one string per root: the settings of that file
// that were out of range and what was used instead.
oWeb::WebApiSettings ReadClientWebApiSettings(const XmlElement* const* roots, uint32_t count,
                                              oStringA* notes = nullptr);

// The telemetry cache's platform path: "TelemetryCache.log" in the client's
// configuration folder (the known folder joined with subFolder); empty when
// the folder cannot be found, which leaves telemetry without a cache.
oStringA ClientTelemetryCachePath(KnownFolder folder, const char* subFolder);

// Before the configuration files are read: starts the user environment probe
// (and with it the file system) and runs it once more when it stopped
// halfway.
void StartClientWebEnvironment();
// With the other subsystems, before the root object is built.
void StartClientWebServices(const oWeb::WebApiSettings& settings, const oStringA& telemetryCachePath);
// After every game object and the root are gone.
void ShutDownClientWebServices();
// Last of all.
void ShutDownClientWebEnvironment();
