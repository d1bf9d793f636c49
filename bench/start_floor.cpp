// The floor for docview's start-up: a program that does nothing but what every full-screen
// program must, with no work of its own. It sets the terminal to raw mode, writes the bytes of
// the first screen (a file that the bench captured from docview's own start, given as its one
// argument) in one write, and waits for a key; then it puts the terminal back. It calls the C
// library only, and links nothing else, so that its start is the loader's and the kernel's.
//
//   start_floor FIRST-SCREEN-FILE
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int screen_bytes_max = 1 << 20;
char screen[screen_bytes_max];

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const int fd = open(argv[1], O_RDONLY);
  if (fd < 0) return 1;
  ssize_t size = 0;
  for (ssize_t n; (n = read(fd, screen + size, size_t(screen_bytes_max - size))) > 0;) size += n;
  close(fd);
  termios saved{}, raw{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return 1;
  raw = saved;
  cfmakeraw(&raw);
  tcsetattr(STDIN_FILENO, TCSADRAIN, &raw);
  for (ssize_t done = 0, w; done < size; done += w)
    if ((w = write(STDOUT_FILENO, screen + done, size_t(size - done))) <= 0) break;
  char key = 0;
  while (read(STDIN_FILENO, &key, 1) == 1 && key != 'q') {
  }
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  return 0;
}
