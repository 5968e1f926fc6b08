#pragma once
// The resource of a ".dt2" file: ground tiles, a block grid, decoration lists drawn with parallax and
// typed elements culled against the view. Game thread only: loading hands the handle elements to the
// game's registry, and culling and drawing update the excerpts.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine_res/Excerpt.h"
#include "engine_res/ResObject.h"

class AnimTileItem;
class ExcerptHandleRegistry;
class ImageExcerpt;

class Map : public ResObject, public Excerpt {
public:
    Map();
    ~Map() override;
    Map(const Map&) = delete;
    Map& operator=(const Map&) = delete;

    int width() const override { return pixelWidth_; }
    int height() const override { return pixelHeight_; }
    int kind() const override { return kResKindMap; }
    // Reads the file; damaged or truncated data leaves the rest empty (see complete()).
    void load(CInputStream& in, const char* name) override;
    void save(COutputStream* out) override {}
    int64_t id() const override { return 0; }
    virtual void unused() {}
    virtual int getTileWidth() const { return tileWidth_; }
    virtual int getTileHeight() const { return tileHeight_; }
    virtual int getRows() const { return rows_; }
    virtual int getCols() const { return cols_; }
    virtual void setAltName(const std::string& name) { altName_ = name; }
    virtual const std::string& getAltName() const { return altName_; }

    // Updates every typed element and keeps those overlapping the view (map pixels).
    void collectVisibleElements(int viewX, int viewY, int viewWidth, int viewHeight);
    // Queues the ground of the view, the decorations and the visible elements; the view's top left
    // lands at (screenX, screenY).
    void draw(Graphic* graphic, int screenX, int screenY, int viewX, int viewY, int viewWidth,
              int viewHeight);
    // 1 for a blocked point (or one outside the grid), 0 for a free one.
    int isBlocked(int x, int y) const;
    int getBlockCellWidth() const { return cellWidth_; }
    int getBlockCellHeight() const { return cellHeight_; }
    int getBlockRows() const { return blockRows_; }
    int getBlockCols() const { return blockCols_; }

    // False when the file ended early or announced more than it held.
    bool complete() const { return complete_; }
    int parallaxA() const { return parallaxA_; }
    int parallaxB() const { return parallaxB_; }
    int64_t fileId() const { return fileId_; }
    // Layer 0..2 tile of a cell, or null.
    ImageExcerpt* tile(int layer, int row, int col) const;
    AnimTileItem* animatedTile(int row, int col) const;
    // Lists 0..3 are A, B, C and D.
    const std::vector<ImageExcerpt*>& decorations(int list) const { return lists_[list]; }
    const std::vector<std::unique_ptr<ResExcerpt>>& elements() const { return elements_; }
    const std::vector<ResExcerpt*>& visibleElements() const { return visible_; }
    const std::vector<ResExcerpt*>& handleElements() const { return handles_; }

private:
    bool readHeader(CInputStream& in);
    std::unique_ptr<ImageExcerpt> readTilePart(CInputStream& in);
    std::unique_ptr<AnimTileItem> readAnimatedTilePart(CInputStream& in);
    std::unique_ptr<ResExcerpt> readTypedItem(CInputStream& in);
    void drawList(Graphic* graphic, const std::vector<ImageExcerpt*>& list, int parallax, int screenX,
                  int screenY, int viewX, int viewY, int viewWidth, int viewHeight);
    void addHandle(std::unique_ptr<ResExcerpt> excerpt);
    // False (and the map marked short) when fewer than bytes are left for a record.
    bool recordFits(CInputStream& in, int bytes);

    uint16_t pixelWidth_ = 0, pixelHeight_ = 0;
    uint8_t tileWidth_ = 0, tileHeight_ = 0;
    uint8_t cellWidth_ = 0, cellHeight_ = 0;
    uint16_t blockCols_ = 0, blockRows_ = 0;
    uint16_t rows_ = 0, cols_ = 0;
    std::vector<uint8_t> blockGrid_;
    std::vector<std::unique_ptr<ImageExcerpt>> layers_[3];
    std::vector<std::unique_ptr<AnimTileItem>> animatedTiles_;
    std::vector<ImageExcerpt*> lists_[4];
    std::vector<std::unique_ptr<ImageExcerpt>> decorations_;
    std::vector<std::unique_ptr<ResExcerpt>> elements_;
    std::vector<ResExcerpt*> visible_;
    std::vector<ResExcerpt*> handles_;
    // Handle elements no registry took, and the values the registry holds.
    std::vector<std::unique_ptr<ResExcerpt>> keptHandles_;
    std::vector<int64_t> handleValues_;
    ExcerptHandleRegistry* registry_ = nullptr;
    int16_t parallaxA_ = 0, parallaxB_ = 0, third_ = 0;
    int64_t fileId_ = 0;
    std::string altName_;
    bool complete_ = true;
    bool short_ = false;
};
