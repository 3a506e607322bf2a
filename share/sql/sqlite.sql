-- vantix's records in SQLite: one row per record of a station's report
-- (docs/report.md), id its key. vantix runs this when the table is missing.
CREATE TABLE IF NOT EXISTS vantix_record (
  id                 TEXT NOT NULL PRIMARY KEY,
  program            TEXT NOT NULL,
  version            TEXT NOT NULL,
  format             INTEGER NOT NULL,
  station            TEXT NOT NULL,
  operator           TEXT NOT NULL,
  port               TEXT NOT NULL,
  board              INTEGER NOT NULL,
  serial             TEXT,
  image              TEXT NOT NULL,
  image_size         INTEGER,
  image_crc          TEXT,
  target             TEXT NOT NULL,
  result             TEXT NOT NULL,
  stage              TEXT,
  packet             INTEGER,
  code               TEXT,
  reason             TEXT,
  bytes_acknowledged INTEGER NOT NULL,
  started            TEXT NOT NULL,
  ended              TEXT NOT NULL,
  waited_ms          INTEGER NOT NULL,
  update_ms          INTEGER NOT NULL,
  log                TEXT
);
