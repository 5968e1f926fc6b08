/*
 * Parses a map file into a tile grid, a block grid, decoration lists and typed elements, then
 * answers block queries and queues what the view shows. load() reads strictly in file order, since
 * each part starts where the one before it ended; the readers share short_, and once that is set
 * loading stops and keeps what was read so far. Drawing uses the visible list as the last
 * collectVisibleElements() left it, so that call comes before draw() for each new view.
 */
#include "engine_res/Map.h"

#include <algorithm>

#include "engine_res/AnimExcerpt.h"
#include "engine_res/AnimTileItem.h"
#include "engine_res/ExcerptHandles.h"
#include "engine_res/ImageExcerpt.h"
#include "engine_res/ResSettings.h"
#include "engine_util/CInputStream.h"
#include "engine_util/FloatToInt.h"
#include "engine_util/PlatformServices.h"
#include "engine_util/RectUtil.h"

namespace {

// Differences of view and screen positions, which may come from anywhere in the int range.
float difference(int a, int b) {
    // Widening a makes the subtraction 64-bit: 2000000000 - (-2000000000) gives 4000000000, where
    // int would overflow.
    return float(int64_t{a} - b);
}

// A count of the file: negative counts are 0.
int count32(CInputStream& in) {
    return std::max<int32_t>(0, in.readInt());
}

int count16(CInputStream& in) {
    return std::max<int>(0, in.readShort());
}

}  // namespace

Map::Map() = default;

Map::~Map() {
    // Only registered elements need a release by value here; the ones in keptHandles_ are freed
    // with their vector. The registry taken in load() must therefore still exist when the map
    // goes.
    if (registry_ != nullptr) {
        for (int64_t value : handleValues_) registry_->releaseHandle(value);
    }
}

ImageExcerpt* Map::tile(int layer, int row, int col) const {
    // Cells lie row by row: with 10 columns, row 2, column 3 is index 23. Null means either a
    // position outside the grid or a cell without a tile.
    if (layer < 0 || layer > 2 || row < 0 || col < 0 || row >= rows_ || col >= cols_) return nullptr;
    const auto& cells = layers_[layer];
    const size_t index = size_t(row) * cols_ + size_t(col);
    return index < cells.size() ? cells[index].get() : nullptr;
}

AnimTileItem* Map::animatedTile(int row, int col) const {
    if (row < 0 || col < 0 || row >= rows_ || col >= cols_) return nullptr;
    const size_t index = size_t(row) * cols_ + size_t(col);
    return index < animatedTiles_.size() ? animatedTiles_[index].get() : nullptr;
}

bool Map::readHeader(CInputStream& in) {
    // An old-version load has no id to read; taking one anyway would shift every field after it.
    fileId_ = isLoadOldVersion() ? 0 : in.readLong();
    tileWidth_ = uint8_t(in.read());
    tileHeight_ = uint8_t(in.read());
    const int rows = count16(in);
    const int cols = count16(in);
    parallaxA_ = in.readShort();
    parallaxB_ = in.readShort();
    third_ = in.readShort();
    const int blockRows = count16(in);
    const int blockCols = count16(in);
    cellWidth_ = uint8_t(in.read());
    cellHeight_ = uint8_t(in.read());

    const int64_t blockCells = int64_t(blockRows) * blockCols;
    // Tested before the resize, so damaged counts cannot ask for more memory than the file has
    // bytes.
    if (blockCells > in.available()) {
        platformLog("Map: block grid of %d x %d cells runs past the end of the file", blockRows, blockCols);
        return false;
    }
    blockRows_ = uint16_t(blockRows);
    blockCols_ = uint16_t(blockCols);
    blockGrid_.resize(size_t(blockCells));
    if (blockCells > 0) in.read(blockGrid_.data(), int32_t(blockCells));

    // Each cell takes at least two bytes in the first pass and one in each of the other two.
    const int64_t cells = int64_t(rows) * cols;
    // Two, one and one make four bytes a cell at the least: 100 x 50 cells need 20000 bytes.
    if (cells * 4 > in.available()) {
        platformLog("Map: tile grid of %d x %d cells runs past the end of the file", rows, cols);
        return false;
    }
    // The grid size is stored only once it has passed the check, and the vectors are sized to
    // match it, so load() can index them by cell.
    rows_ = uint16_t(rows);
    cols_ = uint16_t(cols);
    pixelWidth_ = uint16_t(tileWidth_ * cols_);
    pixelHeight_ = uint16_t(tileHeight_ * rows_);
    for (auto& layer : layers_) layer.resize(size_t(cells));
    animatedTiles_.resize(size_t(cells));
    return true;
}

// Callers ask before reading a fixed-size record, so a record is read whole or not at all. The
// mark in short_ outlasts the null that the caller returns.
bool Map::recordFits(CInputStream& in, int bytes) {
    if (in.available() >= bytes) return true;
    short_ = true;
    return false;
}

