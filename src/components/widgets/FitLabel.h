#pragma once
#include <QLabel>

// A label that keeps to one line of the room it is given: a text too long for
// it is drawn in a smaller face, down to `smallest` of the label's own size,
// and what still does not fit is cut where `elide` says, with an ellipsis.
// text() stays the whole text; only the drawing changes.
class FitLabel : public QLabel {
    Q_OBJECT
public:
    explicit FitLabel(QWidget *parent = nullptr, Qt::TextElideMode elide = Qt::ElideRight, double smallest = 1.0);

    // The face and the text as drawn in the label's present width.
    QFont shownFont() const;
    QString shownText() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Qt::TextElideMode m_elide;
    double m_smallest;
};
