// MotionGraphVariableStore: the values of one instance's variables, one
// array per type sized from the variable set, each value with the number of
// frames since it last changed (0: changed this frame).
//
// The game writes through the write interface on the main game thread
// outside the decision phase; decisions read (and the instance's Decide
// writes the standard variables) in the decision job; the apply pass ages
// the values. No lock: the owner's frame protocol orders the phases.
// Getters and setters are defined only for handles of their own type; a
// handle of another type or of an unknown name (type -1) does nothing and
// reads 0.
#pragma once

#include <cstdint>

#include "engine/motiongraph/motion_graph_variable_set.h"
#include "src/core/containers/array.h"

struct MotionGraphStateData;

struct MotionGraphVariableHandle {
  int32_t type = kMotionGraphUnknownType;
  uint32_t index = 0;
  uint32_t globalIndex = 0;
  bool IsValid() const { return type >= 0 && type < kMotionGraphVariableTypes; }
};

struct MotionGraphValueElement {
  uint32_t type = 0;
  uint32_t index = 0;
  uint32_t globalIndex = 0;
  MotionGraphWord value{};  // bool / fired: i != 0; float: f; integer: i
  const MotionGraphStateData* state = nullptr;
  uint32_t age = 0;
};

// Visits value elements; Visit returns 1 to stop the walk.
class MotionGraphValueVisitor {
 public:
  virtual ~MotionGraphValueVisitor() = default;
  virtual int Visit(const MotionGraphValueElement& element) = 0;
};

// What decisions and activities read.
class MotionGraphVariableReader {
 public:
  virtual ~MotionGraphVariableReader() = default;
  virtual const MotionGraphVariableSet* VariableSet() const = 0;
  virtual bool GetBool(const MotionGraphVariableHandle& handle) const = 0;
  virtual float GetFloat(const MotionGraphVariableHandle& handle) const = 0;
  virtual const MotionGraphStateData* GetState(const MotionGraphVariableHandle& handle) const = 0;
  virtual bool IsFired(const MotionGraphVariableHandle& handle) const = 0;
  virtual int32_t GetInt(const MotionGraphVariableHandle& handle) const = 0;
  // Every element of one type (bool, float, state, event, integer in the
  // type numbers' meaning), or only those whose age is below 2.
  virtual void ForEach(int32_t type, MotionGraphValueVisitor& visitor) const = 0;
  virtual void ForEachChanged(int32_t type, MotionGraphValueVisitor& visitor) const = 0;
};

// What the game, the action block and the decisions write.
class MotionGraphVariableWriter {
 public:
  static constexpr uint32_t kTypeId = 0x6D677677u;  // "mgvw"
  virtual ~MotionGraphVariableWriter() = default;
  virtual uint32_t TypeId() const { return kTypeId; }
  virtual MotionGraphVariableHandle Find(const char* name) const = 0;
  virtual MotionGraphVariableHandle Find(const oStringA& name) const = 0;
  // A set stores the value and resets the age only when the value differs
  // (floats compared exactly); FireEvent fires an event not yet fired.
  virtual void SetBool(const MotionGraphVariableHandle& handle, bool value) = 0;
  virtual void SetFloat(const MotionGraphVariableHandle& handle, float value) = 0;
  virtual void FireEvent(const MotionGraphVariableHandle& handle) = 0;
  virtual void SetInt(const MotionGraphVariableHandle& handle, int32_t value) = 0;
  virtual void SetState(const MotionGraphVariableHandle& handle, const MotionGraphStateData* state) = 0;
};

// The variable a record names, when the store holds it with that type; an
// empty handle without a store, without a name or for another type.
inline MotionGraphVariableHandle FindVariableOfType(const MotionGraphVariableWriter* store, const char* name,
                                                    int32_t type) {
  if (store == nullptr || name == nullptr || name[0] == '\0') return {};
  const MotionGraphVariableHandle handle = store->Find(name);
  return handle.type == type ? handle : MotionGraphVariableHandle{};
}

class MotionGraphVariableStore : public MotionGraphVariableReader, public MotionGraphVariableWriter {
 public:
  // Values from the set's defaults; states null; events not fired; ages 0.
  explicit MotionGraphVariableStore(const MotionGraphVariableSet* set);

  const MotionGraphVariableSet* VariableSet() const override { return set_; }
  bool GetBool(const MotionGraphVariableHandle& handle) const override;
  float GetFloat(const MotionGraphVariableHandle& handle) const override;
  const MotionGraphStateData* GetState(const MotionGraphVariableHandle& handle) const override;
  bool IsFired(const MotionGraphVariableHandle& handle) const override;
  int32_t GetInt(const MotionGraphVariableHandle& handle) const override;
  void ForEach(int32_t type, MotionGraphValueVisitor& visitor) const override;
  void ForEachChanged(int32_t type, MotionGraphValueVisitor& visitor) const override;

  MotionGraphVariableHandle Find(const char* name) const override;
  MotionGraphVariableHandle Find(const oStringA& name) const override;
  void SetBool(const MotionGraphVariableHandle& handle, bool value) override;
  void SetFloat(const MotionGraphVariableHandle& handle, float value) override;
  void FireEvent(const MotionGraphVariableHandle& handle) override;
  void SetInt(const MotionGraphVariableHandle& handle, int32_t value) override;
  void SetState(const MotionGraphVariableHandle& handle, const MotionGraphStateData* state) override;

  // The end of an apply pass: every age grows by one; a fired event is
  // cleared with age 0.
  void Age();

  // The element of a handle (null for a handle of no element).
  const MotionGraphValueElement* Element(const MotionGraphVariableHandle& handle) const;

  bool IsDecided() const { return decided_; }
  void SetDecided(bool decided) { decided_ = decided; }

 private:
  MotionGraphValueElement* Mutable(const MotionGraphVariableHandle& handle);

  const MotionGraphVariableSet* set_;
  oArray<MotionGraphValueElement> values_[kMotionGraphVariableTypes];
  bool decided_ = false;
};
