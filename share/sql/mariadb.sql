-- vantix's records in MariaDB or MySQL: one row per record of a station's
-- report (docs/report.md), id its key. vantix runs this when the table is
-- missing.
CREATE TABLE IF NOT EXISTS vantix_record (
  id                 VARCHAR(64) NOT NULL PRIMARY KEY,
  program            VARCHAR(16) NOT NULL,
  version            VARCHAR(32) NOT NULL,
  format             BIGINT NOT NULL,
  station            VARCHAR(255) NOT NULL,
  operator           VARCHAR(255) NOT NULL,
  port               VARCHAR(255) NOT NULL,
  board              BIGINT NOT NULL,
  serial             VARCHAR(255),
  image              TEXT NOT NULL,
  image_size         BIGINT,
  image_crc          VARCHAR(8),
  target             VARCHAR(255) NOT NULL,
  result             VARCHAR(16) NOT NULL,
  stage              VARCHAR(16),
  packet             BIGINT,
  code               VARCHAR(2),
  reason             TEXT,
  bytes_acknowledged BIGINT NOT NULL,
  started            VARCHAR(24) NOT NULL,
  ended              VARCHAR(24) NOT NULL,
  waited_ms          BIGINT NOT NULL,
  update_ms          BIGINT NOT NULL,
  log                TEXT
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
