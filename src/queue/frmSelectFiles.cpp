#include "queue/frmSelectFiles.h"
#include "core/Globals.h"
#include "platform/Dialogs.h"
#include "platform/FileRead.h"
#include "platform/Paths.h"
#include "platform/Worker.h"
#include "queue/ConversionQueue.h"
#include "queue/FolderList.h"
#include "queue/WindowLook.h"
#include "widgets/PictureButton.h"
#include <QByteArrayMatcher>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QStorageInfo>
#include <atomic>
#include <memory>

std::function<void(QWidget *)> frmSelectFiles::onProtectedNotice;

namespace {

const char *const kCaptions[frmSelectFiles::TypeCount] = {
    "MP1", "MP2", "MP3", "WMA", "WAV", "AVI", "OGG", "MPC", "MP+", "MPEG", "VOX", "MP4", "M4A", "FLAC",
    "AC3", "WV",  "IT",  "XM",  "S3M", "MOD", "AIFF", "WMV", "ASX", "ASF", "AAC", "MTM", "MO3"};

// "DRM&P" in UTF-16LE without the zero byte after the P.
const QByteArray kWmaMarker("D\0R\0M\0&\0P", 9);
constexpr qint64 kWmaBlock = 1900;

QString appTitle() { return QGuiApplication::applicationDisplayName(); }

} // namespace

// --- pure helpers -----------------------------------------------------------

QString frmSelectFiles::typeCaption(int i)
{
    return i >= 0 && i < TypeCount ? QString::fromLatin1(kCaptions[i]) : QString();
}

QString frmSelectFiles::buildPattern(const std::array<bool, TypeCount> &ticked)
{
    QString pattern;
    for (int i = 0; i < TypeCount; ++i) {
        if (!ticked[i])
            continue;
        if (i == 20) // AIFF lists both spellings
            pattern += QStringLiteral(";*.AIF;*.AIFF");
        else
            pattern += (i == 0 ? QStringLiteral("*.") : QStringLiteral(";*.")) + typeCaption(i);
    }
    return pattern;
}

QSet<QString> frmSelectFiles::patternExtensions(const QString &pattern)
{
    QSet<QString> out;
    for (const QString &piece : pattern.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString p = piece.trimmed();
        if (p.startsWith(QLatin1String("*.")) && p.size() > 2)
            out.insert(p.mid(2).toUpper());
    }
    return out;
}

bool frmSelectFiles::passesExtensionTest(const QString &name, const QSet<QString> &extensions)
{
    const QString ext = platform::extension(name);
    return !ext.isEmpty() && extensions.contains(ext);
}

QStringList frmSelectFiles::matchingFiles(const QString &folder, const QSet<QString> &extensions)
{
    QStringList out;
    if (extensions.isEmpty())
        return out;
    const QDir dir(folder);
    // A folder that cannot be read lists nothing.
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase))
        if (passesExtensionTest(name, extensions))
            out << name;
    return out;
}

int frmSelectFiles::CheckWMA(const QString &path)
{
    platform::FileReadDevice f(platform::openRegularFile(path));
    if (!f.isOpen())
        return 0;
    const qint64 length = f.size();
    const QByteArrayMatcher matcher(kWmaMarker);
    // The marker sits near the end in most protected files: look there first.
    if (length >= kWmaBlock && f.seek(length - kWmaBlock)) {
        if (matcher.indexIn(f.read(kWmaBlock)) >= 0)
            return 1;
    }
    // Then the whole file, in large blocks that overlap by the marker's length
    // less one, so a marker across a block border is found too.
    if (!f.seek(0))
        return 0;
    constexpr qint64 block = 1 << 20;
    const int keep = int(kWmaMarker.size()) - 1;
    QByteArray carry;
    while (!f.atEnd()) {
        const QByteArray chunk = f.read(block);
        if (chunk.isEmpty())
            break;
        const QByteArray window = carry + chunk;
        if (matcher.indexIn(window) >= 0)
            return 1;
        carry = window.right(keep);
    }
    return 0;
}

qint64 frmSelectFiles::minimumSize(int ignoreIndex)
{
    switch (ignoreIndex) {
    case 1: return 524288;   // 0.5 MB
    case 2: return 1048576;  // 1 MB
    case 3: return 1572864;  // 1.5 MB
    case 4: return 2097152;  // 2 MB
    default: return 1;       // "Off": only empty files are left out
    }
}

