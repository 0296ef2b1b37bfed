// IAmbientIbl: the image-based part of the deferred lighting's ambient
// light, as the graphics configuration sets it: SetAmbientIbl forwards the
// four values to the lighting object's IBL part (nothing when it has none),
// and the caller then marks the IBL values changed. RunLoop thread.
#pragma once

class IAmbientIbl {
 public:
  virtual void SetAmbientIbl(bool enable, float power, float saturation, float scale) = 0;
  virtual void SetIblChanged() = 0;

 protected:
  ~IAmbientIbl() = default;
};
