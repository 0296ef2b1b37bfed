// RefCountBase: the base of shared-object control blocks. A derived block
// holds the shared object and its counts and frees itself into its own
// pool; the base only fixes the two operations every block has.
#pragma once

class RefCountBase {
 public:
  RefCountBase() = default;
  RefCountBase(const RefCountBase&) = delete;
  RefCountBase& operator=(const RefCountBase&) = delete;
  virtual ~RefCountBase() = default;
  // Destroys the held object (the block itself stays).
  virtual void DestroyObject() = 0;
};
