#include "queue/ConversionQueue.h"
#include <QTreeWidget>

ConversionQueue::ConversionQueue(QTreeWidget *lstvQueue, DeckPlayer *player, QObject *parent)
    : QObject(parent), m_view(lstvQueue), m_player(player) {}
ConversionQueue::~ConversionQueue() = default;
QString ConversionQueue::fullFileName(int row) const { return m_paths.value(row); }
QString ConversionQueue::displayName(int row) const { return m_names.value(row); }
void ConversionQueue::setSelectedRow(int row) { m_selected = row; }
void ConversionQueue::selectItem(int row) { m_selected = row; }
RowTexts ConversionQueue::rowTexts(const QString &, const QString &, bool) { return {}; }
QString ConversionQueue::sizeText(qint64) { return {}; }
QString ConversionQueue::headerText(int) { return {}; }
void ConversionQueue::AddOne(const QString &path, const QString &name) { m_paths << path; m_names << name; }
void ConversionQueue::replaceAll(const QStringList &, const QStringList &, bool) {}
void ConversionQueue::clearLists() {}
void ConversionQueue::RemoveSelected() {}
void ConversionQueue::ClearAll() {}
void ConversionQueue::rowClicked() {}
void ConversionQueue::writeHeader() {}
bool ConversionQueue::LoadPlayList(const QString &) { return false; }
void ConversionQueue::SaveDefaultPlayList() {}
QString ConversionQueue::defaultPlayListPath() { return {}; }
bool ConversionQueue::Search(const QString &) { return false; }
void ConversionQueue::attachSearchBox(QLineEdit *b) { m_searchBox = b; }
QWidget *ConversionQueue::dialogParent() const { return m_dialogParent; }
void ConversionQueue::cmdSearch() {}
void ConversionQueue::cmdSearchMode(int) {}
void ConversionQueue::cmdRemove() {}
void ConversionQueue::cmdClear() {}
bool ConversionQueue::cmdOpen() { return false; }
void ConversionQueue::mnuSelectFiles() {}
void ConversionQueue::mnuFiles() {}
void ConversionQueue::cmdAddFile() {}
void ConversionQueue::mnuClearQueue() {}
void ConversionQueue::cmdClearQueue() {}
void ConversionQueue::mnuLoadPlayList() {}
void ConversionQueue::mnuSelectPlayList() {}
void ConversionQueue::mnuSavePlayList() {}
void ConversionQueue::appendItem(const QString &, const QString &, bool) {}
void ConversionQueue::selectFirstRow() {}
bool ConversionQueue::refuseDuringConversion(const QString &, const QString &) { return false; }
