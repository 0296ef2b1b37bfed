// The application's configuration: "AppConfig.xml", then
// "AppConfigLocal.xml", whose settings override the first file's key by key.
// A setting is read only when it is present: as a child element of its
// section, or else as an attribute of the section with the same name (the
// readers of src/core/xml/xml_settings.h). Every setting that is absent
// keeps the value it had (the constructors' defaults, or the first file's
// value). A value that does not parse is ignored.
//
// A file that is missing is skipped quietly; a file that cannot be read or
// parsed is reported with its name and the parser's text (which names the
// line), and none of its settings apply.
#pragma once

#include <cstdint>

#include "src/core/jobs/application_jobs.h"
#include "src/core/text/string.h"
// The setting readers (ReadSetting...) the application's other sections are
// read with, next to the configuration they come from.
#include "src/core/xml/xml_settings.h"

class XmlElement;
class XmlDocument;

constexpr const char* kAppConfigFileName = "AppConfig.xml";
constexpr const char* kAppConfigLocalFileName = "AppConfigLocal.xml";
constexpr const char* kStartupSettingsFileName = "Startup/Settings.xml";
constexpr const char* kDisplaySettingsFileName = "Graphics/DisplaySettings.xml";

// The log's base name when no usable "LogFile" is configured: the shipped
// configuration's.
constexpr const char* kDefaultLogFileName = "client";

// The application keys of the "Network" section. The built-in defaults are
// the shipped configuration's ("data/AppConfig.xml"): a client without a
// configuration file logs where a shipped one does and, like it, probes no
// gateway.
struct NetworkAppSettings {
  oStringA logFile{kDefaultLogFileName};  // "LogFile": the log's base name under "Logs/"
  bool datestampLog = false;              // "DatestampLog"
  uint32_t logToDebug = 0;                // "LogToDebug"
  uint32_t verboseLogging = 0;            // "VerboseLogging": the log's level
  bool upnpEnabled = false;               // "UpnpEnabled"
  bool natpmpEnabled = false;             // "NatpmpEnabled"
};

// The "StereoExtraDisplay" section: a second window on another monitor that
// shows the stereo output again. A value that does not parse, or another
// behaviour text, clears "Enabled" for the whole section.
struct StereoExtraDisplayConfig {
  enum Behaviour : int32_t { kBlack = 0, kHideWindow = 1, kIgnore = 2 };
  static constexpr uint32_t kMaxWidth = 15360;
  static constexpr uint32_t kMaxHeight = 8640;

  uint32_t monitor = 0;   // "Monitor"
  bool enabled = false;   // "Enabled"
  uint32_t width = 0;     // "Width"
  uint32_t height = 0;    // "Height"
  bool vsync = false;     // "VSync"
  int32_t behaviour = 0;  // "BehaviourIfStereoRenderDisabled": "Black", "HideWindow", "Ignore"

  // A size of 1 to 15360 by 1 to 8640, a monitor below the count and a
  // known behaviour.
  bool IsValid(uint32_t monitorCount) const {
    return width >= 1 && width <= kMaxWidth && height >= 1 && height <= kMaxHeight && monitor < monitorCount &&
           behaviour >= kBlack && behaviour <= kIgnore;
  }
};

struct AppConfig {
  ApplicationThreadSettings threads;            // "Threads"
  NetworkAppSettings network;                   // "Network"
  StereoExtraDisplayConfig stereoExtraDisplay;  // "StereoExtraDisplay"
};

// --- Files -------------------------------------------------------------------
enum class ConfigFileStatus : int32_t {
  kMissing = 0,  // no such file: nothing applied, nothing reported
  kLoaded = 1,   // parsed
  kFailed = 2,   // present but unreadable or malformed: nothing applied
};

// Loads an XML settings file through the XML layer's file loader. On
// kFailed, error receives the file's name and the reason ("<path>: parsing
// XML, line N: <parser's message>"); a file with whitespace in front of its
// document loads, and error then receives the loader's note ("<path>: Error :
// File contains leading whitespace ..."). Otherwise error is left empty.
ConfigFileStatus LoadSettingsFile(const oStringA& path, XmlDocument& document, oStringA* error);

// Configuration files larger than this are refused (real ones are a few
// kilobytes).
constexpr uint32_t kMaxSettingsFileBytes = 16u << 20;
// The job-queue sizes a setting may give: a ring that holds the largest
// record the application posts, up to 64 MiB.
constexpr uint32_t kMinJobQueueBytes = 1024;
constexpr uint32_t kMaxJobQueueBytes = 64u << 20;
// The thread stack sizes a setting may give, in whole pages: room for the
// deepest job the application runs, up to 64 MiB (the system refuses a
// thread with a stack below its own minimum, and the process cannot go on
// without its threads).
constexpr uint32_t kMinThreadStackBytes = 128u << 10;
constexpr uint32_t kMaxThreadStackBytes = 64u << 20;
constexpr uint32_t kThreadStackStepBytes = 4096;

// Applies the "Threads" and "Network" sections found under the document's
// top element (or the top element itself when it is one of them). A queue
// or stack size outside its range is clamped and the clamp noted in *notes
// (one line each, ended by a line end).
void ApplyAppConfigDocument(AppConfig& config, const XmlElement* root, oStringA* notes = nullptr);

// What LoadAppConfig found.
struct AppConfigLoad {
  ConfigFileStatus first = ConfigFileStatus::kMissing;   // "AppConfig.xml"
  ConfigFileStatus second = ConfigFileStatus::kMissing;  // "AppConfigLocal.xml"
  oStringA errors;                                       // the error texts of LoadSettingsFile, one per line
};

// Reads "AppConfig.xml" then "AppConfigLocal.xml" from the folder (empty:
// the current directory; else a prefix ending in "/") into config.
// With `documents` (two documents, first and local file) the parsed files are
// kept there for the other readers of the configuration's sections.
AppConfigLoad LoadAppConfig(AppConfig& config, const oStringA& folder, XmlDocument* documents = nullptr);
