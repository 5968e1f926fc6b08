// A script API that records what the script functions ask of it.
#pragma once

#include <gmock/gmock.h>

#include "game/ScriptAPI.h"

class MockScriptApi : public ScriptAPI {
public:
    MOCK_METHOD(void, DrawRect, (float, float, float, float), (override));
    MOCK_METHOD(void, FillRect, (float, float, float, float), (override));
    MOCK_METHOD(void, DrawLine, (float, float, float, float), (override));
    MOCK_METHOD(void, SetColor, (uint32_t), (override));
    MOCK_METHOD(void, ClipRegion, (float, float, float, float, int), (override));
    MOCK_METHOD(void, SetClipRegion, (float, float, float, float), (override));
    MOCK_METHOD(void, SaveCanvas, (), (override));
    MOCK_METHOD(void, RestoreCanvas, (), (override));
    MOCK_METHOD(ExcerptRecord, GetExcerptInfo, (int64_t), (override));
    MOCK_METHOD(int64_t, CreateCResObject, (ResObject*), (override));
    MOCK_METHOD(int64_t, CreateCStringObject, (const std::string&), (override));
    MOCK_METHOD(void, ReleaseCObject, (int64_t), (override));
    MOCK_METHOD(void, GameGC, (), (override));
    MOCK_METHOD(void, InitClientMapData, (int64_t), (override));
    MOCK_METHOD(void, SetUiSizeFactor, (float), (override));
    MOCK_METHOD(void, SetResTextureLevel, (uint32_t), (override));
    MOCK_METHOD(HandleValues, loaderEventValues, (int64_t), (override));
    MOCK_METHOD(void, ClientCheckMemoryOn, (), (override));
    MOCK_METHOD(void, ClientCheckMemoryOff, (), (override));
    MOCK_METHOD(void, ClientLogToFileOn, (const std::optional<std::string>&), (override));
    MOCK_METHOD(void, ClientLogToFileOff, (), (override));
    MOCK_METHOD(int32_t, WGetCurrentWinId, (), (override));
};
