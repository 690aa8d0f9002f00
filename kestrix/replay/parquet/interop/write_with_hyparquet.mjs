// Writes Parquet files with an independent writer into the folder named on the command line,
// with its own page layout (data pages v2), encodings (PLAIN, RLE_DICTIONARY) and codecs
// (UNCOMPRESSED, SNAPPY, GZIP), and beside them expected.json: per file the column names,
// the row-group sizes and the rows as written (integers as decimal texts, byte arrays as lists
// of byte values).
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { parquetWriteBuffer } from 'hyparquet-writer';

const folder = process.argv[2];
fs.mkdirSync(folder, { recursive: true });

const rows = 9;
const ints = [1, -2, null, 2147483647, -2147483648, 7, 7, 7, null];
const longs = [1n, -1n, 9007199254740993n, null, 0n, 5n, 5n, -9223372036854775808n, 9223372036854775807n];
const flags = [true, false, null, true, true, false, false, true, null];
const floats = [1.5, -0.25, null, 3.0, 1e-7, 1.5, 1.5, 1.5, 2.5];
const doubles = [0.1, 2, null, -1e300, 0.1, 0.1, 0.1, 0.1, Math.PI];
const names = ['Nova', '', null, 'é "q"', 'Nova', 'a\nb', 'Nova', 'Nova', 'z'];
const blobs = [new Uint8Array([1, 255]), null, new Uint8Array([]), null, null, null, null, null, new Uint8Array([0])];
const stamps = [new Date(1700000000000), null, new Date(0), new Date(-5), null, null, null, null, new Date(86400000)];
const halves = [1.5, -2, null, 0.25, 65504, 1.5, 1.5, 1.5, 0];

function columns(encoding) {
  const set = (c) => (encoding ? { ...c, encoding } : c);
  return [
    set({ name: 'i32', data: ints, type: 'INT32' }),
    set({ name: 'i64', data: longs, type: 'INT64' }),
    { name: 'flag', data: flags, type: 'BOOLEAN' },
    set({ name: 'f32', data: floats, type: 'FLOAT' }),
    set({ name: 'f64', data: doubles, type: 'DOUBLE' }),
    set({ name: 'name', data: names, type: 'STRING' }),
    set({ name: 'blob', data: blobs, type: 'BYTE_ARRAY' }),
    set({ name: 'stamp', data: stamps, type: 'TIMESTAMP' }),
    { name: 'half', data: halves, type: 'FLOAT16' },
  ];
}

function expectedValue(v, type) {
  if (v === null) return null;
  if (v instanceof Date) return String(v.getTime());
  if (v instanceof Uint8Array) return Array.from(v);
  if (type === 'INT32' || type === 'INT64') return String(v);
  if (type === 'FLOAT') return Math.fround(v);
  return v;
}

const gzip = { GZIP: (input) => new Uint8Array(zlib.gzipSync(input)) };
const files = {
  'plain_snappy.parquet': { codec: 'SNAPPY', encoding: 'PLAIN', rowGroupSize: [4, 5], pageSize: 16 },
  'dictionary_uncompressed.parquet': { codec: 'UNCOMPRESSED', encoding: 'RLE_DICTIONARY', rowGroupSize: 9 },
  'default_gzip.parquet': { codec: 'GZIP', compressors: gzip, rowGroupSize: [2, 3, 4] },
};

const expected = {};
for (const [name, options] of Object.entries(files)) {
  const cols = columns(options.encoding);
  const buffer = parquetWriteBuffer({
    columnData: cols,
    codec: options.codec,
    compressors: options.compressors,
    rowGroupSize: options.rowGroupSize,
    pageSize: options.pageSize,
  });
  fs.writeFileSync(path.join(folder, name), Buffer.from(buffer));
  const sizes = [];
  let left = rows;
  const wanted = Array.isArray(options.rowGroupSize) ? options.rowGroupSize : [options.rowGroupSize];
  for (let i = 0; left > 0; i++) {
    const n = Math.min(left, wanted[Math.min(i, wanted.length - 1)]);
    sizes.push(n);
    left -= n;
  }
  expected[name] = {
    columns: cols.map((c) => c.name),
    row_groups: sizes,
    rows: Array.from({ length: rows }, (_, r) => cols.map((c) => expectedValue(c.data[r], c.type))),
  };
}
fs.writeFileSync(path.join(folder, 'expected.json'), JSON.stringify(expected));