// A part opens with up to four bytes: 0, a non-zero byte, one that is skipped, and 1; then comes
// the image record. A first byte other than 0 ends the part after that single byte. Null is a
// normal result for a cell without a tile; only short_ tells a cut record apart.
std::unique_ptr<ImageExcerpt> Map::readTilePart(CInputStream& in) {
    if (in.read() != 0) return nullptr;
    if (in.read() == 0) return nullptr;
    in.read();
    if (in.read() != 1) return nullptr;
    auto excerpt = std::make_unique<ImageExcerpt>();
    // The record size depends on the file version, which the new excerpt supplies, so the excerpt
    // is made before the test.
    if (!recordFits(in, ImageExcerpt::recordSize(excerpt->fileVersion()))) return nullptr;
    excerpt->read(in, nullptr);
    return excerpt;
}

std::unique_ptr<AnimTileItem> Map::readAnimatedTilePart(CInputStream& in) {
    if (in.read() != 0) return nullptr;
    if (in.read() == 0) return nullptr;
    auto item = std::make_unique<AnimTileItem>();
    // The tile's record counts as an image record plus three more bytes.
    if (!recordFits(in, 1 + ImageExcerpt::recordSize(item->fileVersion()) + 2)) return nullptr;
    item->readTile(in);
    return item;
}

std::unique_ptr<ResExcerpt> Map::readTypedItem(CInputStream& in) {
    if (in.read() == 0) return nullptr;
    const int type = in.read();
    // A negative type means the data ended, which is damage; an unknown type just gives null.
    if (type < 0) {
        short_ = true;
        return nullptr;
    }
    std::unique_ptr<ResExcerpt> excerpt;
    if (type == 1) {
        excerpt = std::make_unique<ImageExcerpt>();
    } else if (type == 3) {
        excerpt = std::make_unique<AnimExcerpt>();
    } else {
        return nullptr;
    }
    const int size = type == 1 ? ImageExcerpt::recordSize(excerpt->fileVersion()) : AnimExcerpt::kRecordSize;
    if (!recordFits(in, size)) return nullptr;
    excerpt->read(in, nullptr);
    return excerpt;
}

void Map::addHandle(std::unique_ptr<ResExcerpt> excerpt) {
    // Taken before the move empties the pointer. handles_ owns nothing: the registry does, or else
    // keptHandles_.
    ResExcerpt* raw = excerpt.get();
    handles_.push_back(raw);
    if (registry_ != nullptr) {
        const auto value = int64_t(reinterpret_cast<intptr_t>(raw));
        handleValues_.push_back(value);
        registry_->registerHandle(value, std::move(excerpt));
    } else {
        keptHandles_.push_back(std::move(excerpt));
    }
}

void Map::load(CInputStream& in, const char* name) {
    if (name != nullptr) setName(name);
    // Stays false through every early return below and turns true only at the very end.
    complete_ = false;
    short_ = false;
    registry_ = getExcerptHandleRegistry();
    // Data left for the next part, and no record cut short so far.
    auto more = [this, &in] { return !short_ && in.available() > 0; };
    if (!readHeader(in)) return;

    const size_t cells = size_t(rows_) * cols_;
    // The first pass alternates a ground tile and an animated tile for each cell; layers 1 and 2
    // follow, each as a whole pass.
    for (size_t i = 0; i < cells; ++i) {
        if (!more()) return;
        layers_[0][i] = readTilePart(in);
        if (!more()) return;
        animatedTiles_[i] = readAnimatedTilePart(in);
    }
    for (int layer = 1; layer < 3; ++layer) {
        for (size_t i = 0; i < cells; ++i) {
            if (!more()) return;
            layers_[layer][i] = readTilePart(in);
        }
    }
    for (auto& list : lists_) {
        if (!more()) return;
        const int n = count32(in);
        // The count is not checked against the file size, but every round asks more() first, so
        // too large a count ends with the data.
        for (int i = 0; i < n; ++i) {
            if (!more()) return;
            if (in.read() == 0) continue;
            in.read();
            auto excerpt = std::make_unique<ImageExcerpt>();
            if (!recordFits(in, ImageExcerpt::recordSize(excerpt->fileVersion()))) return;
            excerpt->read(in, nullptr);
            // decorations_ owns the excerpt; the list's pointer stays valid when that vector
            // grows, because only the unique_ptr moves.
            list.push_back(excerpt.get());
            decorations_.push_back(std::move(excerpt));
        }
    }
    // Two skipped ints and the element count, tested together.
    if (!recordFits(in, 8 + 4)) return;
    in.readInt();
    in.readInt();
    const int elementCount = count32(in);
    for (int i = 0; i < elementCount; ++i) {
        if (!more()) return;
        if (auto excerpt = readTypedItem(in)) elements_.push_back(std::move(excerpt));
    }
    // more() is not asked after the last element, so a cut in that one shows only in short_. The
    // same holds for the last handle below.
    if (short_ || !recordFits(in, 4)) return;
    const int handleCount = count32(in);
    for (int i = 0; i < handleCount; ++i) {
        if (!more()) return;
        if (auto excerpt = readTypedItem(in)) addHandle(std::move(excerpt));
    }
    if (short_) return;
    complete_ = true;
}

