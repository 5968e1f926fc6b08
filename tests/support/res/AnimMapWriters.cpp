/*
 * Writes animation and map descriptions field by field into the binary forms Dt1 and Dt2. Both are
 * built from the same image and animation records, and the version decides which transform fields
 * an image record carries. The writers do not check their input: a count override replaces the
 * number written while the real entries still follow, so a test can build data whose counts and
 * contents disagree.
 */
#include "res/AnimMapWriters.h"

namespace testres {

namespace {

// Versions 1, 3, 4 and 5 store separate x and y scales. Version 6 stores no transform, and any
// other, such as 2, stores a short one with a single scale.
bool wide(int version) {
    return version == 1 || version == 3 || version == 4 || version == 5;
}

void writeTilePart(BeWriter& w, const std::optional<ImageRecord>& tile, int version) {
    if (!tile) {
        w.u8(1);  // a non-zero first byte: nothing follows
        return;
    }
    w.u8(0).u8(1).u8(0).u8(1);
    writeImageRecord(w, *tile, version);
}

// Type 0 is a lone zero byte. Types 1 and 3 are followed by a record; any other type writes its
// type byte and nothing more.
void writeItem(BeWriter& w, const Dt2Item& item, int version) {
    if (item.type == 0) {
        w.u8(0);
        return;
    }
    w.u8(1).u8(item.type);
    if (item.type == 1) writeImageRecord(w, item.image, version);
    if (item.type == 3) writeAnimRecord(w, item.anim);
}

}  // namespace

// The casts keep the low 16 bits, so an offset of -1 is written as 65535. The fields up to flip
// are the same in every version; only the tail varies.
void writeImageRecord(BeWriter& w, const ImageRecord& r, int version) {
    w.u16(std::uint16_t(r.offsetX)).u16(std::uint16_t(r.offsetY)).i64(r.imageId);
    w.u16(std::uint16_t(r.frameIndex)).u8(0).u8(0).u8(0).u8(r.flip);
    if (wide(version)) {
        w.u16(std::uint16_t(r.scaleX)).u16(std::uint16_t(r.scaleY)).u8(r.blend).u8(r.fallbackBlend);
        w.u16(std::uint16_t(r.angle)).u8(r.tier).u8(r.visibleLowest);
    } else if (version != 6) {
        w.u8(r.scale).u16(std::uint16_t(r.angle));
    }
}

void writeAnimRecord(BeWriter& w, const AnimRecord& r) {
    w.u16(std::uint16_t(r.offsetX)).u16(std::uint16_t(r.offsetY)).i64(r.animId);
}

Bytes makeDt1(const Dt1Anim& anim) {
    BeWriter w;
    // Without the marker no version is written, and the rest takes the version 6 layout whatever
    // anim.version says.
    const int version = anim.marker ? anim.version : 6;
    if (anim.marker) {
        w.i64(1).i64(anim.id).u8(anim.version);
    } else {
        w.i64(anim.id);
    }
    w.u16(std::uint16_t(anim.frameCountOverride.value_or(std::int16_t(anim.frames.size()))));
    for (const Dt1Frame& f : anim.frames) {
        if (wide(version)) {
            w.u16(std::uint16_t(f.angle)).u16(std::uint16_t(f.scaleX)).u16(std::uint16_t(f.scaleY));
        } else if (version != 6) {
            // The short form keeps only the low 8 bits of the angle: 300 is written as 44.
            w.u8(std::uint8_t(f.angle)).u16(std::uint16_t(f.scaleX));
        }
        w.u16(std::uint16_t(f.excerptCountOverride.value_or(std::int16_t(f.excerpts.size()))));
        for (const Dt1Excerpt& e : f.excerpts) {
            // Type 3 carries an animation record; every other type is written with an image
            // record.
            w.u8(e.type);
            if (e.type == 3) {
                writeAnimRecord(w, e.anim);
            } else {
                writeImageRecord(w, e.image, version);
            }
        }
        // Depends on the real list, not on the override: a frame with excerpts and an override of
        // 0 still writes its size.
        if (!f.excerpts.empty()) w.u16(std::uint16_t(f.width)).u16(std::uint16_t(f.height));
        w.u16(std::uint16_t(f.duration)).u16(std::uint16_t(f.second));
        w.u16(std::uint16_t(f.rectCountOverride.value_or(std::int16_t(f.rects.size()))));
        for (const auto& r : f.rects) {
            for (std::int16_t v : r) w.u16(std::uint16_t(v));
        }
    }
    // The transform of the whole animation follows the last frame, with the same choice of layout
    // by version as each frame's own.
    if (wide(version)) {
        w.u16(std::uint16_t(anim.angle)).u16(std::uint16_t(anim.scaleX)).u16(std::uint16_t(anim.scaleY));
    } else if (version != 6) {
        w.u8(std::uint8_t(anim.angle)).u16(std::uint16_t(anim.scaleX));
    }
    return w.data();
}

// recordVersion shapes the image records but is not itself written, so a reader has to get it from
// somewhere else.
Bytes makeDt2(const Dt2Map& m) {
    BeWriter w;
    if (m.withId) w.i64(m.id);
    w.u8(m.tileWidth).u8(m.tileHeight).u16(std::uint16_t(m.rows)).u16(std::uint16_t(m.cols));
    w.u16(std::uint16_t(m.parallaxA)).u16(std::uint16_t(m.parallaxB)).u16(std::uint16_t(m.third));
    w.u16(std::uint16_t(m.blockRows)).u16(std::uint16_t(m.blockCols)).u8(m.cellWidth).u8(m.cellHeight);
    w.bytes(m.blockGrid);
    // Rows and columns are checked before the casts, as a negative value would become a huge
    // count. A map of 3 by 4 gives 12 cells; zero or negative sizes give none, though the header
    // still states them.
    const std::size_t cells =
        m.writeCells && m.rows > 0 && m.cols > 0 ? std::size_t(m.rows) * std::size_t(m.cols) : 0;
    // A layer shorter than the map is filled up with empty tiles, so tests need to list only the
    // first cells.
    auto cell = [](const std::vector<std::optional<ImageRecord>>& layer, std::size_t i) {
        return i < layer.size() ? layer[i] : std::nullopt;
    };
    // The first layer alternates with the animated tiles cell by cell; the other two layers follow
    // afterwards, each as a full run.
    for (std::size_t i = 0; i < cells; ++i) {
        writeTilePart(w, cell(m.layers[0], i), m.recordVersion);
        if (i < m.animTiles.size() && m.animTiles[i]) {
            w.u8(0).u8(1).u8(0);
            writeImageRecord(w, m.animTiles[i]->record, m.recordVersion);
            w.u16(std::uint16_t(m.animTiles[i]->interval));
        } else {
            w.u8(1);
        }
    }
    for (int layer = 1; layer < 3; ++layer) {
        for (std::size_t i = 0; i < cells; ++i) writeTilePart(w, cell(m.layers[layer], i), m.recordVersion);
    }
    for (const auto& list : m.lists) {
        w.u32(std::uint32_t(list.size()));
        for (const ImageRecord& r : list) {
            w.u8(1).u8(0);
            writeImageRecord(w, r, m.recordVersion);
        }
    }
    w.u32(0).u32(0);
    // The count includes items of type 0, which still take up one byte each.
    w.u32(std::uint32_t(m.elements.size()));
    for (const Dt2Item& item : m.elements) writeItem(w, item, m.recordVersion);
    w.u32(std::uint32_t(m.handles.size()));
    for (const Dt2Item& item : m.handles) writeItem(w, item, m.recordVersion);
    return w.data();
}

}  // namespace testres
