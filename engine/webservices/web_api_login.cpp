#include "engine/webservices/web_api_login.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "src/core/file/native_device.h"
#include "src/core/text/digest.h"
#include "src/core/xml/xml_document.h"
#include "src/core/xml/xml_settings.h"

namespace oWeb {

namespace {

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

bool ReadFirstLine(const char* path, std::string& line) {
  std::ifstream file(path);
  if (!file) return false;
  std::getline(file, line);
  line = Trimmed(line);
  return true;
}

// The text of a hexadecimal child; false when it holds no clean hexadecimal.
bool HexChild(XmlElement* parent, const char* name, oStringA& out, bool required) {
  out = oStringA();
  XmlElement* child = parent != nullptr ? parent->FindChild(name) : nullptr;
  if (child == nullptr) return !required;
  const oStringA text = XmlElementRef(child).GetText(oStringA());
  oArray<uint8_t> bytes;
  if (!WebApiUnhex(reinterpret_cast<const uint8_t*>(text.Text()), static_cast<uint32_t>(text.Length()), bytes)) {
    return false;
  }
  out.AppendChars(reinterpret_cast<const char*>(bytes.Data()), bytes.Count());
  return true;
}

// "host" or "host:port".
void SplitHost(const oStringA& setting, oStringA& host, uint32_t& port) {
  const std::string text(setting.Text(), static_cast<size_t>(setting.Length()));
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) {
    host = setting;
    return;
  }
  char* end = nullptr;
  const unsigned long value = std::strtoul(text.c_str() + colon + 1, &end, 10);
  if (end == nullptr || *end != '\0' || value == 0 || value > 65535) {
    host = setting;
    return;
  }
  host = oStringA();
  host.AppendChars(text.data(), static_cast<uint32_t>(colon));
  port = static_cast<uint32_t>(value);
}

}  // namespace

const XmlElement* FindWebApiSection(const XmlElement* root) { return FindSettingsSection(root, "WebApi"); }

void ReadWebApiSettings(const XmlElement* section, WebApiSettings& settings) {
  if (section == nullptr) return;
  const struct {
    const char* name;
    oStringA* value;
  } fields[] = {{"ProductionHost", &settings.productionHost},
                {"DevelopmentHost", &settings.developmentHost},
                {"ClientToken", &settings.clientToken},
                {"CaFile", &settings.caFile}};
  for (const auto& field : fields) ReadSettingString(section, field.name, *field.value);
}

WebApiLogin::WebApiLogin(HttpClient* client, const WebApiSettings& settings) : client_(client), settings_(settings) {}

WebApiLogin::~WebApiLogin() {
  Reset();
  ReleaseConnection();
}

void WebApiLogin::AddListener(IWebApiLoginListener* listener) { listeners_.push_back(listener); }

void WebApiLogin::RemoveListener(IWebApiLoginListener* listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

oStringA WebApiLogin::ComputeMachineId(const oStringA& systemId, const oStringA& userGuid) {
  oStringA joined(systemId);
  joined += userGuid;
  const oStringA digest = Sha1(joined.Text(), static_cast<size_t>(joined.Length())).ToHex();
  std::string id(digest.Text(), 16);
  for (char& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return oStringA(id.c_str());
}

oStringA WebApiLogin::ReadSystemMachineId() {
  std::string line;
  if (ReadFirstLine("/etc/machine-id", line) || ReadFirstLine("/var/lib/dbus/machine-id", line)) {
    return oStringA(line.c_str());
  }
  return oStringA();
}

oStringA WebApiLogin::ReadUserMachineGuid() {
  oStringA folder;
  if (!GetAppDataFolder(folder, false)) return oStringA();
  folder += oStringA("Corvane Works/Cryptography");
  std::ifstream file(folder.Text());
  std::string line;
  while (std::getline(file, line)) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos || Trimmed(line.substr(0, equals)) != "MachineGuid") continue;
    return oStringA(Trimmed(line.substr(equals + 1)).c_str());
  }
  return oStringA();
}

bool WebApiLogin::ParseLoginReply(const oStringA& text, oStringA& email, oStringA& turnUser, oStringA& turnPassword) {
  XmlDocument document;
  if (!document.Parse(text, nullptr)) return false;
  XmlElement* root = document.Root();
  XmlElement* user = root != nullptr ? root->FindChild("user") : nullptr;
  if (user == nullptr || !HexChild(user, "email", email, true)) return false;
  return HexChild(root, "turnUser", turnUser, false) && HexChild(root, "turnPassword", turnPassword, false);
}

void WebApiLogin::Start() {
  if (machineId_.IsEmpty()) machineId_ = ComputeMachineId(ReadSystemMachineId(), ReadUserMachineGuid());
}

WebApiConnection* WebApiLogin::GetConnection() {
  if (connection_ != nullptr) connection_->AddRef();
  return connection_;
}

void WebApiLogin::ReleaseConnection() {
  WebApiConnection* old = connection_;
  connection_ = nullptr;
  if (old != nullptr) old->Release();
  old = secondConnection_;
  secondConnection_ = nullptr;
  if (old != nullptr) old->Release();
}

