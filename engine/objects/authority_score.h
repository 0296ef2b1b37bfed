// IAuthorityScore: how a component rates its object's authority: how long
// a silent authority machine is kept (seconds) and how well a machine suits
// the object (0 to 1). A game object looks it up once its components have
// registered their interfaces and keeps it for its authority decisions.
// Game thread.
#pragma once

namespace oNet2 {
class MachineHandle;
}  // namespace oNet2

class IAuthorityScore {
 public:
  static constexpr const char* kInterfaceName = "IAuthorityScore";

  virtual float HoldTime() const = 0;
  virtual float ScoreMachine(const oNet2::MachineHandle& machine) const = 0;

 protected:
  ~IAuthorityScore() = default;
};
