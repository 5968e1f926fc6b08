#pragma once
// Process-wide flag set while the background loader loads a group. No GL texture is made meanwhile:
// images loaded then make their textures on the game thread at their first draw.

bool isLoaderLoading();
void setLoaderLoading(bool loading);

// Marks the calling thread as the loader thread, which never makes a texture, whatever the flag says.
void markLoaderThread();
bool onLoaderThread();
