// Test fixture page script: shows what the shell handed the page.
const locale = window.__CS2_INSTALL_LOCALE__;
document.body.dataset.installLocale = locale ? locale.locale : "";
document.body.dataset.desktop = String(typeof window.__CS2_DESKTOP_IPC__ === "object");
