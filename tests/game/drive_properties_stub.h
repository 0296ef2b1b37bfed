// IDriveProperties with every query answering zero (no characteristics,
// no boost), for test ships that fake only a few of the drive's faces.
#pragma once

#include "game/interfaces/drive_properties.h"

class DrivePropertiesStub : public IDriveProperties {
 public:
  oVector4 GetItemMaxSpeed() const override { return oVector4::Zero(); }
  const FlightCharacteristics* GetItemCharacteristics() const override { return nullptr; }
  const FlightCharacteristics* GetNominalCharacteristics() const override { return nullptr; }
  const FlightCharacteristics* GetCharacteristics() const override { return nullptr; }
  float GetSpeed() const override { return 0.0f; }
  float GetSpeedProportion() const override { return 0.0f; }
  float GetSignedSpeedProportion() const override { return 0.0f; }
  float GetDemandedSpeedProportion() const override { return 0.0f; }
  float GetThrustEffort() const override { return 0.0f; }
  oVector4 GetAssistFactor() const override { return oVector4::Zero(); }
  int32_t GetBoostState() const override { return 0; }

 protected:
  ~DrivePropertiesStub() = default;
};