// --- the window -------------------------------------------------------------

frmSelectFiles::frmSelectFiles(ConversionQueue *queue, QWidget *parent)
    : QDialog(parent), m_queue(queue)
{
    using queuelook::label;
    setObjectName(QStringLiteral("frmSelectFiles"));
    setWindowTitle(QStringLiteral("Select Files"));
    queuelook::apply(this);
    // Three columns: folders, files found, the queue; the filters below.
    constexpr int top = 8, listTop = 30, listBottom = 294, hintTop = 298, rowTop = 336;
    const int colX[3] = {12, 276, 570};
    const int colW[3] = {250, 280, 280};
    setFixedSize(colX[2] + colW[2] + 12, 556);

    // A hint below a list may take two lines, so it never runs under the buttons.
    auto hint = [this](const QString &text, int x, int w) {
        QLabel *l = label(this, text, QRect(x, hintTop, w, 34));
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return l;
    };

    label(this, QStringLiteral("Directory folders"), QRect(colX[0], top, colW[0], 20), true);
    Drive1 = new QComboBox(this);
    Drive1->setObjectName(QStringLiteral("Drive1"));
    Drive1->setGeometry(colX[0], listTop, colW[0], 26);
    Dir1 = new FolderList(this);
    Dir1->setGeometry(colX[0], listTop + 58, colW[0], listBottom - listTop - 58);
    DirPath = new FolderPathBox(Dir1, this);
    DirPath->setGeometry(colX[0], listTop + 30, colW[0], 24);
    hint(QStringLiteral("(Double click to change directory)"), colX[0], colW[0]);

    label(this, QStringLiteral("Files found in selected directory folder"), QRect(colX[1], top, colW[1], 20), true);
    List3 = new QListWidget(this);
    List3->setObjectName(QStringLiteral("List3"));
    List3->setGeometry(colX[1], listTop, colW[1], listBottom - listTop);
    List3->setUniformItemSizes(true);
    hint(QStringLiteral("(Double click to add to conversion queue)"), colX[1], colW[1]);

    label(this, QStringLiteral("Conversion Queue"), QRect(colX[2], top, colW[2], 20), true);
    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setGeometry(colX[2], listTop, colW[2], listBottom - listTop);
    List1->setUniformItemSizes(true);
    hint(QStringLiteral("(Double click to remove from conversion queue)"), colX[2], colW[2]);

    auto button = [this](const QString &caption, const QRect &r) {
        auto *b = new PictureButton(caption, this);
        b->setGeometry(r);
        m_commands << b;
        return b;
    };
    const int half1 = (colW[1] - 8) / 2, half2 = (colW[2] - 8) / 2;
    cmdAddSelected = button(QStringLiteral("Add Selected"), QRect(colX[1], rowTop, half1, 28));
    cmdAddAll = button(QStringLiteral("Add All"), QRect(colX[1] + colW[1] - half1, rowTop, half1, 28));
    cmdRemoveSelected = button(QStringLiteral("Remove Selected"), QRect(colX[2], rowTop, half2, 28));
    cmdRemoveAll = button(QStringLiteral("Remove All"), QRect(colX[2] + colW[2] - half2, rowTop, half2, 28));
    cmdAddAllFolders = button(QStringLiteral("Search Sub Folders"), QRect(colX[0], rowTop, colW[0], 28));
    cmdAddAllFolders->setToolTip(QStringLiteral(" Search all folders below the current folder "));

    constexpr int filterTop = 384, filterX = 96, filterStep = 84;
    label(this, QStringLiteral("Filters >"), QRect(colX[0], filterTop, 80, 20), true);
    for (int i = 0; i < TypeCount; ++i) {
        auto *c = new QCheckBox(typeCaption(i), this);
        queuelook::styleCheckBox(c);
        c->setGeometry(filterX + (i % 9) * filterStep, filterTop + (i / 9) * 24, filterStep - 4, 22);
        c->setChecked(true);
        connect(c, &QCheckBox::clicked, this, [this] {
            if (!flgActivating)
                SetFilter();
        });
        chkFilter[i] = c;
        m_commands << c;
    }
    constexpr int toolsTop = filterTop + 3 * 24 + 8;
    cmdSelectAll = button(QStringLiteral("Select All"), QRect(filterX, toolsTop, 116, 28));
    cmdDeselectAll = button(QStringLiteral("Deselect All"), QRect(filterX + 124, toolsTop, 116, 28));
    cboIgnore = new QComboBox(this);
    cboIgnore->addItems({QStringLiteral("Off"), QStringLiteral("Ignore files below .5 MB"),
                         QStringLiteral("Ignore files below 1 MB"), QStringLiteral("Ignore files below 1.5 MB"),
                         QStringLiteral("Ignore files below 2 MB")});
    cboIgnore->setGeometry(filterX + 264, toolsTop + 1, 210, 26);
    m_commands << cboIgnore << Drive1 << DirPath << Dir1 << List3 << List1;

    auto *totCaption = label(this, QStringLiteral("Total Size"), QRect(colX[2], toolsTop + 4, 80, 20));
    lblTotSize = label(this, QStringLiteral("0"), QRect(colX[2] + 84, toolsTop + 4, 120, 20));
    totCaption->hide();
    lblTotSize->hide();

    cmdDone = button(QStringLiteral("Done"), QRect(colX[2], height() - 44, half2, 32));
    cmdCancel = button(QStringLiteral("Cancel"), QRect(colX[2] + colW[2] - half2, height() - 44, half2, 32));

    // The progress panels sit over the middle of the list they fill.
    auto panel = [this](const QString &name, const QRect &r) {
        auto *w = new QWidget(this);
        w->setObjectName(name);
        w->setGeometry(r);
        w->setAttribute(Qt::WA_StyledBackground, true);
        w->setStyleSheet(QStringLiteral("#%1 { background: rgb(30,58,110); border: 1px solid rgb(90,120,170); }").arg(name));
        return w;
    };
    PanelAddingFiles = panel(QStringLiteral("PanelAddingFiles"), QRect(colX[1] + (colW[1] - 240) / 2, 130, 240, 74));
    label(PanelAddingFiles, QStringLiteral("Adding files..."), QRect(10, 8, 220, 20), true)->setAlignment(Qt::AlignCenter);
    cmdStopList1 = new PictureButton(QStringLiteral("Stop"), PanelAddingFiles);
    cmdStopList1->setGeometry(80, 36, 80, 28);
    PanelAddingFiles->hide();

    PanelAddingToQueue = panel(QStringLiteral("PanelAddingToQueue"), QRect(colX[2] + (colW[2] - 240) / 2, 120, 240, 96));
    label(PanelAddingToQueue, QStringLiteral("Adding to Queue..."), QRect(10, 6, 220, 20), true)->setAlignment(Qt::AlignCenter);
    lblAddProg = label(PanelAddingToQueue, QString(), QRect(10, 30, 220, 20));
    lblAddProg->setAlignment(Qt::AlignCenter);
    cmdAbort = new PictureButton(QStringLiteral("Stop"), PanelAddingToQueue);
    cmdAbort->setGeometry(80, 58, 80, 28);
    PanelAddingToQueue->hide();

    fillDrives();

    connect(Drive1, &QComboBox::activated, this, &frmSelectFiles::driveChanged);
    connect(Dir1, &FolderList::pathChanged, this, &frmSelectFiles::folderChanged);
    connect(List3, &QListWidget::itemDoubleClicked, this, [this] { AddSelected(); });
    connect(List1, &QListWidget::itemDoubleClicked, this, [this] { RemoveSelected(); });
    connect(cmdAddSelected, &PictureButton::clicked, this, &frmSelectFiles::AddSelected);
    connect(cmdAddAll, &PictureButton::clicked, this, &frmSelectFiles::AddAll);
    connect(cmdRemoveSelected, &PictureButton::clicked, this, &frmSelectFiles::RemoveSelected);
    connect(cmdRemoveAll, &PictureButton::clicked, this, &frmSelectFiles::RemoveAll);
    connect(cmdAddAllFolders, &PictureButton::clicked, this, &frmSelectFiles::SearchClicked);
    connect(cmdDone, &PictureButton::clicked, this, &frmSelectFiles::Done);
    connect(cmdCancel, &PictureButton::clicked, this, &frmSelectFiles::Cancel);
    connect(cmdStopList1, &PictureButton::clicked, this, &frmSelectFiles::StopAdding);
    connect(cmdAbort, &PictureButton::clicked, this, &frmSelectFiles::StopAdding);
    connect(cboIgnore, &QComboBox::activated, this, [](int index) { G.IgnoreIndex = int16_t(index); });
    auto tickAll = [this](bool on) {
        for (QCheckBox *c : chkFilter)
            c->setChecked(on);
        SetFilter();
    };
    connect(cmdSelectAll, &PictureButton::clicked, this, [tickAll] { tickAll(true); });
    connect(cmdDeselectAll, &PictureButton::clicked, this, [tickAll] { tickAll(false); });
}

