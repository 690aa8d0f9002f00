// Prints, for each Parquet file named on the command line, what DuckDB reads from it: the
// column names and types, the row count of each row group and every row in file order.
// Integers are printed as decimal texts (64-bit values lose nothing), floats as numbers
// ("NaN", "Infinity" and "-Infinity" as texts), byte arrays as lists of byte values.
import { DuckDBInstance } from '@duckdb/node-api';

function quote(path) {
  return "'" + path.replaceAll("'", "''") + "'";
}

function plainValue(value, type) {
  if (value === null || value === undefined) return null;
  if (typeof value === 'bigint') return value.toString();
  if (typeof value === 'number') {
    if (/INT/.test(type)) return String(value);
    if (Number.isNaN(value)) return 'NaN';
    if (!Number.isFinite(value)) return value > 0 ? 'Infinity' : '-Infinity';
    return value;
  }
  if (typeof value === 'boolean' || typeof value === 'string') return value;
  if (value.bytes instanceof Uint8Array) return Array.from(value.bytes);
  return String(value);
}

const instance = await DuckDBInstance.create(':memory:');
const connection = await instance.connect();
const out = {};
for (const path of process.argv.slice(2)) {
  const data = await connection.runAndReadAll(
    `SELECT * EXCLUDE (file_row_number) FROM read_parquet(${quote(path)}, file_row_number = true) ORDER BY file_row_number`);
  const names = data.columnNames();
  const types = data.columnTypes().map(String);
  const rows = data.getRows().map((row) => row.map((v, i) => plainValue(v, types[i])));
  const groups = await connection.runAndReadAll(
    `SELECT row_group_id, any_value(row_group_num_rows) FROM parquet_metadata(${quote(path)}) GROUP BY row_group_id ORDER BY row_group_id`);
  const encodings = await connection.runAndReadAll(
    `SELECT path_in_schema, string_agg(DISTINCT encodings, ';') FROM parquet_metadata(${quote(path)}) GROUP BY path_in_schema`);
  out[path] = {
    columns: names.map((name, i) => ({ name, type: types[i] })),
    row_groups: groups.getRows().map((r) => Number(r[1])),
    encodings: Object.fromEntries(encodings.getRows().map((r) => [r[0], r[1]])),
    rows,
  };
}
process.stdout.write(JSON.stringify(out));
