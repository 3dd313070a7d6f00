-- The data server's database of connections (its second source after the CP image), read only, columns
-- by their position. One row per connection; each table's first column places it in the connection table.
CREATE TABLE IF NOT EXISTS "Verbindungskonfiguration TCP" (
    "Index" INTEGER NOT NULL,          -- 1: flat connection table index (block * 224 + slot)
    "Typ" TEXT,                        -- 2: not used
    "LokalerPort" INTEGER,             -- 3: local port (kept, not used)
    "IPAdresse" TEXT NOT NULL,         -- 4: the PLC's IPv4 address, dotted
    "Port" INTEGER NOT NULL,           -- 5: the PLC's port
    "Name" TEXT NOT NULL,              -- 6: connection (topic) name
    "IPK" INTEGER NOT NULL DEFAULT 0,  -- 7: 1 = the PLC sends by itself, 0 = polled
    "Reserve" INTEGER                  -- 8: not used
);
CREATE TABLE IF NOT EXISTS "Verbindungskonfiguration TP4" (
    "Index" INTEGER NOT NULL,          -- 1: flat connection table index
    "Typ" TEXT,                        -- 2: not used
    "LokalerTSAP" TEXT NOT NULL,       -- 3: local TSAP (at most 16 characters)
    "MACAdresse" TEXT NOT NULL,        -- 4: the PLC's MAC address, 12 hex digits
    "FernerTSAP" TEXT NOT NULL,        -- 5: remote TSAP (at most 16; both together at most 49)
    "Name" TEXT NOT NULL,              -- 6: connection name
    "IPK" INTEGER NOT NULL DEFAULT 0,  -- 7: IPK
    "Reserve" INTEGER                  -- 8: not used
);
CREATE TABLE IF NOT EXISTS "Verbindungskonfiguration IPC" (
    "ID" INTEGER,                      -- 1: not used
    "Block" INTEGER NOT NULL,          -- 2: connection table block
    "Slot" INTEGER NOT NULL,           -- 3: connection table slot
    "Typ" TEXT,                        -- 4: not used
    "Name" TEXT NOT NULL,              -- 5: connection name
    "IPK" INTEGER NOT NULL DEFAULT 0,  -- 6: IPK
    "Reserve" INTEGER                  -- 7: not used
);
