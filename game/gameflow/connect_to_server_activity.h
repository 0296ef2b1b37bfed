// ConnectToServerActivity (factory key 0xA5B145D6, pool blocks of 20): takes
// a logged-in client to a working link with a game server. It reports the
// machine's hardware, asks the web API for the server list, makes one
// server (at random) the primary link and the first rescue server the
// rescue link, waits for the link's machine, the id provider and the
// transport, logs in with "StartServerAdmin" over the primary link, waits
// for the server's admin, then logs in over the rescue link. Progress and
// failures show on one status line.
//
// It never blocks the state machine: the flow sees its effect (a server
// admin, ids to hand out) instead. A service the owner does not offer is
// not used.
//
// Game thread: the frame-update pass calls Update with the frame time.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/activities/activity.h"
#include "engine/activities/activity_type.h"
#include "game/gameflow/server_list.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/text/string.h"

class GameWebRequest;
class IMainGameFlow;
class IRootObjectProvider;
class ServerAdminRegister;
class StatusLineBoard;
class oNetObjectContext;
namespace oWeb {
class ITelemetry;
class IWebApiLogin;
}  // namespace oWeb

// What the application reports of the processor and the first graphics
// adapter.
struct ProcessorRecord {
  oStringA name;
  int32_t a = 0;
  int32_t b = 0;
  oStringA vendor;
  int32_t c = 0;
};
struct GraphicsRecord {
  int32_t vendorId = 0;
  int32_t deviceId = 0;
  oStringA description;
};

class IHardwareDescription {
 public:
  static constexpr const char* kInterfaceName = "HardwareDescription";
  // False (nothing filled) when the information is missing.
  virtual bool Describe(ProcessorRecord* processor, GraphicsRecord* graphics) const = 0;

 protected:
  ~IHardwareDescription() = default;
};

class ConnectToServerActivity final : public Activity {
 public:
  static constexpr uint32_t kFactoryKey = 0xA5B145D6u;
  static constexpr uint32_t kPoolBlock = 20;
  static constexpr uint32_t kHardwareEvent = 1481402565u;
  static constexpr uint16_t kProtocol = 24708;
  // Seconds a missing or disconnected primary machine may take.
  static constexpr float kMachineWait = 10.0f;

  enum State : uint32_t {
    kHardwareReport = 0,
    kDecide = 1,
    kRequestServerList = 2,
    kReadServerList = 3,
    kWaitForIdProvider = 4,
    kWaitForTransport = 5,
    kLogIn = 6,
    kWaitForAcceptance = 7,
    kLogInRescue = 8,
    kFinished = 9,
  };

  ConnectToServerActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~ConnectToServerActivity() override;
  const char* TypeName() const override { return "ConnectToServerActivity"; }
  // Joins the frame update, retry count 0, an empty status line.
  void Start() override;
  // Leaves the frame update, drops the request and the status line.
  void Stop() override;
  bool IsBlocking() const override { return false; }
  float GetFloat() const override { return 0.0f; }

  // One frame; true once finished.
  bool Update(float dt);
  // The note: "Server: " and the address.
  void NoteServer(const ServerEndpoint& address);

  uint32_t GetState() const { return state_; }
  void SetState(uint32_t state) { state_ = state; }
  float Timer() const { return timer_; }
  uint32_t RetryCount() const { return retries_; }
  void SetRetryCount(uint32_t retries) { retries_ = retries; }
  const oStringA& Note() const { return note_; }
  uint32_t StatusLine() const { return statusLine_; }
  // The seconds the id provider's machine may stay unreachable.
  static float AcceptanceLimit(uint32_t retries);

  SubscriberSlot slot_;
  static const UpdatePass<ConnectToServerActivity, &ConnectToServerActivity::slot_, float,
                          &ConnectToServerActivity::Update>
      kPass;

 private:
  void ShowStatus(const oStringA& text);
  void ReportHardware();
  void ReadServerList();
  oNetObjectContext* Context() const;

  uint32_t state_ = kHardwareReport;
  std::unique_ptr<GameWebRequest> request_;
  IRootObjectProvider* application_;
  IHardwareDescription* hardware_;
  oWeb::IWebApiLogin* login_;
  IMainGameFlow* flow_;
  ServerAdminRegister* register_;
  StatusLineBoard* statusLines_;
  oWeb::ITelemetry* telemetry_;
  oStringA note_;
  uint32_t statusLine_ = 0;
  float timer_ = 0.0f;
  uint32_t retries_ = 0;
};
