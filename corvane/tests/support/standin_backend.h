// A started stand-in backend for tests: resource folder, APPDATA and port set up, the
// supervisor run against it, and helpers to read its journal and the shell's log files.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "corvane/shell/backend_supervisor.h"
#include "corvane/tests/support/fake_app.h"
#include "corvane/tests/support/test_env.h"

namespace corvane::testing {

class StandinFixture {
 public:
  // `mode` is the stand-in's STANDIN_MODE.
  explicit StandinFixture(const std::string& mode = "");

  std::shared_ptr<FakeApp> app;
  shell::StartupOutcome start();

  std::filesystem::path res() const { return res_; }
  std::filesystem::path data_dir() const { return dir_.path() / "appdata/CS2 Quorvis/data"; }
  std::string desktop_log() const { return read_file(data_dir() / "logs/desktop.log"); }
  std::string journal() const { return read_file(dir_.path() / "journal.txt"); }
  shell::ShellSettings& settings() { return settings_; }
  void rebuild_app() { app = std::make_shared<FakeApp>(res_, settings_); }

 private:
  TempDir dir_;
  std::filesystem::path res_;
  shell::ShellSettings settings_;
  ScopedEnv app_data_;
  ScopedEnv mode_;
  ScopedEnv journal_;
};

}  // namespace corvane::testing
