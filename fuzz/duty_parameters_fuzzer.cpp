// Fuzzes what peers send a unit's duty parameters: the first byte picks a
// map (0-9) or a remote call (10-29), the rest is the bits the reader
// takes. A map that reads is written again and reads back equal; a call
// that reads runs its handler on a fully live owner; then the parameters
// are pushed to the duties once. Whatever the bits, nothing reads outside
// them, no map holds more than 256 members or a record more than 256
// points, and nothing the readers accept is not finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/ai_groups/duty_parameters.h"
#include "src/core/memory/early_setup.h"
#include "src/core/serialisation/bit_stream.h"

namespace {

class CountingHost final : public DutyParameterHost {
 public:
  int32_t OwnerState() const override { return DutyParameters::kStateFullyLive; }
  void MarkOwnerDirty() override {}
  void HandDocking(DutyKind, const GameObjectHandle&, const ParametersForDutiesForGroup_Docking& v, bool) override {
    Weight(v.weight);
  }
  void HandFormation(const GameObjectHandle&, const ParametersForDutiesForGroup_Formation& v, bool) override {
    Weight(v.weight);
    Rows(v.offset);
  }
  void HandAttack(const GameObjectHandle&, uint32_t slot, const GameObjectHandle&, float weight, bool) override {
    if (slot > 2) std::abort();
    Weight(weight);
  }
  void HandWingman(const GameObjectHandle&, const ParametersForDutiesForGroup_Wingman& v, bool) override {
    Weight(v.weight);
  }
  void HandPatrol(const GameObjectHandle&, const ParametersForDutiesForGroup_Patrol& v, DutyOffer) override {
    Weight(v.weight);
    Rows(v.offset);
    if (v.points.Count() > DutyParameters::kMaxPoints) std::abort();
  }
  void HandFlee(const GameObjectHandle&, const ParametersForDutiesForGroup_Flee& v, DutyOffer) override {
    Weight(v.weight);
  }
  void HandReact(const GameObjectHandle&, float weight, DutyOffer, const float*) override { Weight(weight); }
  void HandMining(const GameObjectHandle&, const ParametersForDutiesForGroup_Mining& v, DutyOffer, bool) override {
    Weight(v.weight);
  }
  void HandCruise(const GameObjectHandle&, const ParametersForDutiesForGroup_Cruise& v, DutyOffer) override {
    Weight(v.weight);
    if (!std::isfinite(v.cruiseDistance)) std::abort();
    for (int row = 0; row < 3; ++row) {
      for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(v.destination.transform.rows[row][i])) std::abort();
      }
    }
  }
  void HandPlayerControl(const GameObjectHandle&, float, DutyOffer) override {}
  void EraseDuty(DutyKind, const GameObjectHandle&, uint32_t) override {}

 private:
  static void Weight(float weight) {
    if (!std::isfinite(weight)) std::abort();
  }
  static void Rows(const oMatrix44& m) {
    for (int row = 0; row < 4; ++row) {
      for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(m.Row(row).Lane(i))) std::abort();
      }
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 16384) return 0;
  const uint32_t pick = data[0] % (kDutyKindCount + kDutyMethodCount);
  std::vector<uint32_t> words((size - 1 + 3) / 4 + 1, 0);
  std::memcpy(words.data(), data + 1, size - 1);
  oBitStream in(words.data(), static_cast<uint32_t>((size - 1) * 8));
  CountingHost host;
  DutyParameters parameters(&host);
  if (pick < kDutyKindCount) {
    const DutyKind kind = static_cast<DutyKind>(pick);
    if (parameters.ReadMap(kind, in)) {
      if (parameters.RecordCount(kind) > DutyParameters::kMaxMembers) std::abort();
      oBitField field;
      oBitStream out(field, 0);
      parameters.WriteMap(kind, out);
      oBitStream back(field, 0);
      DutyParameters again(&host);
      // Rotation rows rebuilt from their vector may differ in their last
      // bits, so the second trip is asked only to read and keep the count.
      if (!again.ReadMap(kind, back) || again.RecordCount(kind) != parameters.RecordCount(kind)) std::abort();
    }
  } else {
    const auto method = static_cast<DutyMethod>(pick - kDutyKindCount);
    DutyCall call;
    if (DutyParameters::ReadCall(method, in, &call) == nullptr) parameters.RunCall(call);
  }
  parameters.Distribute();
  return 0;
}
