// Helpers for the DOS-side tests: a private temporary directory removed afterwards, files
// written and read whole, the host's current directory and environment variables put back.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/pc/machine.h"
#include "support/temp_dir.h"

// Set up and undo host state around a test, and move bytes unchanged between strings, host files
// and emulated memory. The two guards record the old state when constructed and put it back when
// destroyed, so they must stay in scope while the changed state is in use.
inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Uses lstat, so a symbolic link counts as existing even when its target is gone.
inline bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

inline void make_dir(const std::string& path, mode_t mode = 0700) {
  mkdir(path.c_str(), mode);
  // mkdir's mode is cut by the umask; chmod then sets exactly the mode asked for.
  chmod(path.c_str(), mode);
}

class CwdGuard {
 public:
  CwdGuard() : saved_(std::filesystem::current_path().string()) {}
  ~CwdGuard() { (void)chdir(saved_.c_str()); }

 private:
  std::string saved_;
};

class EnvGuard {
 public:
  EnvGuard(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvGuard() {
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  // Empty means the variable was unset, which differs from set to "".
  std::optional<std::string> old_;
};

// An ASCIIZ string in emulated memory.
inline void put_asciiz(uint16_t segment, uint16_t offset, const std::string& s) {
  // The offset wraps at 16 bits, staying in the segment.
  for (size_t i = 0; i < s.size(); ++i)
    poke_byte(linear_address(segment, uint16_t(offset + i)), uint8_t(s[i]));
  poke_byte(linear_address(segment, uint16_t(offset + s.size())), 0);
}
