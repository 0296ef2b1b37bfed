// IAIGroupMember: an object's membership of an AI group, as station traffic
// asks it: whether the group exempts the ship from the traffic rules (an
// exempted ship does not make a station's entrance busy), and the group's
// mark of an optional member (one its group may go without). Declared
// minimal for the AI groups to implement. Game thread.
#pragma once

class IAIGroupMember {
 public:
  static constexpr const char* kInterfaceName = "IAIGroupMember";
  virtual bool IsExemptFromTraffic() const = 0;
  virtual void MarkOptionalMember() {}

 protected:
  ~IAIGroupMember() = default;
};
