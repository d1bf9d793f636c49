// docview FILE: the command line of the docview program read, the file imported by the docpack
// beside it, and its areas kept in memory for load_document. The import lives in docpack, so
// that no viewer links the Markdown and Unicode libraries: docpack writes the two areas, DocText
// then DocInfo, to a pipe, and its messages to another; docview reads both to their end and
// waits for it. Nothing reaches the disk, so nothing is left behind on any end.
#include "open_file.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "doc/document.h"
#include "doc/embedded_areas.h"
#include "platform/pc/host_io.h"
#include "viewer/display/display.h"

extern char** environ;

namespace {

// docpack's options that docview passes on: those that take a value, and those that stand alone.
constexpr std::string_view value_options[] = {"--from", "--section-levels", "--sections"};
constexpr std::string_view flag_options[] = {"--wrap", "--keep-badges"};

// What docpack may say before docview stops keeping it (50 problems of a line or two each fit).
constexpr size_t max_message_bytes = 64 * 1024;
constexpr size_t areas_bytes = doc_text_bytes + doc_info_bytes;

// The areas shown in place of the carried ones, for the life of the program.
std::vector<uint8_t> areas_read;

// A message line: "docview: ", the parts, a newline. (One call in place of chains of string
// additions, each of which the compiler would lay out in full.)
std::string said(std::initializer_list<std::string_view> parts) {
  std::string line = "docview: ";
  for (std::string_view part : parts) line += part;
  line += '\n';
  return line;
}

bool standard_input_is_a_document() {
  struct stat info {};
  if (fstat(STDIN_FILENO, &info) != 0) return false;
  return S_ISFIFO(info.st_mode) || S_ISREG(info.st_mode);
}

bool is_scheme_number(const std::string& argument) {
  long n = 0;
  return parse_scheme_argument(argument, n);
}

// The docpack beside the running program: the build tree and an installation both keep the two
// programs side by side.
std::string docpack_beside_me() {
  const std::string dir = program_directory();
  return dir.empty() ? "docpack" : dir + "docpack";
}

// docpack's messages as docview's: each line's "docpack: " becomes "docview: ".
std::string as_own_messages(const std::string& text) {
  std::string out;
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + from, end - from);
    constexpr std::string_view theirs = "docpack: ";
    if (line.substr(0, theirs.size()) == theirs) line.remove_prefix(theirs.size());
    out += "docview: ";
    out += line;
    out += '\n';
    from = end + 1;
  }
  return out;
}

// Runs docpack with `args`, standard input from `input_fd` (or docview's own when -1), and
// gathers what it writes to standard output (at most `out_max` bytes kept; `out_total` counts
// all) and to standard error. False, with `message`, when it cannot be started.
bool run_docpack(const std::string& program, const std::vector<std::string>& args, int input_fd,
                 size_t out_max, std::vector<uint8_t>& out, size_t& out_total, std::string& err, int& status,
                 std::string& message) {
  int out_pipe[2], err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    message = said({"cannot make a pipe for docpack: ", std::strerror(errno)});
    return false;
  }
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    message = said({"cannot make a pipe for docpack: ", std::strerror(errno)});
    close(out_pipe[0]);
    close(out_pipe[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input_fd >= 0) posix_spawn_file_actions_adddup2(&actions, input_fd, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (spawned != 0) {
    message = said({"cannot run ", program, ": ", std::strerror(spawned)});
    close(out_pipe[0]);
    close(err_pipe[0]);
    return false;
  }
  // Both pipes are read as docpack fills them, so that neither can block it while docview waits
  // on the other.
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_pipes = 2;
  out.clear();
  out_total = 0;
  err.clear();
  uint8_t buffer[65536];
  while (open_pipes > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (pollfd& p : fds) {
      if (p.fd < 0 || p.revents == 0) continue;
      const ssize_t n = read(p.fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        close(p.fd);
        p.fd = -1;
        --open_pipes;
        continue;
      }
      if (&p == &fds[0]) {
        out_total += size_t(n);
        const size_t keep = std::min(size_t(n), out_max - std::min(out_max, out.size()));
        out.insert(out.end(), buffer, buffer + keep);
      } else if (err.size() < max_message_bytes) {
        err.append(reinterpret_cast<const char*>(buffer), size_t(n));
      }
    }
  }
  for (pollfd& p : fds)
    if (p.fd >= 0) close(p.fd);
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      status = -1;
      break;
    }
  }
  return true;
}

