// The scripts' draw-command arrays, C_DrawCmdArrays (before the GUI) and C_DrawTopCmdArrays (after it):
// values that alternate between an opcode and its entry, walked in the table's traversal order.
// A value in an opcode position that is not a number keeps the opcode before it; an opcode outside
// 0..11 ends the walk. Game thread only.
#pragma once

class ScriptAPI;
class ScriptHost;

enum class DrawLayer { Background, Top };

// Opcodes: 0 map, 1 excerpt, 2 image excerpt, 3 text object, 4 DrawRect, 5 FillRect, 6 DrawLine,
// 7 SetColor, 8 ClipRegion, 9 SetClipRegion, 10 SaveCanvas, 11 RestoreCanvas.
inline constexpr int kDrawOpcodeCount = 12;

void runDrawCommands(ScriptHost& host, ScriptAPI& api, DrawLayer layer);
