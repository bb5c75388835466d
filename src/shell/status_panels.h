// The status bar's panels: each as wide as its text, the least needed left
// out when the bar is too narrow for all, the file name elided in the middle
// to fit the room that is left.
#pragma once

#include <QLabel>
#include <cstddef>

// A status panel; its text stays whole (text()), only its drawing is elided
// in the middle when the panel is narrower than the text.
class StatusPanel : public QLabel {
    Q_OBJECT
public:
    StatusPanel(const QString& text, QWidget* parent);
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }
    // The width the whole text takes.
    int fullWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Sizes count panels within width pixels: the panels in keepOrder (indices,
// most needed first) are shown as long as they fit beside the panel stretch,
// which is always shown and takes what is left (at least a useful width,
// elided); the rest, and empty ones, are hidden.
void FitStatusPanels(QLabel* const* panels, const int* keepOrder, std::size_t count,
                     std::size_t stretch, int width);
