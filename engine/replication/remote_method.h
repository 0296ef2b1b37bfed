// Remote methods: methods of a replicated object that a call runs on other
// machines' copies. A RemoteMethodHandler is registered per method of an
// object with a delivery class (which picks one of the four "Call" kinds)
// and route flags (8 the authority, 4 the owner, other bits the session
// machines whose role has them). A call writes "Call" letters: the object
// id, the toAny bit, the compact size S of the method index and argument,
// the index (in the bit length of the object's method count) and the
// argument. The receiver runs the method on its copy, or passes a call
// meant for the authority on to it.
//
// Arguments are fixed per method: none, or a tuple of the field types
// below, each with its own coding (RemoteArgument<T>). Arrays are a compact
// count and the elements; readers check every count against the bits left
// before they reserve anything.
//
// Game thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/net/letter_reader.h"
#include "engine/net/machine_handle.h"
#include "engine/replication/repl_ref.h"
#include "engine/replication/replication_stream.h"
#include "src/core/containers/array.h"
#include "src/core/maths/matrix_double.h"
#include "src/core/serialisation/bit_stream.h"
#include "src/core/text/string.h"

class oNetObject;

// Route flags.
constexpr uint32_t kRouteAuthority = 8;
constexpr uint32_t kRouteOwner = 4;

// A 64-bit frame key and a double-precision frame: three rotation rows and
// a position row. A new one has the identity rotation, a NaN position and
// frame key 0.
struct DoubleTransform {
  DoubleTransform();
  uint64_t frameKey = 0;
  oMatrix44d matrix;
};

struct NamedFrame {
  DoubleTransform transform;
  oStringA name;
  uint32_t value = 0;
};

struct SignedPair {
  int32_t first = 0;
  int64_t second = 0;
  bool operator==(const SignedPair& other) const { return first == other.first && second == other.second; }
};

// The coding of one argument field.
template <class T>
struct RemoteArgument;

template <>
struct RemoteArgument<bool> {
  static void Write(oBitStream& s, bool v) { s.WriteBool(v); }
  static bool Read(oBitStream& s, bool& v) {
    v = s.ReadBool();
    return true;
  }
};
template <>
struct RemoteArgument<uint8_t> {
  static void Write(oBitStream& s, uint8_t v) { s.SetPendingWidth(8).WriteUInt32(v); }
  static bool Read(oBitStream& s, uint8_t& v) {
    v = static_cast<uint8_t>(s.SetPendingWidth(8).ReadUInt32());
    return true;
  }
};
template <>
struct RemoteArgument<uint16_t> {
  static void Write(oBitStream& s, uint16_t v) { s.SetPendingWidth(16).WriteUInt32(v); }
  static bool Read(oBitStream& s, uint16_t& v) {
    v = static_cast<uint16_t>(s.SetPendingWidth(16).ReadUInt32());
    return true;
  }
};
template <>
struct RemoteArgument<uint32_t> {
  static void Write(oBitStream& s, uint32_t v) { s.SetPendingWidth(32).WriteUInt32(v); }
  static bool Read(oBitStream& s, uint32_t& v) {
    v = s.SetPendingWidth(32).ReadUInt32();
    return true;
  }
};
template <>
struct RemoteArgument<uint64_t> {
  static void Write(oBitStream& s, uint64_t v) { s.SetPendingWidth(64).WriteUInt64(v); }
  static bool Read(oBitStream& s, uint64_t& v) {
    v = s.SetPendingWidth(64).ReadUInt64();
    return true;
  }
};
template <>
struct RemoteArgument<int32_t> {
  static void Write(oBitStream& s, int32_t v) { s.SetPendingWidth(32).WriteInt32(v); }
  static bool Read(oBitStream& s, int32_t& v) {
    v = s.SetPendingWidth(32).ReadInt32();
    return true;
  }
};
template <>
struct RemoteArgument<int64_t> {
  static void Write(oBitStream& s, int64_t v) { s.SetPendingWidth(64).WriteInt64(v); }
  static bool Read(oBitStream& s, int64_t& v) {
    v = s.SetPendingWidth(64).ReadInt64();
    return true;
  }
};
template <>
struct RemoteArgument<oStringA> {
  static void Write(oBitStream& s, const oStringA& v) {
    s.SetPendingWidth(0);
    s.WriteString(v);
  }
  static bool Read(oBitStream& s, oStringA& v) {
    s.SetPendingWidth(0);
    s.ReadString(v);
    return true;
  }
};
template <>
struct RemoteArgument<oNet2::MachineHandle> {
  static void Write(oBitStream& s, const oNet2::MachineHandle& v) { oNet2::WriteMachineHandle(s, v); }
  static bool Read(oBitStream& s, oNet2::MachineHandle& v) {
    oNet2::ReadMachineHandle(s, v);
    return true;
  }
};
template <>
struct RemoteArgument<oBitField> {
  static void Write(oBitStream& s, const oBitField& v) { s.WriteBitField(v); }
  static bool Read(oBitStream& s, oBitField& v) {
    s.ReadBitField(v);
    return true;
  }
};
template <>
struct RemoteArgument<DoubleTransform> {
  static void Write(oBitStream& s, const DoubleTransform& v);
  static bool Read(oBitStream& s, DoubleTransform& v);
};
template <>
struct RemoteArgument<NamedFrame> {
  static void Write(oBitStream& s, const NamedFrame& v);
  static bool Read(oBitStream& s, NamedFrame& v);
};
template <>
struct RemoteArgument<SignedPair> {
  static void Write(oBitStream& s, const SignedPair& v) {
    RemoteArgument<int32_t>::Write(s, v.first);
    RemoteArgument<int64_t>::Write(s, v.second);
  }
  static bool Read(oBitStream& s, SignedPair& v) {
    return RemoteArgument<int32_t>::Read(s, v.first) && RemoteArgument<int64_t>::Read(s, v.second);
  }
};

