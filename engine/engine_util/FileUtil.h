#pragma once
// The engine log directory and directory creation.

// The working directory followed by "/log" (under 256 bytes), computed once; an override set with
// setLogDirectory (tests and the shell) wins. The text stays valid for the life of the process.
const char* getLogDirectory();
// Null or "" removes the override.
void setLogDirectory(const char* path);

// Creates every missing directory along path (mode 0755). The last component of a path that does
// not end in a separator names a file and is not created. False when a directory could not be made.
bool makeDirectories(const char* path);
