// Two replpeer processes on loopback: B joins A's island, A spawns 200
// objects with two subsidiaries each, B's digests equal A's once all are
// live, 120 frames of changes at 20 % loss converge, calls of every argument
// family from B run on A with the same arguments, and when A leaves B's
// objects take their fates (half claimed, half killed).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

class PeerProcess {
 public:
  explicit PeerProcess(const std::vector<std::string>& arguments) {
    int input[2];
    int output[2];
    if (pipe(input) != 0 || pipe(output) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(input[0], 0);
      dup2(output[1], 1);
      close(input[1]);
      close(output[0]);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(REPLPEER_PATH));
      for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      execv(REPLPEER_PATH, argv.data());
      _exit(127);
    }
    close(input[0]);
    close(output[1]);
    in_ = input[1];
    out_ = output[0];
    fcntl(out_, F_SETFL, O_NONBLOCK);
  }
  ~PeerProcess() {
    Send("quit");
    if (in_ >= 0) close(in_);
    if (pid_ > 0) {
      // The hang guard of the peer's own exit.
      for (int i = 0; i < 500; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
          pid_ = -1;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
    }
    if (out_ >= 0) close(out_);
  }
  bool Started() const { return pid_ > 0; }
  void Send(const std::string& line) {
    const std::string text = line + "\n";
    if (in_ >= 0 && write(in_, text.data(), text.size()) < 0) return;
  }
  // The next line for which `match` holds (the lines before it are kept
  // in the backlog); empty when the hang guard runs out.
  std::string WaitFor(const std::function<bool(const std::string&)>& match, int guardSeconds = 120) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(guardSeconds);
    for (;;) {
      for (auto it = lines_.begin(); it != lines_.end(); ++it) {
        if (match(*it)) {
          std::string found = *it;
          lines_.erase(lines_.begin(), it + 1);
          return found;
        }
      }
      lines_.clear();
      if (std::chrono::steady_clock::now() > deadline) return std::string();
      Pump(100);
    }
  }
  std::string WaitForPrefix(const std::string& prefix) {
    return WaitFor([&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
  }
  // One dump: the sorted object lines.
  std::vector<std::string> Dump() {
    Send("dump");
    std::vector<std::string> objects;
    WaitFor([&](const std::string& line) {
      if (line.rfind("obj ", 0) == 0) objects.push_back(line);
      return line.rfind("dump end", 0) == 0;
    });
    std::sort(objects.begin(), objects.end());
    return objects;
  }
  // Every line seen from now on that starts with the prefix, until `stop`.
  std::vector<std::string> Collect(const std::string& prefix, size_t count) {
    std::vector<std::string> found;
    WaitFor([&](const std::string& line) {
      if (line.rfind(prefix, 0) == 0) found.push_back(line.substr(prefix.size()));
      return found.size() >= count;
    });
    return found;
  }

 private:
  void Pump(int milliseconds) {
    pollfd fd{out_, POLLIN, 0};
    if (poll(&fd, 1, milliseconds) <= 0) return;
    char buffer[65536];
    for (;;) {
      const ssize_t n = read(out_, buffer, sizeof(buffer));
      if (n <= 0) break;
      partial_.append(buffer, static_cast<size_t>(n));
    }
    size_t at;
    while ((at = partial_.find('\n')) != std::string::npos) {
      lines_.push_back(partial_.substr(0, at));
      partial_.erase(0, at + 1);
    }
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string partial_;
  std::deque<std::string> lines_;
};

// The n-th blank-separated field of a line.
std::string Field(const std::string& line, int n) {
  std::istringstream words(line);
  std::string word;
  for (int i = 0; i <= n; ++i) words >> word;
  return word;
}

TEST(ReplPeerEndToEnd, TwoMachinesShareAnIslandAndItsObjectsTakeTheirFates) {
  PeerProcess a({"--ids", "0x200000000", "--provide-ids"});
  PeerProcess b({});
  ASSERT_TRUE(a.Started() && b.Started());
  const std::string listening = a.WaitForPrefix("replpeer listening on ");
  ASSERT_FALSE(listening.empty());
  const std::string addressA = Field(listening, 3);
  const std::string addressB = Field(b.WaitForPrefix("replpeer listening on "), 3);
  // A's island exists before B asks to join it: a request that reaches a
  // machine outside the session is answered with "left", and B gives A up.
  a.Send("join");
  ASSERT_EQ(a.WaitForPrefix("joined"), "joined");
  b.Send("join " + addressA);
  a.Send("spawn 200 2");
  ASSERT_EQ(a.WaitForPrefix("spawned"), "spawned 200");

  // B holds all 600 objects live, with A's values.
  // The hang guard of every wait for convergence.
  auto converged = [&](size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    std::vector<std::string> onA;
    std::vector<std::string> onB;
    while (std::chrono::steady_clock::now() < deadline) {
      onA = a.Dump();
      onB = b.Dump();
      if (onA.size() == count && onA == onB) return true;
      if (onA.empty() && onB.empty()) break;  // a peer is gone
    }
    size_t tops = 0;
    for (const std::string& line : onB) tops += Field(line, 2) == "0000000000000000" ? 1 : 0;
    for (size_t i = 0, shown = 0; i < onA.size() && i < onB.size() && shown < 4; ++i) {
      if (onA[i] != onB[i]) {
        ++shown;
        ADD_FAILURE() << onA[i] << " / " << onB[i];
      }
    }
    ADD_FAILURE() << "A holds " << onA.size() << " objects, B " << onB.size() << " (" << tops << " top-level)"
                  << (onB.empty() ? std::string() : " first " + onB.front() + " last " + onB.back())
                  << (onA.empty() ? std::string() : " A first " + onA.front());
    return false;
  };
  ASSERT_TRUE(converged(600));
  for (const std::string& line : b.Dump()) {
    EXPECT_EQ(Field(line, 3), "Live") << line;
    EXPECT_EQ(Field(line, 4), addressA) << line;
  }

  // 120 frames of changes at 20 % loss.
  a.Send("loss 0.2");
  a.Send("change 120");
  ASSERT_EQ(a.WaitForPrefix("changed"), "changed");
  ASSERT_TRUE(converged(600));
  a.Send("loss 0");

  // Calls of every argument family from B, for the authority: they run on A
  // with the arguments B wrote.
  for (int method = 0; method < 29; ++method) b.Send("call " + std::to_string(method));
  const std::vector<std::string> called = b.Collect("called ", 29 * 200);
  const std::vector<std::string> ran = a.Collect("ran ", 29 * 200);
  ASSERT_EQ(called.size(), 29u * 200u);
  ASSERT_EQ(ran.size(), 29u * 200u);
  EXPECT_EQ(std::set<std::string>(called.begin(), called.end()), std::set<std::string>(ran.begin(), ran.end()));

  // A leaves: B claims the objects whose fate is 2 (every second one) with
  // their subsidiaries, and the others die with theirs.
  a.Send("leave");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
  for (;;) {
    const std::vector<std::string> onB = b.Dump();
    size_t mine = 0;
    for (const std::string& line : onB) mine += Field(line, 4) == addressB ? 1 : 0;
    if (onB.size() == 300 && mine == 300) break;
    ASSERT_FALSE(onB.empty());
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << onB.size() << " objects on B, " << mine << " of them B's";
  }
}

}  // namespace
