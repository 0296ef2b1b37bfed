// IRenderValue: one integer value of the render setup that lights,
// environment maps and the graphics manager follow; its holder calls the
// registered callbacks when it changes (infrastructure callbacks first).
// Registered on the holder's game object. Game thread; callbacks are
// called synchronously inside SetValue.
#pragma once

#include <cstdint>

class IRenderValueCallback {
 public:
  virtual void OnRenderValue(int32_t value) = 0;

 protected:
  ~IRenderValueCallback() = default;
};

class IRenderValue {
 public:
  static constexpr const char* kInterfaceName = "IRenderValue";

  virtual void SetValue(int32_t value) = 0;
  virtual void AddInfrastructureCallback(IRenderValueCallback* callback) = 0;
  virtual void RemoveInfrastructureCallback(IRenderValueCallback* callback) = 0;
  virtual void AddCallback(IRenderValueCallback* callback) = 0;
  virtual void RemoveCallback(IRenderValueCallback* callback) = 0;
  virtual int32_t GetValue() const = 0;

 protected:
  ~IRenderValue() = default;
};
