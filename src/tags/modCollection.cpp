/*
 * Replaces one item of a tag list by removing it and inserting the new value at a position worked
 * out from the counts before and after the removal. Item indexes count from 1, insert positions
 * from 0.
 */
#include "tags/modCollection.h"
#include "tags/MultiFrameData.h"

namespace {

// The position (from 0) at which the new value goes after the old item was removed.
qsizetype replacePosition(int index, qsizetype countBefore, qsizetype countAfter)
{
    if (index < countBefore && countBefore > 1 && index >= 1)
        return index - 1;
    // The last item comes here too: replacing item 3 of 3 leaves two, so position 2 is the end.
    return countAfter;
}

template <typename List, typename Value>
void replaceInList(List &list, int index, const Value &newValue)
{
    const qsizetype before = list.size();
    if (index >= 1 && index <= before)
        list.removeAt(index - 1);
    list.insert(replacePosition(index, before, list.size()), newValue);
}

} // namespace

void CollectionReplaceAt(MultiFrameData &list, int index, const QByteArray &newValue)
{
    const qsizetype before = list.Count();
    list.Remove(index);
    MultiFrameData::Entry e;
    e.value = newValue;
    list.insertAt(replacePosition(index, before, list.Count()), std::move(e));
}

void CollectionReplaceAt(QList<QByteArray> &list, int index, const QByteArray &newValue)
{
    replaceInList(list, index, newValue);
}

void CollectionReplaceAt(QStringList &list, int index, const QString &newValue)
{
    replaceInList(list, index, newValue);
}
