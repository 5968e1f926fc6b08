// Sections: tiles; figures; small pieces; pictures of the bundle.
#include "DemoArt.h"

#include <cmath>

namespace demoart {

namespace {

constexpr float kPi = 3.14159265f;

// The blades stay within the tile, reaching ox + 31.5 at most with their soft edge, since the
// sheet does not clip one tile against the next. The noise takes no account of ox, so the pattern
// depends on the seed alone.
void grassInto(Canvas& c, int ox, unsigned seed) {
    c.fillRect(ox, 0, 32, 32, rgb(84, 148, 68));
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const float n = noise(x, y, seed);
            // The further the noise is from 0.5, the stronger the tint: 0.9 lays the light green
            // on at 0.28, while 0.5 leaves the base as it is.
            c.blend(ox + x, y, n > 0.5f ? rgb(120, 180, 80) : rgb(60, 120, 55), std::abs(n - 0.5f) * 0.7f);
        }
    }
    for (int i = 0; i < 7; ++i) {
        const float x = ox + 3 + noise(i, 1, seed) * 26, y = 6 + noise(i, 2, seed) * 22;
        c.line(x, y, x + 1.5f, y - 4, 1, rgb(50, 105, 45, 200));
    }
}

}  // namespace

// ---- tiles

Canvas tileSheet() {
    Canvas c(32 * kTileCount, 32);
    grassInto(c, kGrass * 32, 11);

    grassInto(c, kFlowers * 32, 12);
    const Colour petals[] = {rgb(240, 230, 90), rgb(235, 120, 150), rgb(250, 250, 250)};
    for (int i = 0; i < 5; ++i) {
        const float x = kFlowers * 32 + 4 + noise(i, 3, 5) * 24, y = 4 + noise(i, 4, 5) * 24;
        c.fillCircle(x, y, 2.2f, petals[i % 3]);
        c.fillCircle(x, y, 0.9f, rgb(200, 120, 40));
    }

    const int sand = kSand * 32;
    c.fillRect(sand, 0, 32, 32, rgb(212, 188, 128));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) c.blend(sand + x, y, rgb(170, 140, 90), noise(x, y, 21) * 0.35f);
    for (int i = 0; i < 4; ++i)
        c.fillCircle(sand + 4 + noise(i, 5, 7) * 24, 4 + noise(i, 6, 7) * 24, 1.3f, rgb(150, 130, 100));

    // Both frames use the same noise, so only the wave crests move, three pixels lower in the
    // second.
    for (int frame = 0; frame < 2; ++frame) {
        const int ox = (kWater + frame) * 32;
        c.fillRect(ox, 0, 32, 32, rgb(46, 104, 186));
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) c.blend(ox + x, y, rgb(30, 80, 160), noise(x, y, 31) * 0.4f);
        for (int wave = 0; wave < 3; ++wave) {
            const float wy = 6 + wave * 10 + frame * 3;
            for (float t = 0; t < 12; t += 0.5f) {
                const float x = ox + 4 + wave * 7 % 14 + t;
                // Half-pixel steps visit each column twice; where both hit the same pixel, the
                // coverage builds from 0.8 to 0.96. Subtracting the sine lifts the middle of the
                // crest, as y grows downwards.
                c.blend(int(x), int(wy - std::sin(t / 12 * kPi) * 2.5f), rgb(170, 210, 250), 0.8f);
            }
        }
    }

    // Bricks run past the tile's edges: drawn on a tile of their own, which cuts them.
    Canvas stone(32, 32, rgb(70, 70, 76));
    for (int row = 0; row < 4; ++row) {
        const int shift = row % 2 ? 8 : 0;
        // Starting at -1 fills the left of the shifted rows: that brick begins at -7 and shows 7
        // pixels, and the one at 25 is cut after 7, so bricks run on across neighbouring stone
        // tiles.
        for (int col = -1; col < 3; ++col) {
            const float shade = 0.8f + noise(row, col, 41) * 0.4f;
            stone.fillRoundRect(col * 16 + shift + 1, row * 8 + 1, 14, 6, 1.5f,
                                rgb(140, 138, 132).scaled(shade));
        }
    }
    c.paste(stone, 0, 0, 32, 32, kStone * 32, 0);

    // No ground is filled here, so the tile stays transparent around the tree. The shadow comes
    // after the trunk and darkens its foot; the crown then covers the trunk's top.
    const int tree = kTree * 32;
    c.fillRect(tree + 13, 18, 6, 12, rgb(110, 72, 40));
    c.fillEllipse(tree + 16, 30, 10, 2.5f, rgb(0, 0, 0, 70));
    c.fillCircle(tree + 16, 13, 12, rgb(38, 100, 46));
    c.fillCircle(tree + 11, 10, 7, rgb(56, 130, 60));
    c.fillCircle(tree + 20, 8, 6, rgb(70, 150, 70));
    return c;
}

