/*
 * Hands out the two toolbar extension arrows as icons whose engine holds only a call to the base
 * style. The first request for drawing, a pixmap or a size goes through icon(), which makes the
 * real icon and keeps it for later requests. Other standard icons come directly from the proxied
 * style.
 */
#include "main/LazyIconStyle.h"
#include <QIconEngine>
#include <QPainter>
#include <functional>

namespace {

// An icon made by a call the first time it is drawn or measured.
class LazyIconEngine : public QIconEngine {
public:
    explicit LazyIconEngine(std::function<QIcon()> make) : m_make(std::move(make)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    // Even a question about sizes loads the icon, since only the real one can answer.
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    QIconEngine *clone() const override { return new LazyIconEngine(m_make); }
    QString key() const override { return QStringLiteral("wl-lazy"); }

private:
    const QIcon &icon()
    {
        if (m_make) {
            m_icon = m_make();
            // An empty m_make marks the icon as made, so the call runs at most once in this
            // engine.
            m_make = nullptr;
        }
        return m_icon;
    }

    std::function<QIcon()> m_make;
    QIcon m_icon;
};

} // namespace

QIcon LazyIconStyle::standardIcon(StandardPixmap sp, const QStyleOption *option, const QWidget *widget) const
{
    // Both directions of the arrow are deferred.
    if (sp != SP_ToolBarHorizontalExtensionButton && sp != SP_ToolBarVerticalExtensionButton)
        return QProxyStyle::standardIcon(sp, option, widget);
    // The option and widget may be gone by the first draw; these arrows need neither.
    return QIcon(new LazyIconEngine([style = baseStyle(), sp] { return style->standardIcon(sp); }));
}
