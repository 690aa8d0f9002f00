#include "corvane/framework/single_instance.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fstream>

#include <nlohmann/json.hpp>

#include "corvane/platform/system_error.h"
#include "corvane/platform/user_runtime_dir.h"

namespace corvane::framework {

namespace {

bool address_for(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

bool peer_is_us(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::getuid();
}

std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> args;
  std::string arg;
  while (std::getline(in, arg, '\0')) args.push_back(arg);
  return args;
}

}  // namespace

Result<std::unique_ptr<SingleInstance>> SingleInstance::claim_or_hand_over(const std::string& identifier,
                                                                          Callback on_second_copy) {
  auto folder = platform::user_runtime_dir();
  if (!folder) return Error{folder.error()};
  std::string path = (*folder / ("instance-" + platform::runtime_file_name(identifier) + ".sock")).string();
  sockaddr_un address;
  if (!address_for(path, address)) return error("the single-instance socket path is too long: " + path);
  const auto* raw = reinterpret_cast<const sockaddr*>(&address);

  // A copy that answers on the socket is running: hand our arguments over.
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return error(platform::last_system_error_text());
  if (::connect(fd, raw, sizeof address) == 0 && peer_is_us(fd)) {
    char cwd[4096];
    nlohmann::json message = {{"args", own_arguments()}, {"cwd", ::getcwd(cwd, sizeof cwd) ? cwd : ""}};
    std::string text = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    (void)!::write(fd, text.data(), text.size());
    ::close(fd);
    return std::unique_ptr<SingleInstance>();
  }
  ::close(fd);

  // Nobody answers: a socket file left by an ended copy is replaced.
  ::unlink(path.c_str());
  fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return error(platform::last_system_error_text());
  if (::bind(fd, raw, sizeof address) != 0 || ::listen(fd, 8) != 0) {
    std::string why = platform::last_system_error_text();
    ::close(fd);
    return error("cannot take the single-instance socket: " + why);
  }
  return std::unique_ptr<SingleInstance>(new SingleInstance(fd, path, std::move(on_second_copy)));
}

SingleInstance::SingleInstance(int fd, std::string path, Callback callback)
    : fd_(fd), path_(std::move(path)), callback_(std::move(callback)) {
  listener_ = std::thread([this] {
    for (;;) {
      int peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (peer < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (!peer_is_us(peer)) {
        ::close(peer);
        continue;
      }
      timeval timeout{2, 0};
      ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
      std::string text;
      char buf[4096];
      ssize_t n;
      while (text.size() < (1 << 20) && (n = ::read(peer, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
      ::close(peer);
      nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
      std::vector<std::string> args;
      std::string cwd;
      if (message.is_object()) {
        if (message.contains("args") && message["args"].is_array())
          for (const auto& a : message["args"])
            if (a.is_string()) args.push_back(a);
        if (message.contains("cwd") && message["cwd"].is_string()) cwd = message["cwd"];
      }
      if (callback_) callback_(std::move(args), std::move(cwd));
    }
  });
}

SingleInstance::~SingleInstance() {
  ::shutdown(fd_, SHUT_RDWR);
  listener_.join();
  ::close(fd_);
  ::unlink(path_.c_str());
}

}  // namespace corvane::framework