// ---- figures

namespace {

// One frame of the hero facing right, with its legs and arms at phase (0..3).
void heroFrame(Canvas& c, int ox, int phase) {
    // Phases 0 to 3 give a swing of 0, 4, 0, -4 and a bob of 0, -1, 0, -1. The legs' lower ends
    // ignore bob, so the feet stay at y 45 while the body rises.
    const float swing = std::sin(phase * kPi / 2) * 4;
    const float bob = phase % 2 ? -1 : 0;
    c.fillEllipse(ox + 16, 46, 9, 2.5f, rgb(0, 0, 0, 80));
    c.line(ox + 14, 34 + bob, ox + 14 - swing, 45, 3.5f, rgb(60, 50, 90));  // legs
    c.line(ox + 18, 34 + bob, ox + 18 + swing, 45, 3.5f, rgb(60, 50, 90));
    c.fillRoundRect(ox + 10, 20 + bob, 13, 16, 4, rgb(40, 110, 200));             // tunic
    c.fillRect(ox + 10, 31 + bob, 13, 2, rgb(150, 100, 40));                      // belt
    c.line(ox + 16, 23 + bob, ox + 16 + swing, 32 + bob, 3, rgb(240, 200, 160));  // arm
    c.fillCircle(ox + 16, 13 + bob, 7.5f, rgb(245, 210, 170));                    // head
    c.fillEllipse(ox + 14, 8 + bob, 8, 4.5f, rgb(90, 55, 30));                    // hair
    c.fillCircle(ox + 20, 13 + bob, 1.2f, rgb(30, 30, 40));                       // eye, facing right
    c.fillRect(ox + 6, 20 + bob, 4, 10, rgb(200, 60, 50));                        // cape
}

}  // namespace

Canvas heroSheet() {
    Canvas right(32 * 4, 48);
    for (int i = 0; i < 4; ++i) heroFrame(right, i * 32, i);
    Canvas c(32 * 8, 48);
    c.paste(right, 0, 0, 128, 48, 0, 0);
    // Each frame is mirrored inside its own 32 pixels, so frame 4 is the mirror of frame 0;
    // mirroring the whole strip would reverse the walk.
    for (int i = 0; i < 4; ++i) c.paste(right, i * 32, 0, 32, 48, 128 + i * 32, 0, true);
    return c;
}

Canvas guideSheet() {
    Canvas c(64, 48);
    for (int f = 0; f < 2; ++f) {
        const int ox = f * 32;
        // Raises the body by 1.5 pixels in the second frame. The robe grows by the same amount, so
        // its hem stays at 16.5 + 28.5 = 45.
        const float lift = f ? -1.5f : 0;
        c.fillEllipse(ox + 16, 46, 10, 2.5f, rgb(0, 0, 0, 80));
        c.fillRoundRect(ox + 8, 18 + lift, 16, 27 - lift, 5, rgb(110, 60, 150));  // robe
        c.fillCircle(ox + 16, 13 + lift, 7, rgb(240, 205, 165));
        c.fillEllipse(ox + 16, 7 + lift, 9, 5, rgb(80, 40, 110));     // hood
        c.fillEllipse(ox + 16, 21 + lift, 5, 4, rgb(230, 230, 230));  // beard
        c.line(ox + 26, 12, ox + 26, 45, 2, rgb(120, 80, 40));        // staff
        c.fillCircle(ox + 26, 10, f ? 4.5f : 3.5f, rgb(120, 220, 255, f ? 255 : 200));
    }
    return c;
}

