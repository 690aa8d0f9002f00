#include "corvane/framework/ipc_script.h"

#include <nlohmann/json.hpp>

namespace corvane::framework {

std::string ipc_init_script(const std::string& origin, const std::string& secret, const std::string& window_label) {
  using nlohmann::json;
  // Only documents of our own origin get the channel (and so the secret).
  std::string script = R"JS((() => {
  const ORIGIN = )JS" + json(origin).dump() + R"JS(;
  if (window.location.origin !== ORIGIN || window.__CS2_DESKTOP_IPC__) return;
  const SECRET = )JS" + json(secret).dump() + R"JS(;
  const LABEL = )JS" + json(window_label).dump() + R"JS(;
  let nextChannel = 1;
  async function invoke(command, args) {
    const callbacks = new Map();
    const encoded = {};
    for (const [key, value] of Object.entries(args ?? {})) {
      if (typeof value === "function") {
        const id = nextChannel++;
        callbacks.set(id, value);
        encoded[key] = { __channel: id };
      } else {
        encoded[key] = value;
      }
    }
    const response = await fetch(ORIGIN + )JS" + json(kIpcPath).dump() + R"JS(, {
      method: "POST",
      headers: { "Content-Type": "application/json", )JS" + json(kIpcSecretHeader).dump() + R"JS(: SECRET },
      body: JSON.stringify({ cmd: command, args: encoded, window: LABEL }),
    });
    if (!response.ok || !response.body) throw new Error(await response.text());
    const reader = response.body.getReader();
    const decoder = new TextDecoder();
    let buffer = "";
    for (;;) {
      const { value, done } = await reader.read();
      if (value) buffer += decoder.decode(value, { stream: true });
      let newline;
      while ((newline = buffer.indexOf("\n")) >= 0) {
        const line = buffer.slice(0, newline);
        buffer = buffer.slice(newline + 1);
        if (!line) continue;
        const message = JSON.parse(line);
        if ("channel" in message) {
          try { callbacks.get(message.channel)?.(message.message); } catch (e) { console.error(e); }
        } else if ("error" in message) {
          throw message.error;
        } else if ("ok" in message) {
          return message.ok;
        }
      }
      if (done) throw new Error("desktop command " + command + " ended without an answer");
    }
  }
  function listen(event, handler) {
    if (event === "window:resized") {
      const onResize = () => handler({ event, payload: null });
      window.addEventListener("resize", onResize);
      return Promise.resolve(() => window.removeEventListener("resize", onResize));
    }
    return Promise.resolve(() => {});
  }
  Object.defineProperty(window, "__CS2_DESKTOP_IPC__", {
    value: Object.freeze({ invoke, listen }), writable: false, configurable: false,
  });
})();)JS";
  return script;
}

}  // namespace corvane::framework
