// The text of a failed request as the pages show it inline: the answer's detail message or
// detail text, then (unless left out) the error's own message, else the fallback.
export function requestErrorText(error: unknown, fallback: string, { withMessage = true } = {}): string {
  const detail = (error as { response?: { data?: { detail?: unknown } } })?.response?.data?.detail;
  if (detail && typeof detail === "object" && typeof (detail as { message?: unknown }).message === "string") return (detail as { message: string }).message;
  if (typeof detail === "string" && detail) return detail;
  const message = withMessage ? (error as Error)?.message : "";
  return message || fallback;
}
