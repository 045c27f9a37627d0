/*
 * Draws a single line of text fitted to the label's present width. Each paint works out the face
 * first, then elides the text as measured in that face, so nothing is cached and a resize or new
 * text needs no extra step.
 */
#include "widgets/FitLabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <algorithm>

FitLabel::FitLabel(QWidget *parent, Qt::TextElideMode elide, double smallest)
    : QLabel(parent), m_elide(elide), m_smallest(std::clamp(smallest, 0.1, 1.0))
{
    setWordWrap(false);
}

QFont FitLabel::shownFont() const
{
    QFont f = font();
    const int room = contentsRect().width();
    auto fits = [&] { return QFontMetrics(f).horizontalAdvance(text()) <= room; };
    if (m_smallest >= 1.0 || fits())
        return f;
    // In half points (or whole pixels), so the face keeps a size it is drawn well at.
    const bool points = f.pointSizeF() > 0;
    // A font set in pixels reports a point size of -1, so its size is read and stepped in pixels.
    const double own = points ? f.pointSizeF() : f.pixelSize(), step = points ? 0.5 : 1.0;
    const double floor = own * m_smallest;
    // At 10 points and a smallest share of 0.83 the floor is 8.3: 9.5, 9 and 8.5 are tried here,
    // then 8.3 is set below without a test. The 1e-9 keeps a rounding error from skipping a size
    // equal to the floor.
    for (double size = own - step; size >= floor - 1e-9; size -= step) {
        points ? f.setPointSizeF(size) : f.setPixelSize(int(size));
        if (fits())
            return f;
    }
    points ? f.setPointSizeF(floor) : f.setPixelSize(std::max(1, int(floor)));
    return f;
}

QString FitLabel::shownText() const
{
    return QFontMetrics(shownFont()).elidedText(text(), m_elide, contentsRect().width());
}

QSize FitLabel::minimumSizeHint() const
{
    // As narrow as an ellipsis: the text gives way, not the layout.
    const QFontMetrics fm(font());
    const QMargins m = contentsMargins();
    return {fm.horizontalAdvance(QStringLiteral("…")) + m.left() + m.right(), fm.height() + m.top() + m.bottom()};
}

void FitLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    drawFrame(&p);
    p.setFont(shownFont());
    style()->drawItemText(&p, contentsRect(), int(alignment()) | Qt::TextSingleLine, palette(), isEnabled(),
                          shownText(), foregroundRole());
}
