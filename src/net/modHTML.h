#pragma once
#include <QString>

// Character references around the metadata service's XML.
//
// HtmlEncode escapes & " ' < > (the ampersand first, so nothing is escaped twice).
// HtmlDecode replaces decimal references &#0; .. &#255; by the Windows-1252 character of
// that code, then 161 named references in a fixed order, each over the whole text; a
// later name can start at an ampersand an earlier one produced ("&amp;lt;" gives "<").
// Names are case-sensitive; anything not in the table stays as it stands.
QString HtmlEncode(const QString &text);
QString HtmlDecode(const QString &text);
