#pragma once
// Engine log files: <log directory>/<log name>.<%Y-%m-%d-%H$%M-%S>, one line per call.
// A stamped line is "%Y-%m-%d %H:%M:%S", the level tag and the message; stamp 0 writes the message
// alone. A null message or log name writes nothing; a line that cannot be written is lost.

void logInfo(const char* message, const char* logName, int stamp);
void logWarn(const char* message, const char* logName, int stamp);
void logError(const char* message, const char* logName, int stamp);

// Files are reopened, under a name rebuilt from the current time, once they pass this size.
constexpr long kLogReopenSize = 0x20000;
