// A date filter that looks empty while it is empty: some engines (WebKitGTK) draw an empty date
// field with today's date, as if it were set. Until it has a value or the focus, it is a plain
// text field showing its label; then it becomes the date field with the system's picker.
import { useState, type InputHTMLAttributes } from "react";

interface Props extends Omit<InputHTMLAttributes<HTMLInputElement>, "type" | "value" | "onChange"> {
  value: string;
  onChange: (value: string) => void;
  label: string;
}

export function DateFilterInput({ value, onChange, label, onFocus, onBlur, ...rest }: Props) {
  const [focused, setFocused] = useState(false);
  const asDate = focused || value !== "";
  return (
    <input
      {...rest}
      type={asDate ? "date" : "text"}
      aria-label={label}
      placeholder={asDate ? undefined : label}
      value={value}
      onFocus={(e) => {
        setFocused(true);
        onFocus?.(e);
      }}
      onBlur={(e) => {
        setFocused(false);
        onBlur?.(e);
      }}
      onChange={(e) => onChange(e.target.value)}
    />
  );
}