// Reports a bad argument count to the stream's error sink.
void ReportArgumentCount(oBitStream& stream, uint32_t count, uint32_t bitsLeft);
// The compact 32-bit count of an array.
void WriteArgumentCount(oBitStream& stream, uint32_t count);
uint32_t ReadArgumentCount(oBitStream& stream);

// The fewest bits one element of a type takes on the wire.
template <class T>
constexpr uint32_t MinimumArgumentBits() {
  if constexpr (std::is_same_v<T, bool>) {
    return 1;
  } else if constexpr (std::is_same_v<T, uint8_t>) {
    return 8;
  } else if constexpr (std::is_same_v<T, uint16_t>) {
    return 16;
  } else if constexpr (std::is_same_v<T, uint32_t> || std::is_same_v<T, int32_t> || std::is_same_v<T, oStringA>) {
    return 32;
  } else if constexpr (std::is_same_v<T, uint64_t> || std::is_same_v<T, int64_t>) {
    return 64;
  } else if constexpr (std::is_same_v<T, oNet2::MachineHandle> || std::is_same_v<T, oBitField>) {
    return 1;
  } else if constexpr (std::is_same_v<T, SignedPair>) {
    return 96;
  } else if constexpr (std::is_same_v<T, DoubleTransform>) {
    return 448;
  } else if constexpr (std::is_same_v<T, NamedFrame>) {
    return 512;
  } else if constexpr (requires { RemoteArgument<T>::kMinimumBits; }) {
    return RemoteArgument<T>::kMinimumBits;
  } else {
    return 1;
  }
}

template <class T>
struct RemoteArgument<std::vector<T>> {
  static void Write(oBitStream& s, const std::vector<T>& v) {
    WriteArgumentCount(s, static_cast<uint32_t>(v.size()));
    for (const T& element : v) RemoteArgument<T>::Write(s, element);
  }
  static bool Read(oBitStream& s, std::vector<T>& v) {
    v.clear();
    const uint32_t count = ReadArgumentCount(s);
    if (count > s.BitsLeft() / MinimumArgumentBits<T>()) {
      ReportArgumentCount(s, count, s.BitsLeft());
      return false;
    }
    v.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
      T element{};
      if (!RemoteArgument<T>::Read(s, element)) return false;
      v.push_back(std::move(element));
    }
    return true;
  }
};

// The reader of the received call whose method is running (null outside
// one), for methods that need the sending machine.
inline ReplicationReader*& CurrentCallReader() {
  static ReplicationReader* reader = nullptr;
  return reader;
}

