// The interfaces the web API session reaches its neighbours through: the
// login component (session state, machine id and tokens, the connection,
// the completed-change record and the forced logout), the server time and
// the telemetry queue. The components that own them implement these; tests
// give small fakes.
//
// Game thread only.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

namespace oWeb {

class WebApiConnection;

class IWebApiLogin {
 public:
  static constexpr const char* kInterfaceName = "IWebApiLogin";
  virtual bool IsActive() const = 0;
  virtual bool IsLoggedIn() const = 0;
  virtual bool IsRefused() const = 0;
  virtual oStringA GetMachineId() const = 0;
  virtual oStringA GetMachineToken() const = 0;
  virtual oStringA GetAuthToken() const = 0;
  // The session's connection (a reference added for the caller); null
  // before connecting.
  virtual WebApiConnection* GetConnection() = 0;
  // The integrity record of the session's change requests.
  virtual void AddCompletedChange(uint32_t hash) = 0;
  // The server ended the session (a 419 reply).
  virtual void ForcedLogout() = 0;

 protected:
  ~IWebApiLogin() = default;
};

class IServerTime {
 public:
  static constexpr const char* kInterfaceName = "IServerTime";
  virtual bool IsSynchronised() const = 0;
  // Server seconds since 1970-01-01 UTC (the local clock's before the first
  // sync).
  virtual uint64_t GetServerTime() = 0;
  virtual void RequestResync() = 0;

 protected:
  ~IServerTime() = default;
};

class ITelemetry {
 public:
  static constexpr const char* kInterfaceName = "ITelemetry";
  // An event named by the code's decimal text.
  virtual void PostEventCode(uint32_t code, const oStringA& data) = 0;
  virtual void PostEvent(const oStringA& name, const oStringA& data) = 0;

 protected:
  ~ITelemetry() = default;
};

}  // namespace oWeb
