// The glyphs a face gives characters in a column: its own vertical alternates
// (the vert and vrt2 substitutions), looked up with HarfBuzz in its tables.
#pragma once

#include <QPointF>
#include <QRawFont>
#include <cstdint>
#include <memory>
#include <string_view>

struct hb_face_t;
struct hb_font_t;

enum class TVertGlyphKind : std::uint8_t {
    Upright,      // full-width without a vertical alternate: stands as it is
    VerticalForm, // drawn with the face's vertical alternate
    Rotated,      // half-width: turned a quarter turn clockwise
};

struct TVertGlyph {
    TVertGlyphKind Kind = TVertGlyphKind::Upright;
    // Glyph index in the face: the alternate for VerticalForm, the ordinary
    // glyph otherwise; 0 when the face lacks the character (draw it as text,
    // so that a fallback face supplies it).
    quint32 Glyph = 0;
    // Pixels along the column. Rotated glyphs advance by their horizontal
    // width, which the font set measures with fallback faces in play.
    int Advance = 0;
    // Upright and VerticalForm: the glyph's baseline origin relative to the
    // top centre of its box in the column, y downwards.
    QPointF Offset;
};

// One UTF-16 unit up to U+00FF or a half-width katakana form (U+FF61-U+FF9F);
// a surrogate pair never is.
bool IsHalfWidthChar(std::u16string_view s);

class TVerticalForms {
public:
    // raw: the face at the pixel size to measure in.
    explicit TVerticalForms(const QRawFont& raw);
    ~TVerticalForms();
    TVerticalForms(const TVerticalForms&) = delete;
    TVerticalForms& operator=(const TVerticalForms&) = delete;

    // How the character s (one UTF-16 unit or a surrogate pair) is set in a
    // column. Rotated results carry Advance 0.
    TVertGlyph Lookup(std::u16string_view s) const;

    const QRawFont& RawFont() const { return raw_; }

private:
    struct FaceDeleter {
        void operator()(hb_face_t* face) const;
    };
    struct FontDeleter {
        void operator()(hb_font_t* font) const;
    };

    // First glyph of s shaped in one direction, with its position in 26.6.
    struct Shaped {
        quint32 glyph = 0;
        std::int32_t xOffset = 0, yOffset = 0, yAdvance = 0;
    };
    Shaped Shape(std::u16string_view s, bool vertical) const;

    QRawFont raw_; // the table callback reads it, so this object never moves
    std::unique_ptr<hb_face_t, FaceDeleter> face_;
    std::unique_ptr<hb_font_t, FontDeleter> font_;
    int emPixels_ = 0;
    bool hasVerticalMetrics_ = false;
};
