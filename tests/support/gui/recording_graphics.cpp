/*
 * Turns drawing calls into short texts that tests can compare, and draws nothing itself. The
 * overrides format their arguments with the small text helpers and pass the result to record,
 * which stores it beside the clip entry then on top of the stack. The clip overrides call the base
 * class whether or not anything is recorded, so the clip state stays the same either way.
 */
#include "support/gui/recording_graphics.h"

#include <sstream>

#include "gui/image.h"

namespace gui::test {

namespace {
// A stream prints a float with up to six significant digits and no trailing zeros, so 10.0f gives
// "10" and 0.5f gives "0.5".
std::string num(float v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

std::string factorsText(const ViewFactors* f) {
    if (f == nullptr) return "";
    // Default factors read the same as none, so the expected text does not depend on which of the
    // two a caller passes.
    if (*f == ViewFactors()) return "";
    return " f=" + num(f->scaleX) + "," + num(f->scaleY) + "@" + num(f->centreX) + "," + num(f->centreY);
}
// The image's name and, when set, its flip tag, then a blank; nothing for no image.
std::string imageText(Image* image) {
    if (image == nullptr) return "";
    std::string text = image->name().empty() ? "" : image->name() + " ";
    if (image->tag() != 0) text += "flip" + std::to_string(image->tag()) + " ";
    return text;
}

std::string scaleText(float x, float y) {
    // Only a scale of exactly 1 both ways is left out; 1 and 2 give " scale 1,2".
    if (x == 1 && y == 1) return "";
    return " scale " + num(x) + "," + num(y);
}
}  // namespace

std::string describe(const Rectangle& r) {
    return num(r.x) + "," + num(r.y) + "," + num(r.width) + "," + num(r.height);
}

void RecordingGraphics::record(const std::string& text) {
    // Tested here as well because begin, end and outside callers may come without a test of their
    // own.
    if (!recording) return;
    calls_.push_back({text, clipStack_.empty() ? ClipRectangle() : clipStack_.back()});
}

void RecordingGraphics::_beginDraw() {
    ++beginCount;
    // Cleared before the record, so "begin" does not carry a clip left over from an earlier frame.
    clearClipStack();
    record("begin");
}

void RecordingGraphics::_endDraw() {
    ++endCount;
    record("end");
}

bool RecordingGraphics::pushClipArea(Rectangle area) {
    // The base call comes first, so the recorded push carries the clip that results from it; "
    // empty" marks a false result.
    const bool result = Graphics::pushClipArea(area);
    if (recording && recordClip) record("push " + describe(area) + (result ? "" : " empty"));
    return result;
}

void RecordingGraphics::popClipArea() {
    // Popped first, so "pop" carries the clip that is in force again afterwards.
    Graphics::popClipArea();
    if (recording && recordClip) record("pop");
}

void RecordingGraphics::drawImageRegion(Image* image, int srcX, int srcY, int dstX, int dstY, int width,
                                        int height, float scaleX, float scaleY, float angle,
                                        const ViewFactors* factors) {
    // The angle is not part of the text, so calls that differ only in it read the same.
    if (recording)
        record("image " + imageText(image) + std::to_string(srcX) + "," + std::to_string(srcY) + " -> " +
               std::to_string(dstX) + "," + std::to_string(dstY) + " " + std::to_string(width) + "x" +
               std::to_string(height) + scaleText(scaleX, scaleY) + factorsText(factors));
}

void RecordingGraphics::drawAnimation(Image* image, int x, int y, bool unclipped,
                                      const ViewFactors* factors) {
    if (recording)
        record("anim " + imageText(image) + std::to_string(x) + "," + std::to_string(y) +
               (unclipped ? "" : " clipped") + factorsText(factors));
}

void RecordingGraphics::drawAnimationInRect(Image* image, int x, int y, bool unclipped,
                                            const ViewFactors* factors, int rx, int ry, int rw, int rh) {
    if (recording)
        record("anim " + imageText(image) + std::to_string(x) + "," + std::to_string(y) + " in " +
               std::to_string(rx) + "," + std::to_string(ry) + "," + std::to_string(rw) + "," +
               std::to_string(rh) + (unclipped ? "" : " clipped") + factorsText(factors));
}

void RecordingGraphics::drawPoint(int x, int y, const ViewFactors* factors) {
    if (recording) record("point " + std::to_string(x) + "," + std::to_string(y) + factorsText(factors));
}

void RecordingGraphics::drawLine(int x1, int y1, int x2, int y2, const ViewFactors* factors) {
    if (recording)
        record("line " + std::to_string(x1) + "," + std::to_string(y1) + " " + std::to_string(x2) + "," +
               std::to_string(y2) + factorsText(factors));
}

void RecordingGraphics::drawRectangle(const Rectangle& r, const ViewFactors* factors, int cornerRadius) {
    // The corner radius is left out of the text, here and in fillRectangle.
    if (recording) record("rect " + describe(r) + factorsText(factors));
}

void RecordingGraphics::fillRectangle(const Rectangle& r, const ViewFactors* factors, int cornerRadius) {
    if (recording) record("fill " + describe(r) + factorsText(factors));
}

void RecordingGraphics::drawArc(int angle1, int angle2, const ViewFactors* factors, bool filled,
                                const Rectangle& bounds) {
    // Only the fill and the bounds are told; the two angles are not.
    if (recording)
        record(std::string(filled ? "arc filled " : "arc ") + describe(bounds) + factorsText(factors));
}

void RecordingGraphics::setColor(const Color& color) {
    // Kept even when recording is off, because getColor answers from it.
    color_ = color;
    if (recording)
        record("color " + std::to_string(color.r) + "," + std::to_string(color.g) + "," +
               std::to_string(color.b) + "," + std::to_string(color.a));
}

std::vector<std::string> RecordingGraphics::texts() const {
    std::vector<std::string> out;
    for (const Call& c : calls_) out.push_back(c.text);
    return out;
}

std::vector<std::string> RecordingGraphics::texts(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const Call& c : calls_) {
        // A search limited to position 0 matches only at the start: "anim" finds "anim a.png 0,0",
        // and an empty prefix finds every call.
        if (c.text.rfind(prefix, 0) == 0) out.push_back(c.text);
    }
    return out;
}

}  // namespace gui::test
