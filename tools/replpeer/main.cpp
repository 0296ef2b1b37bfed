// replpeer: a second replicating machine for tests and for watching
// replication by hand. It binds 127.0.0.1 (or --bind), reads commands from
// standard input (see repl_peer.h) and runs frames of 10 ms until "quit" or
// the end of its input.
//
//   replpeer [--bind <ipv4>] [--port <p>] [--ids <base>] [--provide-ids] [--loss <p>]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "engine/net/address.h"
#include "src/core/memory/early_setup.h"
#include "tools/replpeer/repl_peer.h"

int main(int argc, char** argv) {
  FrameworkEarlySetUp();
  replpeer::PeerOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--bind" && hasValue) {
      oNet2::Address address;
      if (!oNet2::ParseAddress(argv[++i], address)) {
        std::fprintf(stderr, "replpeer: not an IPv4 address: %s\n", argv[i]);
        return 2;
      }
      options.bind = address.ipv4;
    } else if (arg == "--port" && hasValue) {
      const long port = std::strtol(argv[++i], nullptr, 10);
      if (port < 0 || port > 65535) {
        std::fprintf(stderr, "replpeer: port 0..65535\n");
        return 2;
      }
      options.port = static_cast<uint16_t>(port);
    } else if (arg == "--ids" && hasValue) {
      options.idBase = std::strtoull(argv[++i], nullptr, 0);
      if (options.idBase == 0 || (options.idBase >> 32) == 1 || (options.idBase & 0xFFF) != 0) {
        std::fprintf(stderr, "replpeer: --ids takes a block base (a multiple of 4096, high word not 0 or 1)\n");
        return 2;
      }
    } else if (arg == "--provide-ids") {
      options.provideIds = true;
    } else if (arg == "--loss" && hasValue) {
      options.loss = std::strtof(argv[++i], nullptr);
      if (!(options.loss >= 0.0f && options.loss < 1.0f)) {
        std::fprintf(stderr, "replpeer: --loss takes a probability below 1\n");
        return 2;
      }
    } else {
      std::fprintf(stderr,
                   "usage: replpeer [--bind <ipv4>] [--port <p>] [--ids <base>] [--provide-ids] [--loss <p>]\n");
      return 2;
    }
  }
  replpeer::ReplPeer peer(options, stdout);
  if (!peer.Start()) return 1;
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
      if (!peer.Command(line)) {
        quit = true;
        break;
      }
    }
    if (quit || (ended && batch.empty())) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto now = std::chrono::steady_clock::now();
    peer.Frame(std::chrono::duration<float>(now - last).count());
    last = now;
  }
  std::fflush(stdout);
  // The reader thread may still wait for input: leave without joining it.
  std::_Exit(0);
}
