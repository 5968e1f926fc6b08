#pragma once
// Process-wide flag set while the background loader loads a group. No GL texture is made meanwhile:
// images loaded then make their textures on the game thread at their first draw.

bool isLoaderLoading();
void setLoaderLoading(bool loading);
