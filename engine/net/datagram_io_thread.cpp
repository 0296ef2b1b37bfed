#include "engine/net/datagram_io_thread.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/net/udp_datagram_comms.h"

namespace oNet2 {

struct DatagramIoThread::State {
  std::thread thread;
  int eventFd = -1;
  std::mutex mutex;
  std::condition_variable processedSignal;
  std::vector<UdpDatagramComms*> attached;
  std::vector<UdpDatagramComms*> toAttach;
  std::vector<UdpDatagramComms*> toDetach;
  uint64_t requested = 0;
  uint64_t processed = 0;
  bool stop = false;

  void Wake() {
    const uint64_t one = 1;
    ssize_t written = write(eventFd, &one, sizeof(one));
    (void)written;
  }

  void Run() {
    pthread_setname_np(pthread_self(), "DatagramIO");
    std::vector<pollfd> fds;
    std::vector<UdpDatagramComms*> polled;
    for (;;) {
      {
        std::lock_guard<std::mutex> guard(mutex);
        fds.clear();
        polled.clear();
        fds.push_back(pollfd{eventFd, POLLIN, 0});
        for (UdpDatagramComms* comms : attached) {
          if (comms->Socket() < 0) continue;
          fds.push_back(pollfd{comms->Socket(), POLLIN, 0});
          polled.push_back(comms);
        }
      }
      const int ready = poll(fds.data(), static_cast<nfds_t>(fds.size()), -1);
      if (ready < 0) continue;  // EINTR: poll again
      if ((fds[0].revents & POLLIN) != 0) {
        uint64_t value = 0;
        ssize_t got = read(eventFd, &value, sizeof(value));
        (void)got;
      }
      std::unique_lock<std::mutex> lock(mutex);
      for (UdpDatagramComms* comms : toAttach) attached.push_back(comms);
      toAttach.clear();
      for (UdpDatagramComms* comms : toDetach)
        attached.erase(std::remove(attached.begin(), attached.end(), comms), attached.end());
      toDetach.clear();
      if (processed != requested) {
        processed = requested;
        processedSignal.notify_all();
      }
      if (stop) return;
      // Received datagrams of the comms still attached; a detach waits for
      // this to finish (it needs the mutex).
      for (size_t i = 1; i < fds.size(); ++i) {
        if ((fds[i].revents & (POLLIN | POLLERR)) == 0) continue;
        UdpDatagramComms* comms = polled[i - 1];
        if (std::find(attached.begin(), attached.end(), comms) == attached.end()) continue;
        comms->ReceiveReady();
      }
    }
  }
};

namespace {

std::mutex& GlobalMutex() {
  static std::mutex mutex;
  return mutex;
}
DatagramIoThread* gThread = nullptr;
uint32_t gUsers = 0;

}  // namespace

DatagramIoThread::DatagramIoThread() : state_(new State()) {
  state_->eventFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  state_->thread = std::thread([this] { state_->Run(); });
}

DatagramIoThread::~DatagramIoThread() {
  {
    std::lock_guard<std::mutex> guard(state_->mutex);
    state_->stop = true;
  }
  state_->Wake();
  if (state_->thread.joinable()) state_->thread.join();
  if (state_->eventFd >= 0) close(state_->eventFd);
  delete state_;
}

DatagramIoThread* DatagramIoThread::Acquire() {
  std::lock_guard<std::mutex> guard(GlobalMutex());
  if (gThread == nullptr) gThread = new DatagramIoThread();
  ++gUsers;
  return gThread;
}

void DatagramIoThread::Release(DatagramIoThread* thread) {
  if (thread == nullptr) return;
  DatagramIoThread* stopping = nullptr;
  {
    std::lock_guard<std::mutex> guard(GlobalMutex());
    if (gUsers > 0 && --gUsers == 0) {
      stopping = gThread;
      gThread = nullptr;
    }
  }
  delete stopping;
}

bool DatagramIoThread::Running() {
  std::lock_guard<std::mutex> guard(GlobalMutex());
  return gThread != nullptr;
}

void DatagramIoThread::Attach(UdpDatagramComms* comms) {
  {
    std::lock_guard<std::mutex> guard(state_->mutex);
    state_->toAttach.push_back(comms);
    ++state_->requested;
  }
  state_->Wake();
}

void DatagramIoThread::Detach(UdpDatagramComms* comms) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  state_->toAttach.erase(std::remove(state_->toAttach.begin(), state_->toAttach.end(), comms), state_->toAttach.end());
  state_->toDetach.push_back(comms);
  const uint64_t ticket = ++state_->requested;
  state_->Wake();
  state_->processedSignal.wait(lock, [&] { return state_->processed >= ticket || state_->stop; });
}

}  // namespace oNet2
