/*
 * Bakes a font's glyphs into one distance-field atlas, and measures, wraps and sizes text with the
 * resulting metrics. Font::Load reads a file and has Bake fill the atlas and glyph tables; Find,
 * Kerning and LineWidth afterwards only read. Lengths are in ems, so a result is multiplied by the
 * font size. In TextLayout, Measure has to come first: it cuts the text into words once, and Break
 * then groups them into lines for a width as often as needed. Height and Widest describe the
 * latest Break.
 */
#include "engine/gfx/text.h"

#include <stb/stb_truetype.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>

namespace engine::gfx {

namespace {

// Pixels per em of the baked field, and how far (pixels) the field reaches beyond an outline:
// enough for the outline the shader draws around text and for smooth shrinking.
constexpr float kBakeEm = 48;
constexpr int kSpread = 6;
constexpr int kAtlasWidth = 1024;

// What the atlas holds: printable ASCII, Latin-1, and the punctuation a game's texts use.
std::vector<uint32_t> Repertoire() {
    std::vector<uint32_t> cps;
    for (uint32_t c = 32; c < 127; ++c) cps.push_back(c);
    for (uint32_t c = 160; c < 256; ++c) cps.push_back(c);
    for (uint32_t c : {0x2013u, 0x2014u, 0x2018u, 0x2019u, 0x201Cu, 0x201Du, 0x2022u, 0x2026u,
                       0x20ACu, 0x2190u, 0x2192u, 0x2605u, 0xFFFDu})
        cps.push_back(c);
    return cps;
}

// Valid only for the pointer Bake stores, which was made as an stbtt_fontinfo.
stbtt_fontinfo& Info(const std::shared_ptr<void>& p) {
    return *static_cast<stbtt_fontinfo*>(p.get());
}

}  // namespace

// Needs i < s.size(). Each call moves i on by at least one byte, so loops over malformed text
// still end.
uint32_t NextCodepoint(std::string_view s, std::size_t& i) {
    const unsigned c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80) return c;
    // The lead byte's top bits give the number of bytes that follow: 110 one, 1110 two, 11110
    // three. Anything else, such as a stray continuation byte, becomes U+FFFD.
    const std::size_t extra = (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 0;
    if (extra == 0 || i + extra > s.size()) return 0xFFFD;
    // Keeps the lead byte's payload bits. For E2 80 93 the mask is 0x0F: 2, then 0x80, then
    // 0x2013, an en dash.
    uint32_t cp = c & (0x3Fu >> extra);
    for (std::size_t k = 0; k < extra; ++k) {
        const unsigned b = static_cast<unsigned char>(s[i + k]);
        if ((b >> 6) != 2) return 0xFFFD;  // the next call starts again at this byte
        cp = (cp << 6) | (b & 0x3F);
    }
    i += extra;
    return cp;
}

std::shared_ptr<const Font> Font::Load(const std::filesystem::path& file, std::string* error) {
    // Baking takes a noticeable moment; every renderer of a run shares the result.
    static std::mutex mutex;
    // Weak pointers, so the cache keeps no font alive: once the last user lets go, the next Load
    // bakes again. The lock is held throughout, so two threads cannot bake the same file twice.
    static std::map<std::filesystem::path, std::weak_ptr<const Font>> baked;
    std::lock_guard<std::mutex> lock(mutex);
    if (auto f = baked[file].lock()) return f;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot open " + file.string();
        return nullptr;
    }
    std::shared_ptr<Font> font(new Font());
    font->file_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!font->Bake(error)) {
        if (error) *error = file.string() + ": " + *error;
        return nullptr;
    }
    baked[file] = font;
    return font;
}

