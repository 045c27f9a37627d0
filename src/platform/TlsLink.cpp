#include "platform/TlsLink.h"
#include "platform/Modules.h"

#ifndef WL_TLS_MODULE
#define WL_TLS_MODULE ""
#endif

namespace platform::tls {

std::unique_ptr<Link> open(const QString &host, quint16 port, Events events, QString *fault)
{
    struct Loaded {
        OpenLink open = nullptr;
        QString fault;
    };
    static const Loaded loaded = [] {
        Loaded l;
        l.open = reinterpret_cast<OpenLink>(
            moduleSymbol(QStringLiteral("libwl_tls.so"), OpenLinkSymbol, QString::fromUtf8(WL_TLS_MODULE), &l.fault));
        return l;
    }();
    if (!loaded.open) {
        if (fault)
            *fault = loaded.fault;
        return nullptr;
    }
    return std::unique_ptr<Link>(loaded.open(host, port, std::move(events)));
}

} // namespace platform::tls
