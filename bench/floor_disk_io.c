// The least work a disk-traffic reading can do: two passes over /proc that
// open, read once and close each process's io file, and nothing else.
// Prints the median microseconds per reading (two passes) over CALLS timed
// readings after a warm-up of a tenth as many, as bench/run.js times a call.
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static void pass(void) {
  DIR *dir = opendir("/proc");
  if (!dir) exit(1);
  int proc_fd = dirfd(dir);
  char buf[4096];
  char relative[32];
  struct dirent *e;
  while ((e = readdir(dir))) {
    size_t len = strlen(e->d_name);
    if (len == 0 || len > 10 || strspn(e->d_name, "0123456789") != len) continue;
    memcpy(relative, e->d_name, len);
    memcpy(relative + len, "/io", 4);
    int fd = openat(proc_fd, relative, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    if (read(fd, buf, sizeof buf) < 0) buf[0] = 0;
    close(fd);
  }
  closedir(dir);
}

static double now_us(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

static int by_value(const void *a, const void *b) {
  double x = *(const double *)a, y = *(const double *)b;
  return (x > y) - (x < y);
}

int main(int argc, char **argv) {
  int calls = argc > 1 ? atoi(argv[1]) : 200;
  if (calls < 1) calls = 1;
  int warmup = (calls + 9) / 10;
  for (int i = 0; i < warmup; i++) {
    pass();
    pass();
  }
  double *samples = malloc(sizeof(double) * (size_t)calls);
  for (int i = 0; i < calls; i++) {
    double t0 = now_us();
    pass();
    pass();
    samples[i] = now_us() - t0;
  }
  qsort(samples, (size_t)calls, sizeof(double), by_value);
  double median = calls % 2 ? samples[calls / 2] : (samples[calls / 2 - 1] + samples[calls / 2]) / 2;
  printf("%.3f\n", median);
  free(samples);
  return 0;
}
