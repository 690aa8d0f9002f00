// Match platform logos; the variant matching the theme shows where two exist.
import type { Theme } from "../../../lib/theme-store";

interface Logo {
  name: string;
  light: string;
  dark: string;
}

const LOGOS: Record<string, Logo> = {
  faceit: { name: "Faceit", light: "faceit-black.png", dark: "faceit-white.png" },
  "5e": { name: "5E", light: "5eplay.png", dark: "5eplay.png" },
  "perfect world": { name: "Perfect World", light: "perfectworld-black.png", dark: "perfectworld-white.png" },
  matchmaking: { name: "Matchmaking", light: "valve-black.png", dark: "valve-white.png" },
  esl: { name: "ESL", light: "esl-black.png", dark: "esl-white.png" },
  esea: { name: "ESEA", light: "esea-black.png", dark: "esea-white.png" },
  blast: { name: "Blast", light: "blast.png", dark: "blast.png" },
};
const OTHER: Logo = { name: "Local/Other", light: "unknown.png", dark: "unknown.png" };

export function sourceLogo(source: string | undefined, theme: Theme): { name: string; src: string } {
  const logo = (source && LOGOS[source.trim().toLowerCase()]) || OTHER;
  return { name: logo.name, src: `/images/sources/${theme === "dark" ? logo.dark : logo.light}` };
}
