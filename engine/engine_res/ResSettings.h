#pragma once
// Process-wide switches of the resource readers that the game sets: the legacy file layout
// (LOADIN_OLD_VERSION) and the texture quality level (1 to 3, initially 3).

bool isLoadOldVersion();
void setLoadOldVersion(bool on);

// Excerpt pieces of a higher quality tier than the level are neither bound nor drawn.
int getTextureQualityLevel();
// Values outside 1..3 are clamped.
void setTextureQualityLevel(int level);
