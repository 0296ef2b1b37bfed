// The stand-in web API as a program for manual runs: serves on 127.0.0.1
// until its standard input closes. Options: --https (a fresh self-signed
// certificate, written to the file named by --ca-out), --token TEXT (the
// client token: requests are encrypted), --no-session-tokens, --servers
// A[,B...] and --rescue A[,B...] (the island servers "server/list" names,
// each "a.b.c.d:port"), --fixtures DIR (replies from DIR/<VERB>/<path>.xml,
// or with a status from DIR/<VERB>/<path>.<status>.xml, for instance
// data/standin/webapi), --store FILE [--seed FILE] (the
// account and commanders from the stand-in commander store FILE, shared
// with the island server; a new FILE starts from the seed, for instance
// data/standin/webapi/commanders/StandInPilot.xml), --market FILE (the
// news the server answers, and the market the store lists and trades when
// it has none yet, for instance data/standin/market/StandInMarket.xml).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "src/core/memory/early_setup.h"
#include "tools/standin_store/standin_store.h"
#include "tools/webapi_standin/webapi_standin.h"

int main(int argc, char** argv) {
  webapi_standin::StandIn::Options options;
  std::string caOut;
  std::vector<std::string> servers;
  std::vector<std::string> rescue;
  std::string storePath;
  std::string seed;
  std::string marketPath;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--https") == 0) {
      options.https = true;
    } else if (std::strcmp(argv[i], "--token") == 0 && i + 1 < argc) {
      options.clientToken = argv[++i];
    } else if (std::strcmp(argv[i], "--ca-out") == 0 && i + 1 < argc) {
      caOut = argv[++i];
    } else if (std::strcmp(argv[i], "--no-session-tokens") == 0) {
      options.sessionFields = false;
    } else if (std::strcmp(argv[i], "--servers") == 0 && i + 1 < argc) {
      servers = webapi_standin::SplitList(argv[++i]);
    } else if (std::strcmp(argv[i], "--rescue") == 0 && i + 1 < argc) {
      rescue = webapi_standin::SplitList(argv[++i]);
    } else if (std::strcmp(argv[i], "--fixtures") == 0 && i + 1 < argc) {
      options.fixtures = argv[++i];
    } else if (std::strcmp(argv[i], "--store") == 0 && i + 1 < argc) {
      storePath = argv[++i];
    } else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
      seed = argv[++i];
    } else if (std::strcmp(argv[i], "--market") == 0 && i + 1 < argc) {
      marketPath = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: webapi_standin [--https [--ca-out FILE]] [--token TEXT] [--no-session-tokens]"
                   " [--servers A,B] [--rescue A,B] [--fixtures DIR] [--store FILE [--seed FILE] [--market FILE]]\n");
      return 2;
    }
  }
  // The store reads its file with the framework's XML layer.
  FrameworkEarlySetUp();
  std::string error;
  std::vector<standin_store::StoredCommodity> market;
  standin_store::StoredShipyard shipyard;
  if (!marketPath.empty() && !standin_store::ReadMarketFile(marketPath, &market, &options.news, &error, &shipyard)) {
    std::fprintf(stderr, "webapi_standin: %s\n", error.c_str());
    return 1;
  }
  std::unique_ptr<standin_store::Store> store;
  if (!storePath.empty()) {
    store = standin_store::Store::OpenFile(storePath, seed, &error);
    if (store == nullptr) {
      std::fprintf(stderr, "webapi_standin: %s\n", error.c_str());
      return 1;
    }
    options.store = store.get();
    if (!market.empty()) {
      store->Change([&market, &shipyard](standin_store::StoreData& data) {
        if (!data.market.empty()) return false;
        data.market = market;
        data.shipyard = shipyard;
        return true;
      });
    }
  }
  webapi_standin::StandIn standIn(options);
  standIn.SetServers(servers, rescue);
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
