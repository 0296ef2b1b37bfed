// The stand-in web API as a program for manual runs: serves on 127.0.0.1
// until its standard input closes. Options: --https (a fresh self-signed
// certificate, written to the file named by --ca-out), --token TEXT (the
// client token: requests are encrypted), --no-session-tokens.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "tools/webapi_standin/webapi_standin.h"

int main(int argc, char** argv) {
  webapi_standin::StandIn::Options options;
  std::string caOut;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--https") == 0) {
      options.https = true;
    } else if (std::strcmp(argv[i], "--token") == 0 && i + 1 < argc) {
      options.clientToken = argv[++i];
    } else if (std::strcmp(argv[i], "--ca-out") == 0 && i + 1 < argc) {
      caOut = argv[++i];
    } else if (std::strcmp(argv[i], "--no-session-tokens") == 0) {
      options.sessionFields = false;
    } else {
      std::fprintf(stderr, "usage: webapi_standin [--https [--ca-out FILE]] [--token TEXT] [--no-session-tokens]\n");
      return 2;
    }
  }
  webapi_standin::StandIn standIn(options);
  if (!caOut.empty()) std::ofstream(caOut) << standIn.CertificatePem();
  std::printf("%s://127.0.0.1:%u\n", options.https ? "https" : "http", standIn.Port());
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  for (const auto& request : standIn.Requests()) {
    std::printf("%s %s%s%s\n", request.method.c_str(), request.path.c_str(),
                request.problem.empty() ? "" : "  problem: ", request.problem.c_str());
  }
  return 0;
}
