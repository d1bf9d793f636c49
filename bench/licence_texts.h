// The licence texts that the machine's packages put in /usr/share/common-licenses: English
// text that nobody here wrote, for the benchmarks of docpack.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

inline constexpr const char* licence_dir = "/usr/share/common-licenses";

// The paths of the licence files, in name order; links to another file left out.
inline std::vector<std::string> licence_files() {
  std::vector<std::string> paths;
  DIR* dir = opendir(licence_dir);
  if (!dir) return paths;
  while (dirent* entry = readdir(dir)) {
    const std::string path = std::string(licence_dir) + "/" + entry->d_name;
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) paths.push_back(path);
  }
  closedir(dir);
  std::sort(paths.begin(), paths.end());
  return paths;
}
