#include "engine/webservices/web_services_startup.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

#include "engine/webservices/web_services_components.h"
#include "src/core/file/file_system.h"

namespace oWeb {

namespace {

std::mutex g_lock;
HttpClient* g_client = nullptr;
uint32_t g_clientCount = 0;
UserEnvironment* g_environment = nullptr;
uint32_t g_environmentCount = 0;

std::string Home() {
  const char* home = std::getenv("HOME");
  return home != nullptr ? home : "";
}

// The documents folder: $XDG_DOCUMENTS_DIR, else its line in the user's
// folder list ("$HOME/..." expanded). Empty when neither says.
std::string QueryDocumentsFolder() {
  if (const char* direct = std::getenv("XDG_DOCUMENTS_DIR"); direct != nullptr && *direct != '\0') return direct;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string list =
      (config != nullptr && *config != '\0' ? std::string(config) : Home() + "/.config") + "/user-dirs.dirs";
  std::ifstream file(list);
  std::string line;
  while (std::getline(file, line)) {
    const std::string key = "XDG_DOCUMENTS_DIR=";
    if (line.compare(0, key.size(), key) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (value.compare(0, 5, "$HOME") == 0) value = Home() + value.substr(5);
    return value;
  }
  return std::string();
}

// The first entry of $XDG_DATA_DIRS (its default's first entry when unset).
std::string QueryCommonDataFolder() {
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  const std::string all = dirs != nullptr && *dirs != '\0' ? dirs : "/usr/local/share/:/usr/share/";
  return all.substr(0, all.find(':'));
}

}  // namespace

void WebServicesStartUp(const WebApiSettings& settings, const oStringA& telemetryCachePath) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_clientCount++ != 0) return;
  SetWebApiSettings(settings);
  SetTelemetryCachePath(telemetryCachePath);
  g_client = new HttpClient(settings.caFile);
  RegisterWebServicesComponentTypes();
}

void WebServicesShutDown() {
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_clientCount == 0) return;
  if (--g_clientCount == 0) {
    UnregisterWebServicesComponentTypes();
    delete g_client;
    g_client = nullptr;
    // The kept texts let go of their heap memory now: the process's heaps may
    // be gone before static destructors run.
    SetWebApiSettings(WebApiSettings());
    SetTelemetryCachePath(oStringA());
  }
}

HttpClient* GetHttpClient() { return g_client; }

uint32_t WebServicesStartCount() { return g_clientCount; }

int32_t UserEnvironment::LanguageOf(const char* locale) {
  static const struct {
    const char* prefix;
    int32_t id;
  } kTable[] = {
      {"en_US", 0x0409}, {"en_GB", 0x0809}, {"en_AU", 0x0C09}, {"en_CA", 0x1009}, {"de_DE", 0x0407}, {"de_AT", 0x0C07},
      {"de_CH", 0x0807}, {"fr_FR", 0x040C}, {"fr_CA", 0x0C0C}, {"es_ES", 0x0C0A}, {"es_MX", 0x080A}, {"it_IT", 0x0410},
      {"pt_BR", 0x0416}, {"pt_PT", 0x0816}, {"ru_RU", 0x0419}, {"pl_PL", 0x0415}, {"nl_NL", 0x0413}, {"sv_SE", 0x041D},
      {"ja_JP", 0x0411}, {"ko_KR", 0x0412}, {"zh_CN", 0x0804}, {"zh_TW", 0x0404},
  };
  if (locale == nullptr) return -1;
  for (const auto& row : kTable) {
    const size_t n = std::strlen(row.prefix);
    if (std::strncmp(locale, row.prefix, n) == 0 && (locale[n] == '\0' || locale[n] == '.' || locale[n] == '@')) {
      return row.id;
    }
  }
  return -1;
}

uint32_t UserEnvironment::Probe() {
  state_ = kDone;
  uint32_t result = 0;
  const std::string documents = QueryDocumentsFolder();
  if (documents.empty()) {
    state_ = kFailed;
    result = 2;
  } else {
    documents_ = documents.c_str();
  }
  const std::string common = QueryCommonDataFolder();
  if (common.empty()) {
    state_ = kFailed;
    result = 2;
  } else {
    commonData_ = common.c_str();
  }
  const char* lang = std::getenv("LC_ALL");
  if (lang == nullptr || *lang == '\0') lang = std::getenv("LANG");
  language_ = LanguageOf(lang);
  region_ = -1;
  nation_ = -1;
  return result;
}

uint32_t UserEnvironment::RunSteps() {
  if (state_ == kDone || state_ == kFailed) return state_;
  for (;;) {
    const uint32_t started = state_;
    uint32_t result = 0;
    if (started == 0) {
      flags_ = 0;
      result = Probe();
      flags_ += result;
    } else if (started == 2) {
      flags_ &= ~1u;
    }
    if (state_ == 3 || state_ == 4 || result != 0 || state_ == started) return started;
  }
}

void UserEnvironment::StartUp(const oStringA& applicationText) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_environmentCount++ != 0) return;
  oFileSystem::StartUp(true);
  g_environment = new UserEnvironment(applicationText);
  g_environment->RunSteps();
}

uint32_t UserEnvironment::Run() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_environment != nullptr ? g_environment->RunSteps() : kNotRun;
}

uint32_t UserEnvironment::GetState() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_environment != nullptr ? g_environment->state_ : kNotRun;
}

UserEnvironment* UserEnvironment::Get() { return g_environment; }

void UserEnvironment::ShutDown() {
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_environmentCount == 0 || --g_environmentCount != 0) return;
  delete g_environment;
  g_environment = nullptr;
  oFileSystem::ShutDown();
}

}  // namespace oWeb
