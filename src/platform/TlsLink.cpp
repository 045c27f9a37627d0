/*
 * Opens a TLS connection through an entry function looked up by name, and hands the link over as
 * an owning pointer.
 */
#include "platform/TlsLink.h"
#include "platform/Modules.h"

#ifndef WL_TLS_MODULE
#define WL_TLS_MODULE ""
#endif

namespace platform::tls {

std::unique_ptr<Link> open(const QString &host, quint16 port, Events events, QString *fault)
{
    // Static: built by the first call, then used by all later ones.
    static const ModuleEntry entry("Secure web connections", QStringLiteral("libwl_tls.so"), OpenLinkSymbol,
                                   QString::fromUtf8(WL_TLS_MODULE));
    const auto openLink = entry.as<OpenLink>(fault);
    return openLink ? std::unique_ptr<Link>(openLink(host, port, std::move(events))) : nullptr;
}

} // namespace platform::tls
