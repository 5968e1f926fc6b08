-- The demo game's switches, read by the engine once "config" and "game" have run.
IS_DEBUG_CLIENT = false
ENTITY_AYNSCLOAD_FLAG = false   -- every resource is read at once; no loader thread
LOADIN_OLD_VERSION = false      -- the files use the current layout
USE_C_GAMELOG = false

-- Packets from the server are handled in the order they came.
C_PacketPriority = {}
