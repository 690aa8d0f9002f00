/*
 * Lets one copy of the application run per identifier and passes a later copy's arguments and
 * working directory to it. The first copy holds a file lock and listens on a Unix socket; a later
 * one connects, sends JSON, closes its sending side and waits for a one-byte acknowledgement. Both
 * derive the same file names from the identifier, which is how they meet. The lock guards the
 * socket file: it is taken before the socket is bound and released after the socket file is
 * removed. A listener thread serves peers until the destructor wakes it through a pipe.
 */
#include "corvane/framework/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include <nlohmann/json.hpp>

#include "corvane/platform/fd_io.h"
#include "corvane/platform/system_error.h"
#include "corvane/platform/user_runtime_dir.h"

namespace corvane::framework {

namespace {

// A message must stay below 1048576 bytes: on reaching that size the listener stops reading before
// it sees the end, and gives no acknowledgement.
constexpr size_t kMessageLimit = 1 << 20;
constexpr char kAck = '1';
// The listener gives one peer this long to send its message; a later copy waits longer than
// that for its acknowledgement, so a stalled peer ahead of it costs time, not a repeat.
constexpr auto kPeerLimit = std::chrono::seconds(1);
constexpr auto kAckWait = std::chrono::seconds(4);

struct Names {
  std::string lock;
  std::string socket;
};

Result<Names> names_for(const std::string& identifier) {
  auto folder = platform::user_runtime_dir();
  if (!folder) return folder.error();
  std::string base = "instance-" + platform::runtime_file_name(identifier);
  return Names{(*folder / (base + ".lock")).string(), (*folder / (base + ".sock")).string()};
}

bool address_for(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  // Equality is refused too, because the last byte of sun_path must remain as the terminating
  // zero.
  if (path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

// Used on both ends: the sender checks the listener before sending, and the listener checks the
// sender before reading.
bool peer_is_us(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::getuid();
}

// The kernel separates arguments with zero bytes, so spaces and empty arguments survive. The first
// entry is the program name.
std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> args;
  std::string arg;
  while (std::getline(in, arg, '\0')) args.push_back(arg);
  return args;
}

// Waits until `fd` is ready for `events` or `limit` passes.
bool wait_for(int fd, short events, std::chrono::milliseconds limit) {
  pollfd p{fd, events, 0};
  int ready;
  do {
    ready = ::poll(&p, 1, static_cast<int>(limit.count()));
  } while (ready < 0 && errno == EINTR);
  // A hang-up or socket error also counts as ready; the read that follows then reports it.
  return ready > 0;
}

void set_timeouts(int fd, std::chrono::milliseconds limit) {
  timeval tv{};
  // For example, 1500 ms becomes 1 second and 500000 microseconds.
  tv.tv_sec = static_cast<time_t>(limit.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((limit.count() % 1000) * 1000);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// One attempt: connect, send, wait for the acknowledgement.
bool deliver(const sockaddr_un& address, const std::string& message) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool delivered = false;
  set_timeouts(fd, kAckWait);
  // Shutting down the sending side is what marks the end of the message; without it the listener
  // would time out and drop the text. Reading the acknowledgement still works afterwards.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && peer_is_us(fd) &&
      platform::send_all(fd, message) && ::shutdown(fd, SHUT_WR) == 0) {
    char ack = 0;
    ssize_t n;
    do {
      n = ::read(fd, &ack, 1);
    } while (n < 0 && errno == EINTR);
    // A timeout, or a peer that closes without answering, counts as not delivered.
    delivered = n == 1 && ack == kAck;
  }
  ::close(fd);
  return delivered;
}

}  // namespace

std::string hand_over_message(const std::vector<std::string>& args, const std::string& cwd) {
  // Arguments and paths can hold bytes that are not UTF-8; these are replaced, where the default
  // handler would throw.
  return nlohmann::json{{"args", args}, {"cwd", cwd}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool parse_hand_over_message(const std::string& text, std::vector<std::string>& args, std::string& cwd) {
  // Parsing without exceptions yields a discarded value on bad JSON, which fails the object test.
  // Missing fields leave the outputs as they were, and entries that are not strings are skipped.
  nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
  if (!message.is_object()) return false;
  if (message.contains("args") && message["args"].is_array())
    for (const auto& a : message["args"])
      if (a.is_string()) args.push_back(a);
  if (message.contains("cwd") && message["cwd"].is_string()) cwd = message["cwd"];
  return true;
}

Result<std::unique_ptr<SingleInstance>> SingleInstance::claim(const std::string& identifier, Callback on_second_copy) {
  auto names = names_for(identifier);
  if (!names) return names.error();
  sockaddr_un address;
  if (!address_for(names->socket, address)) return error("the single-instance socket path is too long: " + names->socket);

  // The lock file is never removed: removing it would let two copies lock two different files.
  int lock_fd = ::open(names->lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd < 0) return error("cannot open the single-instance lock: " + platform::last_system_error_text());
  // The lock belongs to the open descriptor, so the kernel drops it even when the process crashes.
  // LOCK_NB makes a second copy fail at once instead of waiting.
  if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    // The reason is read before close, which may change errno.
    std::string why = errno == EWOULDBLOCK ? "another copy is running" : platform::last_system_error_text();
    ::close(lock_fd);
    return error("cannot take the single-instance lock: " + why);
  }
  // Holding the lock, any socket file there is a crashed copy's: nobody else may bind it.
  ::unlink(names->socket.c_str());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
    std::string why = platform::last_system_error_text();
    if (fd >= 0) ::close(fd);
    ::close(lock_fd);
    return error("cannot listen on the single-instance socket: " + why);
  }
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) {
    std::string why = platform::last_system_error_text();
    ::close(fd);
    ::unlink(names->socket.c_str());
    ::close(lock_fd);
    return error("cannot listen on the single-instance socket: " + why);
  }
  // From here the object owns all four descriptors and the socket file.
  return std::unique_ptr<SingleInstance>(
      new SingleInstance(lock_fd, fd, wake[0], wake[1], names->socket, std::move(on_second_copy)));
}

// Makes at least one attempt, even with zero patience. The deadline is checked only between
// attempts, so one that is waiting for its acknowledgement can run past it.
bool SingleInstance::hand_over(const std::string& identifier, std::chrono::milliseconds patience) {
  auto names = names_for(identifier);
  if (!names) return false;
  sockaddr_un address;
  if (!address_for(names->socket, address)) return false;
  char cwd[4096];
  std::string message = hand_over_message(own_arguments(), ::getcwd(cwd, sizeof cwd) ? cwd : "");
  // The running copy may still be starting: its socket appears when its application is built.
  auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    if (deliver(address, message)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

SingleInstance::SingleInstance(int lock_fd, int listen_fd, int wake_read, int wake_write, std::string socket_path,
                               Callback callback)
    : lock_fd_(lock_fd),
      listen_fd_(listen_fd),
      wake_read_(wake_read),
      wake_write_(wake_write),
      socket_path_(std::move(socket_path)),
      callback_(std::move(callback)) {
  // The thread starts in the body, after the initialiser list has set the descriptors and callback
  // it uses.
  listener_ = std::thread([this] { listen_loop(); });
}

// Runs on the listener thread, and so does the callback: it must be fit for that thread, and no
// other peer is served until it returns.
void SingleInstance::listen_loop() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_read_, POLLIN, 0}};
    int ready = ::poll(fds, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Checked before the listening socket, so stopping wins over a waiting connection.
    if (fds[1].revents) return;  // stopping
    if (!(fds[0].revents & POLLIN)) continue;
    int peer = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0) continue;
    // One peer at a time, each bounded: a copy that connects and stalls costs a second.
    std::string text;
    bool complete = false;
    if (peer_is_us(peer)) {
      set_timeouts(peer, kPeerLimit);
      // The socket timeout bounds a single read; this deadline bounds the whole message, so a peer
      // sending a byte now and then cannot hold the loop.
      auto until = std::chrono::steady_clock::now() + kPeerLimit;
      char buf[4096];
      while (text.size() < kMessageLimit) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !wait_for(peer, POLLIN, left)) break;
        ssize_t n = ::read(peer, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          // Only a clean end of stream completes a message; after an error or timeout the partial
          // text is discarded.
          complete = n == 0;
          break;
        }
        text.append(buf, static_cast<size_t>(n));
      }
    }
    std::vector<std::string> args;
    std::string cwd;
    if (complete && parse_hand_over_message(text, args, cwd)) {
      (void)platform::send_all(peer, std::string(1, kAck));
      ::close(peer);
      // Called after the acknowledgement, so the sender does not wait for the callback's work.
      if (callback_) callback_(std::move(args), std::move(cwd));
    } else {
      ::close(peer);
    }
  }
}

// Must not run on the listener thread, since that thread would then join itself.
SingleInstance::~SingleInstance() {
  (void)!::write(wake_write_, "x", 1);
  // The join comes before the closes because the loop still polls these descriptors. The lock goes
  // last: released earlier, a new copy could bind its socket and lose the file to our unlink.
  listener_.join();
  ::close(listen_fd_);
  ::close(wake_read_);
  ::close(wake_write_);
  ::unlink(socket_path_.c_str());
  ::close(lock_fd_);
}

}  // namespace corvane::framework
