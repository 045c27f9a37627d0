#pragma once
#include <QByteArray>
#include <QList>
#include <QSet>
#include <optional>
#include <vector>

// The ordered list of the instances of one repeatable ID3v2 frame (URLs, picture bodies).
// Entries are byte strings counted from 1. An entry added through Add carries a key
// ("I_" and the value; without BinaryMatch the value trimmed of blanks and cut at its
// first NUL) and Add refuses a key already present. Text keys (BinaryMatch false) compare
// without regard to ASCII letter case; picture keys (BinaryMatch true) compare exactly.
//
// Positions outside 1..Count make Item return an empty array and Remove return false
// (the list is unchanged); callers skip the step, as they would skip an error.
class MultiFrameData {
public:
    int Count() const { return int(m_entries.size()); }
    QByteArray Item(int index, bool *ok = nullptr) const;
    // Replaces entry `index` in place, or appends when `index` is past the end (the new
    // entry carries no key). Same as CollectionReplaceAt.
    void setItem(int index, const QByteArray &newValue);
    void Add(const QByteArray &item, bool binaryMatch = false);
    void Add(const QByteArray &item, std::optional<int> before, std::optional<int> after, bool binaryMatch);
    bool Remove(int index);
    void Clear();

    QList<QByteArray> items() const;

private:
    friend void CollectionReplaceAt(MultiFrameData &list, int index, const QByteArray &newValue);
    struct Entry {
        QByteArray value;
        QByteArray key;   // empty: no key
        bool binary = false;
    };
    void dropKey(const Entry &e);
    void insertAt(qsizetype pos, Entry e);

    std::vector<Entry> m_entries;
    QSet<QByteArray> m_exactKeys;   // every key as stored
    QSet<QByteArray> m_foldedKeys;  // text keys, lower-cased
};
