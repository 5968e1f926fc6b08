// The game object's drawing operations: shapes and clips, maps, excerpts, texts and text objects, the
// excerpt frame queries and setters, and the text metrics of the drawing facade.
#include <algorithm>

#include "engine_res/AnimExcerpt.h"
#include "engine_res/AnimObject.h"
#include "engine_res/ImageExcerpt.h"
#include "engine_res/ImageRegion.h"
#include "engine_res/Map.h"
#include "engine_util/FloatToInt.h"
#include "engine_video/opengl/Graphic.h"
#include "engine_video/opengl/SystemText.h"
#include "game/MainGameV2.h"
#include "game/StringObject.h"

namespace {

// The row height of the facade's own text style: the least line height its texts are measured with.
constexpr int kFacadeRowHeight = 18;

// The pointer leads into draw, so it may be used only while draw lives; null means that no factors
// were given.
const float* factorsOf(const ExcerptDraw& draw) {
    return draw.factors ? draw.factors->data() : nullptr;
}

// Selects an image excerpt's sub-image and flip for one draw and puts them back afterwards.
class SubImageScope {
public:
    // Both old values are read in the initialiser list, before the body changes anything. The flip
    // is cut to its low byte, so 257 selects 1.
    SubImageScope(ImageExcerpt& image, int subImage, int flip)
        : image_(image), frame_(image.frameIndex()), flip_(image.getFlip()) {
        if (subImage != kKeep) image.setFrameIndex(static_cast<int16_t>(subImage));
        if (flip != kKeep) image.setFlip(flip & 0xFF);
    }
    // Runs on every way out of the drawing function, so the scripts' own frame and flip choice
    // survives a draw that used others.
    ~SubImageScope() {
        image_.setFrameIndex(frame_);
        image_.setFlip(flip_);
    }
    SubImageScope(const SubImageScope&) = delete;
    SubImageScope& operator=(const SubImageScope&) = delete;
    // Marks a setting to be left alone. It lies far outside the 16-bit sub-image range, so 0 and
    // small negative arguments are still passed on.
    static constexpr int kKeep = INT32_MIN;

private:
    // Held by reference, so the excerpt must outlive the scope.
    ImageExcerpt& image_;
    int frame_;
    int flip_;
};

}  // namespace

// Shapes and clips

void MainGameV2::DrawRect(float x, float y, float width, float height) {
    // Positions are relative to the canvas, sizes are not: with the canvas at 100, an x of 5 draws
    // at 105 and the width stays as given.
    if (graphic_) graphic_->drawRect(canvas_.x + x, canvas_.y + y, width, height);
}

void MainGameV2::FillRect(float x, float y, float width, float height) {
    if (graphic_) graphic_->fillRect(canvas_.x + x, canvas_.y + y, width, height);
}

void MainGameV2::DrawLine(float x1, float y1, float x2, float y2) {
    // Both end points are moved by the canvas origin, which keeps the line's length and direction.
    if (graphic_) graphic_->drawLine(canvas_.x + x1, canvas_.y + y1, canvas_.x + x2, canvas_.y + y2);
}

void MainGameV2::SetColor(uint32_t argb) {
    if (graphic_) graphic_->setColor(argb);
}

void MainGameV2::ClipRegion(float x, float y, float width, float height, int mode) {
    if (!graphic_) return;
    // Except in mode 1, the last saved clip is brought back and saved again, so the new rectangle
    // does not add to the previous one and the number of saved clips stays level. The order
    // matters: saving first would only restore the clip just saved. Mode 1 applies the rectangle
    // to the clip as it stands.
    if (mode != 1) {
        graphic_->restoreClip();
        graphic_->saveClip();
    }
    graphic_->clipRect(canvas_.x + x, canvas_.y + y, width, height);
}

void MainGameV2::SetClipRegion(float x, float y, float width, float height) {
    // Unlike ClipRegion, this passes x and y on without adding the canvas origin.
    if (graphic_) graphic_->setClip(x, y, width, height);
}

void MainGameV2::SaveCanvas() {
    if (graphic_) graphic_->saveClip();
}

void MainGameV2::RestoreCanvas() {
    if (graphic_) graphic_->restoreClip();
}

// Maps and excerpts

void MainGameV2::DrawMap(int64_t handle, const MapDraw& draw) {
    Map* map = handles_.get<Map>(handle);
    if (!map || !graphic_) return;
    // The view is the canvas width by the map's whole height; the map's drawing takes no mode.
    const int16_t viewX = static_cast<int16_t>(draw.viewX);
    // View values are cut to 16 bits and lose their fraction, so 10.6 becomes 10.
    const int16_t viewY = static_cast<int16_t>(draw.viewY);
    const int16_t viewWidth = static_cast<int16_t>(canvas_.width);
    const int16_t viewHeight = static_cast<int16_t>(map->height());
    // The visible elements are collected before drawing and with the same view that draw gets, so
    // that both steps work on the same part of the map.
    map->collectVisibleElements(viewX, viewY, viewWidth, viewHeight);
    // The canvas origin is added before the cut to whole numbers, so two fractions can add up to a
    // further pixel: 10.5 + 0.5 gives 11.
    map->draw(graphic_, static_cast<int16_t>(canvas_.x + draw.x), static_cast<int16_t>(canvas_.y + draw.y), viewX,
              viewY, viewWidth, viewHeight);
}

