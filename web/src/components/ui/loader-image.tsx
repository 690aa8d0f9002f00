import { useState } from "react";

const LOADERS = ["c4-roll.svg", "chicken-crates.svg", "team-emblems.svg"];

// One of the loading animations, chosen once per mount.
export function LoaderImage({ label, className = "" }: { label?: string; className?: string }) {
  const [file] = useState(() => LOADERS[Math.floor(Math.random() * LOADERS.length)]);
  return (
    <img
      src={`/loaders/${file}`}
      width={64}
      height={64}
      className={`loader-image ${className}`.trim()}
      alt={label ?? ""}
      aria-hidden={label ? undefined : true}
      aria-label={label}
      role={label ? "img" : undefined}
      draggable={false}
    />
  );
}
