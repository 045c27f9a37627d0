#pragma once
#include <QSlider>
#include <QString>

// The editor's vertical sliders (volume, gain, effect parameters): a whole
// number from 0 to an upper limit, read and set as text.
class EditorSlider : public QSlider {
    Q_OBJECT
public:
    EditorSlider(int upperLimit, const QString &designValue, QWidget *parent = nullptr);

    QString SliderValue() const { return QString::number(value()); }
    // A text that reads as a whole number within the range sets the slider; any
    // other leaves it. False when the text was not taken.
    bool setSliderValue(const QString &text);

protected:
    void paintEvent(QPaintEvent *e) override;
};