void MainGameV2::DrawResExcerpt(int64_t handle, const ExcerptDraw& draw) {
    Excerpt* object = handles_.find(handle);
    // Only image and animation excerpts are drawn here. Other objects in the table, such as text
    // objects, fail both casts and are skipped. The sub-image and flip in draw are not used, so
    // the excerpt shows its current ones.
    ResExcerpt* excerpt = dynamic_cast<ImageExcerpt*>(object);
    if (!excerpt) excerpt = dynamic_cast<AnimExcerpt*>(object);
    if (!excerpt || !graphic_) return;
    excerpt->draw(graphic_, draw.blend, factorsOf(draw), canvas_.x + draw.x, canvas_.y + draw.y, draw.scaleX,
                  draw.scaleY, static_cast<float>(draw.angle));
}

void MainGameV2::DrawImageExcerpt(int64_t handle, const ExcerptDraw& draw) {
    ImageExcerpt* image = handles_.get<ImageExcerpt>(handle);
    if (!image || !graphic_) return;
    // Must stay alive until the draw call returns, because its destructor puts the old sub-image
    // and flip back.
    SubImageScope scope(*image, draw.subImage, draw.flip);
    image->draw(graphic_, draw.blend, factorsOf(draw), canvas_.x + draw.x, canvas_.y + draw.y, draw.scaleX,
                draw.scaleY, static_cast<float>(draw.angle));
}

void MainGameV2::DrawSubImageExcerpt(int64_t handle, const SourceRegion& region, const ExcerptDraw& draw) {
    ImageExcerpt* image = handles_.get<ImageExcerpt>(handle);
    if (!image || !graphic_) return;
    // Only the flip is changed on the excerpt; the sub-image goes to drawRegion as an argument
    // instead.
    SubImageScope scope(*image, SubImageScope::kKeep, draw.flip);
    ImageRegion rect{region.x, region.y, region.width, region.height, 0};
    image->drawRegion(graphic_, &rect, draw.subImage, draw.blend, factorsOf(draw), canvas_.x + draw.x,
                      canvas_.y + draw.y, draw.scaleX, draw.scaleY, static_cast<float>(draw.angle));
}

// Texts and text objects

void MainGameV2::DrawStringObject(int64_t handle, const TextDraw& draw) {
    StringObject* object = handles_.get<StringObject>(handle);
    if (!object || !graphic_) return;
    float y = canvas_.y + draw.y;
    // With size and style both 0 the object keeps its font size and y is used as given. Otherwise
    // y is moved up by the size: y 100 with size 20 draws at 80. The new font size stays on the
    // object after the draw.
    if (draw.size != 0 || draw.style != 0) {
        object->setFontSize(draw.size);
        y -= static_cast<float>(draw.size);
    }
    object->drawColored(*graphic_, draw.anchor, draw.color, canvas_.x + draw.x, y);
}

void MainGameV2::DrawShaderStringObject(int64_t handle, const ShadowTextDraw& draw) {
    StringObject* object = handles_.get<StringObject>(handle);
    if (!object || !graphic_) return;
    // Set on every call, with no case that keeps the old size as in DrawStringObject; y is moved
    // up by the size here too.
    object->setFontSize(draw.size);
    object->drawShadowed(*graphic_, draw.anchor, draw.color, draw.shadowColor, canvas_.x + draw.x,
                         canvas_.y + draw.y - static_cast<float>(draw.size), draw.value, draw.dx, draw.dy);
}

void MainGameV2::DrawString(const std::string& text, const TextDraw& draw) {
    if (!graphic_) return;
    // The text is handed over as a C string, so a zero byte inside it ends the drawn text. As with
    // text objects, y is moved up by the font size.
    graphic_->drawSizedString(text.c_str(), draw.anchor, draw.color, draw.size, draw.style, nullptr,
                              canvas_.x + draw.x, canvas_.y + draw.y - static_cast<float>(draw.size));
}

void MainGameV2::DrawShaderString(const std::string& text, const ShadowTextDraw& draw) {
    if (!graphic_) return;
    // The size is set on the graphic itself because the draw call below takes none. The graphic's
    // size is also what GetFontInfo and GetStringWidth fall back on.
    graphic_->setFontSize(draw.size);
    graphic_->drawShaderString(text.c_str(), draw.anchor, draw.color, draw.shadowColor, nullptr,
                               canvas_.x + draw.x, canvas_.y + draw.y - static_cast<float>(draw.size), 0,
                               draw.dx, draw.dy);
}

// Excerpt frames