class RemoteMethodHandler : public ReplRefCounted {
 public:
  RemoteMethodHandler(oNetObject* object, uint32_t deliveryClass, uint32_t routeFlags);

  // Reads the argument from the reader (bounded to the call's bits) and
  // runs the method here, or passes the call on to the authority.
  virtual void Invoke(ReplicationReader& reader, bool toAny) = 0;

  uint32_t Index() const { return index_; }
  void SetIndex(uint32_t index) { index_ = index; }
  uint32_t RouteFlags() const { return routeFlags_; }
  uint32_t DeliveryClass() const { return deliveryClass_; }
  ReplicationLetterType* LetterKind() const;
  oNetObject* Object() const { return object_; }
  // The route has a bit other than 8, or the local role is exactly 8.
  bool RunsLocally() const;
  // Route exactly 8 without local authority: the authority machine.
  oNet2::MachineHandle GetTargetMachine() const;

 protected:
  // Writes one "Call" to the machine: the index and the argument bits the
  // callback writes. Queued: written while the transport packs a datagram
  // for the machine (a letter request's write), straight into its queue.
  void SendCall(const oNet2::MachineHandle& machine, bool toAny, const std::function<void(oBitStream&)>& writeArgument,
                bool queued = false) const;
  // Checks the read end: false (reported) when the argument did not end at
  // the call's end.
  bool CheckReadEnd(ReplicationReader& reader) const;
  // Passes a call that is not for this machine on to the authority (never
  // back to the sender).
  void Forward(ReplicationReader& reader, const std::function<void(oBitStream&)>& writeArgument) const;
  // Collects the targets and writes one letter to each; answers whether the
  // method runs here too.
  bool Dispatch(const std::function<void(oBitStream&)>& writeArgument) const;

 private:
  oNetObject* object_;
  uint32_t deliveryClass_;
  uint32_t routeFlags_;
  uint32_t index_ = 0;
};

template <class... Args>
class TypedRemoteMethod final : public RemoteMethodHandler {
 public:
  using Method = std::function<void(const Args&...)>;

  TypedRemoteMethod(oNetObject* object, uint32_t deliveryClass, uint32_t routeFlags, Method method)
      : RemoteMethodHandler(object, deliveryClass, routeFlags), method_(std::move(method)) {}

  // The call: letters to the route's machines; true when the caller should
  // run it here as well.
  bool Call(const Args&... args) const {
    return Dispatch([&](oBitStream& out) { (RemoteArgument<Args>::Write(out, args), ...); });
  }
  // One letter to one machine, run there whatever the route.
  void SendToAny(const oNet2::MachineHandle& machine, const Args&... args) const {
    SendCall(machine, true, [&](oBitStream& out) { (RemoteArgument<Args>::Write(out, args), ...); });
  }
  // The same, written from a letter request while the transport packs a
  // datagram for the machine.
  void QueueToAny(const oNet2::MachineHandle& machine, const Args&... args) const {
    SendCall(
        machine, true, [&](oBitStream& out) { (RemoteArgument<Args>::Write(out, args), ...); }, true);
  }

  void Invoke(ReplicationReader& reader, bool toAny) override;

 private:
  Method method_;
};

template <class... Args>
void TypedRemoteMethod<Args...>::Invoke(ReplicationReader& reader, bool toAny) {
  std::tuple<std::decay_t<Args>...> arguments;
  bool ok = true;
  std::apply(
      [&](auto&... field) {
        ((ok = ok && RemoteArgument<std::decay_t<decltype(field)>>::Read(static_cast<oBitStream&>(reader), field)),
         ...);
      },
      arguments);
  if (!ok || !CheckReadEnd(reader)) return;
  if (toAny || RunsLocally()) {
    ReplicationReader* const outer = CurrentCallReader();
    CurrentCallReader() = &reader;
    std::apply(method_, arguments);
    CurrentCallReader() = outer;
    return;
  }
  Forward(reader, [&](oBitStream& out) {
    std::apply([&](const auto&... field) { (RemoteArgument<std::decay_t<decltype(field)>>::Write(out, field), ...); },
               arguments);
  });
}
