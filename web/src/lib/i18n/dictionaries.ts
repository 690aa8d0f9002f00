// The two built dictionaries. Building happens when this module loads; a malformed
// group stops the interface from starting.
import { buildDictionary } from "./dictionary-build";
import { zhGroups } from "./zh/groups";
import { enGroups } from "./en/groups";

export const zhDictionary = buildDictionary("zh", zhGroups);
export const enDictionary = buildDictionary("en", enGroups);
