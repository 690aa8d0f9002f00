// The document-start script of the page agent: the program's hands inside our page, reached
// only through evaluation by the program itself.
// - call(method, paramsJson): the DevTools protocol methods the shell uses (Runtime.evaluate,
//   Runtime.getProperties, DOM.getFileInfo, Runtime.releaseObjectGroup) on page objects it
//   keeps under ids and object groups, answered as the protocol's JSON text.
// - dragOver(x, y), dragLeave(), drop(x, y, paths): files dragged onto the window from outside
//   become page drag events. Their File objects come from a file input the agent opens and the
//   program answers with the dropped paths, so they read from disk like any chosen file; the
//   agent remembers which path each File came from for DOM.getFileInfo.
// - A press in the page's drag region ([data-drag-region], outside its controls) moves the
//   window, which has no system frame.
#pragma once

namespace corvane::framework {

inline constexpr const char* kPageAgentGlobal = "__CORVANE_PAGE_AGENT__";

const char* page_agent_script();

}  // namespace corvane::framework
