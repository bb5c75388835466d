#include "shell/page_area.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

namespace {

// Qt's slider actions as scroll requests; none for the rest.
std::optional<TScrollRequest> RequestOfAction(int action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        return TScrollRequest::LineUp;
    case QAbstractSlider::SliderSingleStepAdd:
        return TScrollRequest::LineDown;
    case QAbstractSlider::SliderPageStepSub:
        return TScrollRequest::PageUp;
    case QAbstractSlider::SliderPageStepAdd:
        return TScrollRequest::PageDown;
    case QAbstractSlider::SliderToMinimum:
        return TScrollRequest::Top;
    case QAbstractSlider::SliderToMaximum:
        return TScrollRequest::Bottom;
    case QAbstractSlider::SliderMove:
        return TScrollRequest::ThumbTrack;
    default:
        return std::nullopt;
    }
}

// Keys as a scroll bar turns them into scroll requests; none for other keys.
std::optional<TScrollRequest> RequestOfKey(int key)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Left:
        return TScrollRequest::LineUp;
    case Qt::Key_Down:
    case Qt::Key_Right:
        return TScrollRequest::LineDown;
    case Qt::Key_PageUp:
        return TScrollRequest::PageUp;
    case Qt::Key_PageDown:
        return TScrollRequest::PageDown;
    case Qt::Key_Home:
        return TScrollRequest::Top;
    case Qt::Key_End:
        return TScrollRequest::Bottom;
    default:
        return std::nullopt;
    }
}

// The horizontal bar exchanges Page Up/Down and Up/Down before it sees them.
int KeyForBar(TScrollBarKind bar, int key)
{
    if (bar != TScrollBarKind::Horizontal)
        return key;
    switch (key) {
    case Qt::Key_PageUp:
        return Qt::Key_PageDown;
    case Qt::Key_PageDown:
        return Qt::Key_PageUp;
    case Qt::Key_Up:
        return Qt::Key_Down;
    case Qt::Key_Down:
        return Qt::Key_Up;
    default:
        return key;
    }
}

// The bar position a key asks for, before the session resolves it.
int ProposedPosition(const QScrollBar* bar, TScrollRequest request)
{
    int pos = bar->value();
    switch (request) {
    case TScrollRequest::LineUp:
        pos -= bar->singleStep();
        break;
    case TScrollRequest::LineDown:
        pos += bar->singleStep();
        break;
    case TScrollRequest::PageUp:
        pos -= bar->pageStep();
        break;
    case TScrollRequest::PageDown:
        pos += bar->pageStep();
        break;
    case TScrollRequest::Top:
        pos = bar->minimum();
        break;
    case TScrollRequest::Bottom:
        pos = bar->maximum();
        break;
    default:
        break;
    }
    return std::clamp(pos, bar->minimum(), bar->maximum());
}

} // namespace

PageWidget::PageWidget(PageArea& area, QWidget* parent) : QWidget(parent), area_(area)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PageWidget::paintEvent(QPaintEvent*)
{
    area_.paint();
}

void PageWidget::resizeEvent(QResizeEvent*)
{
    area_.fitPage();
}

void PageWidget::mousePressEvent(QMouseEvent* event)
{
    area_.pressed(event->button(), qRound(event->position().x()), qRound(event->position().y()));
}

void PageWidget::mouseMoveEvent(QMouseEvent* event)
{
    area_.dragged(event->buttons(), qRound(event->position().x()), qRound(event->position().y()));
}

void PageWidget::mouseReleaseEvent(QMouseEvent* event)
{
    area_.released(event->button(), qRound(event->position().x()), qRound(event->position().y()));
}

void PageWidget::contextMenuEvent(QContextMenuEvent* event)
{
    emit area_.contextMenuRequested(event->globalPos());
}

PageArea::PageArea(TFontSet& fonts, TReadingSession& session, QWidget* parent)
    : QWidget(parent), fonts_(fonts), session_(session), page_(fonts, session)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);

    panel_ = new QWidget(this);
    panel_->setObjectName(QStringLiteral("pagePanel"));
    QPalette white = panel_->palette();
    white.setColor(QPalette::Window, Qt::white);
    panel_->setPalette(white);
    panel_->setAutoFillBackground(true);
    auto* panelLayout = new QVBoxLayout(panel_);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    pageWidget_ = new PageWidget(*this, panel_);
    pageWidget_->setObjectName(QStringLiteral("pageView"));
    panelLayout->addWidget(pageWidget_);

    verticalBar_ = new QScrollBar(Qt::Vertical, this);
    verticalBar_->setObjectName(QStringLiteral("verticalScrollBar"));
    verticalBar_->setRange(0, 100);
    verticalBar_->setPageStep(10);
    horizontalBar_ = new QScrollBar(Qt::Horizontal, this);
    horizontalBar_->setObjectName(QStringLiteral("horizontalScrollBar"));
    horizontalBar_->setRange(-100, 0);
    horizontalBar_->setPageStep(0);
    horizontalBar_->setVisible(false);
    for (QScrollBar* bar : {verticalBar_, horizontalBar_}) {
        connect(bar, &QScrollBar::valueChanged, this, [this, bar] {
            session_.JumpTo(TReadingSession::OffsetOfBar(barKind(bar), bar->value()));
        });
        connect(bar, &QScrollBar::actionTriggered, this,
                [this, bar](int action) { barAction(bar, action); });
    }

    grid->addWidget(panel_, 0, 0);
    grid->addWidget(verticalBar_, 0, 1);
    grid->addWidget(horizontalBar_, 1, 0, 1, 2);
    // The page takes all the room the visible bar leaves.
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(0, 1);

    touch_.Attach(pageWidget_);
    connect(&touch_, &TGestureRecognizer::GestureEvent, this,
            [this](const TGestureEventInfo& event) { gestureArrived(event); });
}

