// Holds idle processes or threads until killed, for the bench's scaling rows:
//   hold processes N   forks N children that wait for their parent to die
//   hold threads N     starts N idle threads
// Prints "ready" once all exist. SIGTERM stops and reaps every child before
// exiting, so none lingers in /proc as a zombie; children also carry
// PR_SET_PDEATHSIG, so a SIGKILL of this process alone still stops them.
#define _GNU_SOURCE
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

static void *idle(void *arg) {
  (void)arg;
  for (;;) pause();
  return NULL;
}

static void stop(int sig) {
  (void)sig;
  signal(SIGTERM, SIG_IGN);
  kill(0, SIGTERM);
  while (wait(NULL) > 0) {
  }
  _exit(0);
}

int main(int argc, char **argv) {
  if (argc < 3) return 2;
  setpgid(0, 0);
  signal(SIGTERM, stop);
  int n = atoi(argv[2]);
  pid_t self = getpid();
  if (strcmp(argv[1], "processes") == 0) {
    for (int i = 0; i < n; i++) {
      pid_t pid = fork();
      if (pid < 0) return 1;
      if (pid == 0) {
        signal(SIGTERM, SIG_DFL);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != self) _exit(0);
        for (;;) pause();
      }
    }
  } else {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 64 * 1024);
    for (int i = 0; i < n; i++) {
      pthread_t t;
      if (pthread_create(&t, &attr, idle, NULL) != 0) return 1;
    }
  }
  printf("ready\n");
  fflush(stdout);
  for (;;) pause();
}
