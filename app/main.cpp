#include <cstdio>

int main() {
  std::puts("zavid: not built yet");
  return 0;
}
