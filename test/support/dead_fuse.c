// A FUSE file system that never answers, or one that answers statfs late.
//
//   dead_fuse [-d MS] [-b POINT]... MOUNTPOINT COMMAND [ARG...]
//
// opens /dev/fuse, mounts it at MOUNTPOINT (and binds that mount at each
// POINT) and leaves a child process holding the device. Without -d the
// holder never reads it, so every request to the mount (statfs, lookup, even
// the kernel's INIT) waits for good, like a dead network share. With -d it
// serves a slow one: INIT and the root's attributes at once, each statfs
// after MS milliseconds (3 GiB, 1 GiB available), every other request
// ENOSYS. The mounting process then becomes COMMAND, with the holder's pid in
// DEAD_FUSE_HOLDER. The holder dies with COMMAND (PR_SET_PDEATHSIG) or when
// COMMAND kills it, which closes the device: the kernel then aborts the
// connection and fails the waiting requests with ENOTCONN.
//
// Exits 77 with a message when FUSE or mounting is not available here.
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <linux/fuse.h>
#include <pthread.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum { kUnavailable = 77, kMaxBinds = 8 };

static int device = -1;
static long delay_ms = -1;

static void reply(uint64_t unique, int error, const void* body, size_t size) {
  struct {
    struct fuse_out_header h;
    unsigned char body[sizeof(struct fuse_init_out) + sizeof(struct fuse_attr_out)];
  } out;
  if (size > sizeof out.body) size = 0;
  out.h.len = (uint32_t)(sizeof out.h + size);
  out.h.error = error;
  out.h.unique = unique;
  if (size) memcpy(out.body, body, size);
  // Fails with ENOENT when the kernel gave up on the request meanwhile.
  (void)!write(device, &out, out.h.len);
}

static void* late_statfs(void* arg) {
  uint64_t unique = (uint64_t)(uintptr_t)arg;
  struct timespec ts = {delay_ms / 1000, (delay_ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
  struct fuse_statfs_out st;
  memset(&st, 0, sizeof st);
  st.st.bsize = st.st.frsize = 4096;
  st.st.blocks = (3ull << 30) / 4096;
  st.st.bfree = st.st.bavail = (1ull << 30) / 4096;
  st.st.namelen = 255;
  reply(unique, 0, &st, sizeof st);
  return NULL;
}

// Answers the kernel until the mount goes away; each statfs on a thread of
// its own, so that one waiting holds up nothing else.
static void serve(void) {
  static unsigned char request[(1 << 20) + 4096];
  for (;;) {
    ssize_t n = read(device, request, sizeof request);
    if (n < 0) {
      if (errno == EINTR || errno == ENOENT || errno == EAGAIN) continue;
      return;  // ENODEV: unmounted
    }
    if ((size_t)n < sizeof(struct fuse_in_header)) continue;
    struct fuse_in_header h;
    memcpy(&h, request, sizeof h);
    switch (h.opcode) {
      case FUSE_INIT: {
        struct fuse_init_in in;
        memcpy(&in, request + sizeof h, sizeof in);
        struct fuse_init_out out;
        memset(&out, 0, sizeof out);
        out.major = FUSE_KERNEL_VERSION;
        out.minor = in.minor < FUSE_KERNEL_MINOR_VERSION ? in.minor : FUSE_KERNEL_MINOR_VERSION;
        out.max_readahead = in.max_readahead;
        out.max_background = 16;
        out.congestion_threshold = 12;
        out.max_write = 4096;
        out.time_gran = 1;
        reply(h.unique, 0, &out, sizeof out);
        break;
      }
      case FUSE_GETATTR: {
        struct fuse_attr_out out;
        memset(&out, 0, sizeof out);
        out.attr.ino = FUSE_ROOT_ID;
        out.attr.mode = S_IFDIR | 0755;
        out.attr.nlink = 2;
        out.attr.blksize = 4096;
        reply(h.unique, 0, &out, sizeof out);
        break;
      }
      case FUSE_STATFS: {
        pthread_t t;
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        if (pthread_create(&t, &attr, late_statfs, (void*)(uintptr_t)h.unique) != 0) reply(h.unique, -EAGAIN, NULL, 0);
        pthread_attr_destroy(&attr);
        break;
      }
      case FUSE_FORGET:
      case FUSE_BATCH_FORGET:
      case FUSE_INTERRUPT: break;  // no answer expected
      case FUSE_LOOKUP: reply(h.unique, -ENOENT, NULL, 0); break;
      default: reply(h.unique, -ENOSYS, NULL, 0);
    }
  }
}

int main(int argc, char** argv) {
  const char* binds[kMaxBinds];
  int bind_count = 0;
  int opt;
  while ((opt = getopt(argc, argv, "+d:b:")) != -1) {
    if (opt == 'd') {
      delay_ms = strtol(optarg, NULL, 10);
    } else if (opt == 'b' && bind_count < kMaxBinds) {
      binds[bind_count++] = optarg;
    } else {
      optind = argc;
      break;
    }
  }
  if (argc - optind < 2) {
    fprintf(stderr, "usage: dead_fuse [-d MS] [-b POINT]... MOUNTPOINT COMMAND [ARG...]\n");
    return 2;
  }
  const char* point = argv[optind];
  char** command = argv + optind + 1;
  int fd = open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    fprintf(stderr, "dead_fuse: cannot open /dev/fuse: %s\n", strerror(errno));
    return kUnavailable;
  }
  char options[128];
  snprintf(options, sizeof options, "fd=%d,rootmode=40000,user_id=0,group_id=0", fd);
  const int slow = delay_ms >= 0;
  if (mount(slow ? "slowfs" : "deadfs", point, slow ? "fuse.slowfs" : "fuse.deadfs", MS_NOSUID | MS_NODEV, options) !=
      0) {
    fprintf(stderr, "dead_fuse: cannot mount FUSE at %s: %s\n", point, strerror(errno));
    return errno == EPERM || errno == EACCES || errno == ENODEV ? kUnavailable : 1;
  }
  // A bind asks the file system nothing: the kernel only walks to its root.
  for (int i = 0; i < bind_count; ++i) {
    if (mount(point, binds[i], NULL, MS_BIND, NULL) != 0) {
      fprintf(stderr, "dead_fuse: cannot bind %s at %s: %s\n", point, binds[i], strerror(errno));
      return 1;
    }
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
    if (slow) {
      device = fd;
      serve();
      _exit(0);
    }
    for (;;) pause();
  }
  close(fd);
  char pid[16];
  snprintf(pid, sizeof pid, "%d", (int)holder);
  setenv("DEAD_FUSE_HOLDER", pid, 1);
  execvp(command[0], command);
  fprintf(stderr, "dead_fuse: cannot run %s: %s\n", command[0], strerror(errno));
  return 1;
}
