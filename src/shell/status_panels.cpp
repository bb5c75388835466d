/*
 * Shares out the width of a status bar among its labels. FitStatusPanels() measures each text and
 * fixes the panel widths; StatusPanel then elides, while painting, whatever is wider than its
 * room. The stored text is never shortened, so the next fit measures it whole again.
 */
#include "shell/status_panels.h"

#include <QPainter>
#include <QStyle>
#include <algorithm>
#include <vector>

namespace {

// Room a panel takes beside its text: the gap to the next one.
constexpr int kPanelPadding = 16;
// The file name keeps at least this much, elided.
constexpr int kStretchMinimum = 90;

int WidthOf(const QLabel* panel)
{
    return panel->fontMetrics().horizontalAdvance(panel->text()) + panel->contentsMargins().left() +
           kPanelPadding;
}

} // namespace

StatusPanel::StatusPanel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    // WidthOf() counts this left margin in.
    setContentsMargins(4, 0, 0, 0);
}

int StatusPanel::fullWidth() const
{
    return fontMetrics().horizontalAdvance(text());
}

void StatusPanel::paintEvent(QPaintEvent* event)
{
    const QRect room = contentsRect();
    if (fullWidth() <= room.width()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(text(), Qt::ElideMiddle, room.width()));
}

void FitStatusPanels(QLabel* const* panels, const int* keepOrder, std::size_t count,
                     std::size_t stretch, int width)
{
    std::vector<int> widths(count, 0); // 0: hidden
    const int stretchWidth = WidthOf(panels[stretch]);
    int others = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const auto i = static_cast<std::size_t>(keepOrder[k]);
        if (i == stretch || panels[i]->text().isEmpty())
            continue;
        const int w = WidthOf(panels[i]);
        // A panel that doesn't fit is skipped, but later ones are still tried. With width 300 and
        // a stretch text of 200, 90 is reserved: a panel of 150 fits, one of 100 doesn't, a
        // following one of 50 does. The stretch panel then gets the remaining 100.
        if (std::min(stretchWidth, kStretchMinimum) + others + w > width)
            continue;
        others += w;
        widths[i] = w;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (i == stretch)
            continue;
        if (widths[i] > 0)
            panels[i]->setFixedWidth(widths[i]);
        panels[i]->setVisible(widths[i] > 0);
    }
    // The file name takes what the others leave, up to its whole text.
    panels[stretch]->setFixedWidth(std::max(0, std::min(stretchWidth, width - others)));
}
