// The progression elements that join a mission to stations and the cockpit:
// the hand-in offer at the station where the mission completes, the missions
// list's entries of a running and of a failed mission, and the cockpit
// message shown when the server accepts a report.
//
// Their parameters are read in place: a changed spec overwrites the values
// the element uses.
//
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/interface_names.h"
#include "game/interfaces/mission_services.h"
#include "game/interfaces/ship_messages.h"
#include "game/missions/mission_element.h"

class IItemDatabase;
class IPermitRegistry;
class IPlayerService;
struct MissionTextContext;
namespace oWeb {
class IServerTime;
}

class PlayerHandsInMissionAtStationElement final : public MissionProgressionElement, public IMissionHandInOffer {
 public:
  static constexpr const char* kTypeName = "PlayerHandsInMissionAtStation";
  struct Parameters {
    oStringA text1;
    oStringA text2;
    oStringA text3;
    oStringA text4;
    std::vector<MissionTextParameter> textParams;
    uint8_t kindByte = 0;
    oStringA text5;
    uint64_t value1 = 0;
    uint64_t value2 = 0;
    bool flag = false;
    uint64_t value3 = 0;
    static bool Read(oBitStream& s, Parameters& p);
    static void Write(oBitStream& s, const Parameters& p);
  };
  PlayerHandsInMissionAtStationElement(ServiceResolver& owner, uint64_t missionId, const MissionSpecCommon& common,
                                       uint16_t elementId, Parameters parameters);
  ~PlayerHandsInMissionAtStationElement() override;
  void Activate() override;
  void Deactivate() override;
  // Tells a waiting interaction that the hand-in was refused; a refused
  // hand-in never ends the connection.
  bool OnProgressRejected() override;
  void OnProgressAccepted(const std::vector<MissionReplyEntry>* reply) override;
  bool ReadParameters(oBitStream& reader) override;
  const char* GetTypeName() const override { return kTypeName; }
  const Parameters& Params() const { return parameters_; }
  bool IsOffered() const { return offered_; }

  // IMissionHandInOffer.
  void HandIn(IMissionHandInInteraction* interaction) override;
  void WithdrawHandIn(IMissionHandInInteraction* interaction) override;
  uint8_t KindByte() const override { return parameters_.kindByte; }
  const oStringA& Text1() const override { return parameters_.text1; }
  const oStringA& Text2() const override { return parameters_.text2; }
  const oStringA& Text3() const override { return parameters_.text3; }
  const oStringA& Text4() const override { return parameters_.text4; }
  const oStringA& Text5() const override { return parameters_.text5; }
  uint64_t Value1() const override { return parameters_.value1; }
  uint64_t Value2() const override { return parameters_.value2; }
  bool Flag() const override { return parameters_.flag; }
  const std::vector<MissionTextParameter>& TextParams() const override { return parameters_.textParams; }
  uint64_t Value3() const override { return parameters_.value3; }

 private:
  Parameters parameters_;
  InterfaceRef<IStationMissions> points_;
  IMissionHandInInteraction* waiting_ = nullptr;
  bool offered_ = false;
};

// What both panel entry types share: the listing with the registry from
// Activate to Deactivate.
class PanelEntryElement : public MissionProgressionElement, public MissionPanelEntry {
 public:
  PanelEntryElement(ServiceResolver& owner, uint64_t missionId, const MissionSpecCommon& common, uint16_t elementId);
  // Lists the entry and keeps its serial and already-listed flag.
  void Activate() override;
  // Unlists it when it was listed.
  void Deactivate() override;

  // MissionPanelEntry.
  uint64_t GetPanelSerial() const override { return serial_; }
  void NotifyProgress() override { MissionProgressionElement::NotifyProgress(); }
  bool IsChanged() const override { return alreadyListed_; }
  void SetChanged(bool changed) override { alreadyListed_ = changed; }
  bool IsListed() const { return listed_; }

 protected:
  // Where the entry's text parameters check their requirements (with the
  // server clock or without).
  MissionTextContext TextContext(oWeb::IServerTime* serverTime) const;

