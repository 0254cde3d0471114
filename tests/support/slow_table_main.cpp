// slow_table: an online table on 127.0.0.1 that answers a byte every 8
// seconds, for the window tests. Prints "slow_table: serving on URL", then
// "slow_table: a client connected" for each connection, and serves until
// SIGTERM or SIGINT.
#include <signal.h>

#include <iostream>

#include "support/dribbling_table.hpp"

int main() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  quobs::testing::DribblingTable table(false, std::chrono::seconds(8), [] {
    std::cout << "slow_table: a client connected" << std::endl;
  });
  std::cout << "slow_table: serving on " << table.url() << std::endl;
  int sig = 0;
  sigwait(&stop, &sig);
  return 0;
}
