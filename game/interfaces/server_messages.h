// IServerMessageNames: the handlers of server-pushed messages by their root
// element's name, for code that does not reach the server admin register
// itself. A registration lasts as long as the object it answers (the
// latest registration of a name takes its messages; ending an earlier one
// leaves the later in place). A register that goes first leaves its
// registrations unregistered, so a registration may outlive it. Game
// thread.
#pragma once

#include <functional>
#include <memory>

class XmlElement;

class ServerMessageRegistration {
 public:
  virtual ~ServerMessageRegistration() = default;
};

class IServerMessageNames {
 public:
  static constexpr const char* kInterfaceName = "IServerMessageNames";
  using Handler = std::function<void(const XmlElement& root)>;
  // Null for an empty name or no handler.
  virtual std::unique_ptr<ServerMessageRegistration> RegisterMessage(const char* name, Handler handler) = 0;

 protected:
  ~IServerMessageNames() = default;
};
