// A FIFO for tests of code that must never open one and wait. Should the code under test block
// in an open of it all the same (the fault such a test is about), the guard opens both ends
// itself after a generous timeout, so that the open returns and the test fails on what it
// checks instead of hanging; fired() tells it. The ends stay open until the guard goes.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

class FifoGuard {
 public:
  explicit FifoGuard(std::string path, std::chrono::seconds timeout = std::chrono::seconds(30))
      : path_(std::move(path)) {
    made_ = mkfifo(path_.c_str(), 0666) == 0;
    thread_ = std::thread([this, timeout] {
      std::unique_lock<std::mutex> lock(mutex_);
      if (cv_.wait_for(lock, timeout, [this] { return done_; })) return;
      // A reader first (it never waits), then a writer, which a reader lets in.
      read_fd_ = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      write_fd_ = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      fired_ = true;
    });
  }
  ~FifoGuard() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
    if (read_fd_ >= 0) close(read_fd_);
    if (write_fd_ >= 0) close(write_fd_);
  }
  FifoGuard(const FifoGuard&) = delete;
  FifoGuard& operator=(const FifoGuard&) = delete;

  bool made() const { return made_; }
  bool fired() {
    std::lock_guard<std::mutex> lock(mutex_);
    return fired_;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool made_ = false;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  bool fired_ = false;
  int read_fd_ = -1, write_fd_ = -1;
  std::thread thread_;
};