Canvas coinSheet() {
    Canvas c(64, 16);
    // Full face, narrower, nearly edge-on, wider again: played in a loop, the coin seems to spin.
    const float widths[] = {6.5f, 4.5f, 1.5f, 4.5f};
    for (int f = 0; f < 4; ++f) {
        c.fillEllipse(f * 16 + 8, 8, widths[f], 6.5f, rgb(200, 150, 20));
        c.fillEllipse(f * 16 + 8, 8, widths[f] * 0.7f, 5, rgb(250, 210, 60));
        if (f == 0) c.fillEllipse(f * 16 + 6, 6, 1.5f, 2, rgb(255, 250, 210));
    }
    return c;
}

Canvas flagSheet() {
    Canvas c(64, 48);
    for (int f = 0; f < 2; ++f) {
        const int ox = f * 32;
        c.line(ox + 8, 6, ox + 8, 46, 2.5f, rgb(90, 70, 50));
        for (float t = 0; t <= 1; t += 0.02f) {
            // The factor t holds the cloth still at the pole and lets it swing more towards the
            // free end. Frame 1 shifts the sine by half a turn, which flips the wave. Strips 1.2
            // wide every 0.36 pixels overlap without gaps.
            const float x = ox + 9 + t * 18, wave = std::sin(t * 2 * kPi + f * kPi) * 2 * t;
            c.line(x, 7 + wave, x, 19 + wave, 1.2f, rgb(220, 60, 60).mix(rgb(250, 200, 70), t * 0.4f));
        }
    }
    return c;
}

// ---- small pieces

Canvas titlePicture() {
    Canvas c(1136, 640);
    c.verticalGradient(0, 400, rgb(40, 60, 110), rgb(230, 170, 120));
    c.verticalGradient(400, 640, rgb(60, 90, 120), rgb(20, 30, 50));
    c.fillCircle(820, 330, 60, rgb(255, 230, 180, 200));
    for (int i = 0; i < 9; ++i) {  // the harbour's roofs
        const float x = 80 + i * 110, h = 40 + noise(i, 1, 3) * 60;
        c.fillRect(x, 400 - h, 70, h, rgb(30, 35, 60));
        c.line(x - 6, 400 - h, x + 35, 400 - h - 25, 6, rgb(30, 35, 60));
        c.line(x + 35, 400 - h - 25, x + 76, 400 - h, 6, rgb(30, 35, 60));
    }
    c.line(600, 400, 600, 250, 4, rgb(40, 40, 60));  // a mast
    c.line(600, 260, 680, 390, 2, rgb(40, 40, 60));
    // The bands are 36 pixels tall and 25 apart, so they overlap and look denser there. They are
    // wider than the picture, and blend drops the excess.
    for (int band = 0; band < 6; ++band) c.fillEllipse(568, 410 + band * 25, 700, 18, rgb(220, 225, 235, 40));
    c.text("雾港行者", 568, 70, 96, rgb(255, 250, 235), true);
    c.text("演示版  ·  a demo game of this engine", 568, 185, 30, rgb(250, 235, 210), true);
    // Comes last, so that the letters take the grain as well.
    c.grain(0.06f, 5);
    return c;
}

Canvas uiSheet() {
    Canvas c(88, 64);
    c.fillCircle(32, 32, 30, rgb(30, 40, 70, 220));
    c.fillCircle(32, 32, 27, rgb(70, 120, 200, 230));
    c.fillRoundRect(16, 20, 32, 20, 6, rgb(255, 255, 255));
    c.line(24, 40, 20, 48, 4, rgb(255, 255, 255));
    for (int i = 0; i < 3; ++i) c.fillCircle(24 + i * 8, 30, 2.2f, rgb(70, 120, 200));
    c.fillCircle(76, 12, 10, rgb(255, 255, 255, 0));
    // A square whose radius is half its side gives a ring. With its stroke and soft edge it spans
    // x 64 to 88, exactly the marker's part of the sheet.
    c.strokeRoundRect(66, 2, 20, 20, 10, 3, rgb(255, 255, 120, 230));
    c.fillCircle(76, 12, 3, rgb(255, 255, 120, 230));
    return c;
}

