// A script API that records what the script functions ask of it.
#pragma once

#include <gmock/gmock.h>

#include "game/ScriptAPI.h"

// Stands in for the game behind ScriptAPI, so that script bindings can be tested without drawing,
// sockets, widgets or sound. A test sets expectations on this object, hands it to code that holds
// a ScriptAPI, and gMock checks the calls when the mock is destroyed. No state links the methods:
// a value written through one never comes back through another unless the test sets actions for
// it. Order is not checked either, unless the expectations are put in a sequence. A changed
// signature in ScriptAPI stops the build here, because each method is marked override.
class MockScriptApi : public ScriptAPI {
public:
    MOCK_METHOD(void, DrawRect, (float, float, float, float), (override));
    MOCK_METHOD(void, FillRect, (float, float, float, float), (override));
    MOCK_METHOD(void, DrawLine, (float, float, float, float), (override));
    MOCK_METHOD(void, SetColor, (uint32_t), (override));
    // Takes one int more than SetClipRegion below. The two are separate mocks, so an expectation
    // on one is not met by a call to the other.
    MOCK_METHOD(void, ClipRegion, (float, float, float, float, int), (override));
    MOCK_METHOD(void, SetClipRegion, (float, float, float, float), (override));
    MOCK_METHOD(void, SaveCanvas, (), (override));
    MOCK_METHOD(void, RestoreCanvas, (), (override));
    // The MapDraw arrives by reference and may be gone once the call returns. Match its fields
    // within the expectation, or copy it in an action, rather than keep its address.
    MOCK_METHOD(void, DrawMap, (int64_t, const MapDraw&), (override));
    MOCK_METHOD(void, DrawResExcerpt, (int64_t, const ExcerptDraw&), (override));
    MOCK_METHOD(void, DrawImageExcerpt, (int64_t, const ExcerptDraw&), (override));
    // Both the source region and the draw values are references, so the lifetime rule given for
    // DrawMap holds for each of them.
    MOCK_METHOD(void, DrawSubImageExcerpt, (int64_t, const SourceRegion&, const ExcerptDraw&), (override));
    MOCK_METHOD(void, DrawStringObject, (int64_t, const TextDraw&), (override));
    MOCK_METHOD(void, DrawShaderStringObject, (int64_t, const ShadowTextDraw&), (override));
    MOCK_METHOD(void, DrawString, (const std::string&, const TextDraw&), (override));
    MOCK_METHOD(void, DrawShaderString, (const std::string&, const ShadowTextDraw&), (override));
    // Without an action gMock answers with a default-constructed FrameSize, provided the type has
    // a default constructor. The same goes for the other struct results in this class, so set a
    // Return wherever the caller's output depends on the numbers.
    MOCK_METHOD(FrameSize, GetCurrentFrameSize, (int64_t), (override));
    MOCK_METHOD(void, SetCurrentFrameIndex, (int64_t, int), (override));
    MOCK_METHOD(int32_t, GetAnimFrameSize, (int64_t), (override));
    MOCK_METHOD(IntPair, ExcerptAutoRun, (int64_t), (override));
    MOCK_METHOD(IntPair, GetSubImageExSize, (int64_t, int), (override));
    MOCK_METHOD(void, ResetAnimFrame, (int64_t), (override));
    MOCK_METHOD(void, setAnimFixedFrame, (int64_t, int), (override));
    MOCK_METHOD(void, setAnimRunRate, (int64_t, float, int), (override));
    MOCK_METHOD(void, SetImageScale, (int64_t, float), (override));
    MOCK_METHOD(void, SetImageAngle, (int64_t, int), (override));
    MOCK_METHOD(void, SetAnimScale, (int64_t, float), (override));
    MOCK_METHOD(void, SetAnimAngle, (int64_t, int), (override));
    MOCK_METHOD(TextSize, GetFontInfo, (const std::string&, int), (override));
    MOCK_METHOD(int32_t, GetStringWidth, (const std::string&, int), (override));
    MOCK_METHOD(ExcerptRecord, GetExcerptInfo, (int64_t), (override));
    // The mock neither keeps nor deletes the ResObject it is given, so its owner stays whoever the
    // test made responsible. Unless an action says otherwise the answer is 0, so return distinct
    // numbers when several objects must be told apart.
    MOCK_METHOD(int64_t, CreateCResObject, (ResObject*), (override));
    MOCK_METHOD(int64_t, CreateCStringObject, (const std::string&), (override));
    // Does nothing by default. Releases are matched against earlier creations only if the test
    // expects each number explicitly.
    MOCK_METHOD(void, ReleaseCObject, (int64_t), (override));
    MOCK_METHOD(void, GameGC, (), (override));
    MOCK_METHOD(void, InitClientMapData, (int64_t), (override));
    MOCK_METHOD(void, SetUiSizeFactor, (float), (override));
    MOCK_METHOD(void, SetResTextureLevel, (uint32_t), (override));
    MOCK_METHOD(HandleValues, loaderEventValues, (int64_t), (override));
    // The optional bool has three states: absent, false and true. An expectation of std::nullopt
    // is not met by a call that passes false, which lets a test check how a missing or non-boolean
    // script argument is handed on.
    MOCK_METHOD(LoadedHandle, ReadResExFromZip, (const std::string&, const std::string&, std::optional<bool>),
                (override));
    MOCK_METHOD(void, LoaderPrepare, (), (override));
    MOCK_METHOD(void, LoaderAddRequest, (const std::string&), (override));
    // The request id is an int64_t, so a fractional script number has to be converted before it
    // gets here; an expectation sees just the whole number.
    MOCK_METHOD(void, LoaderSendRequest, (int64_t, bool), (override));
    // Answers false by default, which reads as a point that is not blocked. A test of the blocked
    // path has to return true itself.
    MOCK_METHOD(bool, IsBlock, (int64_t, int, int), (override));
    MOCK_METHOD(BlockPosition, CheckBlockPosition, (int64_t, const BlockWalk&), (override));
    // The last argument is optional, so a missing name and an empty name are different values to a
    // matcher. The default result is 0.
    MOCK_METHOD(int, ConnectToHost, (const std::string&, int, const std::optional<std::string>&), (override));
    MOCK_METHOD(void, CloseSession, (), (override));
    // An optional result defaults to std::nullopt, so an unprepared call exercises the caller's
    // no-answer path. The other methods here that return an optional text behave alike.
    MOCK_METHOD(std::optional<std::string>, C_GetHostIPInUrl, (const std::string&), (override));
    // Packet calls carry no link to one another here. To check that the fields were added between
    // this call and SendPacket, and in the right order, put the expectations in an InSequence
    // scope.
    MOCK_METHOD(void, NetPacketprepare, (int64_t, int, int, int), (override));
    MOCK_METHOD(void, PacketAddI, (int64_t, int), (override));
    MOCK_METHOD(void, PacketAddString, (const std::string&), (override));
    MOCK_METHOD(void, PacketChars, (const std::string&), (override));
    MOCK_METHOD(void, SendPacket, (), (override));
    MOCK_METHOD(void, CClearPacketBuffer, (), (override));
    // Each read gives 0 unless told otherwise. For a packet with several fields, chain WillOnce
    // actions in the order in which the script reads them.
    MOCK_METHOD(int64_t, UnpackInt, (int), (override));
    MOCK_METHOD(std::string, UnpackString, (), (override));
    MOCK_METHOD(std::string, UnpackChars, (int), (override));
    MOCK_METHOD(void, UnpackStreams, (int), (override));
    MOCK_METHOD(int64_t, UnpackImage, (int), (override));
    MOCK_METHOD(void, UnpackZipData, (int, int), (override));
    MOCK_METHOD(void, PacketCode, (const PacketCodeArgs&), (override));
    MOCK_METHOD(void, ClientCheckMemoryOn, (), (override));
    MOCK_METHOD(void, ClientCheckMemoryOff, (), (override));
    MOCK_METHOD(void, ClientLogToFileOn, (const std::optional<std::string>&), (override));
    MOCK_METHOD(void, ClientLogToFileOff, (), (override));
    MOCK_METHOD(void, setRoleProperty, (int64_t, int32_t), (override));
    MOCK_METHOD(int32_t, _LoadUI, (const std::string&, int32_t, int, int), (override));
    MOCK_METHOD(void, LoadSubUI, (const std::string&, const std::string&, int, int), (override));
    MOCK_METHOD(void, _ReleaseUI, (int32_t), (override));
    MOCK_METHOD(void, ReleaseAllUI, (), (override));
    MOCK_METHOD(int32_t, WGetCurrentWinId, (), (override));
    MOCK_METHOD(bool, WFindExistWinId, (int32_t), (override));
    // Returns a null pointer by default. A returned widget stays owned by the test and must live
    // for as long as the calling code uses it.
    MOCK_METHOD(gui::Widget*, FindWidget, (const std::string&), (override));
    MOCK_METHOD(ScriptListeners, widgetListeners, (), (override));
    MOCK_METHOD(int32_t, currentFrameRate, (), (override));
    MOCK_METHOD(void, WSetDrawImage, (const std::string&, const std::string&, const ImageLayer&), (override));
    MOCK_METHOD(void, WRelaceWidgetImageAt, (const std::string&, const std::string&, int, int, float),
                (override));
    MOCK_METHOD(int32_t, WSetIcon, (const std::string&, const std::optional<std::string>&, const IconValues&),
                (override));
    MOCK_METHOD(int32_t, WSetIconByResobject, (const std::string&, int64_t, const IconValues&), (override));
    // The parameter list needs its own parentheses, as here, because the macro would otherwise
    // split it at the commas.
    MOCK_METHOD(void, WAddElementsWithImage,
                (const std::string&, const std::string&, const std::optional<std::string>&), (override));
    // The optional text comes third, before the two ints.
    MOCK_METHOD(std::optional<std::string>, WCloneWidget,
                (const std::string&, const std::string&, const std::optional<std::string>&, int, int), (override));
    // Takes the same types as WCloneWidget but with the optional text last, after the two ints.
    // Keep the matchers in this order when an expectation is copied from one to the other.
    MOCK_METHOD(std::optional<std::string>, WCloneWidgetEx,
                (const std::string&, const std::string&, int, int, const std::optional<std::string>&), (override));
    MOCK_METHOD(void, WRemoveWidget, (const std::string&, bool), (override));
    MOCK_METHOD(void, WClearWidget, (const std::string&), (override));
    MOCK_METHOD(void, WAddWidgetToContainer, (const std::string&, const std::string&, bool, int, int),
                (override));
    MOCK_METHOD(void, WSetRowsAndColumns, (const std::string&, int, int, int), (override));
    MOCK_METHOD(int32_t, OpenAudio, (), (override));
    MOCK_METHOD(void, CloseAudio, (), (override));
    MOCK_METHOD(int32_t, PlaySound2D, (const std::string&, bool, int32_t), (override));
    MOCK_METHOD(void, StopSound2D, (const std::string&, int32_t), (override));
    // The first number is 64 bits wide and the second 32, so values beyond the 32-bit range can be
    // checked in the first argument alone.
    MOCK_METHOD(int32_t, SetVolume, (int64_t, int32_t), (override));
    MOCK_METHOD(void, StopAllSounds, (int32_t), (override));
    MOCK_METHOD(void, PauseAllSounds, (int32_t), (override));
    MOCK_METHOD(void, ResumeAllSounds, (int32_t), (override));
    MOCK_METHOD(bool, IsBackGoundMusicPlaying, (), (override));
    MOCK_METHOD(void, PlayVideo, (const std::string&), (override));
    MOCK_METHOD(void, LoadPersistendData, (), (override));
    MOCK_METHOD(void, PersistendData, (), (override));
    MOCK_METHOD(void, WriteExtraData, (const std::string&, const std::string&), (override));
    // Does not see what WriteExtraData was given. A round trip needs an action on both, for
    // instance one that stores the text and one that returns it.
    MOCK_METHOD(std::optional<std::string>, GetExtraData, (const std::string&), (override));
    MOCK_METHOD(std::optional<std::string>, CGetFileMD5CodeDigest, (const std::string&, int32_t), (override));
    MOCK_METHOD(void, SwitchGlobalTextureLinerFilter, (bool), (override));
};