FrameSize MainGameV2::GetCurrentFrameSize(int64_t handle) {
    AnimExcerpt* anim = handles_.get<AnimExcerpt>(handle);
    if (!anim) return {};
    // Order of the values: current width, current height, left, top, frame index. A handle that is
    // not an animation excerpt gives the default FrameSize.
    return {anim->getCurrentWidth(), anim->getCurrentHeight(), truncateToInt(anim->getBoundsLeft()),
            truncateToInt(anim->getBoundsTop()), anim->getFrameIndex()};
}

void MainGameV2::SetCurrentFrameIndex(int64_t handle, int index) {
    // The index is cut to 16 bits before it reaches the excerpt; handles of other types are
    // ignored.
    if (AnimExcerpt* anim = handles_.get<AnimExcerpt>(handle)) anim->setFrameIndex(static_cast<int16_t>(index));
}

int32_t MainGameV2::GetAnimFrameSize(int64_t handle) {
    AnimExcerpt* anim = handles_.get<AnimExcerpt>(handle);
    // Answers a number of frames, not a measurement. Both the excerpt and its resource are
    // checked, so a wrong handle or a missing animation object gives 0.
    auto* object = anim ? dynamic_cast<AnimObject*>(anim->getResource()) : nullptr;
    return object ? object->frameCount() : 0;
}

IntPair MainGameV2::ExcerptAutoRun(int64_t handle) {
    AnimExcerpt* anim = handles_.get<AnimExcerpt>(handle);
    if (!anim) return {};
    // The update comes first, so the pair holds its result together with the frame index that is
    // current after it.
    const int result = anim->update();
    return {result, anim->getFrameIndex()};
}

IntPair MainGameV2::GetSubImageExSize(int64_t handle, int subImage) {
    ImageExcerpt* image = handles_.get<ImageExcerpt>(handle);
    if (!image) return {};
    // The size is read from the excerpt's current sub-image, so the wanted one is selected for a
    // moment. The return value is built before the scope ends and the old sub-image comes back.
    SubImageScope scope(*image, subImage, SubImageScope::kKeep);
    return {image->getWidth(), image->getHeight()};
}

void MainGameV2::ResetAnimFrame(int64_t handle) {
    AnimExcerpt* anim = handles_.get<AnimExcerpt>(handle);
    if (!anim) return;
    anim->resetFrame();
    // Besides the frame, this replaces whatever setAnimRunRate last set on the excerpt with count
    // 1 and rate 1.0.
    anim->setRunRate(1, 1.0f);
}

void MainGameV2::setAnimFixedFrame(int64_t handle, int value) {
    if (AnimExcerpt* anim = handles_.get<AnimExcerpt>(handle)) anim->setFixedFrame(value);
}

void MainGameV2::setAnimRunRate(int64_t handle, float rate, int count) {
    // A count of 0 takes this path without looking at the handle, so it works even with one that
    // is not in the table.
    if (count == 0) {
        // The one setting every animation shares: the time taken off each frame's elapsed time.
        AnimObject::setFrameTimeOffset(rate);
        return;
    }
    // setRunRate takes the count first and the rate second, the reverse of this function's own
    // order.
    if (AnimExcerpt* anim = handles_.get<AnimExcerpt>(handle)) anim->setRunRate(count, rate);
}

void MainGameV2::SetImageScale(int64_t handle, float scale) {
    // The scale comes in tenths and applies to both axes: 10 gives 1.0 and 15 gives 1.5.
    // SetAnimScale uses the same steps.
    if (ImageExcerpt* image = handles_.get<ImageExcerpt>(handle)) image->setScale(scale / 10, scale / 10);
}

void MainGameV2::SetImageAngle(int64_t handle, int angle) {
    if (ImageExcerpt* image = handles_.get<ImageExcerpt>(handle)) image->setAngle(static_cast<float>(angle));
}

void MainGameV2::SetAnimScale(int64_t handle, float scale) {
    if (AnimExcerpt* anim = handles_.get<AnimExcerpt>(handle)) anim->setScale(scale / 10, scale / 10);
}

void MainGameV2::SetAnimAngle(int64_t handle, int angle) {
    if (AnimExcerpt* anim = handles_.get<AnimExcerpt>(handle)) anim->setAngle(static_cast<float>(angle));
}

// Text metrics

TextSize MainGameV2::GetFontInfo(const std::string& text, int size) {
    if (!graphic_) return {};
    // A size below 1 means the graphic's current font size. Others are cut to their low byte, so
    // 270 is measured as 14.
    const int measured = size < 1 ? graphic_->getFontSize() : size & 0xFF;
    // Each newline adds a line, also one at the very end; an empty text counts as one line.
    const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    // Small fonts are raised to the row height: a line height of 15 becomes 18, so a text of two
    // lines is 36 high.
    const int lineHeight = std::max(systemFontLineHeight(measured), kFacadeRowHeight);
    // The height comes first in the result and the width second.
    return {lineHeight * lines, measureSystemTextWidth(text, measured)};
}

int32_t MainGameV2::GetStringWidth(const std::string& text, int size) {
    if (!graphic_) return 0;
    // Here only 0 stands for the graphic's current font size; other values are cut to their low
    // byte.
    return measureSystemTextWidth(text, size == 0 ? graphic_->getFontSize() : size & 0xFF);
}
