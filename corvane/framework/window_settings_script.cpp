/*
 * Builds the page script that cancels zoom keys and Ctrl+wheel, or returns nothing when zooming is
 * allowed.
 */
#include "corvane/framework/window_settings_script.h"

namespace corvane::framework {

std::optional<std::string> window_settings_script(const context::WindowConfig& window) {
  if (window.zoom_hotkeys_enabled) return std::nullopt;
  // The wheel listener needs `passive: false`, because browsers may treat wheel listeners on the
  // window as passive and ignore preventDefault there.
  return R"JS((() => {
  const zoomKeys = new Set(["+", "-", "=", "0", "Add", "Subtract"]);
  window.addEventListener("keydown", (e) => {
    if ((e.ctrlKey || e.metaKey) && zoomKeys.has(e.key)) e.preventDefault();
  }, { capture: true });
  window.addEventListener("wheel", (e) => { if (e.ctrlKey) e.preventDefault(); }, { capture: true, passive: false });
})();)JS";
}

}  // namespace corvane::framework
