// The text of a failed settings action: the answer's detail message or detail, the
// error's message, else the given fallback.
export function actionErrorText(error: unknown, fallback: string): string {
  const detail = (error as { response?: { data?: { detail?: unknown } } })?.response?.data?.detail;
  if (detail && typeof detail === "object" && typeof (detail as { message?: unknown }).message === "string") return (detail as { message: string }).message;
  if (typeof detail === "string" && detail) return detail;
  const message = (error as Error)?.message;
  return message || fallback;
}
