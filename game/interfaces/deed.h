// Deed: a small typed record of something an object did, raised on the
// stack, handed to the object's deed sink (IDeedSink, which copies what it
// keeps) and destroyed. A deed type is one static DeedType, linked into the
// type list as it is constructed; its id is the DJB2 hash of its name. The
// hardpoint's two deeds: HardpointFiredDeed (a weapon started firing) and
// HardpointDamageDealtDeed (a hardpoint's weapon damaged an object). The
// publisher, router and type registry live with the kinematics
// (game/kinematics/deeds.h). Game thread.
#pragma once

#include <cstdint>
#include <new>

#include "engine/replication/game_object_handle.h"
#include "src/core/text/string.h"

class Deed;

// One static object per deed type, linked at the head of the type list as
// it is constructed.
class DeedType {
 public:
  explicit DeedType(const char* name);
  ~DeedType();
  DeedType(const DeedType&) = delete;
  DeedType& operator=(const DeedType&) = delete;

  const char* Name() const { return name_; }
  // DJB2 over the raw characters of the name.
  uint32_t Id() const { return id_; }
  DeedType* Next() const { return next_; }
  static DeedType* First();

 private:
  const char* name_;
  uint32_t id_;
  DeedType* next_;
};

class Deed {
 public:
  virtual ~Deed() = default;
  virtual const DeedType& Type() const = 0;
  uint32_t GetTypeId() const { return Type().Id(); }
  const char* GetTypeName() const { return Type().Name(); }
  // The record's bytes and alignment as a queue stores it.
  virtual uint32_t GetSize() const = 0;
  virtual uint32_t GetAlignment() const = 0;
  // Copy-constructs the record at `at` (GetSize bytes, GetAlignment aligned).
  virtual void CopyTo(void* at) const = 0;
  // "DeedType: " and the type name.
  oStringA Describe() const;
};

// A deed type T deriving from DeedOf<T>, with a static `kType`.
template <class T>
class DeedOf : public Deed {
 public:
  const DeedType& Type() const override { return T::kType; }
  uint32_t GetSize() const override { return sizeof(T); }
  uint32_t GetAlignment() const override { return alignof(T); }
  void CopyTo(void* at) const override { new (at) T(static_cast<const T&>(*this)); }
};

// A hardpoint fired: the hardpoint's object.
class HardpointFiredDeed final : public DeedOf<HardpointFiredDeed> {
 public:
  static const DeedType kType;
  GameObjectHandle source;
};

// A hardpoint dealt damage: the hardpoint's object and the target.
class HardpointDamageDealtDeed final : public DeedOf<HardpointDamageDealtDeed> {
 public:
  static const DeedType kType;
  GameObjectHandle source;
  GameObjectHandle target;
};

class IDeedSink {
 public:
  static constexpr const char* kInterfaceName = "IDeedSink";
  // Copies the deed into the queue, delivered at the next pump; false when
  // it is dropped.
  virtual bool QueueDeed(const Deed& deed) = 0;
  // Hands the deed at once to hubs all and relay (nothing when the source
  // is this sink); answers false.
  virtual bool BroadcastDeed(const Deed& deed, IDeedSink* source) = 0;

 protected:
  ~IDeedSink() = default;
};