// ---- pictures of the bundle

Canvas logoPicture() {
    Canvas c(1136, 640, rgb(12, 14, 22));
    c.verticalGradient(0, 640, rgb(16, 20, 34), rgb(6, 8, 14));
    const float cx = 568, cy = 260;
    for (int i = 0; i < 6; ++i) {
        const float a = i * kPi / 3 + kPi / 6;
        c.line(cx, cy, cx + std::cos(a) * 90, cy + std::sin(a) * 90, 10, rgb(80, 170, 230, 200));
    }
    // Covers the inner ends of the spokes, which then show only outside radius 46, so it must come
    // before the ring and the centre.
    c.fillCircle(cx, cy, 46, rgb(12, 14, 22));
    c.strokeRoundRect(cx - 46, cy - 46, 92, 92, 46, 8, rgb(120, 210, 250));
    c.fillCircle(cx, cy, 16, rgb(250, 200, 80));
    c.text("演示工作室", cx, 380, 64, rgb(235, 240, 250), true);
    c.text("DEMO STUDIO", cx, 470, 34, rgb(120, 180, 220), true);
    return c;
}

Canvas copyrightPicture() {
    Canvas c(1136, 640);
    c.verticalGradient(0, 640, rgb(245, 242, 235), rgb(225, 220, 210));
    c.text("健康游戏忠告", 568, 120, 44, rgb(60, 60, 70), true);
    c.text("抵制不良游戏，拒绝盗版游戏。注意自我保护，谨防受骗上当。", 568, 210, 28, rgb(70, 70, 80), true);
    c.text("适度游戏益脑，沉迷游戏伤身。合理安排时间，享受健康生活。", 568, 260, 28, rgb(70, 70, 80), true);
    c.text("本演示游戏的脚本、图片与声音均为本项目自制。", 568, 420, 26, rgb(110, 110, 120), true);
    c.text("The scripts, pictures and sounds of this demo were made for this project.", 568, 465, 22,
           rgb(120, 120, 130), true);
    return c;
}

Canvas backgroundPicture(int which) {
    const Colour tops[] = {rgb(30, 50, 90), rgb(90, 40, 70), rgb(20, 70, 70)};
    const Colour bottoms[] = {rgb(200, 160, 130), rgb(240, 180, 120), rgb(170, 210, 190)};
    Canvas c(1136, 640);
    // which counts from 1, and 4 wraps to the first palette. It must not be below 1: 0 would give
    // index -1, since % keeps the sign.
    const int i = (which - 1) % 3;
    c.verticalGradient(0, 640, tops[i], bottoms[i]);
    for (int layer = 0; layer < 3; ++layer) {
        // Layers go from back to front: each starts 70 pixels lower and is mixed further towards
        // near-black, by 0.3, 0.5 and 0.7.
        const Colour hill = tops[i].mix(rgb(10, 10, 20), 0.3f + layer * 0.2f);
        for (int x = 0; x < 1136; ++x) {
            // h is the y of the hill's top, not its height. The integer division x / 40 makes
            // ledges 40 pixels wide. The lowest top is 380 + 140 + 40 + 20 = 580, so the strip
            // down to 640 keeps a positive height.
            const float h = 380 + layer * 70 +
                            std::sin((x + layer * 200 + which * 90) / (140.0f - layer * 30)) * 40 +
                            noise(x / 40, layer, which) * 20;
            c.fillRect(x, h, 1, 640 - h, hill);
        }
    }
    for (int band = 0; band < 5; ++band) c.fillEllipse(568, 470 + band * 30, 800, 20, rgb(255, 255, 255, 30));
    c.grain(0.05f, 9 + which);
    return c;
}

Canvas checkmarkPicture() {
    Canvas c(37, 37);
    // Both strokes share the point (15, 27), and their round caps close the corner.
    c.line(7, 19, 15, 27, 4, rgb(255, 255, 255));
    c.line(15, 27, 30, 10, 4, rgb(255, 255, 255));
    return c;
}

}  // namespace demoart
