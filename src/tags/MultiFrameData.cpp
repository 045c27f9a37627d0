/*
 * Keeps an ordered list of byte strings beside two key sets that let Add refuse duplicates. Add
 * builds the entry's key, and insertAt records it in the sets as the entry goes into the list;
 * Remove takes it out again through dropKey. List and sets must change together, or a removed
 * value would still be refused.
 */
#include "tags/MultiFrameData.h"
#include "tags/modCollection.h"

namespace {

QByteArray trimAtNull(const QByteArray &v)
{
    qsizetype a = 0, b = v.size();
    while (a < b && v.at(a) == ' ') ++a;
    while (b > a && v.at(b - 1) == ' ') --b;
    QByteArray t = v.mid(a, b - a);
    // The blanks were trimmed off the whole value first, so "  ab\0c " gives "ab".
    const qsizetype nul = t.indexOf('\0');
    return nul >= 0 ? t.left(nul) : t;
}

} // namespace

QByteArray MultiFrameData::Item(int index, bool *ok) const
{
    const bool valid = index >= 1 && index <= Count();
    if (ok) *ok = valid;
    return valid ? m_entries[size_t(index - 1)].value : QByteArray();
}

void MultiFrameData::setItem(int index, const QByteArray &newValue)
{
    CollectionReplaceAt(*this, index, newValue);
}

void MultiFrameData::Add(const QByteArray &item, bool binaryMatch)
{
    Add(item, std::nullopt, std::nullopt, binaryMatch);
}

void MultiFrameData::Add(const QByteArray &item, std::optional<int> before, std::optional<int> after,
                         bool binaryMatch)
{
    Entry e;
    e.value = item;
    e.binary = binaryMatch;
    e.key = "I_" + (binaryMatch ? item : trimAtNull(item));
    // After text "Abc", text "ABC" is refused through the folded set, while binary "ABC" is still
    // accepted.
    if (m_exactKeys.contains(e.key) || (!binaryMatch && m_foldedKeys.contains(e.key.toLower())))
        return;

    const qsizetype n = m_entries.size();
    qsizetype pos = n;
    if (n > 0) {
        if (before) {
            // With 3 entries, before 2 gives pos 1, in front of the second; a number past the end
            // appends.
            pos = *before < 1 ? 0 : (*before <= n ? *before - 1 : n);
        } else if (after) {
            // After 2 gives pos 2, behind the second entry; numbers below 1 count as 1.
            pos = *after < 1 ? 1 : (*after <= n ? *after : n);
        }
    }
    insertAt(pos, std::move(e));
}

void MultiFrameData::insertAt(qsizetype pos, Entry e)
{
    if (!e.key.isEmpty()) {
        m_exactKeys.insert(e.key);
        if (!e.binary)
            m_foldedKeys.insert(e.key.toLower());
    }
    m_entries.insert(m_entries.begin() + pos, std::move(e));
}

void MultiFrameData::dropKey(const Entry &e)
{
    if (e.key.isEmpty())
        return;
    m_exactKeys.remove(e.key);
    if (!e.binary)
        m_foldedKeys.remove(e.key.toLower());
}

bool MultiFrameData::Remove(int index)
{
    if (index < 1 || index > Count())
        return false;
    // The key is read from the entry itself, so this must come before the erase.
    dropKey(m_entries[size_t(index - 1)]);
    m_entries.erase(m_entries.begin() + (index - 1));
    return true;
}

void MultiFrameData::Clear()
{
    m_entries.clear();
    m_exactKeys.clear();
    m_foldedKeys.clear();
}

QList<QByteArray> MultiFrameData::items() const
{
    QList<QByteArray> out;
    out.reserve(Count());
    for (const Entry &e : m_entries)
        out.append(e.value);
    return out;
}
