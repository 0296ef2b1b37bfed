// islandserver: the stand-in island server for tests and for watching a
// client's game-server traffic by hand. It binds 127.0.0.1 (or --bind) on
// an ephemeral port (or --port), prints its address first, reads commands
// from standard input (see island_server.h) and runs frames of 10 ms until
// "quit" or the end of its input.
//
//   islandserver [--bind <ipv4>] [--port <p>] [--data <folder>] [--store <file>]
//                [--missions <folder>]
//
// --store names the stand-in commander store file the stand-in web API
// keeps the commanders in (webapi_standin --store); it must exist.
// --missions names a folder of mission templates (data/standin/missions):
// the server answers the clients' mission calls from them.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/net/address.h"
#include "src/core/file/file_system.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "tools/islandserver/island_server.h"

int main(int argc, char** argv) {
  FrameworkEarlySetUp();
  islandserver::ServerOptions options;
  std::string storePath;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--bind" && hasValue) {
      oNet2::Address address;
      if (!oNet2::ParseAddress(argv[++i], address)) {
        std::fprintf(stderr, "islandserver: not an IPv4 address: %s\n", argv[i]);
        return 2;
      }
      options.bind = address.ipv4;
    } else if (arg == "--port" && hasValue) {
      char* end = nullptr;
      const long port = std::strtol(argv[++i], &end, 10);
      if (end == argv[i] || *end != '\0' || port < 0 || port > 65535) {
        std::fprintf(stderr, "islandserver: port 0..65535\n");
        return 2;
      }
      options.port = static_cast<uint16_t>(port);
    } else if (arg == "--data" && hasValue) {
      options.data = argv[++i];
    } else if (arg == "--store" && hasValue) {
      storePath = argv[++i];
    } else if (arg == "--missions" && hasValue) {
      options.missions = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: islandserver [--bind <ipv4>] [--port <p>] [--data <folder>] [--store <file>] "
                   "[--missions <folder>]\n");
      return 2;
    }
  }
  std::unique_ptr<standin_store::Store> store;
  if (!storePath.empty()) {
    std::string error;
    store = standin_store::Store::OpenFile(storePath, std::string(), &error);
    if (store == nullptr) {
      std::fprintf(stderr, "islandserver: %s\n", error.c_str());
      return 1;
    }
    options.store = store.get();
  }
  if (ResourceArena::Start(16) != ResourceArena::StartResult::kStarted || !oFileSystem::StartUp(true)) {
    std::fprintf(stderr, "islandserver: the arena or the file system did not start\n");
    return 1;
  }
  auto* server = new islandserver::IslandServer(options, stdout);
  if (!server->Start()) return 1;
  // Lines are read on a thread of their own and run between frames.
  std::mutex lock;
  std::deque<std::string> lines;
  std::atomic<bool> ended{false};
  std::thread reader([&] {
    std::string line;
    while (std::getline(std::cin, line)) {
      std::lock_guard<std::mutex> guard(lock);
      lines.push_back(line);
    }
    ended = true;
  });
  reader.detach();
  auto last = std::chrono::steady_clock::now();
  for (;;) {
    std::deque<std::string> batch;
    {
      std::lock_guard<std::mutex> guard(lock);
      batch.swap(lines);
    }
    bool quit = false;
    for (const std::string& line : batch) {
      if (!server->Command(line)) {
        quit = true;
        break;
      }
    }
    if (quit || (ended && batch.empty())) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto now = std::chrono::steady_clock::now();
    server->Frame(std::chrono::duration<float>(now - last).count());
    last = now;
  }
  std::fflush(stdout);
  // The reader thread may still wait for input: leave without joining it
  // (and without tearing the world down under it).
  std::_Exit(0);
}
