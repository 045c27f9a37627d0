#pragma once
#include <QProxyStyle>

// The application's style, with the icons the menu bar asks for when it is made
// (its overflow arrows) loaded only when first drawn: loading one has Qt open every
// image plugin of the system to look at the file, which the window need not wait for.
class LazyIconStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    QIcon standardIcon(StandardPixmap sp, const QStyleOption *option, const QWidget *widget) const override;
};
