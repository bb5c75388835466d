/*
 * Feeds one renderer from the reading session: the picture source, the bitmap size and the page
 * start each arrive through a separate call, and Draw paints nothing until Resize has made a
 * bitmap.
 */
#include "render/page_view.h"

#include <QFile>

#include "render/picture_source.h"

TPageView::TPageView(TFontSet& fonts, const TReadingSession& session)
    : fonts_(fonts), session_(session), renderer_(fonts, session.PageLayouts(), session.View())
{
}

void TPageView::DocumentLoaded()
{
    // Read anew for every document loaded.
    renderer_.SetPictureSource(PictureSourceForText(
        session_.DocumentPath(), QFile::decodeName(session_.DocumentFolder().c_str())));
}

void TPageView::Resize(int width, int height, qreal scale)
{
    renderer_.RebuildBitmap(width, height, scale);
}

void TPageView::Draw()
{
    const TPageStart start = session_.PageStart();
    renderer_.DrawPage(start.line, start.displayLine);
}

int TPageView::Margin() const
{
    const TViewSettings& view = session_.View();
    // Zero counts as a set margin; a negative one gives half the pixel height, rounded down, so 25
    // becomes 12.
    if (view.margin >= 0)
        return view.margin;
    return fonts_.PixelHeight(view.resetSize) / 2;
}
