/*
 * Downloads one address into memory over a small HTTP client of its own. Each turn of the loop in
 * fetch parses the address, checks its scheme, opens a new Stream over TCP or TLS, sends a GET and
 * reads until the server closes. A redirect feeds its Location into the next turn, so it passes
 * the same scheme checks as the first address. Failures come back as error values, and the
 * caller's callbacks report progress on the way.
 */
#include "corvane/updater/fetch.h"

#include <netdb.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>

namespace corvane::updater {

namespace {

struct Url {
  std::string scheme, host, port, path;
};

// Splits the text without checking the parts: host:8443/a gives the host, port 8443 and path /a.
// With three slashes, as in file addresses, the host is empty and the path starts at the third
// slash. Just a missing "://" gives nothing.
std::optional<Url> parse_url(const std::string& url) {
  size_t scheme_end = url.find("://");
  if (scheme_end == std::string::npos) return std::nullopt;
  Url u;
  u.scheme = url.substr(0, scheme_end);
  size_t host_start = scheme_end + 3;
  size_t path_start = url.find('/', host_start);
  std::string authority = url.substr(host_start, path_start == std::string::npos ? std::string::npos : path_start - host_start);
  u.path = path_start == std::string::npos ? "/" : url.substr(path_start);
  size_t colon = authority.rfind(':');
  if (colon != std::string::npos) {
    u.host = authority.substr(0, colon);
    u.port = authority.substr(colon + 1);
  } else {
    u.host = authority;
    u.port = u.scheme == "https" ? "443" : "80";
  }
  return u;
}

int connect_tcp(const Url& u) {
  // The address family stays unspecified, so IPv4 and IPv6 results are both tried in the order the
  // resolver gives them.
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(u.host.c_str(), u.port.c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  for (addrinfo* a = found; a; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    // 30 seconds for a single blocking send or receive, not for the whole download. Set before
    // connecting so the socket has its limits from the start.
    timeval timeout{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) break;
    ::close(fd);
    // Resets the result so that -1 is returned when the last address fails too.
    fd = -1;
  }
  ::freeaddrinfo(found);
  return fd;
}

// A byte stream over plain TCP or TLS.
struct Stream {
  int fd = -1;
  SSL_CTX* ctx = nullptr;
  SSL* ssl = nullptr;
  // The TLS objects go before the socket they use. SSL_set_fd does not hand over the descriptor,
  // so it is closed here. Since open_stream fills the fields one by one, a failure halfway is
  // cleaned up by the same checks.
  ~Stream() {
    if (ssl) SSL_free(ssl);
    if (ctx) SSL_CTX_free(ctx);
    if (fd >= 0) ::close(fd);
  }
  bool write(const std::string& bytes) {
    if (ssl) return SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
    // MSG_NOSIGNAL turns a connection closed by the peer into an error result instead of a SIGPIPE
    // that would end the process.
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  ssize_t read(char* buf, size_t size) {
    if (ssl) {
      int n = SSL_read(ssl, buf, static_cast<int>(size));
      if (n > 0) return n;
      int reason = SSL_get_error(ssl, n);
      // 0 means the peer ended the TLS session properly. A connection that breaks off without that
      // gives -1, so fetch fails instead of taking a cut-off body as complete.
      return reason == SSL_ERROR_ZERO_RETURN ? 0 : -1;
    }
    return ::recv(fd, buf, size, 0);
  }
};

Status open_stream(const Url& u, Stream& stream) {
  stream.fd = connect_tcp(u);
  if (stream.fd < 0) return error("cannot connect to " + u.host);
  if (u.scheme != "https") return ok();
  stream.ctx = SSL_CTX_new(TLS_client_method());
  if (!stream.ctx) return error("TLS is unavailable");
  SSL_CTX_set_min_proto_version(stream.ctx, TLS1_2_VERSION);
  // With peer verification on, SSL_connect fails when the certificate does not lead to one of the
  // system's default authorities.
  SSL_CTX_set_verify(stream.ctx, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_default_verify_paths(stream.ctx);
  stream.ssl = SSL_new(stream.ctx);
  // Sends the host name in the handshake so a server with several sites can pick its certificate;
  // the next call makes verification compare the certificate with that name.
  SSL_set_tlsext_host_name(stream.ssl, u.host.c_str());
  SSL_set1_host(stream.ssl, u.host.c_str());
  SSL_set_fd(stream.ssl, stream.fd);
  if (SSL_connect(stream.ssl) != 1) return error("TLS handshake with " + u.host + " failed");
  return ok();
}

}  // namespace

Result<std::string> fetch(const std::string& start_url, const FetchOptions& options) {
  std::string url = start_url;
  // Up to six requests, which means five redirects are followed and a sixth ends in the error
  // after the loop.
  for (int redirect = 0; redirect <= 5; ++redirect) {
    auto u = parse_url(url);
    if (!u) return error("invalid address " + url);
    if (u->scheme == "file") {
      if (!options.allow_insecure_for_tests) return error("file addresses are not allowed for updates");
      std::ifstream in(u->path, std::ios::binary);
      if (!in) return error("cannot read " + u->path);
      std::stringstream s;
      s << in.rdbuf();
      std::string data = s.str();
      // A file counts as one single chunk, so the callbacks run in the same order as for a
      // download.
      if (options.on_start) options.on_start(data.size());
      if (options.on_chunk) options.on_chunk(data.size());
      return data;
    }
    if (u->scheme != "https" && !(u->scheme == "http" && options.allow_insecure_for_tests))
      return error("updates are only fetched over HTTPS: " + url);

    // Lives for one turn of the loop, so a redirect closes this connection before the next is
    // opened.
    Stream stream;
    if (auto opened = open_stream(*u, stream); !opened) return opened.error();
    // HTTP/1.0 keeps the answer unchunked; the server closes after it.
    std::string request = "GET " + u->path + " HTTP/1.0\r\nHost: " + u->host + "\r\nUser-Agent: corvane-updater\r\n"
                          "Accept: */*\r\nConnection: close\r\n\r\n";
    if (!stream.write(request)) return error("cannot send the request to " + u->host);
    std::string data;
    char buf[65536];
    size_t head_end = std::string::npos;
    bool started = false;
    for (;;) {
      ssize_t n = stream.read(buf, sizeof buf);
      if (n < 0) return error("the download from " + u->host + " failed");
      if (n == 0) break;
      data.append(buf, static_cast<size_t>(n));
      // Searches everything received so far, because the blank line that ends the head may be
      // split over two reads.
      if (head_end == std::string::npos) head_end = data.find("\r\n\r\n");
      if (head_end != std::string::npos && !started) {
        started = true;
        std::string head = data.substr(0, head_end);
        // Takes the three characters after the first space: "HTTP/1.1 200 OK" gives 200.
        int status = std::atoi(head.substr(head.find(' ') + 1, 3).c_str());
        // The head is enough for a redirect, so its body is not read and on_start does not run for
        // it.
        if (status >= 300 && status < 400) break;
        if (status != 200) return error("the update server answered " + std::to_string(status));
        // Stays empty when the server names no length, which on_start has to cope with.
        std::optional<uint64_t> length;
        std::string lower = head;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Lowering the case keeps every offset, so a position found in the copy is valid in head.
        // The line break in the search text ties the match to the start of a header line; 17 is
        // the length of that search text.
        if (size_t at = lower.find("\r\ncontent-length:"); at != std::string::npos)
          length = std::strtoull(head.c_str() + at + 17, nullptr, 10);
        if (options.on_start) options.on_start(length);
        // Reports the body bytes that arrived together with the head: 1000 bytes with head_end at
        // 196 leave 800 after the 4-byte separator. Later reads count in full, so the sum is the
        // size of the body.
        if (options.on_chunk && data.size() > head_end + 4) options.on_chunk(data.size() - head_end - 4);
      } else if (started && options.on_chunk) {
        options.on_chunk(static_cast<size_t>(n));
      }
    }
    if (head_end == std::string::npos) return error("the update server sent no answer");
    std::string head = data.substr(0, head_end);
    int status = std::atoi(head.substr(head.find(' ') + 1, 3).c_str());
    if (status >= 300 && status < 400) {
      std::string lower = head;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      size_t at = lower.find("\r\nlocation:");
      if (at == std::string::npos) return error("redirect without a location");
      size_t value = head.find_first_not_of(' ', at + 11);
      size_t end = head.find("\r\n", value);
      // The value becomes the next address as it stands, so it must be a full one; a bare path has
      // no "://" and ends as an invalid address.
      url = head.substr(value, end == std::string::npos ? std::string::npos : end - value);
      continue;
    }
    return data.substr(head_end + 4);
  }
  return error("too many redirects");
}

}  // namespace corvane::updater
