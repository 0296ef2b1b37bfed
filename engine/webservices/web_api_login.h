// WebApiLogin: the client's session with the web API. It chooses the host
// ("WebApi" settings), makes the WebApiConnection every request travels
// through, holds the machine id and the two session tokens, sends the login
// request (three tries), tells its listeners when the session starts and
// ends, and resets everything when the server ends the session (a 419
// reply or the "loginSuperceded" message). It keeps the newest completed
// change hashes of the session.
//
// Game thread only. Login replies are parsed as XML and checked; a host
// that is not configured means no connection and no request. Tokens and
// credentials are never logged.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/webservices/http_client.h"
#include "engine/webservices/web_api_connection.h"
#include "engine/webservices/web_api_interfaces.h"

class XmlElement;

namespace oWeb {

// The "WebApi" settings. A host may carry ":port"; otherwise production
// uses 443 over TLS and development 80.
struct WebApiSettings {
  // The longest any one request may take from start to end, in seconds: a
  // server that answers a few bytes a second fails it like a time-out.
  static constexpr uint32_t kDefaultRequestDeadlineSeconds = 120;
  static constexpr uint32_t kMinRequestDeadlineSeconds = 1;
  static constexpr uint32_t kMaxRequestDeadlineSeconds = 3600;

  oStringA productionHost;
  oStringA developmentHost;
  oStringA clientToken;
  oStringA caFile;
  uint32_t requestDeadlineSeconds = kDefaultRequestDeadlineSeconds;
};

// The "WebApi" section of a configuration root (the root itself when it is
// named so, else its child); null when there is none.
const XmlElement* FindWebApiSection(const XmlElement* root);
// Reads "ProductionHost", "DevelopmentHost", "ClientToken", "CaFile" and
// "RequestDeadlineSeconds" (1..3600) (child elements or attributes) into
// settings; missing ones keep their values. Nothing is logged (the client
// token is a secret) except, into `notes` when given, a deadline moved into
// its range or one that is no number.
void ReadWebApiSettings(const XmlElement* section, WebApiSettings& settings, oStringA* notes = nullptr);

// Who hears that a session started, was ended by the server, or ended.
class IWebApiLoginListener {
 public:
  virtual void LoginSucceeded(WebApiConnection& connection) = 0;
  virtual void ForcedLogout() = 0;
  virtual void LoggedOut() = 0;

 protected:
  ~IWebApiLoginListener() = default;
};

// What the login hands the network transport: the auth token and, from the
// login reply, the TURN credentials.
class IWebServicesTransport {
 public:
  virtual void SetAuthToken(const oStringA& token) = 0;
  virtual void SetTurnCredentials(const oStringA& user, const oStringA& password) = 0;

 protected:
  ~IWebServicesTransport() = default;
};

class WebApiLogin final : public IWebApiLogin {
 public:
  enum LoginState : uint32_t {
    kIdle = 0,
    kStarting = 1,
    kPlaceholderSession = 2,
    kAwaitingReply = 3,
    kLoggedIn = 4,
    kRefused = 5,
    kEnded = 6,
  };
  static constexpr uint32_t kNoLoginEvent = 0xEC524D76u;
  static constexpr uint32_t kLoggedInEvent = 0x5F75900Eu;
  static constexpr uint32_t kMaxCompletedChanges = 4096;
  static constexpr int64_t kLoginTimeoutNs = 60ll * 1000000000ll;

  // client may be null (no connection is made then).
  WebApiLogin(HttpClient* client, const WebApiSettings& settings);
  ~WebApiLogin();
  WebApiLogin(const WebApiLogin&) = delete;
  WebApiLogin& operator=(const WebApiLogin&) = delete;

  // Neighbours (any may be null).
  void SetServerTime(IServerTime* serverTime) { serverTime_ = serverTime; }
  void SetTelemetry(ITelemetry* telemetry) { telemetry_ = telemetry; }
  void SetTransport(IWebServicesTransport* transport) { transport_ = transport; }
  void AddListener(IWebApiLoginListener* listener);
  void RemoveListener(IWebApiLoginListener* listener);

  // Activation: computes the machine id (once). Deactivation: resets.
  void Start();
  void Stop() { Reset(); }
  // Once a frame.
  void Update();

  // Makes the connection to the production or development host; false when
  // that host is not configured (then there is none).
  bool Connect(bool production);
  void SetTokens(bool production, const oStringA& machineToken, const oStringA& authToken);
  void StartSession(bool production);
  void Reset();
  // The "ServerToken {string} {string}" command: two or more arguments set
  // the tokens, for the development host when useInternalServer is set,
  // else for the production host.
  void ServerTokenCommand(const std::vector<oStringA>& args, bool useInternalServer = false);
  // A server message by its root element's name ("loginSuperceded" ends the
  // session).
  void OnServerMessage(const char* name);

  bool IsActive() const override { return active_; }
  bool IsLoggedIn() const override { return state_ == kLoggedIn; }
  bool IsRefused() const override { return state_ == kRefused; }
  oStringA GetMachineId() const override { return machineId_; }
  oStringA GetMachineToken() const override { return machineToken_; }
  oStringA GetAuthToken() const override { return authToken_; }
  WebApiConnection* GetConnection() override;
  void AddCompletedChange(uint32_t hash) override;
  void ForcedLogout() override;

  uint32_t State() const { return state_; }
  const oStringA& Email() const { return email_; }
  uint32_t Attempts() const { return attempts_; }
  const std::vector<uint32_t>& CompletedChanges() const { return changes_; }

  // The machine id: the first 16 digits, lowered, of SHA-1 over the system's
  // machine id text followed by the user's "MachineGuid" value.
  static oStringA ComputeMachineId(const oStringA& systemId, const oStringA& userGuid);
  // "/etc/machine-id", else "/var/lib/dbus/machine-id" (trimmed); empty when
  // neither reads.
  static oStringA ReadSystemMachineId();
  // "MachineGuid" of the per-user key/value file (the roaming application
  // data folder + "Corvane Works/Cryptography", lines "Name=Value"); empty
  // when absent. The file is never created.
  static oStringA ReadUserMachineGuid();
  // Accepts a login reply: the e-mail (hexadecimal under user/email) and the
  // TURN credentials (hexadecimal, may be missing).
  static bool ParseLoginReply(const oStringA& text, oStringA& email, oStringA& turnUser, oStringA& turnPassword);

 private:
  void SendLogin();
  void OnLoggedIn();
  void ReleaseConnection();

  HttpClient* client_;
  WebApiSettings settings_;
  IServerTime* serverTime_ = nullptr;
  ITelemetry* telemetry_ = nullptr;
  IWebServicesTransport* transport_ = nullptr;
  std::vector<IWebApiLoginListener*> listeners_;
  WebApiConnection* connection_ = nullptr;
  WebApiConnection* secondConnection_ = nullptr;
  oStringA machineId_;
  oStringA machineToken_;
  oStringA authToken_;
  bool active_ = false;
  uint32_t state_ = kIdle;
  uint32_t handle_ = 0;
  bool sendFailed_ = false;
  bool placeholder_ = false;
  uint32_t attempts_ = 0;
  oStringA email_;
  std::vector<uint32_t> changes_;
};

}  // namespace oWeb