bool WebApiLogin::Connect(bool production) {
  oStringA host;
  uint32_t port = production ? 443 : 80;
  SplitHost(production ? settings_.productionHost : settings_.developmentHost, host, port);
  WebApiConnection* made = nullptr;
  if (!host.IsEmpty() && client_ != nullptr) {
    made = new WebApiConnection(client_->Connect(host, port, production), this, serverTime_, telemetry_, true,
                                production ? settings_.clientToken : oStringA());
    made->AddRef();
  }
  WebApiConnection* old = connection_;
  connection_ = made;
  if (old != nullptr) old->Release();
  return made != nullptr;
}

void WebApiLogin::Reset() {
  if (handle_ != 0 && connection_ != nullptr) connection_->CloseRequest(handle_);
  handle_ = 0;
  sendFailed_ = false;
  placeholder_ = false;
  ReleaseConnection();
  const bool wasLoggedIn = state_ == kLoggedIn;
  state_ = kIdle;
  machineToken_ = oStringA();
  authToken_ = oStringA();
  if (wasLoggedIn) {
    for (IWebApiLoginListener* listener : std::vector<IWebApiLoginListener*>(listeners_)) listener->LoggedOut();
  }
}

void WebApiLogin::SetTokens(bool production, const oStringA& machineToken, const oStringA& authToken) {
  Reset();
  Connect(production);
  machineToken_ = machineToken;
  authToken_ = authToken;
  if (transport_ != nullptr) transport_->SetAuthToken(authToken);
  if (serverTime_ != nullptr) serverTime_->RequestResync();
  state_ = kStarting;
  active_ = true;
}

void WebApiLogin::StartSession(bool production) {
  Reset();
  Connect(production);
  placeholder_ = true;
  if (serverTime_ != nullptr) serverTime_->RequestResync();
  state_ = kStarting;
  active_ = true;
}

void WebApiLogin::ForcedLogout() {
  for (IWebApiLoginListener* listener : std::vector<IWebApiLoginListener*>(listeners_)) listener->ForcedLogout();
  Reset();
}

void WebApiLogin::OnServerMessage(const char* name) {
  if (name != nullptr && std::string(name) == "loginSuperceded") ForcedLogout();
}

void WebApiLogin::AddCompletedChange(uint32_t hash) {
  // The newest are kept: the record must not grow without end.
  if (changes_.size() >= kMaxCompletedChanges) changes_.erase(changes_.begin());
  changes_.push_back(hash);
}

void WebApiLogin::ServerTokenCommand(const std::vector<oStringA>& args, bool useInternalServer) {
  if (args.size() < 2) return;
  SetTokens(!useInternalServer, args[0], args[1]);
}

void WebApiLogin::SendLogin() {
  handle_ = 0;
  sendFailed_ = true;
  if (connection_ == nullptr) return;
  HttpHeaders headers;
  if (attempts_ != 0) headers.push_back({"Retry", oStringA::FromFormat("%u", attempts_)});
  sendFailed_ = !connection_->SendRequest(&handle_, kHttpGet, "1.5/vantor/user/login", oArray<uint8_t>(), headers,
                                          kLoginTimeoutNs);
}

void WebApiLogin::OnLoggedIn() {
  attempts_ = 0;
  for (IWebApiLoginListener* listener : std::vector<IWebApiLoginListener*>(listeners_)) {
    listener->LoginSucceeded(*connection_);
  }
  if (telemetry_ != nullptr) telemetry_->PostEventCode(kLoggedInEvent, oStringA());
}

void WebApiLogin::Update() {
  switch (state_) {
    case kStarting:
      if (serverTime_ == nullptr || !serverTime_->IsSynchronised()) return;
      if (machineId_.IsEmpty()) {
        state_ = kIdle;
      } else if (placeholder_) {
        state_ = kPlaceholderSession;
      } else if (authToken_.IsEmpty()) {
        state_ = kIdle;
      } else {
        SendLogin();
        state_ = kAwaitingReply;
      }
      return;
    case kPlaceholderSession:
      placeholder_ = false;
      state_ = kEnded;
      return;
    case kAwaitingReply: {
      std::unique_ptr<HttpRequest> reply;
      uint32_t status = 0;
      bool accepted = false;
      if (sendFailed_) {
        // The request could not even start: a failed attempt without a reply.
        sendFailed_ = false;
      } else {
        if (connection_ == nullptr || !connection_->PollRequest(handle_, reply)) return;
        handle_ = 0;
        status = reply->GetStatusCode();
        // A 419 has reset the login already (through the connection).
        if (status == 419 || state_ != kAwaitingReply) return;
        if (reply->Succeeded()) {
          const oArray<uint8_t>& body = reply->GetBody();
          oStringA text;
          text.AppendChars(reinterpret_cast<const char*>(body.Data()), body.Count());
          oStringA email;
          oStringA turnUser;
          oStringA turnPassword;
          accepted = ParseLoginReply(text, email, turnUser, turnPassword);
          if (accepted) {
            email_ = email;
            if (transport_ != nullptr) transport_->SetTurnCredentials(turnUser, turnPassword);
          }
        }
      }
      if (accepted) {
        state_ = kLoggedIn;
        OnLoggedIn();
      } else if (status == 418) {
        state_ = kRefused;
      } else if (attempts_ < 2) {
        ++attempts_;
        SendLogin();
      } else {
        if (telemetry_ != nullptr) {
          telemetry_->PostEventCode(kNoLoginEvent, oStringA::FromFormat("type=nologin&statuscode=%u", status));
        }
        state_ = kEnded;
      }
      return;
    }
    default:
      return;
  }
}

}  // namespace oWeb
