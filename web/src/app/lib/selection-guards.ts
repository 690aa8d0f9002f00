// No context menu anywhere; text selection only inside editable fields.
function isEditable(target: EventTarget | null): boolean {
  const el = target instanceof Element ? target : target instanceof Node ? target.parentElement : null;
  return Boolean(el?.closest('input, textarea, [contenteditable="true"]'));
}

export function installSelectionGuards(doc: Document): void {
  doc.addEventListener("contextmenu", (e) => e.preventDefault());
  doc.addEventListener("selectstart", (e) => {
    if (!isEditable(e.target)) e.preventDefault();
  });
}
