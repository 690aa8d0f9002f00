/*
 * Runs a Node script from the interop directory through the shell and collects its standard output
 * until the process ends.
 */
#include "kestrix/replay/parquet/testing/interop_runner.h"

#include <sys/wait.h>

#include <cstdio>

namespace kestrix::replay::parquet::testing {

namespace {

// Nothing is expanded by the shell inside single quotes. An embedded quote closes the string, adds
// an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out.append("'\\''");
    } else {
      out.push_back(c);
    }
  }
  out.push_back('\'');
  return out;
}

}  // namespace

std::filesystem::path interop_dir() { return KESTRIX_PARQUET_INTEROP_DIR; }

bool interop_installed() {
  return std::filesystem::exists(interop_dir() / "node_modules/@duckdb/node-api") &&
         std::filesystem::exists(interop_dir() / "node_modules/hyparquet-writer");
}

Result<std::string> run_interop_script(const std::string& script, const std::vector<std::string>& args) {
  std::string command = "node ";
  command += quoted((interop_dir() / script).string());
  for (const std::string& a : args) {
    command += ' ';
    command += quoted(a);
  }
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return error("cannot start " + command);
  std::string out;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  // pclose waits for the process, so the pipe is drained first; a script blocked on a full pipe
  // would not end. Death by a signal counts as failure, like a non-zero exit.
  const int status = ::pclose(pipe);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return error(command + " failed");
  return out;
}

}  // namespace kestrix::replay::parquet::testing
