-- vantix's records in SQL Server: one row per record of a station's report
-- (docs/report.md), id its key. vantix runs this when the table is missing.
IF OBJECT_ID(N'vantix_record', N'U') IS NULL
CREATE TABLE vantix_record (
  id                 NVARCHAR(64) NOT NULL PRIMARY KEY,
  program            NVARCHAR(16) NOT NULL,
  version            NVARCHAR(32) NOT NULL,
  format             BIGINT NOT NULL,
  station            NVARCHAR(255) NOT NULL,
  operator           NVARCHAR(255) NOT NULL,
  port               NVARCHAR(255) NOT NULL,
  board              BIGINT NOT NULL,
  serial             NVARCHAR(255) NULL,
  image              NVARCHAR(MAX) NOT NULL,
  image_size         BIGINT NULL,
  image_crc          NVARCHAR(8) NULL,
  target             NVARCHAR(255) NOT NULL,
  result             NVARCHAR(16) NOT NULL,
  stage              NVARCHAR(16) NULL,
  packet             BIGINT NULL,
  code               NVARCHAR(2) NULL,
  reason             NVARCHAR(MAX) NULL,
  bytes_acknowledged BIGINT NOT NULL,
  started            NVARCHAR(24) NOT NULL,
  ended              NVARCHAR(24) NOT NULL,
  waited_ms          BIGINT NOT NULL,
  update_ms          BIGINT NOT NULL,
  log                NVARCHAR(MAX) NULL
);
