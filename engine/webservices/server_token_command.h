// ServerTokenCommand: the debug shell's "ServerToken {string} {string}
// [/UseInternalServer] [/NoMachineID]" command, which hands a machine token
// and an auth token to the login (the production host, or the development
// host with /UseInternalServer; /NoMachineID changes nothing).
//
// Registered on the main thread; the shell runs it there. Its two
// arguments are secrets: they are passed on, never printed, and the
// command marks them secret so the shell's history keeps only its word.
#pragma once

#include "engine/webservices/web_api_login.h"
#include "src/core/app/debug_shell.h"

namespace oWeb {

class ServerTokenCommand {
 public:
  static constexpr const char* kUsage = "ServerToken {string} {string} [/UseInternalServer] [/NoMachineID]";
  static constexpr const char* kHelp = "Set the central server authentication token\n";

  explicit ServerTokenCommand(WebApiLogin& login);
  // False when the shell refused the registration.
  bool Register(ShellCommandService& shell);
  void Unregister() { handle_.Release(); }

 private:
  static void Run(void* object, Shell::CommandBase& command, const oArray<Shell::NamedArg>& args,
                  IShellConsole& console);

  WebApiLogin& login_;
  Shell::CommandBase command_;
  ShellCommandHandle handle_;
};

}  // namespace oWeb
