#include "corvane/framework/single_instance.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fstream>

#include <nlohmann/json.hpp>

namespace corvane::framework {

namespace {

socklen_t address_for(const std::string& identifier, sockaddr_un& address) {
  std::string key = std::string(1, '\0') + "corvane-single-instance/" + std::to_string(::getuid()) + "/" + identifier;
  address = {};
  address.sun_family = AF_UNIX;
  size_t length = std::min(key.size(), sizeof(address.sun_path));
  std::memcpy(address.sun_path, key.data(), length);
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length);
}

std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> args;
  std::string arg;
  while (std::getline(in, arg, '\0')) args.push_back(arg);
  return args;
}

}  // namespace

std::unique_ptr<SingleInstance> SingleInstance::claim_or_hand_over(const std::string& identifier, Callback on_second_copy) {
  sockaddr_un address;
  socklen_t length = address_for(identifier, address);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(fd, 8) == 0)
    return std::unique_ptr<SingleInstance>(new SingleInstance(fd, std::move(on_second_copy)));
  ::close(fd);
  // Someone holds the name: hand our arguments over.
  fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0) {
    char cwd[4096];
    nlohmann::json message = {{"args", own_arguments()}, {"cwd", ::getcwd(cwd, sizeof cwd) ? cwd : ""}};
    std::string text = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    (void)!::write(fd, text.data(), text.size());
  }
  if (fd >= 0) ::close(fd);
  return nullptr;
}

SingleInstance::SingleInstance(int fd, Callback callback) : fd_(fd), callback_(std::move(callback)) {
  listener_ = std::thread([this] {
    for (;;) {
      int peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (peer < 0) {
        if (errno == EINTR) continue;
        return;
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
}

}  // namespace corvane::framework
