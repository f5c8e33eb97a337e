#include "lv2/AirPicture.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace airpicture {
namespace {

// The pixels of one picture, rows `stride` pixels apart; every write is
// clipped to width and height.
struct Canvas {
    std::uint32_t* pixels;
    int width, height, stride;

    void fill(int x, int y, int w, int h, std::uint32_t colour) {
        const int x0 = std::max(x, 0), y0 = std::max(y, 0);
        const int x1 = std::min(x + w, width), y1 = std::min(y + h, height);
        for (int row = y0; row < y1; ++row)
            for (int column = x0; column < x1; ++column) pixels[row * stride + column] = colour;
    }
};

// Rows a level stands on the scale, from none (at or below its floor) to
// all of `height`.
int rowsFor(double db, int height) {
    const double share = (db - kShownFloorDb) / (kShownTopDb - kShownFloorDb);
    if (!(share > 0.0)) return 0;
    return share >= 1.0 ? height : static_cast<int>(std::lround(share * height));
}

// A column of a level from the bottom up: its top row `edge`, the rest `area`.
void column(Canvas& c, int x, int width, int rows, std::uint32_t area, std::uint32_t edge) {
    if (rows <= 0) return;
    c.fill(x, c.height - rows, width, 1, edge);
    c.fill(x, c.height - rows + 1, width, rows - 1, area);
}

// Glyphs of five by seven pixels, a row a byte, the leftmost pixel the
// highest of five bits; `width` columns of them are drawn.
struct Glyph {
    char symbol;
    int width;
    std::uint8_t rows[7];
};
constexpr Glyph kGlyphs[] = {
    {'0', 5, {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', 5, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', 5, {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', 5, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', 5, {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', 5, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', 5, {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', 5, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', 5, {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', 5, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'.', 2, {0x00, 0x00, 0x00, 0x00, 0x00, 0x18, 0x18}}, {'k', 5, {0x10, 0x10, 0x12, 0x14, 0x18, 0x14, 0x12}},
    {'A', 5, {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'I', 3, {0x1C, 0x08, 0x08, 0x08, 0x08, 0x08, 0x1C}},
    {'R', 5, {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}}, {'H', 5, {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'F', 5, {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}}, {'-', 4, {0x00, 0x00, 0x00, 0x1E, 0x00, 0x00, 0x00}},
    {' ', 3, {0, 0, 0, 0, 0, 0, 0}},
};
constexpr int kGlyphHeight = 7;

const Glyph& glyphOf(char symbol) {
    for (const Glyph& g : kGlyphs)
        if (g.symbol == symbol) return g;
    return kGlyphs[sizeof kGlyphs / sizeof *kGlyphs - 1];
}

// Width of `text` at `scale` pixels a glyph pixel, a pixel column between glyphs.
int widthOf(const char* text, int scale) {
    int w = 0;
    for (const char* s = text; *s; ++s) w += (glyphOf(*s).width + 1) * scale;
    return w > 0 ? w - scale : 0;
}

// Draws `text` with its top left at x, y; returns where the next would start.
int write(Canvas& c, int x, int y, const char* text, int scale, std::uint32_t colour) {
    for (const char* s = text; *s; ++s) {
        const Glyph& g = glyphOf(*s);
        for (int row = 0; row < kGlyphHeight; ++row)
            for (int col = 0; col < g.width; ++col)
                if (g.rows[row] >> (4 - col) & 1) c.fill(x + col * scale, y + row * scale, scale, scale, colour);
        x += (g.width + 1) * scale;
    }
    return x;
}

// Text of at most 15 characters, built up without a library call.
struct Text {
    char chars[16] = {};
    int length = 0;

    Text& operator<<(const char* s) {
        while (*s && length < 15) chars[length++] = *s++;
        return *this;
    }
    // A whole number of at most six digits, with its sign.
    Text& number(long n) {
        if (n < 0) *this << "-";
        char digits[8];
        int count = 0;
        for (unsigned long m = static_cast<unsigned long>(n < 0 ? -n : n); count == 0 || m > 0; m /= 10)
            digits[count++] = static_cast<char>('0' + m % 10);
        while (count > 0 && length < 15) chars[length++] = digits[--count];
        return *this;
    }
};

// The corner in kilohertz to a tenth, "6.5k"; 5 to 8 kHz as the controls
// are held, though any corner prints.
Text cornerText(float hz) {
    const double shown = std::isfinite(hz) ? std::min(std::max(static_cast<double>(hz), 0.0), 999900.0) : 0.0;
    const long tenths = std::lround(shown / 100.0);
    const char decimal[2] = {static_cast<char>('0' + tenths % 10), '\0'};
    Text text;
    text.number(tenths / 10) << "." << decimal << "k";
    return text;
}

// A reading as whole dBFS, after a name: "AIR -58".
Text readingText(const char* name, float db) {
    Text text;
    text << name << " ";
    text.number(std::lround(std::min(std::max(static_cast<double>(db), units::kMeterFloorDb), units::kMeterCeilingDb)));
    return text;
}

void draw(Canvas& c, const State& state) {
    constexpr int kSlots = DisplayHistory::kSlots;
    const int w = c.width, h = c.height;
    c.fill(0, 0, w, h, kBackground);
    const DisplayHistory::Reading now = state.readings[kSlots - 1];

    // The bars at the right, the history left of them where there is room.
    int barWidth = 1, gap = 0, historyWidth = 0;
    if (w >= 24) {
        barWidth = std::max(2, std::min(w / 12, 24)), gap = 1;
        historyWidth = w - 2 * barWidth - gap - 2;
    } else if (w >= 3) {
        barWidth = (w - 1) / 2, gap = 1;
    }
    column(c, w - barWidth, barWidth, rowsFor(now.airDb, h), kAirBar, kAirBar);
    if (w >= 2) column(c, w - 2 * barWidth - gap, barWidth, rowsFor(now.highDb, h), kHighBar, kHighBar);
    if (historyWidth <= 0) return;

    if (h >= 24)
        for (double db = kShownTopDb - 20.0; db > kShownFloorDb; db -= 20.0)
            c.fill(0, h - rowsFor(db, h), historyWidth, 1, kGrid);
    // Each column the loudest of the slots it covers, so that a narrow
    // picture keeps the peaks a wide one shows.
    for (int x = 0; x < historyWidth; ++x) {
        const int first = x * kSlots / historyWidth, last = std::max(first + 1, (x + 1) * kSlots / historyWidth);
        float air = state.readings[first].airDb, high = state.readings[first].highDb;
        for (int i = first + 1; i < last; ++i) {
            air = std::max(air, state.readings[i].airDb);
            high = std::max(high, state.readings[i].highDb);
        }
        const int highRows = rowsFor(high, h);
        column(c, x, 1, highRows, kHighArea, kHighArea);
        column(c, x, 1, rowsFor(air, h), kAirArea, kAirEdge);
        if (highRows > 0) c.fill(x, h - highRows, 1, 1, kHighEdge);  // the input's line stays in sight
    }

    // The corner, then what fits of the legend: the colours' names with
    // the readings, or the names alone; on a plate of background that
    // keeps them readable over the areas.
    const int scale = std::max(1, std::min(h / 36, historyWidth / 64));
    const Text corner = cornerText(state.freqHz);
    const Text withReadings[2] = {readingText("AIR", now.airDb), readingText("HF", now.highDb)};
    const Text namesOnly[2] = {Text() << "AIR", Text() << "HF"};
    const int space = widthOf(" ", scale) + scale, cornerWidth = widthOf(corner.chars, scale);
    if (h < kGlyphHeight * scale + 3 || historyWidth < cornerWidth + 4) return;
    const Text* legend = nullptr;
    int plateWidth = cornerWidth;
    for (const Text* candidate : {withReadings, namesOnly}) {
        const int width = cornerWidth + 2 * space + widthOf(candidate[0].chars, scale) + 2 * space +
                          widthOf(candidate[1].chars, scale);
        if (width + 4 > historyWidth) continue;
        legend = candidate, plateWidth = width;
        break;
    }
    c.fill(1, 1, plateWidth + 2, kGlyphHeight * scale + 2, kBackground);
    const int x = write(c, 2, 2, corner.chars, scale, kText) - scale + 2 * space;
    if (!legend) return;
    write(c, write(c, x, 2, legend[0].chars, scale, kAirText) - scale + 2 * space, 2, legend[1].chars, scale,
          kHighText);
}

}  // namespace

inlinedisplay::Surface* Picture::render(const State& state, std::uint32_t maxWidth, std::uint32_t maxHeight) {
    const int width = static_cast<int>(std::min<std::uint32_t>(maxWidth, kWidest));
    const int height = static_cast<int>(std::min<std::uint32_t>(maxHeight, std::min(width, kTallest)));
    if (width == 0 || height == 0) return nullptr;
    const auto needed = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (needed > capacity_) {
        if (buffersMade_ == kMostBuffers) return nullptr;
        const std::uint64_t most = static_cast<std::uint64_t>(kWidest) * kTallest;
        const std::uint64_t pixels = std::max(needed, std::min(2 * capacity_, most));
        buffers_[buffersMade_].reset(new (std::nothrow) std::uint32_t[pixels]);
        if (!buffers_[buffersMade_]) return nullptr;
        ++buffersMade_;
        capacity_ = pixels;
    }
    Canvas canvas{buffers_[buffersMade_ - 1].get(), width, height, width};
    draw(canvas, state);
    surface_ = {reinterpret_cast<unsigned char*>(canvas.pixels), width, height, width * 4};
    return &surface_;
}

}  // namespace airpicture
