import { describe, expect, it } from "vitest";
import { avatarSteamIds } from "./use-steam-player-avatars";

describe("avatar steam ids", () => {
  it("takes valid, distinct ids from any of the id fields, at most ten", () => {
    const players = [
      { steam_id64: "76561198000000001" },
      { steamid64: "76561198000000001" },
      { steam_id: "1234" },
      { steamid: " 76561198000000002 " },
      ...Array.from({ length: 12 }, (_, i) => ({ steam_id64: String(76561198000000100n + BigInt(i)) })),
    ];
    const ids = avatarSteamIds(players).split(",");
    expect(ids).toHaveLength(10);
    expect(ids.slice(0, 2)).toEqual(["76561198000000001", "76561198000000002"]);
    expect(avatarSteamIds([{ name: "x" }, null])).toBe("");
  });
});
