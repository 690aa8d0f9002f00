#include "corvane/shell/fatal.h"
#include "corvane/shell/run_shell.h"

int main() {
  try {
    return corvane::shell::run_shell();
  } catch (const corvane::shell::Panic&) {
    return 101;  // the panic hook has written the entry
  }
}
