// A FUSE file system that never answers.
//
//   dead_fuse MOUNTPOINT COMMAND [ARG...]
//
// opens /dev/fuse, mounts it at MOUNTPOINT and leaves a child process holding
// the device that never reads it, so every request to the mount (statfs,
// lookup, even the kernel's INIT) waits for good. The mounting process then
// becomes COMMAND, with the holder's pid in DEAD_FUSE_HOLDER. The holder dies
// with COMMAND (PR_SET_PDEATHSIG) or when COMMAND kills it, which closes the
// device: the kernel then aborts the connection and fails the waiting
// requests with ENOTCONN.
//
// Exits 77 with a message when FUSE or mounting is not available here.
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <unistd.h>

enum { kUnavailable = 77 };

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: dead_fuse MOUNTPOINT COMMAND [ARG...]\n");
    return 2;
  }
  int fd = open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    fprintf(stderr, "dead_fuse: cannot open /dev/fuse: %s\n", strerror(errno));
    return kUnavailable;
  }
  char options[128];
  snprintf(options, sizeof options, "fd=%d,rootmode=40000,user_id=0,group_id=0", fd);
  if (mount("deadfs", argv[1], "fuse.deadfs", MS_NOSUID | MS_NODEV, options) != 0) {
    fprintf(stderr, "dead_fuse: cannot mount FUSE at %s: %s\n", argv[1], strerror(errno));
    return errno == EPERM || errno == EACCES || errno == ENODEV ? kUnavailable : 1;
  }
  pid_t parent = getpid();
  pid_t holder = fork();
  if (holder < 0) {
    fprintf(stderr, "dead_fuse: fork: %s\n", strerror(errno));
    return 1;
  }
  if (holder == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(0);
    // Keep no pipe of the caller open: whoever waits for COMMAND's output
    // must not wait for the holder too.
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      if (null > 2) close(null);
    }
    for (;;) pause();
  }
  close(fd);
  char pid[16];
  snprintf(pid, sizeof pid, "%d", (int)holder);
  setenv("DEAD_FUSE_HOLDER", pid, 1);
  execvp(argv[2], argv + 2);
  fprintf(stderr, "dead_fuse: cannot run %s: %s\n", argv[2], strerror(errno));
  return 1;
}
