/* Starts one program and waits for it: prints the wall-clock time of the start and how long the
 * process took to its end, both in microseconds, and its exit code:
 *
 *   zelk_start_timer PROGRAM [ARGUMENT...]  ->  "<start, µs since the epoch> <µs to exit> <code>"
 *
 * The start time is the system's wall clock, which a web page also reads (performance.timeOrigin
 * + performance.now()), so a page can say how long after this start it saw something. */
#include <spawn.h>
#include <stdio.h>
#include <sys/wait.h>
#include <time.h>

extern char** environ;

static long long microseconds(clockid_t clock) {
  struct timespec now;
  clock_gettime(clock, &now);
  return (long long)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: zelk_start_timer PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  const long long wall = microseconds(CLOCK_REALTIME);
  const long long started = microseconds(CLOCK_MONOTONIC);
  pid_t child;
  if (posix_spawn(&child, argv[1], NULL, NULL, argv + 1, environ) != 0) {
    perror(argv[1]);
    return 2;
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) {
    perror("waitpid");
    return 2;
  }
  const long long ended = microseconds(CLOCK_MONOTONIC);
  printf("%lld %lld %d\n", wall, ended - started, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return 0;
}