// The document read through docpack into `areas_read`. `input_fd`: where docpack reads the
// document from when the path is "-".
bool import_through_docpack(const std::string& path, const std::string& shown_as,
                            const std::vector<std::string>& options, int input_fd, std::string& message) {
  const std::string program = docpack_beside_me();
  if (access(program.c_str(), X_OK) != 0) {
    message = said({"cannot show ", shown_as, ": it is read by docpack, which is not beside docview (",
                    program, ": ", std::strerror(errno), ")"});
    return false;
  }
  std::vector<std::string> args = {"--areas", "-o", "-"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(path);
  std::vector<uint8_t> out;
  out.reserve(areas_bytes);
  size_t out_total = 0;
  std::string err;
  int status = 0;
  if (!run_docpack(program, args, input_fd, areas_bytes, out, out_total, err, status, message)) return false;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    if (!err.empty()) {
      message = as_own_messages(err);
    } else if (WIFSIGNALED(status)) {
      message = said(
          {program, " was ended by signal ", std::to_string(WTERMSIG(status)), " while it read ", shown_as});
    } else {
      message = said({program, " failed on ", shown_as});
    }
    return false;
  }
  if (out_total != areas_bytes) {
    message = said({program, " gave ", std::to_string(out_total), " bytes for ", shown_as, ", not the ",
                    std::to_string(areas_bytes), " of a document's areas (is it docview's own?)"});
    return false;
  }
  // Its warnings (characters shown by stand-ins, HTML left out) are what a build is told; a
  // reader of the file is not.
  areas_read = std::move(out);
  use_areas_instead(areas_read.data());
  return true;
}

// Keys come from the terminal once standard input has given the document.
bool take_keys_from_terminal(std::string& message) {
  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
  if (tty < 0) {
    message = said({"no terminal to read keys from (/dev/tty: ", std::strerror(errno), ")"});
    return false;
  }
  if (tty != STDIN_FILENO) {
    dup2(tty, STDIN_FILENO);
    close(tty);
  }
  return true;
}

bool is_one_of(const std::string& arg, const auto& names) {
  for (std::string_view name : names)
    if (arg == name) return true;
  return false;
}

}  // namespace

bool file_may_be_asked(int argc) {
  return argc > 1 || (standard_input_is_a_document() && isatty(STDOUT_FILENO));
}

FileOpened open_file_from_command_line(int argc, char** argv, std::vector<std::string>& parameters,
                                       std::string& message) {
  std::vector<std::string> options, operands;
  bool form_given = false;
  bool options_end = false;  // after "--", every argument is an operand
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (options_end) {
      operands.push_back(arg);
    } else if (arg == "--") {
      options_end = true;
    } else if (is_one_of(arg, value_options)) {
      if (i + 1 >= argc) {
        message = said({arg, " needs a value (see docview --help)"});
        return FileOpened::failed;
      }
      form_given = form_given || arg == "--from";
      options.push_back(arg);
      options.push_back(argv[++i]);
    } else if (is_one_of(arg, flag_options)) {
      options.push_back(arg);
    } else if (arg == "--help" || arg == "--version") {
      message = said({arg, " stands alone (see docview --help)"});
      return FileOpened::failed;
    } else if (arg.size() > 1 && arg[0] == '-' && !is_scheme_number(arg)) {
      message = said({"unknown option ", arg, " (see docview --help)"});
      return FileOpened::failed;
    } else {
      operands.push_back(arg);
    }
  }
  // A number alone is a colour scheme, as in every viewer; the file is the first operand that is
  // none (or -), and standard input when a pipe gives it and no file is named.
  std::string file;
  if (!operands.empty() && (operands[0] == "-" || !is_scheme_number(operands[0]))) {
    file = operands[0];
    operands.erase(operands.begin());
  } else if (standard_input_is_a_document() && isatty(STDOUT_FILENO)) {
    file = "-";
  } else if (options.empty()) {
    return FileOpened::no_file;
  } else {
    message = said({options[0], " is for a FILE to show, and none is named (see docview --help)"});
    return FileOpened::failed;
  }
  if (operands.size() > 1) {
    message = said({"give one FILE and at most a colour scheme after it (see docview --help)"});
    return FileOpened::failed;
  }
  parameters = operands;

  // Standard input, and a file that is no regular file (a pipe such as <(command), a device), are
  // handed to docpack as its standard input: it reads a named file only when it is a regular one.
  // Read so, a document has no name to tell its form by: plain text, unless --from says.
  int input_fd = -1;
  std::string path = file;
  std::string shown_as = file;
  if (file == "-") {
    shown_as = "standard input";
    if (isatty(STDIN_FILENO)) {
      message = said({"- reads the document from standard input, which is the terminal here: pipe it in"});
      return FileOpened::failed;
    }
  } else {
    struct stat info {};
    if (stat(file.c_str(), &info) != 0) {
      message = said({file, ": ", std::strerror(errno)});
      return FileOpened::failed;
    }
    if (S_ISDIR(info.st_mode)) {
      message = said({file, " is a directory, not a file to show"});
      return FileOpened::failed;
    }
    if (!S_ISREG(info.st_mode)) {
      input_fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
      if (input_fd < 0) {
        message = said({file, ": ", std::strerror(errno)});
        return FileOpened::failed;
      }
      path = "-";
    } else if (file[0] == '-') {
      path = "./" + file;  // a name that docpack would take for an option
    }
  }
  if (path == "-" && !form_given) {
    options.push_back("--from");
    options.push_back("text");
  }
  const bool read = import_through_docpack(path, shown_as, options, input_fd, message);
  if (input_fd >= 0) close(input_fd);
  if (!read) return FileOpened::failed;
  if (file == "-" && !take_keys_from_terminal(message)) return FileOpened::failed;
  return FileOpened::shown;
}
