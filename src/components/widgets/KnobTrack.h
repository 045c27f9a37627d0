#pragma once
#include <QPointer>
#include <QWidget>

// The bar a drawn knob slides along (position, volume and the like): a groove
// across the middle, lit from its left end up to the knob. The knob is a child
// widget that its window moves; the bar follows it on its own.
class KnobTrack : public QWidget {
    Q_OBJECT
public:
    explicit KnobTrack(QWidget *parent = nullptr);

    // The knob whose place the lit part follows (a child of this bar).
    void setKnob(QWidget *knob);
    QWidget *knob() const { return m_knob; }

protected:
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_knob;
};
