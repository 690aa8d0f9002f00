// Encodes a replay stream with the web interface's test-support writer, for the module's tests:
// reads {"sampleTicks", "rows", "metadata"} as JSON on standard input (steamids as decimal
// texts, since JSON numbers cannot hold them) and writes the stream's bytes to the given file.
import { readFileSync, writeFileSync } from "node:fs";

import { encodeReplayStream } from "../../../web/tests/support/replay-stream.mjs";

const input = JSON.parse(readFileSync(0, "utf8"));
const rows = input.rows.map((row) => (typeof row.steamid === "string" ? { ...row, steamid: BigInt(row.steamid) } : row));
writeFileSync(process.argv[2], encodeReplayStream({ sampleTicks: input.sampleTicks, rows, metadata: input.metadata }));
