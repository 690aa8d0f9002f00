/*
 * Gives tests their own files, environment and ports. TempDir and ScopedEnv undo their work in
 * their destructors, and the free functions build on plain POSIX calls and std::filesystem.
 */
#include "corvane/tests/support/test_env.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace corvane::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string templ = (fs::temp_directory_path() / "corvane-test-XXXXXX").string();
  // mkdtemp replaces the X's in this buffer with a unique suffix and creates the folder, so the
  // string has to be writable.
  char* made = ::mkdtemp(templ.data());
  path_ = made ? fs::path(made) : fs::path(templ);
}

TempDir::~TempDir() {
  // With an error code remove_all reports failure without throwing, which a destructor must not
  // do.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  // An empty old_ means the variable was not set; one set to an empty text is kept as such, and
  // the destructor restores the two cases differently.
  if (const char* old = std::getenv(name_.c_str())) old_ = old;
  if (value) ::setenv(name_.c_str(), value->c_str(), 1);
  else ::unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
  if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
  else ::unsetenv(name_.c_str());
}

fs::path make_resource_dir(const fs::path& root) {
  fs::path res = root / "res";
  fs::create_directories(res / "python/bin");
  fs::create_directories(res / "backend/app");
  // The interpreter is linked, while the scripts below are copied, so a test can change its
  // scripts without touching the originals.
  fs::create_symlink(CORVANE_PYTHON, res / "python/bin/python3");
  fs::copy_file(fs::path(CORVANE_STANDIN_DIR) / "run_server.py", res / "backend/app/run_server.py");
  fs::copy_file(fs::path(CORVANE_STANDIN_DIR) / "desktop_data_migration.py",
                res / "backend/app/desktop_data_migration.py");
  return res;
}

int listen_loopback(uint16_t* port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  // Binding left the port at 0, which lets the system choose; getsockname then reads back the
  // number it chose.
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::listen(fd, 16);
  *port = ntohs(address.sin_port);
  return fd;
}

uint16_t free_port() {
  // The socket is closed again before returning, so the caller can bind the port itself.
  uint16_t port = 0;
  ::close(listen_loopback(&port));
  return port;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  // A file that is missing or cannot be opened gives an empty string, the same as an empty file.
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& path, const std::string& contents) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << contents;
}

}  // namespace corvane::testing
