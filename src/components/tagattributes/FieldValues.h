#pragma once
#include <QString>
#include <QStringList>

// A field's values as a read of a file reports them, and the one rule every
// window that shows a tag keeps: readers show the first value of the first frame,
// from the tag at the file's start (ID3v2) before those at its end (Lyrics3,
// ID3v1). The attribute list reports a name's values in that order, and the tags
// at the end only for fields the first one lacks; TagHolder and the MP3 tag
// library (clsID3) take their fields by the same rule.
//
// A window shows a field of several values whole (whole(), "; " between them)
// and writes back only a field the user changed. A text stands for the same
// values in every file it is written to (split()): a format that holds several
// values of a field takes them one by one, one that holds a single text (RIFF
// INFO, ID3v1) takes the text as it is shown.
class FieldValues {
public:
    static const QString Separator;   // "; "

    // The values a text stands for: split at the separator, empty parts dropped;
    // no value for an empty text.
    static QStringList split(const QString &text);
    // The text a window shows of values.
    static QString join(const QStringList &values) { return values.join(Separator); }

    // A value the read reported, and the index of its attribute.
    void add(int index, const QString &text);
    bool isEmpty() const { return m_values.isEmpty(); }
    int count() const { return int(m_values.size()); }
    const QStringList &values() const { return m_values; }

    // What readers show: the first value (empty without one), and its index (-1).
    QString shown() const { return m_values.value(0); }
    int shownIndex() const { return m_indexes.isEmpty() ? -1 : m_indexes.first(); }
    // Every value, as a window shows the field.
    QString whole() const { return m_values.join(Separator); }
    // The values a text shown in place of whole() stands for (split()).
    QStringList valuesOf(const QString &text) const { return split(text); }

private:
    QStringList m_values;
    QList<int> m_indexes;
};