frmSelectFiles::~frmSelectFiles() = default;

void frmSelectFiles::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    queuelook::paintFace(p, rect());
}

void frmSelectFiles::fillDrives()
{
    Drive1->clear();
    Drive1->addItems(FolderList::driveRoots());
}

void frmSelectFiles::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    activate();
}

void frmSelectFiles::activate()
{
    flgActivating = true;
    cboIgnore->setCurrentIndex(qBound(0, int(G.IgnoreIndex), 4));
    const QString start = !G.LastInputFolder.isEmpty() ? G.LastInputFolder : G.DefaultAudioFolder;
    if (!Dir1->setPath(start) && Dir1->path().isEmpty() && !Dir1->setPath(platform::mediaFolder()))
        Dir1->setPath(QDir::homePath());
    // The drive list follows the folder; it does not move it.
    const QString root = QStorageInfo(Dir1->path()).rootPath();
    const int at = Drive1->findText(root);
    if (at >= 0)
        Drive1->setCurrentIndex(at);
    for (int i = 0; i < TypeCount; ++i)
        chkFilter[i]->setChecked(G.FileTypeFilter[i] != 0);
    SetFilter();
    flgActivating = false;
    GetFiles();
    takeQueue();
    Dir1->setFocus();
}

void frmSelectFiles::takeQueue()
{
    // Done replaces the queue with this list, and the queue may have changed since
    // the last showing (a play list, dropped files, the command line, Remove, Clear):
    // the list starts as what the queue holds now, so Done never brings back an old one.
    m_selNames = m_queue->lstQueue();
    m_selPaths = m_queue->lstFullFileName();
    m_selRows.clear();
    for (int i = 0; i < m_selNames.size(); ++i)
        m_selRows << i;
    List1->clear();
    List1->addItems(m_selNames);
}

