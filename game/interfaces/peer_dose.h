// Doses of damage that arrive from other machines. A receiver's damage
// runs on its authority: other machines send the dose there as a remote
// call. The authority takes a peer's dose only when it reads soundly and
// its sender has a stake in it: the sender holds authority over an object
// of the dose's sources or involved, or was the receiver's authority
// before a hand-over (it forwards what reached it then). Everything else
// is refused; refusals are counted per reason and logged once per sending
// machine and reason.
//
// PeerDoseMethod is the remote method of such a dose: the dose in its wire
// form, then the method's further arguments, always read to the end of
// the call before the verdict.
//
// Game thread (the counters may be read from any thread).
#pragma once

#include <cstdint>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "engine/net/machine_handle.h"
#include "engine/replication/remote_method.h"
#include "game/interfaces/damage_info.h"

enum class PeerDoseRefusal : uint32_t { kNone, kListTooLong, kNotFinite, kNegativeAmount, kUnrelatedSender };
constexpr uint32_t kPeerDoseRefusalCount = 5;
const char* PeerDoseRefusalText(PeerDoseRefusal reason);

// The verdict on a peer's dose whose wire form read with `fault`: the
// fault's refusal first, then kUnrelatedSender for a sender with no stake
// (see above); kNone takes the dose.
PeerDoseRefusal JudgePeerDose(const DamageInfo& dose, DoseFault fault, const oNet2::MachineHandle& sender,
                              const oNet2::MachineHandle& formerAuthority);

// This machine's refusals of peers' doses.
class PeerDoseRefusals {
 public:
  // Counts the refusal; the first of its reason from the sender is logged
  // with the receiver's name.
  static void Report(PeerDoseRefusal reason, const oNet2::MachineHandle& sender, const char* receiver);
  static uint32_t Count(PeerDoseRefusal reason);
  // Forgets counts and logged pairs (tests).
  static void Reset();
};

// A dose as a plain remote argument: its own wire form; a dose with a
// fault refuses the call (without the peer dose rule's log and count).
template <>
struct RemoteArgument<DamageInfo> {
  static void Write(oBitStream& s, const DamageInfo& v) { v.Write(s); }
  static bool Read(oBitStream& s, DamageInfo& v) { return v.Read(s) == DoseFault::kNone; }
};

// A position as three 32-bit floats (x, y, z).
struct WirePosition {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};
template <>
struct RemoteArgument<WirePosition> {
  static constexpr uint32_t kMinimumBits = 96;
  static void Write(oBitStream& s, const WirePosition& v) {
    s.WriteFloat(v.x);
    s.WriteFloat(v.y);
    s.WriteFloat(v.z);
  }
  static bool Read(oBitStream& s, WirePosition& v) {
    v.x = s.ReadFloat();
    v.y = s.ReadFloat();
    v.z = s.ReadFloat();
    return true;
  }
};

// The receiver side of the rule for one remote method: where the sender's
// stake is checked against, and what the refusal log names.
struct PeerDoseReceiver {
  // The receiver's authority before it came here (empty while it never
  // changed); kept by the receiver's owner.
  oNet2::MachineHandle formerAuthority;
  const char* name = "";
};

template <class... Extra>
class PeerDoseMethod final : public RemoteMethodHandler {
 public:
  using Method = std::function<void(const DamageInfo&, const Extra&...)>;

  PeerDoseMethod(oNetObject* object, uint32_t deliveryClass, const PeerDoseReceiver* receiver, Method method)
      : RemoteMethodHandler(object, deliveryClass, kRouteAuthority), receiver_(receiver), method_(std::move(method)) {}

  // Letters to the authority; true when the caller runs it here as well.
  bool Call(const DamageInfo& dose, const Extra&... extra) const {
    return Dispatch([&](oBitStream& out) {
      dose.Write(out);
      (RemoteArgument<Extra>::Write(out, extra), ...);
    });
  }

  void Invoke(ReplicationReader& reader, bool toAny) override {
    DamageInfo dose;
    std::tuple<std::decay_t<Extra>...> extra;
    const DoseFault fault = dose.Read(reader);
    bool ok = true;
    if (fault != DoseFault::kListTooLong) {
      std::apply(
          [&](auto&... field) {
            ((ok = ok && RemoteArgument<std::decay_t<decltype(field)>>::Read(static_cast<oBitStream&>(reader), field)),
             ...);
          },
          extra);
      ok = ok && CheckReadEnd(reader);
    }
    if (!ok) return;
    if (!toAny && !RunsLocally()) {
      // Not the authority (any more): passed on as it came, unless unsound.
      if (fault != DoseFault::kNone) {
        PeerDoseRefusals::Report(JudgePeerDose(dose, fault, reader.SenderHandle(), oNet2::MachineHandle()),
                                 reader.SenderHandle(), receiver_ != nullptr ? receiver_->name : "");
        return;
      }
      Forward(reader, [&](oBitStream& out) {
        dose.Write(out);
        std::apply(
            [&](const auto&... field) { (RemoteArgument<std::decay_t<decltype(field)>>::Write(out, field), ...); },
            extra);
      });
      return;
    }
    const oNet2::MachineHandle sender = reader.SenderHandle();
    const PeerDoseRefusal verdict =
        JudgePeerDose(dose, fault, sender, receiver_ != nullptr ? receiver_->formerAuthority : oNet2::MachineHandle());
    if (verdict != PeerDoseRefusal::kNone) {
      PeerDoseRefusals::Report(verdict, sender, receiver_ != nullptr ? receiver_->name : "");
      return;
    }
    std::apply([&](const auto&... field) { method_(dose, field...); }, extra);
  }

 private:
  const PeerDoseReceiver* receiver_;
  Method method_;
};
