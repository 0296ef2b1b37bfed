#include "src/core/app/app_config.h"

#include "src/core/file/buffered_file.h"
#include "src/core/file/file_system.h"
#include "src/core/xml/xml_document.h"
#include "src/core/xml/xml_settings.h"

ConfigFileStatus LoadSettingsFile(const oStringA& path, XmlDocument& document, oStringA* error) {
  if (error != nullptr) *error = oStringA();
  if (!oFileSystem::Exists(path)) return ConfigFileStatus::kMissing;
  oFile file(path, kFileRead, nullptr, 0);
  if (!file.IsOpen()) {
    if (error != nullptr) *error = path + oStringA(": the file cannot be opened");
    return ConfigFileStatus::kFailed;
  }
  if (file.GetSize() > kMaxSettingsFileBytes) {
    if (error != nullptr) {
      *error = path + oStringA::FromFormat(": the file is larger than %u bytes", kMaxSettingsFileBytes);
    }
    return ConfigFileStatus::kFailed;
  }
  // The XML layer's own loader, as for every other XML file: it skips
  // whitespace in front of the document and notes it in the message.
  oStringA message;
  const bool loaded = document.LoadFromFile(&file, &message) && document.Root() != nullptr;
  // The loader starts its note on a line of its own, after the parser's
  // message if there is one.
  const bool noteOnly = message.StartsWith("\n");
  if (!loaded) {
    if (error != nullptr) {
      *error =
          path + oStringA(": ") + (message.IsEmpty() || noteOnly ? oStringA("no XML document") : oStringA()) + message;
    }
    return ConfigFileStatus::kFailed;
  }
  if (error != nullptr && noteOnly) {
    *error = path + oStringA(": ") + oStringA::Substring(message, 1, static_cast<uint32_t>(message.Length() - 1));
  }
  return ConfigFileStatus::kLoaded;
}

void ApplyAppConfigDocument(AppConfig& config, const XmlElement* root, oStringA* notes) {
  if (const XmlElement* threadsElement = FindSettingsSection(root, "Threads")) {
    // Only a clamp is noted; values that do not parse are ignored.
    SettingsSection threads(threadsElement, notes);
    threads.noted = SettingNotes::kClampsOnly;
    ApplicationThreadSettings& t = config.threads;
    ReadSettingUInt(threads, "NumWorkerThreads", t.numWorkerThreads);
    ReadSettingUInt(threads, "MinSpareCores", t.minSpareCores);
    // A stack the system can make, in whole pages.
    ReadSettingUIntClamped(threads, "WorkerThreadStackSize", t.workerThreadStackSize, kMinThreadStackBytes,
                           kMaxThreadStackBytes, kThreadStackStepBytes);
    ReadSettingUIntClamped(threads, "RenderThreadStackSize", t.renderThreadStackSize, kMinThreadStackBytes,
                           kMaxThreadStackBytes, kThreadStackStepBytes);
    // A ring size the ring can work with, in whole 16-byte records.
    ReadSettingUIntClamped(threads, "KernelJobQueueSize", t.kernelJobQueueSize, kMinJobQueueBytes, kMaxJobQueueBytes,
                           16);
    ReadSettingUIntClamped(threads, "RenderJobQueueSize", t.renderJobQueueSize, kMinJobQueueBytes, kMaxJobQueueBytes,
                           16);
    ReadSettingBool(threads, "OptimiseForPerformance", t.optimiseForPerformance);
    ReadSettingBool(threads, "PerformanceScaling", t.performanceScaling);
    ReadSettingBool(threads, "UseThreadPriorities", t.useThreadPriorities);
  }
  if (const XmlElement* network = FindSettingsSection(root, "Network")) {
    NetworkAppSettings& n = config.network;
    ReadSettingString(network, "LogFile", n.logFile);
    ReadSettingBool(network, "DatestampLog", n.datestampLog);
    ReadSettingUInt(network, "LogToDebug", n.logToDebug);
    ReadSettingUInt(network, "VerboseLogging", n.verboseLogging);
    ReadSettingBool(network, "UpnpEnabled", n.upnpEnabled);
    ReadSettingBool(network, "NatpmpEnabled", n.natpmpEnabled);
  }
  if (const XmlElement* extra = FindSettingsSection(root, "StereoExtraDisplay")) {
    StereoExtraDisplayConfig& e = config.stereoExtraDisplay;
    const SettingsSection section(extra);
    bool bad = false;
    auto unsignedValue = [&](const char* name, uint32_t& out) {
      if (FindSettingValue(extra, name) != nullptr && !ReadSettingUInt(section, name, out)) bad = true;
    };
    auto boolValue = [&](const char* name, bool& out) {
      if (FindSettingValue(extra, name) != nullptr && !ReadSettingBool(section, name, out)) bad = true;
    };
    unsignedValue("Monitor", e.monitor);
    boolValue("Enabled", e.enabled);
    unsignedValue("Width", e.width);
    unsignedValue("Height", e.height);
    boolValue("VSync", e.vsync);
    if (const XmlValue* behaviour = FindSettingValue(extra, "BehaviourIfStereoRenderDisabled")) {
      const oStringA& text = behaviour->Text();
      if (text.IsEmpty() || text == oStringA("Black")) {
        e.behaviour = StereoExtraDisplayConfig::kBlack;
      } else if (text == oStringA("HideWindow")) {
        e.behaviour = StereoExtraDisplayConfig::kHideWindow;
      } else if (text == oStringA("Ignore")) {
        e.behaviour = StereoExtraDisplayConfig::kIgnore;
      } else {
        bad = true;
      }
    }
    if (bad) e.enabled = false;
  }
}

AppConfigLoad LoadAppConfig(AppConfig& config, const oStringA& folder, XmlDocument* documents) {
  AppConfigLoad result;
  const char* names[2] = {kAppConfigFileName, kAppConfigLocalFileName};
  for (int i = 0; i < 2; ++i) {
    XmlDocument local;
    XmlDocument& document = documents != nullptr ? documents[i] : local;
    oStringA error;
    const ConfigFileStatus status = LoadSettingsFile(folder + oStringA(names[i]), document, &error);
    oStringA notes;
    if (status == ConfigFileStatus::kLoaded) ApplyAppConfigDocument(config, document.Root(), &notes);
    // Each note on a line of its own, after the file's name.
    const oStringA path = folder + oStringA(names[i]);
    for (uint32_t start = 0; start < static_cast<uint32_t>(notes.Length());) {
      uint32_t end = start;
      while (end < static_cast<uint32_t>(notes.Length()) && notes[end] != '\n') ++end;
      if (!error.IsEmpty()) error.AppendChar('\n');
      error += path + oStringA(": ") + oStringA::Substring(notes, start, end - start);
      start = end + 1;
    }
    if (!error.IsEmpty()) {
      result.errors += error;
      result.errors += oStringA("\n");
    }
    (i == 0 ? result.first : result.second) = status;
  }
  return result;
}
