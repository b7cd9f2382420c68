#pragma once
// A font baked once into a distance-field atlas: one texture serves every text size, sharp when
// enlarged and smooth when shrunk. Metrics are in ems (multiply by the font size); y grows up.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine::gfx {

struct Glyph {
    float advance = 0;     // pen movement, ems
    float x0 = 0, y0 = 0;  // quad's bottom-left from the pen on the baseline, ems
    float x1 = 0, y1 = 0;  // quad's top-right, ems
    float u0 = 0, v0 = 0;  // atlas texture coordinates of the quad's top-left
    float u1 = 0, v1 = 0;  // and bottom-right
    int index = 0;         // the font's glyph index (kerning)
    bool Visible() const { return x1 > x0; }
};

class Font {
public:
    // Bakes the font file; null with `error` set when it cannot be read or is no font. A file
    // baked before is shared, not baked again.
    static std::shared_ptr<const Font> Load(const std::filesystem::path& file, std::string* error);

    // The glyph of `codepoint`, or of '?' when the atlas lacks it.
    const Glyph& Find(uint32_t codepoint) const;
    // Extra pen movement between two glyphs, ems.
    float Kerning(const Glyph& left, const Glyph& right) const;
    float Ascent() const { return ascent_; }    // above the baseline, ems
    float Descent() const { return descent_; }  // below it (negative), ems
    float LineAdvance() const { return lineAdvance_; }
    // Width of one line of UTF-8 text at size 1, ems (no line breaks in it).
    float LineWidth(std::string_view line) const;

    // The single-channel distance field, top row first; 0.5 is the outline.
    int AtlasWidth() const { return atlasWidth_; }
    int AtlasHeight() const { return atlasHeight_; }
    const std::vector<uint8_t>& Atlas() const { return atlas_; }

private:
    Font() = default;
    bool Bake(std::string* error);

    std::vector<unsigned char> file_;
    std::shared_ptr<void> info_;  // stbtt_fontinfo, kept out of this header
    float ascent_ = 0, descent_ = 0, lineAdvance_ = 0;
    Glyph latin_[256];  // the codepoints below 256, looked up directly
    std::unordered_map<uint32_t, Glyph> other_;
    int atlasWidth_ = 0, atlasHeight_ = 0;
    std::vector<uint8_t> atlas_;
};

// Lines of one text laid out in a rectangle: words measured once, then broken at spaces for any
// size. Its storage is kept between texts, so a steady frame lays out without allocating.
class TextLayout {
public:
    // One line of the text given to Measure, and its width at size 1, ems.
    struct Line {
        std::string_view text;
        float width = 0;
    };

    // Splits `text` (kept by view, not copied) into words and measures them with `font`.
    void Measure(const Font& font, std::string_view text);
    // Lines no wider than `width` ems, broken at spaces when `wrap` (a word wider than that
    // stands alone on its line), else only at '\n'.
    void Break(float width, bool wrap);
    // The largest size between `minSize` and `maxSize` at which the lines fit `width` x `height`
    // (both in the units of the sizes), broken for that size; `minSize` when none fits.
    float BestFit(float width, float height, float minSize, float maxSize, bool wrap);

    const std::vector<Line>& Lines() const { return lines_; }
    float Widest() const { return widest_; }  // the widest line at size 1, ems
    // From the first line's ascent to the last one's descent at size 1, ems.
    float Height() const;

private:
    struct Word {
        std::size_t lineBegin, begin, end;  // lineBegin: where a line that starts here begins
        float width, gap;                   // ems; gap: the spaces before it
        bool paragraphStart;                // first after the text's start or a '\n'
    };
    bool Fits(float size, float width, float height, bool wrap);

    const Font* font_ = nullptr;
    std::string_view text_;
    std::vector<Word> words_;
    std::vector<Line> lines_;
    float widest_ = 0;
};

// The next codepoint of UTF-8 text from byte `i` on (advancing it); a malformed byte reads as
// U+FFFD so one bad byte costs one glyph, not the line.
uint32_t NextCodepoint(std::string_view text, std::size_t& i);

}  // namespace engine::gfx
