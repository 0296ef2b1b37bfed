// An application for tests that need one behind a service: it quits,
// steps and saves nothing, names no folder and no flag, and answers the
// language, configuration and settings store a test gives it. Tests derive
// from it to watch or answer what they need.
#pragma once

#include <atomic>
#include <cstdint>

#include "src/core/app/framework_application.h"

class QuietApplication : public IApplication {
 public:
  virtual ~QuietApplication() = default;
  void RequestQuit() override {}
  bool IsQuitRequested() const override { return false; }
  oStringA GetLanguage() const override { return language; }
  std::atomic<bool>* GetFlag(const char*) override { return nullptr; }
  void InjectSingleStep(uint32_t) override {}
  void SetFixedFrameRate(float, int32_t) override {}
  const AppConfig& GetConfig() const override { return config; }
  const char* GetFolder(int32_t) const override { return nullptr; }
  bool SaveOptions() override { return false; }
  ApplicationClock& GetClock() override { return clock_; }
  uint32_t GetFrameNumber() const override { return 0; }
  ApplicationJobQueueMasks GetJobMasks() const override { return {}; }
  XmlDocument* GetSettingsStore() override { return settingsStore; }

  AppConfig config;
  oStringA language;
  XmlDocument* settingsStore = nullptr;

 private:
  ApplicationClock clock_;
};
