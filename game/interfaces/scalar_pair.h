// IScalarPairRead and IScalarPairWrite: two replicated values of an object
// (as the location administration, the location priority manager and
// audio read them, and the location administration writes them), with the
// owner's active flag. Implemented by the replicated scalar pair
// component. Game thread.
#pragma once

#include "src/core/maths/vector.h"

class IScalarPairRead {
 public:
  static constexpr const char* kInterfaceName = "IScalarPairRead";

  // (value, 0, 0, 0).
  virtual oVector4 GetFirst() const = 0;
  virtual oVector4 GetSecond() const = 0;
  virtual bool GetOwnerFlag() const = 0;

 protected:
  ~IScalarPairRead() = default;
};

class IScalarPairWrite {
 public:
  static constexpr const char* kInterfaceName = "IScalarPairWrite";

  virtual void SetFirst(float value) = 0;
  virtual void SetSecond(float value) = 0;

 protected:
  ~IScalarPairWrite() = default;
};
