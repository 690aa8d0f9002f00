// Writes Parquet files with DuckDB's own writer into the folder named on the command line:
// zstd.parquet and snappy.parquet (data pages v1, PLAIN and PLAIN_DICTIONARY, several row
// groups, nulls) and delta_v2.parquet (data pages v2 with DELTA_BINARY_PACKED and
// BYTE_STREAM_SPLIT, encodings our reader refuses).
import path from 'node:path';
import { DuckDBInstance } from '@duckdb/node-api';

const folder = process.argv[2];
const rows = `SELECT i::INTEGER AS i32, (i * 1000000000000)::BIGINT AS i64, (i % 200)::UTINYINT AS u8,
  (i % 3 = 0) AS flag, CASE WHEN i % 4 = 0 THEN NULL ELSE 'name-' || (i % 5) END AS name,
  CASE WHEN i % 7 = 0 THEN NULL ELSE (i * 0.5)::FLOAT END AS f, (i * 0.25)::DOUBLE AS d
  FROM range(5000) t(i)`;
const files = {
  'zstd.parquet': 'COMPRESSION zstd, ROW_GROUP_SIZE 2048',
  'snappy.parquet': 'COMPRESSION snappy, ROW_GROUP_SIZE 2048',
  'delta_v2.parquet': 'COMPRESSION gzip, PARQUET_VERSION v2',
};
const instance = await DuckDBInstance.create(':memory:');
const connection = await instance.connect();
for (const [name, options] of Object.entries(files)) {
  const target = path.join(folder, name).replaceAll("'", "''");
  await connection.run(`COPY (${rows}) TO '${target}' (FORMAT parquet, ${options})`);
}
