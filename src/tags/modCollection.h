#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

class MultiFrameData;

// Puts `newValue` in place of item `index` (from 1): the old item goes and the new one
// takes its position; an index past the end appends. The new item has no key.
void CollectionReplaceAt(MultiFrameData &list, int index, const QByteArray &newValue);
void CollectionReplaceAt(QList<QByteArray> &list, int index, const QByteArray &newValue);
void CollectionReplaceAt(QStringList &list, int index, const QString &newValue);