void PageArea::placeBelow(QWidget* bar)
{
    static_cast<QGridLayout*>(layout())->addWidget(bar, 2, 0, 1, 2);
}

QScrollBar* PageArea::barOfDirection() const
{
    return session_.Vertical() ? horizontalBar_ : verticalBar_;
}

TScrollBarKind PageArea::barKind(const QScrollBar* bar) const
{
    return bar == horizontalBar_ ? TScrollBarKind::Horizontal : TScrollBarKind::Vertical;
}

// --- what the session reports ---

void PageArea::showPage(const TPageStart& start)
{
    {
        const QSignalBlocker blockVertical(verticalBar_);
        const QSignalBlocker blockHorizontal(horizontalBar_);
        verticalBar_->setValue(start.offset);
        horizontalBar_->setValue(-start.offset);
    }
    drawPage();
    pageWidget_->repaint();
}

void PageArea::setRange(std::int32_t maximum)
{
    const QSignalBlocker blockVertical(verticalBar_);
    const QSignalBlocker blockHorizontal(horizontalBar_);
    // A document of fewer offsets than the page step still gets its exact
    // range: the bars allow a maximum below their page step.
    verticalBar_->setMaximum(maximum);
    horizontalBar_->setMinimum(-maximum);
}

void PageArea::showDirection(bool vertical, bool barsShown)
{
    QScrollBar* used = vertical ? horizontalBar_ : verticalBar_;
    QScrollBar* unused = vertical ? verticalBar_ : horizontalBar_;
    used->setVisible(barsShown);
    used->setEnabled(true);
    unused->setVisible(false);
    unused->setEnabled(false);
    used->setFocus();
}

void PageArea::redraw()
{
    if (session_.HasDocument())
        drawPage();
    pageWidget_->update();
}

void PageArea::drawPage()
{
    const QRect area = pageRect();
    page_.Resize(area.width(), area.height(), pageWidget_->devicePixelRatioF());
    page_.Draw();
}

// --- the page ---

QRect PageArea::pageRect() const
{
    // A margin never takes more than a third of the page either way.
    const int m = std::min({margin(), pageWidget_->width() / 3, pageWidget_->height() / 3});
    return pageWidget_->rect().adjusted(m, m, -m, -m);
}

void PageArea::fitPage()
{
    // Without a document the page is only background, of the new size. The
    // layout sees the page inside its margins only.
    const QRect area = pageRect();
    page_.Resize(area.width(), area.height(), pageWidget_->devicePixelRatioF());
    session_.SetPageArea(area.width(), area.height());
}

void PageArea::paint()
{
    // Moved to a screen of another pixel ratio: the page is drawn anew at it.
    if (page_.Scale() != pageWidget_->devicePixelRatioF() && session_.HasDocument())
        drawPage();
    QPainter painter(pageWidget_);
    const QRect area = pageRect();
    painter.drawImage(area.topLeft(), page_.Image());
    // The margins, and while a resize is pending the rest of the view, are
    // the page's colour.
    const QRegion rest =
        QRegion(pageWidget_->rect()) - QRegion(QRect(area.topLeft(), page_.PageSize()));
    for (const QRect& r : rest)
        painter.fillRect(r, page_.PageColour());
    if (!session_.HasDocument())
        paintStartHint(painter);
}

void PageArea::paintStartHint(QPainter& painter)
{
    // What to do on an empty window, in a colour between the page's and
    // the text's.
    const QColor page = page_.PageColour();
    const QColor text = page.lightness() < 128 ? QColor(Qt::white) : QColor(Qt::black);
    QColor muted;
    muted.setRgbF((page.redF() + 2 * text.redF()) / 3, (page.greenF() + 2 * text.greenF()) / 3,
                  (page.blueF() + 2 * text.blueF()) / 3);
    QFont font = QApplication::font();
    font.setPointSizeF(font.pointSizeF() * 1.2);
    painter.setFont(font);
    painter.setPen(muted);
    painter.drawText(pageWidget_->rect().adjusted(24, 24, -24, -24),
                     Qt::AlignCenter | Qt::TextWordWrap, startHint());
}

