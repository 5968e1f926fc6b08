#pragma once
// An image piece of a map that steps by itself through eight frames of its image. Game thread only, as
// every excerpt (see Excerpt.h).

#include "engine_res/ImageExcerpt.h"

class AnimTileItem : public ImageExcerpt {
public:
    void write(COutputStream& out) override;
    // 0 when its image is not loaded or the frames just wrapped from 7 to 0; -1 otherwise.
    int update() override;
    // One ignored byte, the excerpt record and the step interval.
    virtual void readTile(CInputStream& in);

    uint16_t stepInterval() const { return interval_; }

private:
    uint64_t lastStep_ = 0;
    uint16_t interval_ = 15;
};
