#include "render/vertical_forms.h"

#include <hb-ot.h>
#include <hb.h>

#include <QByteArray>
#include <cmath>

namespace {

// Hands HarfBuzz one table of the face; the blob keeps the bytes alive.
hb_blob_t* ReferenceTable(hb_face_t*, hb_tag_t tag, void* userData)
{
    // Outlines are megabytes and only refine a glyph's origin in the column,
    // which then comes from the face's ascender, the top of its em box.
    switch (tag) {
    case HB_TAG('g', 'l', 'y', 'f'):
    case HB_TAG('l', 'o', 'c', 'a'):
    case HB_TAG('C', 'F', 'F', ' '):
    case HB_TAG('C', 'F', 'F', '2'):
        return nullptr;
    default:
        break;
    }
    const auto* raw = static_cast<const QRawFont*>(userData);
    const char name[4] = {char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag)};
    auto bytes = std::make_unique<QByteArray>(raw->fontTable(name));
    if (bytes->isEmpty())
        return nullptr;
    const char* data = bytes->constData();
    const auto size = static_cast<unsigned>(bytes->size());
    return hb_blob_create(data, size, HB_MEMORY_MODE_READONLY, bytes.release(),
                          [](void* p) { delete static_cast<QByteArray*>(p); });
}

int RoundPixels(std::int32_t units26_6)
{
    return static_cast<int>(std::lround(units26_6 / 64.0));
}

} // namespace

bool IsHalfWidthChar(std::u16string_view s)
{
    if (s.size() != 1)
        return false;
    const char16_t c = s[0];
    return c <= 0x00FF || (c >= 0xFF61 && c <= 0xFF9F);
}

void TVerticalForms::FaceDeleter::operator()(hb_face_t* face) const
{
    hb_face_destroy(face);
}

void TVerticalForms::FontDeleter::operator()(hb_font_t* font) const
{
    hb_font_destroy(font);
}

TVerticalForms::TVerticalForms(const QRawFont& raw) : raw_(raw)
{
    face_.reset(hb_face_create_for_tables(ReferenceTable, &raw_, nullptr));
    font_.reset(hb_font_create(face_.get()));
    hb_ot_font_set_funcs(font_.get());
    emPixels_ = static_cast<int>(std::lround(raw_.pixelSize()));
    const int scale = static_cast<int>(std::lround(raw_.pixelSize() * 64));
    hb_font_set_scale(font_.get(), scale, scale);

    hb_blob_t* vmtx = hb_face_reference_table(face_.get(), HB_TAG('v', 'm', 't', 'x'));
    hasVerticalMetrics_ = hb_blob_get_length(vmtx) > 0;
    hb_blob_destroy(vmtx);
}

TVerticalForms::~TVerticalForms() = default;

TVerticalForms::Shaped TVerticalForms::Shape(std::u16string_view s, bool vertical) const
{
    static const hb_language_t japanese = hb_language_from_string("ja", -1);
    static const hb_feature_t features[] = {
        {HB_TAG('v', 'e', 'r', 't'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('v', 'r', 't', '2'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    };

    hb_buffer_t* buf = hb_buffer_create();
    const auto length = static_cast<int>(s.size());
    hb_buffer_add_utf16(buf, reinterpret_cast<const std::uint16_t*>(s.data()), length, 0, length);
    hb_buffer_set_direction(buf, vertical ? HB_DIRECTION_TTB : HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buf);
    hb_buffer_set_language(buf, japanese);
    hb_shape(font_.get(), buf, vertical ? features : nullptr, vertical ? 2 : 0);

    Shaped out;
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
    if (count > 0) {
        out.glyph = info[0].codepoint;
        out.xOffset = pos[0].x_offset;
        out.yOffset = pos[0].y_offset;
        out.yAdvance = pos[0].y_advance;
    }
    hb_buffer_destroy(buf);
    return out;
}

TVertGlyph TVerticalForms::Lookup(std::u16string_view s) const
{
    TVertGlyph g;
    if (s.empty())
        return g;
    // Compare against the horizontal shaping rather than the bare cmap, so
    // that only the vertical features count as giving a vertical form.
    const Shaped across = Shape(s, false);
    const Shaped down = Shape(s, true);
    if (across.glyph != 0 && down.glyph != across.glyph) {
        g.Kind = TVertGlyphKind::VerticalForm;
        g.Glyph = down.glyph;
    } else if (IsHalfWidthChar(s)) {
        g.Kind = TVertGlyphKind::Rotated;
        g.Glyph = across.glyph;
        return g;
    } else {
        g.Kind = TVertGlyphKind::Upright;
        g.Glyph = across.glyph;
    }
    // Full-width glyphs advance by the face's vertical metrics; a face without
    // them, or without the character, gets the em box.
    g.Advance = (hasVerticalMetrics_ && g.Glyph != 0) ? -RoundPixels(down.yAdvance) : emPixels_;
    g.Offset = QPointF(down.xOffset / 64.0, -down.yOffset / 64.0);
    return g;
}