int Map::isBlocked(int x, int y) const {
    // A map without a block grid is blocked everywhere.
    if (blockGrid_.empty()) return 1;
    const int row = cellHeight_ != 0 ? y / cellHeight_ : 0;
    const int col = cellWidth_ != 0 ? x / cellWidth_ : 0;
    if (row < 0 || col < 0 || row >= blockRows_ || col >= blockCols_) return 1;
    // Only the value 1 blocks; other values count as free. With cells 16 wide, x = 70 falls in
    // column 4.
    return blockGrid_[size_t(row) * blockCols_ + size_t(col)] == 1 ? 1 : 0;
}

void Map::collectVisibleElements(int viewX, int viewY, int viewWidth, int viewHeight) {
    visible_.clear();
    for (auto& element : elements_) {
        // Updated before the test, so elements outside the view keep running and the bounds tested
        // are current.
        element->update();
        // Image elements are placed at their offset alone; animations add their bounds to it.
        int left, top;
        if (dynamic_cast<ImageExcerpt*>(element.get()) != nullptr) {
            left = truncateToInt(element->getOffsetX());
            top = truncateToInt(element->getOffsetY());
        } else {
            left = truncateToInt(element->getBoundsLeft() + element->getOffsetX());
            top = truncateToInt(element->getBoundsTop() + element->getOffsetY());
        }
        if (rectsOverlap(left, top, element->getBoundsWidth(), element->getBoundsHeight(), viewX, viewY,
                         viewWidth, viewHeight)) {
            visible_.push_back(element.get());
        }
    }
}

void Map::drawList(Graphic* graphic, const std::vector<ImageExcerpt*>& list, int parallax, int screenX,
                   int screenY, int viewX, int viewY, int viewWidth, int viewHeight) {
    int shiftX = viewX, shiftY = viewY;
    // parallax is the percentage of the view's movement that the list follows: at 50, a view at x
    // = 400 shifts the list by 200, so an item at 300 lands 100 right of screenX. Values outside
    // 1..100 make the list move with the map.
    if (parallax >= 1 && parallax <= 100) {
        // The product is wider than int for view origins past about 21 million pixels.
        shiftX = int(int64_t{viewX} * parallax / 100);
        shiftY = int(int64_t{viewY} * parallax / 100);
    }
    for (ImageExcerpt* item : list) {
        // Tested where it is drawn: at the shifted position.
        if (!rectsOverlap(truncateToInt(item->getLeft()), truncateToInt(item->getTop()), item->getWidth(),
                          item->getHeight(), shiftX, shiftY, viewWidth, viewHeight)) {
            continue;
        }
        item->draw(graphic, 0, nullptr, difference(screenX, shiftX), difference(screenY, shiftY), 1.0f, 1.0f,
                   0);
    }
}

void Map::draw(Graphic* graphic, int screenX, int screenY, int viewX, int viewY, int viewWidth,
               int viewHeight) {
    if (tileWidth_ != 0 && tileHeight_ != 0 && !layers_[0].empty()) {
        const int cx = std::max(viewX, 0), cy = std::max(viewY, 0);
        const int firstCol = std::max(0, cx / tileWidth_);
        const int firstRow = std::max(0, cy / tileHeight_);
        // The end column is exclusive and rounded up: tiles 32 wide and a view from 10 to 110 give
        // (32 + 110 - 1) / 32 = 4, so columns 0 to 3 are drawn. The 64-bit sum keeps a far view
        // from overflowing.
        const int lastCol = std::min<int>(
            cols_,
            (tileWidth_ + std::min<int64_t>(int64_t{viewX} + viewWidth, pixelWidth_) - 1) / tileWidth_);
        const int lastRow = std::min<int>(
            rows_,
            (tileHeight_ + std::min<int64_t>(int64_t{viewY} + viewHeight, pixelHeight_) - 1) / tileHeight_);
        const float x = difference(screenX, cx), y = difference(screenY, cy);
        // A view wholly beside the map gives an end at or before the start, so nothing is drawn.
        for (int row = firstRow; row < lastRow; ++row) {
            const auto* cells = &layers_[0][size_t(row) * cols_];
            for (int col = firstCol; col < lastCol; ++col) {
                // Every tile gets the same offset, so its place in the map has to come from the
                // excerpt itself.
                if (ImageExcerpt* tile = cells[col].get())
                    tile->draw(graphic, 0, nullptr, x, y, 1.0f, 1.0f, 0);
            }
        }
    }
    drawList(graphic, lists_[0], parallaxA_, screenX, screenY, viewX, viewY, viewWidth, viewHeight);
    drawList(graphic, lists_[1], parallaxB_, screenX, screenY, viewX, viewY, viewWidth, viewHeight);
    // A parallax of 0 ties this list to the map.
    drawList(graphic, lists_[2], 0, screenX, screenY, viewX, viewY, viewWidth, viewHeight);
    for (ResExcerpt* element : visible_) {
        element->draw(graphic, 0, nullptr, difference(screenX, viewX), difference(screenY, viewY), 1.0f, 1.0f,
                      0);
    }
}
