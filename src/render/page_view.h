// The page as the reader shows it: the renderer drawing the reading
// session's page in the session's fonts and view, with the pictures of the
// session's document. The window and orvel-inspect-gui show pages through it.
#pragma once

#include <QColor>
#include <QImage>
#include <QSize>

#include "render/font_set.h"
#include "render/page_renderer.h"
#include "session/reading_session.h"

class TPageView {
public:
    // fonts are the metrics session measures with; both stay the caller's.
    TPageView(TFontSet& fonts, const TReadingSession& session);
    TPageView(const TPageView&) = delete;
    TPageView& operator=(const TPageView&) = delete;

    // The session loaded a document: its pictures come from its folder, or
    // from the archive it was read from.
    void DocumentLoaded();
    // The page bitmap at width x height device-independent pixels and scale
    // device pixels each; kept when it already is.
    void Resize(int width, int height, qreal scale = 1.0);
    // Draws the session's page into the bitmap.
    void Draw();

    const QImage& Image() const { return renderer_.Image(); }
    QSize PageSize() const { return renderer_.PageSize(); }
    qreal Scale() const { return renderer_.Scale(); }
    QColor PageColour() const { return ColorFromTColor(session_.View().pageColour); }
    // The page margin in device-independent pixels: the view's, or half the
    // em of the size the settings give when it says 自動.
    int Margin() const;

    TFontSet& Fonts() { return fonts_; }
    // The renderer, for marking stretches of text on the page.
    TPageRenderer& Renderer() { return renderer_; }

private:
    TFontSet& fonts_;
    const TReadingSession& session_;
    TPageRenderer renderer_;
};