void frmSelectFiles::driveChanged(int index)
{
    const QString drive = Drive1->itemText(index);
    G.SelectDrive = drive;
    Dir1->setPath(drive); // an unreadable drive leaves the folder where it was
}

void frmSelectFiles::folderChanged()
{
    flgAllAdded = false;
    if (!flgActivating && !flgSearchAll)
        GetFiles();
}

void frmSelectFiles::SetFilter()
{
    std::array<bool, TypeCount> ticked{};
    for (int i = 0; i < TypeCount; ++i)
        ticked[i] = chkFilter[i]->isChecked();
    FilePattern = buildPattern(ticked);
    m_extensions = patternExtensions(FilePattern);
    if (!flgActivating && !flgSearchAll)
        GetFiles();
}

void frmSelectFiles::setFound(const QStringList &names, const QStringList &paths)
{
    m_foundNames = names;
    m_foundPaths = paths;
    List3->clear();
    List3->addItems(names);
}

void frmSelectFiles::appendFound(const QStringList &names, const QString &folder)
{
    for (const QString &n : names) {
        m_foundNames << n;
        m_foundPaths << platform::joinPath(folder, n);
    }
    List3->addItems(names);
}

void frmSelectFiles::GetFiles()
{
    setFound({}, {});
    if (!Dir1->path().isEmpty())
        appendFound(matchingFiles(Dir1->path(), m_extensions), Dir1->path());
}

void frmSelectFiles::GetAllFiles()
{
    flgSearchAll = true;
    setFound({}, {});
    setBusy(true, cmdAddAllFolders);
    cmdAddAllFolders->setText(QStringLiteral("Stop Search"));
    FolderWalk walk;
    searchFolders(Dir1->path(), walk);
    flgSearching = false;
    flgAllAdded = false; // the search moved through other folders
    cmdAddAllFolders->setText(QStringLiteral("Search Sub Folders"));
    setBusy(false, nullptr);
    flgSearchAll = false;
}