QString PageArea::startHint()
{
    return QStringLiteral("文書が開かれていません\n\n"
                          "「ファイル」>「開く」（Ctrl+O）で文書を開くか、\n"
                          "テキストファイルや書庫をここへドロップしてください。\n"
                          "最近開いた文書は「ファイル」メニューにあります。");
}

// --- moving ---

void PageArea::barAction(QScrollBar* bar, int action)
{
    const std::optional<TScrollRequest> request = RequestOfAction(action);
    if (!request)
        return;
    bar->setSliderPosition(session_.ResolveScroll(barKind(bar), *request, bar->sliderPosition()));
}

// A key in the window: the request the bar of the writing direction makes of
// it, answered like a click on that bar. Space and Shift+Space turn the page
// as Page Down and Page Up do.
bool PageArea::keyPressed(QKeyEvent* event)
{
    int key = event->key();
    if (key == Qt::Key_Space)
        key = event->modifiers() & Qt::ShiftModifier ? Qt::Key_PageUp : Qt::Key_PageDown;
    return moveByKey(barOfDirection(), key);
}

bool PageArea::moveByKey(QScrollBar* bar, int key)
{
    const TScrollBarKind kind = barKind(bar);
    const std::optional<TScrollRequest> request = RequestOfKey(KeyForBar(kind, key));
    if (!request)
        return false;
    bar->setValue(session_.ResolveScroll(kind, *request, ProposedPosition(bar, *request)));
    return true;
}

void PageArea::turnPage(bool forward)
{
    moveByKey(barOfDirection(), forward ? Qt::Key_PageDown : Qt::Key_PageUp);
}

// Wheels and touchpads send rotations in eighths of a degree: every notch
// moves the page one display line, away from the user going back.
bool PageArea::wheelTurned(QWheelEvent* event)
{
    const QPoint delta = event->angleDelta();
    int units = delta.y() != 0 ? delta.y() : delta.x();
    if (units == 0 && !event->pixelDelta().isNull())
        units = event->pixelDelta().y();
    for (int notches = wheel_.Add(units); notches != 0; notches += notches < 0 ? 1 : -1)
        session_.StepLines(notches < 0 ? 1 : -1);
    return session_.HasDocument();
}

void PageArea::pressed(Qt::MouseButton button, int x, int y)
{
    if (button != Qt::LeftButton)
        return;
    clickCandidate_ = QPoint(x, y);
    const QRect area = pageRect();
    if (session_.HasDocument())
        gestures_.Drag().Begin(TDragTracker::LineSlot(x - area.x(), y - area.y(), area.width(),
                                                      fonts_.GetFeedPixels(), session_.Vertical()));
}

void PageArea::dragged(Qt::MouseButtons buttons, int x, int y)
{
    if (!(buttons & Qt::LeftButton))
        return;
    // A press that travels is a drag, never a click.
    if (clickCandidate_ &&
        (QPoint(x, y) - *clickCandidate_).manhattanLength() >= QApplication::startDragDistance())
        clickCandidate_.reset();
    if (!gestures_.Drag().Active())
        return;
    const QRect area = pageRect();
    const int lines = gestures_.Drag().MoveTo(TDragTracker::LineSlot(
        x - area.x(), y - area.y(), area.width(), fonts_.GetFeedPixels(), session_.Vertical()));
    if (lines != 0)
        clickCandidate_.reset();
    session_.StepLines(lines);
}

void PageArea::released(Qt::MouseButton button, int x, int y)
{
    if (button != Qt::LeftButton)
        return;
    gestures_.Drag().End();
    const bool click = clickCandidate_ && (QPoint(x, y) - *clickCandidate_).manhattanLength() <
                                              QApplication::startDragDistance();
    clickCandidate_.reset();
    if (click)
        tapped(x);
}

// A click or tap at x on the page: turns it by the third it lands in.
void PageArea::tapped(int x)
{
    switch (PageZoneAt(x, pageWidget_->width(), session_.Vertical())) {
    case TPageZone::Forward:
        turnPage(true);
        break;
    case TPageZone::Back:
        turnPage(false);
        break;
    case TPageZone::Middle:
        emit middleTapped();
        break;
    }
}

bool PageArea::gestureArrived(const TGestureEventInfo& event)
{
    if (!session_.HasDocument())
        return false;
    // Lines are counted inside the margins.
    const QRect area = pageRect();
    TGestureEventInfo inArea = event;
    inArea.x -= area.x();
    inArea.y -= area.y();
    const TGestureAction action =
        gestures_.Interpret(inArea, area.width(), fonts_.GetFeedPixels(), session_.Vertical());
    if (action.tapped)
        tapped(event.x);
    session_.StepLines(action.lines);
    if (action.zoom != 0)
        emit zoomRequested(action.zoom > 0);
    if (action.switchDirection)
        emit directionSwitchRequested();
    return action.handled;
}
