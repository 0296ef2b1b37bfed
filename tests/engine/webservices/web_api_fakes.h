// Small fakes of the login component, the server time and the telemetry
// queue for the web API tests, a log sink that keeps lines, and a wait
// helper whose deadline only guards a hang.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/webservices/web_api_connection.h"
#include "engine/webservices/web_log.h"

namespace oWeb::test {

class FakeLogin final : public IWebApiLogin {
 public:
  bool IsActive() const override { return true; }
  bool IsLoggedIn() const override { return loggedIn; }
  bool IsRefused() const override { return false; }
  oStringA GetMachineId() const override { return machineId.c_str(); }
  oStringA GetMachineToken() const override { return machineToken.c_str(); }
  oStringA GetAuthToken() const override { return authToken.c_str(); }
  WebApiConnection* GetConnection() override {
    if (connection != nullptr) connection->AddRef();
    return connection;
  }
  void AddCompletedChange(uint32_t hash) override { changes.push_back(hash); }
  void ForcedLogout() override { ++forcedLogouts; }

  bool loggedIn = true;
  std::string machineId = "machine7";
  std::string machineToken = "mtok-secret";
  std::string authToken = "atok-secret";
  std::vector<uint32_t> changes;
  int forcedLogouts = 0;
  WebApiConnection* connection = nullptr;  // not counted here
};

class FakeServerTime final : public IServerTime {
 public:
  bool IsSynchronised() const override { return synced; }
  uint64_t GetServerTime() override { return seconds; }
  void RequestResync() override { ++resyncs; }
  uint64_t seconds = 1700000123;
  bool synced = true;
  int resyncs = 0;
};

class FakeTelemetry final : public ITelemetry {
 public:
  void PostEventCode(uint32_t code, const oStringA& data) override { events.emplace_back(code, data.Text()); }
  void PostEvent(const oStringA&, const oStringA& data) override { events.emplace_back(0, data.Text()); }
  std::vector<std::pair<uint32_t, std::string>> events;
};

class KeptLog final : public IWebLogSink {
 public:
  KeptLog() { SetWebLogSink(this); }
  ~KeptLog() { SetWebLogSink(nullptr); }
  void Line(uint32_t, const oStringA& text) override {
    std::lock_guard<std::mutex> guard(lock);
    lines.emplace_back(text.Text());
  }
  int Count(const std::string& part) {
    std::lock_guard<std::mutex> guard(lock);
    int n = 0;
    for (const std::string& line : lines) n += line.find(part) != std::string::npos;
    return n;
  }
  std::string All() {
    std::lock_guard<std::mutex> guard(lock);
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
  }
  std::mutex lock;
  std::vector<std::string> lines;
};

template <typename Condition>
bool WaitUntil(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace oWeb::test