// One folder of the tree search: its subfolders (last to first, each tree
// whole) before its own files. Returns true when the search was stopped; a
// stop ends the whole search and keeps what was found so far. Links to folders
// are followed; a folder the walk has entered before (through a link that loops
// back, or two links to one folder) is passed over, so each file is found once.
bool frmSelectFiles::searchFolders(const QString &folder, FolderWalk &walk)
{
    flgSearching = true;
    if (!walk.enter(folder))
        return false;
    yieldOnce();
    if (!flgSearching)
        return true;
    // A click on the search button while a link's target is looked at stops it too.
    const QStringList subs = FolderList::subfolders(folder, [this] { return !flgSearching; });
    if (!flgSearching)
        return true;
    for (qsizetype n = subs.size(); n > 0; --n)
        if (searchFolders(subs[n - 1], walk))
            return true;
    appendFound(matchingFiles(folder, m_extensions), folder);
    return false;
}

void frmSelectFiles::SearchClicked()
{
    if (Dir1->path().isEmpty() || QDir(Dir1->path()).isRoot()) {
        platform::messageBox(this, QMessageBox::Information, QStringLiteral("Search"),
                             QStringLiteral("Select a start folder"));
        return;
    }
    if (flgSearching) {
        flgSearching = false; // the running search stops at its next folder
        return;
    }
    GetAllFiles();
}

bool frmSelectFiles::isProtectedWma(const QString &name, const QString &path) const
{
    return name.right(3).toUpper() == QLatin1String("WMA") && CheckWMA(path) == 1;
}

void frmSelectFiles::appendSelection(const QString &name, const QString &path)
{
    m_selNames << name;
    m_selPaths << path;
    m_selRows << -1;
    List1->addItem(name);
}

void frmSelectFiles::AddSelected()
{
    const int row = List3->currentRow();
    if (row < 0 || row >= m_foundNames.size() || !List3->currentItem()->isSelected()) {
        platform::messageBox(this, QMessageBox::Warning, QStringLiteral("Add Selected"), QStringLiteral("No file selected"));
        return;
    }
    const QString name = m_foundNames[row], path = m_foundPaths[row];
    if (isProtectedWma(name, path)) {
        platform::messageBox(this, QMessageBox::NoIcon, appTitle(), QStringLiteral("Cannot add file - Protected WMA"));
        if (onProtectedNotice)
            onProtectedNotice(this);
        return;
    }
    appendSelection(name, path);
}

void frmSelectFiles::AddAll()
{
    if (flgAllAdded || m_foundNames.isEmpty())
        return;
    PanelAddingFiles->show();
    PanelAddingFiles->raise();
    PanelAddingFiles->repaint();
    setBusy(true, cmdStopList1);
    TotSize = 0;
    bool protectedSeen = false;
    QStringList names, paths;
    const QStringList foundNames = m_foundNames, foundPaths = m_foundPaths;
    for (qsizetype i = 0; i < foundNames.size(); ++i) {
        yieldOnce();
        if (flgStopAdding) {
            flgStopAdding = false;
            break;
        }
        if (isProtectedWma(foundNames[i], foundPaths[i])) {
            protectedSeen = true;
            continue;
        }
        names << foundNames[i];
        paths << foundPaths[i];
    }
    m_selNames += names;
    m_selPaths += paths;
    m_selRows.append(QList<int>(names.size(), -1));
    List1->addItems(names);
    setBusy(false, nullptr);
    PanelAddingFiles->hide();
    flgAllAdded = true;
    if (protectedSeen) {
        platform::messageBox(this, QMessageBox::NoIcon, appTitle(),
                             QStringLiteral("Some protected WMA files could not be added"));
        if (onProtectedNotice)
            onProtectedNotice(this);
    }
}

void frmSelectFiles::RemoveSelected()
{
    const int row = List1->currentRow();
    if (row < 0 || row >= m_selNames.size() || !List1->currentItem()->isSelected()) {
        platform::messageBox(this, QMessageBox::Warning, QStringLiteral("Remove Selected"),
                             QStringLiteral("No file selected"));
        return;
    }
    m_selNames.removeAt(row);
    m_selPaths.removeAt(row);
    m_selRows.removeAt(row);
    delete List1->takeItem(row);
}

void frmSelectFiles::RemoveAll()
{
    m_selNames.clear();
    m_selPaths.clear();
    m_selRows.clear();
    List1->clear();
    TotSize = 0;
    lblTotSize->setText(QStringLiteral("0"));
    flgAllAdded = false;
}