bool Font::Bake(std::string* error) {
    auto info = std::make_shared<stbtt_fontinfo>();
    const int offset = stbtt_GetFontOffsetForIndex(file_.data(), 0);
    if (file_.size() < 12 || offset < 0 || !stbtt_InitFont(info.get(), file_.data(), offset)) {
        if (error) *error = "not a TrueType font";
        return false;
    }
    // stb keeps a pointer into file_ instead of a copy, and Kerning reads through it later, so
    // file_ must not change after this.
    info_ = info;
    const float scale = stbtt_ScaleForMappingEmToPixels(info.get(), kBakeEm);
    // Turns font units into ems: at 2048 units per em, 1024 becomes 0.5.
    const float toEm = scale / kBakeEm;
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(info.get(), &ascent, &descent, &gap);
    ascent_ = static_cast<float>(ascent) * toEm;
    descent_ = static_cast<float>(descent) * toEm;
    // The descent is normally negative, so subtracting it adds the depth below the baseline.
    lineAdvance_ = static_cast<float>(ascent - descent + gap) * toEm;

    struct Bitmap {
        uint32_t cp;
        Glyph glyph;
        unsigned char* pixels;
        int w, h, x, y;
    };
    std::vector<Bitmap> bitmaps;
    // Glyphs are packed left to right on shelves, each as high as its tallest glyph, with an empty
    // pixel between neighbours so that filtered sampling does not mix them.
    int penX = 1, penY = 1, shelf = 0;
    for (uint32_t cp : Repertoire()) {
        const int index = stbtt_FindGlyphIndex(info.get(), static_cast<int>(cp));
        // The space is kept even when the font lacks it, because Measure needs its advance.
        if (index == 0 && cp != 32) continue;  // not in this font: falls back to '?'
        int advance = 0, bearing = 0;
        stbtt_GetGlyphHMetrics(info.get(), index, &advance, &bearing);
        Bitmap b{cp, {}, nullptr, 0, 0, 0, 0};
        b.glyph.advance = static_cast<float>(advance) * toEm;
        b.glyph.index = index;
        int xoff = 0, yoff = 0;
        // The field is 128 on the outline and falls by 128 / 6, about 21.3, per pixel outwards: 64
        // at 3 pixels, 0 at 6. A glyph without an outline gives null but keeps its advance.
        b.pixels = stbtt_GetGlyphSDF(info.get(), scale, index, kSpread, 128, 128.0f / kSpread, &b.w,
                                     &b.h, &xoff, &yoff);
        if (b.pixels) {
            if (penX + b.w + 1 > kAtlasWidth) {
                penX = 1;
                penY += shelf + 1;
                shelf = 0;
            }
            b.x = penX;
            b.y = penY;
            penX += b.w + 1;
            shelf = std::max(shelf, b.h);
            // stb's offsets are in pixels with y down from the baseline.
            b.glyph.x0 = static_cast<float>(xoff) / kBakeEm;
            b.glyph.x1 = static_cast<float>(xoff + b.w) / kBakeEm;
            // The sign flips as y turns upwards: yoff = -36 and h = 48 give y1 = 0.75 and y0 =
            // -0.25.
            b.glyph.y1 = static_cast<float>(-yoff) / kBakeEm;
            b.glyph.y0 = static_cast<float>(-yoff - b.h) / kBakeEm;
        }
        bitmaps.push_back(b);
    }
    atlasWidth_ = kAtlasWidth;
    atlasHeight_ = penY + shelf + 1;
    atlas_.assign(static_cast<std::size_t>(atlasWidth_) * static_cast<std::size_t>(atlasHeight_),
                  0);
    // A second pass, because the atlas height, and with it every v coordinate, is known only once
    // all glyphs are placed.
    for (Bitmap& b : bitmaps) {
        if (b.pixels) {
            for (int row = 0; row < b.h; ++row)
                std::copy_n(b.pixels + row * b.w, b.w,
                            atlas_.begin() + (b.y + row) * atlasWidth_ + b.x);
            stbtt_FreeSDF(b.pixels, nullptr);
            const float W = static_cast<float>(atlasWidth_), H = static_cast<float>(atlasHeight_);
            b.glyph.u0 = static_cast<float>(b.x) / W;
            b.glyph.v0 = static_cast<float>(b.y) / H;
            b.glyph.u1 = static_cast<float>(b.x + b.w) / W;
            b.glyph.v1 = static_cast<float>(b.y + b.h) / H;
        }
        if (b.cp < 256)
            latin_[b.cp] = b.glyph;
        else
            other_[b.cp] = b.glyph;
    }
    // Find falls back on '?' without a further check, so a font without it is refused here.
    if (latin_[static_cast<unsigned char>('?')].advance <= 0) {
        if (error) *error = "the font has no '?' glyph";
        return false;
    }
    return true;
}

// Never fails. Below 256 an advance of 0 marks a missing glyph.
const Glyph& Font::Find(uint32_t cp) const {
    if (cp < 256) {
        const Glyph& g = latin_[cp];
        if (g.advance > 0) return g;
    } else if (auto it = other_.find(cp); it != other_.end()) {
        return it->second;
    }
    return latin_[static_cast<unsigned char>('?')];
}

float Font::Kerning(const Glyph& left, const Glyph& right) const {
    const float scale = stbtt_ScaleForMappingEmToPixels(&Info(info_), 1);
    return static_cast<float>(stbtt_GetGlyphKernAdvance(&Info(info_), left.index, right.index)) *
           scale;
}

