// The client's entry: the platform main with the client's application
// factory. Standard input feeds the debug shell.
#include "client/client_application.h"
#include "src/core/app/platform_main.h"

int main(int argc, char** argv) {
  static ClientApplicationFactory factory;
  RequestConsoleInput();
  return PlatformEntry(argc, argv, factory);
}
