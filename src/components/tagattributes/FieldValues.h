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
// and writes back only a field the user changed. Values read from a file go to
// every file they are written to as they were read, never joined and split
// again: a format that holds several values of a field takes them one by one,
// one that holds a single text (RIFF INFO, ID3v1) takes the text as shown.
// Only a text the user typed is split (typed()), and only in the fields that
// hold several values in practice (several()).
class FieldValues {
public:
    static const QString Separator;   // "; "

    // The values a typed text stands for: in a field of several values split at
    // the separator, empty parts dropped; in any other field the one text. No
    // value for an empty text.
    static QStringList typed(const QString &text, bool several);
    // A text that is one value whatever it holds; none for an empty text.
    static QStringList one(const QString &text) { return text.isEmpty() ? QStringList() : QStringList{text}; }
    // Whether a typed text of the attribute (its Windows Media name) splits:
    // artist, album artist, composer and genre.
    static bool several(const QString &name);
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
    // The values a text shown in place of whole() stands for: the read's own
    // while the text still shows them, else the text as typed.
    QStringList valuesOf(const QString &text, bool several) const
    {
        return !m_values.isEmpty() && text == whole() ? m_values : typed(text, several);
    }

private:
    QStringList m_values;
    QList<int> m_indexes;
};