// Kerning applies between neighbours only, so the width of a line is not simply the sum of its
// advances.
float Font::LineWidth(std::string_view line) const {
    float w = 0;
    const Glyph* previous = nullptr;
    for (std::size_t i = 0; i < line.size();) {
        const Glyph& g = Find(NextCodepoint(line, i));
        if (previous) w += Kerning(*previous, g);
        w += g.advance;
        previous = &g;
    }
    return w;
}

// Keeps a pointer to the font, which must outlive the layout's use. For "  ab cd" the first word
// has line start 0, text start 2 and a gap of two spaces; the second starts at 5 with a gap of
// one. Spaces at a paragraph's end join no word and add no width.
void TextLayout::Measure(const Font& font, std::string_view text) {
    font_ = &font;
    text_ = text;
    words_.clear();
    const float space = font.Find(' ').advance;
    std::size_t paragraph = 0, i = 0;
    bool start = true;  // no word yet in this paragraph
    float gap = 0;
    for (;;) {
        if (i == text.size() || text[i] == '\n') {
            // An empty paragraph still takes its line.
            if (start) words_.push_back({paragraph, paragraph, paragraph, 0, 0, true});
            if (i == text.size()) return;
            paragraph = ++i;
            start = true;
            gap = 0;
        } else if (text[i] == ' ') {
            gap += space;
            ++i;
        } else {
            std::size_t end = i;
            while (end < text.size() && text[end] != ' ' && text[end] != '\n') ++end;
            words_.push_back({start ? paragraph : i, i, end,
                              font.LineWidth(text.substr(i, end - i)), gap, start});
            start = false;
            gap = 0;
            i = end;
        }
    }
}

void TextLayout::Break(float width, bool wrap) {
    lines_.clear();
    widest_ = 0;
    std::size_t begin = 0, end = 0;
    float lineWidth = 0;
    const auto close = [&] {
        lines_.push_back({text_.substr(begin, end - begin), lineWidth});
        widest_ = std::max(widest_, lineWidth);
    };
    for (const Word& w : words_) {
        // The spaces a line is broken at belong to neither line; a paragraph keeps its indent.
        const bool breaks = w.paragraphStart || (wrap && lineWidth + w.gap + w.width > width);
        // The first word opens a line with none before it to close.
        if (breaks && &w != words_.data()) close();
        if (breaks) {
            begin = w.lineBegin;
            lineWidth = (w.paragraphStart ? w.gap : 0) + w.width;
        } else {
            lineWidth += w.gap + w.width;
        }
        end = w.end;
    }
    if (!words_.empty()) close();
}

// With ascent 0.9, descent -0.2 and line advance 1.2, three lines take 1.1 + 2 * 1.2 = 3.5 ems.
float TextLayout::Height() const {
    if (lines_.empty() || !font_) return 0;
    return font_->Ascent() - font_->Descent() +
           static_cast<float>(lines_.size() - 1) * font_->LineAdvance();
}

// Leaves the lines broken for the size tried. The width check catches a single word too long for
// the line.
bool TextLayout::Fits(float size, float width, float height, bool wrap) {
    Break(width / size, wrap);
    return Height() * size <= height && Widest() * size <= width;
}

float TextLayout::BestFit(float width, float height, float minSize, float maxSize, bool wrap) {
    // Unwrapped, the size follows from the widest line and the line count alone; wrapping can
    // only allow more, found by halving (fewer lines never come from a smaller width).
    Break(std::numeric_limits<float>::infinity(), false);
    // A box of 200 by 40 with text 8 ems wide and 1.1 high allows min(36.4, 25) = 25.
    float size = maxSize;
    if (Height() > 0) size = std::min(size, height / Height());
    if (Widest() > 0) size = std::min(size, width / Widest());
    // The minimum wins over the box, so text may overflow at minSize.
    size = std::max(size, minSize);
    if (!wrap || !(width > 0) || !(size < maxSize)) return size;
    if (Fits(maxSize, width, height, true)) return maxSize;
    // tooLarge always holds a size that failed. Ten halvings shrink a range of 64 to 1/16.
    float fits = size, tooLarge = maxSize;
    for (int i = 0; i < 10; ++i) {
        const float mid = (fits + tooLarge) * 0.5f;
        if (Fits(mid, width, height, true))
            fits = mid;
        else
            tooLarge = mid;
    }
    // The last size tried may have failed, so the lines are broken again for the one returned.
    Break(width / fits, true);
    return fits;
}

}  // namespace engine::gfx
