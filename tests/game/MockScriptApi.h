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
    MOCK_METHOD(int32_t, OpenAudio, (), (override));
    MOCK_METHOD(void, CloseAudio, (), (override));
    MOCK_METHOD(int32_t, PlaySound2D, (const std::string&, bool, int32_t), (override));
    MOCK_METHOD(void, StopSound2D, (const std::string&, int32_t), (override));
    MOCK_METHOD(int32_t, SetVolume, (int64_t, int32_t), (override));
    MOCK_METHOD(void, StopAllSounds, (int32_t), (override));
    MOCK_METHOD(void, PauseAllSounds, (int32_t), (override));
    MOCK_METHOD(void, ResumeAllSounds, (int32_t), (override));
    MOCK_METHOD(bool, IsBackGoundMusicPlaying, (), (override));
    MOCK_METHOD(void, PlayVideo, (const std::string&), (override));
    MOCK_METHOD(void, LoadPersistendData, (), (override));
    MOCK_METHOD(void, PersistendData, (), (override));
    MOCK_METHOD(void, WriteExtraData, (const std::string&, const std::string&), (override));
    MOCK_METHOD(std::optional<std::string>, GetExtraData, (const std::string&), (override));
    MOCK_METHOD(std::optional<std::string>, CGetFileMD5CodeDigest, (const std::string&, int32_t), (override));
    MOCK_METHOD(void, SwitchGlobalTextureLinerFilter, (bool), (override));
};
