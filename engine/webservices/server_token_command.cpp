#include "engine/webservices/server_token_command.h"

#include <vector>

namespace oWeb {

ServerTokenCommand::ServerTokenCommand(WebApiLogin& login) : login_(login), command_(kUsage, kHelp) {
  command_.SetCallback(this, &ServerTokenCommand::Run);
  command_.SetSecretArguments(true);  // the tokens never reach the shell history
}

bool ServerTokenCommand::Register(ShellCommandService& shell) {
  handle_ = shell.RegisterCommand(command_);
  return handle_.IsValid();
}

void ServerTokenCommand::Run(void* object, Shell::CommandBase&, const oArray<Shell::NamedArg>& args, IShellConsole&) {
  auto* self = static_cast<ServerTokenCommand*>(object);
  std::vector<oStringA> tokens;
  for (const Shell::NamedArg& arg : args) {
    if (arg.Name() == oStringA("string") && arg.Value()) tokens.push_back(arg.Value()->AsString());
  }
  self->login_.ServerTokenCommand(tokens, Shell::HasOption(args, "UseInternalServer"));
}

}  // namespace oWeb
