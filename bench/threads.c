// Holds N idle threads until killed, so the bench can show that the disk
// report's cost does not grow with threads. Prints "ready" once all run.
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static void *idle(void *arg) {
  (void)arg;
  for (;;) pause();
  return NULL;
}

int main(int argc, char **argv) {
  int n = argc > 1 ? atoi(argv[1]) : 2000;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 64 * 1024);
  for (int i = 0; i < n; i++) {
    pthread_t t;
    if (pthread_create(&t, &attr, idle, NULL) != 0) return 1;
  }
  printf("ready\n");
  fflush(stdout);
  for (;;) pause();
}