void frmSelectFiles::storeFilters()
{
    for (int i = 0; i < TypeCount; ++i)
        G.FileTypeFilter[i] = chkFilter[i]->isChecked() ? 1 : 0;
}

// The length of a file Done adds, read on a worker: a share that answers slowly or
// not at all costs a thread, never the window, and a stop gives the read up. -1 for
// anything but a regular file. False when the stop came first.
bool frmSelectFiles::measure(const QString &path, qint64 *bytes)
{
    auto length = std::make_shared<std::atomic<qint64>>(-1);
    const bool ended = platform::runAside(
        [path, length](const platform::Worker &) {
            const QFileInfo fi(path);
            length->store(fi.isFile() ? fi.size() : -1);
        },
        [this] { return flgStopAdding; });
    *bytes = length->load();
    return ended;
}

void frmSelectFiles::Done()
{
    PanelAddingToQueue->show();
    PanelAddingToQueue->raise();
    PanelAddingToQueue->repaint();
    setBusy(true, cmdAbort);
    storeFilters();
    const qsizetype n = m_selNames.size();
    TotSize = 0;
    const qint64 minimum = minimumSize(cboIgnore->currentIndex());
    const QString of = QStringLiteral(" of ") + QString::number(n);
    QStringList names, paths;
    QList<int> rows;      // the queue's row each one was, -1 for a file added here
    QList<qint64> sizes;  // the length of a file added here, -1 for a queued row
    names.reserve(n);
    paths.reserve(n);
    rows.reserve(n);
    sizes.reserve(n);
    QElapsedTimer sincePaint;
    sincePaint.start();
    bool stopped = false;
    for (qsizetype i = 0; i < n; ++i) {
        // A stop ends the adding of files; the rows the queue held stay, with their
        // texts, and need no read.
        const int row = m_selRows.value(i, -1);
        if (!stopped) {
            yieldOnce();
            if (flgStopAdding)
                stopped = true;
        }
        if (stopped && row < 0)
            continue;
        const QString &path = m_selPaths[i];
        lblAddProg->setText(QString::number(i + 1) + of);
        if (sincePaint.elapsed() >= 40) { // repainting every pass would cost more than the work
            lblAddProg->repaint();
            sincePaint.restart();
        }
        qint64 bytes = -1;
        if (row < 0) {
            if (!measure(path, &bytes)) {
                stopped = true;
                continue;
            }
            // A vanished file counts as empty; the size box narrows the files found here.
            if (bytes < minimum)
                continue;
            TotSize += double(bytes) / 1048576.0;
        }
        names << m_selNames[i];
        paths << path;
        rows << row;
        sizes << bytes;
    }
    flgStopAdding = false;
    m_queue->replaceAll(paths, names, false, rows, sizes);
    m_queue->writeHeader();
    if (n > 0) {
        if (m_queue->count() > 0)
            m_queue->selectItem(0);
        m_queue->PlayPosn = 0;
    }
    storeFilters();
    G.LastInputFolder = Dir1->path();
    setBusy(false, nullptr);
    PanelAddingToQueue->hide();
    done(QDialog::Accepted);
}

void frmSelectFiles::Cancel()
{
    storeFilters();
    G.LastInputFolder = Dir1->path();
    done(QDialog::Rejected);
}

void frmSelectFiles::StopAdding() { flgStopAdding = true; }

void frmSelectFiles::reject()
{
    // Closing from the title bar (or Escape) unloads the window: nothing is
    // stored and the next showing starts with empty lists. A running loop is
    // asked to stop instead.
    if (m_busy) {
        flgStopAdding = true;
        flgSearching = false;
        return;
    }
    unload();
    QDialog::reject();
}

void frmSelectFiles::unload()
{
    setFound({}, {});
    m_selNames.clear();
    m_selPaths.clear();
    m_selRows.clear();
    List1->clear();
    flgAllAdded = flgSearchAll = flgSearching = flgStopAdding = false;
    TotSize = 0;
}

void frmSelectFiles::yieldOnce()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (onYield)
        onYield();
}

void frmSelectFiles::setBusy(bool on, QWidget *keep)
{
    // While a loop yields, no second command may run over the lists it changes.
    m_busy = on;
    for (QWidget *w : std::as_const(m_commands))
        if (w != keep)
            w->setEnabled(!on);
}
