/*
 * Makes the launch secret, compares such strings, and builds the script that sets up the page's
 * side of the IPC. The script is JavaScript text with the C++ values spliced in. In the page,
 * invoke swaps function arguments for numbered channels and sends one JSON message; the delivery
 * global later finds the callback by that number.
 */
#include "corvane/framework/ipc_script.h"

#include <sys/random.h>

#include <nlohmann/json.hpp>

namespace corvane::framework {

std::string make_ipc_secret() {
  unsigned char bytes[32];
  size_t got = 0;
  // getrandom may be interrupted or return fewer bytes than asked, so the loop goes on from where
  // the last read stopped.
  while (got < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) got += static_cast<size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string secret;
  for (unsigned char b : bytes) {
    // High half first, so the byte 0x3f becomes "3f" and the result has 64 characters.
    secret.push_back(kHex[b >> 4]);
    secret.push_back(kHex[b & 15]);
  }
  return secret;
}

bool constant_time_equals(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // The XOR is zero only for equal bytes, and the OR keeps any difference found. The loop runs to
  // the end, so its length does not tell where the first mismatch lies.
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::string ipc_init_script(const std::string& secret, const std::string& window_label) {
  using nlohmann::json;
  // json(...).dump() makes each value a quoted, escaped literal, so a quote in the label cannot
  // end the string early. As an example of the encoding, arguments {path: "a", onData: fn} travel
  // as {path: "a", onData: {__channel: 1}} on the first call. The script returns early where the
  // IPC object already exists, leaving the first one and its callbacks in place.
  return R"JS((() => {
  if (window.location.origin !== )JS" + json(kPageOrigin).dump() + R"JS( || window.top !== window || window.__CS2_DESKTOP_IPC__) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers[)JS" +
         json(kIpcHandlerName).dump() + R"JS(];
  if (!handler) return;
  const send = handler.postMessage.bind(handler);
  const SECRET = )JS" + json(secret).dump() + R"JS(;
  const LABEL = )JS" + json(window_label).dump() + R"JS(;
  const callbacks = new Map();
  let nextChannel = 1;
  async function invoke(command, args) {
    const encoded = {};
    const channels = [];
    for (const [key, value] of Object.entries(args ?? {})) {
      if (typeof value === "function") {
        const id = nextChannel++;
        callbacks.set(id, value);
        channels.push(id);
        encoded[key] = { __channel: id };
      } else {
        encoded[key] = value;
      }
    }
    try {
      const text = await send(JSON.stringify({ secret: SECRET, window: LABEL, cmd: String(command), args: encoded }));
      const reply = JSON.parse(text);
      if ("error" in reply) throw reply.error;
      return reply.ok;
    } finally {
      // Channel messages the program sent before its answer may still be on their way.
      if (channels.length) setTimeout(() => channels.forEach((id) => callbacks.delete(id)), 1000);
    }
  }
  function listen(event, handlerFn) {
    if (event === "window:resized") {
      const onResize = () => handlerFn({ event, payload: null });
      window.addEventListener("resize", onResize);
      return Promise.resolve(() => window.removeEventListener("resize", onResize));
    }
    return Promise.resolve(() => {});
  }
  Object.defineProperty(window, )JS" + json(kChannelDeliveryGlobal).dump() + R"JS(, {
    value: (channel, message) => {
      try { callbacks.get(channel)?.(message); } catch (e) { console.error(e); }
    },
    writable: false, configurable: false, enumerable: false,
  });
  Object.defineProperty(window, "__CS2_DESKTOP_IPC__", {
    value: Object.freeze({ invoke, listen }), writable: false, configurable: false,
  });
})();)JS";
}

}  // namespace corvane::framework
