/*
 * Supplies the JavaScript that, once injected into our page, answers protocol calls and turns
 * outside file drags into page events. The program reaches it through the one global defined at
 * its end; the object table, the File-to-path map and the hovered element stay private in the
 * script's closure. In the other direction, a press on the title bar goes out through the page's
 * IPC object as the start_dragging window command. The script installs nothing in a subframe,
 * under another origin or when the global already exists, so running it a second time keeps the
 * first run's state.
 */
#include "corvane/framework/page_agent_script.h"

namespace corvane::framework {

// Returns a string literal: the pointer stays valid for the whole run and must not be freed.
// Inside the script, objects and functions not asked for by value get an id and stay alive in the
// table until their group is released. For example, a FileList with one file, evaluated first,
// becomes corvane-object-1; Runtime.getProperties lists its item 0 as corvane-object-2, and
// DOM.getFileInfo on that id gives the path. Items inherit the group of their parent, so one
// Runtime.releaseObjectGroup drops both. Failures come back as JSON with an error or
// exceptionDetails, and primitives never take an id.
const char* page_agent_script() {
  // The drop function returns true before any file has arrived: it clicks a hidden file input, and
  // the page events follow in that input's change handler. If no change comes within 10 seconds,
  // the input is removed. Each File is paired with the path at its own index when the last path
  // segment equals its name, otherwise with the first path of that name, so the order of the paths
  // matters when two files share a name. The page gets its drop event only if it cancelled the
  // dragover sent just before; otherwise it gets dragleave. At most the 256 latest files are
  // remembered for copied File objects.
  return R"JS((() => {
  if (window.location.origin !== "corvane://localhost" || window.top !== window || window.__CORVANE_PAGE_AGENT__) return;
  const objects = new Map();  // object id -> { value, group }
  const filePaths = new WeakMap();  // File -> absolute path
  const delivered = [];  // the latest delivered files, for File objects the page copied
  let nextId = 1;

  const failure = (code, message) => ({ error: { code, message } });
  function remote(value, group, byValue) {
    if (value === null) return { type: "object", subtype: "null", value: null };
    const type = typeof value;
    if (type === "undefined") return { type };
    if (type !== "object" && type !== "function") return { type, value: type === "bigint" ? String(value) : value };
    if (byValue) {
      try { return { type, value: JSON.parse(JSON.stringify(value)) }; } catch (e) { return { type }; }
    }
    const objectId = "corvane-object-" + nextId++;
    objects.set(objectId, { value, group: typeof group === "string" ? group : "" });
    let className = "Object";
    try { className = Object.prototype.toString.call(value).slice(8, -1); } catch (e) {}
    return { type, className, objectId };
  }
  function ownNames(value) {
    const names = Object.getOwnPropertyNames(value);
    // Indexed items of DOM lists (a FileList) are properties of the list itself.
    if (typeof value.length === "number" && typeof value.item === "function") {
      for (let i = 0; i < value.length; i++) if (!names.includes(String(i))) names.push(String(i));
    }
    return names;
  }
  const methods = {
    "Runtime.evaluate"(p) {
      let value;
      try {
        value = (0, eval)(String(p.expression));
      } catch (e) {
        return { result: remote(e, p.objectGroup, false), exceptionDetails: { text: String(e) } };
      }
      return { result: remote(value, p.objectGroup, p.returnByValue === true) };
    },
    "Runtime.getProperties"(p) {
      const entry = objects.get(p.objectId);
      if (!entry) return failure(-32000, "Could not find object with given id");
      const result = [];
      for (const name of ownNames(entry.value)) {
        let value;
        try { value = entry.value[name]; } catch (e) { continue; }
        result.push({ name, value: remote(value, entry.group, false), isOwn: true, enumerable: true, configurable: true });
      }
      return { result };
    },
    "DOM.getFileInfo"(p) {
      const entry = objects.get(p.objectId);
      if (!entry) return failure(-32000, "Could not find object with given id");
      const file = entry.value;
      if (!(file instanceof File)) return failure(-32000, "Object is not a file");
      let path = filePaths.get(file);
      if (path === undefined) {
        const same = delivered.findLast((d) => d.name === file.name && d.size === file.size && d.lastModified === file.lastModified);
        path = same ? same.path : "";
      }
      return { path };
    },
    "Runtime.releaseObjectGroup"(p) {
      for (const [id, entry] of objects) if (entry.group === p.objectGroup) objects.delete(id);
      return {};
    },
  };
  function call(method, paramsJson) {
    const run = methods[method];
    if (!run) return JSON.stringify(failure(-32601, "'" + method + "' wasn't found"));
    let params;
    try { params = JSON.parse(paramsJson); } catch (e) { return JSON.stringify(failure(-32700, "Message must be a valid JSON")); }
    return JSON.stringify(run(params ?? {}));
  }

  // Drag and drop of outside files.
  let hovered = null;
  const fire = (type, target, x, y, transfer) => {
    const event = new DragEvent(type, {
      bubbles: true, cancelable: true, composed: true, clientX: x, clientY: y, screenX: x, screenY: y, dataTransfer: transfer,
    });
    target.dispatchEvent(event);
    return event;
  };
  const targetAt = (x, y) => document.elementFromPoint(x, y) || document.body || document.documentElement;
  function dragOver(x, y) {
    const target = targetAt(x, y);
    const transfer = new DataTransfer();
    if (target !== hovered) {
      if (hovered && hovered.isConnected) fire("dragleave", hovered, x, y, transfer);
      fire("dragenter", target, x, y, transfer);
      hovered = target;
    }
    return fire("dragover", target, x, y, transfer).defaultPrevented;
  }
  function dragLeave() {
    if (hovered && hovered.isConnected) fire("dragleave", hovered, 0, 0, new DataTransfer());
    hovered = null;
  }
  function drop(x, y, paths) {
    const input = document.createElement("input");
    input.type = "file";
    input.multiple = true;
    input.style.display = "none";
    document.documentElement.appendChild(input);
    const giveUp = setTimeout(() => input.remove(), 10000);
    input.addEventListener("change", () => {
      clearTimeout(giveUp);
      const files = Array.from(input.files);
      input.remove();
      const transfer = new DataTransfer();
      files.forEach((file, i) => {
        const path = paths[i] !== undefined && paths[i].split("/").pop() === file.name ? paths[i] : paths.find((p) => p.split("/").pop() === file.name);
        if (path !== undefined) {
          filePaths.set(file, path);
          delivered.push({ name: file.name, size: file.size, lastModified: file.lastModified, path });
        }
        transfer.items.add(file);
      });
      for (const file of transfer.files) {
        const known = delivered.findLast((d) => d.name === file.name && d.size === file.size);
        if (known && !filePaths.has(file)) filePaths.set(file, known.path);
      }
      delivered.splice(0, Math.max(0, delivered.length - 256));
      const target = targetAt(x, y);
      if (target !== hovered) {
        if (hovered && hovered.isConnected) fire("dragleave", hovered, x, y, transfer);
        fire("dragenter", target, x, y, transfer);
      }
      hovered = null;
      if (fire("dragover", target, x, y, transfer).defaultPrevented) fire("drop", target, x, y, transfer);
      else fire("dragleave", target, x, y, transfer);
    }, { once: true });
    input.click();
    return true;
  }
  // The window has no system frame: a press in the page's drag region ([data-drag-region], its
  // title bar) moves the window, except on the controls inside it.
  const controls = "button, a[href], input, select, textarea, label, [contenteditable], [role=button], [data-no-drag]";
  document.addEventListener("mousedown", (e) => {
    if (e.button !== 0 || !(e.target instanceof Element)) return;
    if (!e.target.closest("[data-drag-region]") || e.target.closest(controls)) return;
    window.__CS2_DESKTOP_IPC__?.invoke("plugin:window|start_dragging").catch(() => {});
  }, true);

  Object.defineProperty(window, "__CORVANE_PAGE_AGENT__", {
    value: Object.freeze({ call, dragOver, dragLeave, drop }), writable: false, configurable: false, enumerable: false,
  });
})();)JS";
}

}  // namespace corvane::framework