 private:
  InterfaceRef<IPermitRegistry> permits_;
  InterfaceRef<IPlayerService> player_;
  InterfaceRef<IItemDatabase> items_;
  uint64_t serial_ = 0;
  bool alreadyListed_ = false;
  bool listed_ = false;
};

class MissionExternalPanelEntryElement final : public PanelEntryElement {
 public:
  static constexpr const char* kTypeName = "MissionExternalPanelEntry";
  struct Parameters {
    oStringA text1;
    oStringA text2;
    oStringA text3;
    oStringA text4;
    uint64_t expiry = 0;  // server time; 0 for none
    uint64_t value2 = 0;  // the mission id
    std::vector<MissionTextParameter> textParams;
    std::vector<oStringA> extraTexts;
    static bool Read(oBitStream& s, Parameters& p);
    static void Write(oBitStream& s, const Parameters& p);
  };
  MissionExternalPanelEntryElement(ServiceResolver& owner, uint64_t missionId, const MissionSpecCommon& common,
                                   uint16_t elementId, Parameters parameters);
  ~MissionExternalPanelEntryElement() override;
  bool ReadParameters(oBitStream& reader) override;
  const char* GetTypeName() const override { return kTypeName; }
  const Parameters& Params() const { return parameters_; }

  // Empty without an expiry, else "$TIME_HOURS_MINUTES_UNITS:#value=" and
  // the seconds left (0 once passed) and ";".
  oStringA TimeLeftText() const;

  oStringA GetTitleToken() const override;
  uint64_t GetMissionId() const override { return parameters_.value2; }
  bool MentionsName(const oStringA& name) const override;
  void FillInfo(MissionPanelInfo& out) const override;
  MissionSidePanel BuildSidePanel() const override;

 private:
  Parameters parameters_;
  InterfaceRef<oWeb::IServerTime> serverTime_;
};

class MissionFailedExternalPanelEntryElement final : public PanelEntryElement {
 public:
  static constexpr const char* kTypeName = "MissionFailedExternalPanelEntry";
  struct Parameters {
    oStringA text1;
    oStringA text2;
    oStringA text3;
    uint64_t value1 = 0;  // the mission id
    std::vector<MissionTextParameter> textParams;
    static bool Read(oBitStream& s, Parameters& p);
    static void Write(oBitStream& s, const Parameters& p);
  };
  MissionFailedExternalPanelEntryElement(ServiceResolver& owner, uint64_t missionId, const MissionSpecCommon& common,
                                         uint16_t elementId, Parameters parameters);
  ~MissionFailedExternalPanelEntryElement() override;
  bool ReadParameters(oBitStream& reader) override;
  const char* GetTypeName() const override { return kTypeName; }
  const Parameters& Params() const { return parameters_; }

  oStringA GetTitleToken() const override;
  uint64_t GetMissionId() const override { return parameters_.value1; }
  bool MentionsName(const oStringA&) const override { return false; }
  void FillInfo(MissionPanelInfo& out) const override;
  MissionSidePanel BuildSidePanel() const override;

 private:
  Parameters parameters_;
};

class MissionInfoPanelMessageElement final : public MissionProgressionElement {
 public:
  static constexpr const char* kTypeName = "MissionInfoPanelMessage";
  // The cockpit message kind of an accepted report's message.
  static constexpr int32_t kMessageKind = 4;
  struct Parameters {
    oStringA message;
    static bool Read(oBitStream& s, Parameters& p);
    static void Write(oBitStream& s, const Parameters& p);
  };
  MissionInfoPanelMessageElement(ServiceResolver& owner, uint64_t missionId, const MissionSpecCommon& common,
                                 uint16_t elementId, Parameters parameters);
  void Activate() override { NotifyProgress(); }
  void Deactivate() override {}
  void OnProgressAccepted(const std::vector<MissionReplyEntry>* reply) override;
  bool ReadParameters(oBitStream& reader) override;
  const char* GetTypeName() const override { return kTypeName; }
  const Parameters& Params() const { return parameters_; }

 private:
  Parameters parameters_;
  InterfaceRef<IShipMessages> messages_;
};
