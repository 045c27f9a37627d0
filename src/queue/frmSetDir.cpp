/*
 * Lets the user pick a folder for one of three purposes: the splits, the default audio folder or
 * the converted files. The constructor picks the purpose from flags in G, and that mode then
 * decides the title, the start folder and which fields of G receive the choice on OK. Dir1 holds
 * the current folder; the drive box, path(), setPath() and the new-folder command all work through
 * it. Two free functions guard new folder names: one tidies a proposal, the other accepts or
 * refuses what the user typed.
 */
#include "queue/frmSetDir.h"
#include "core/Globals.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "queue/FolderList.h"
#include "queue/WindowLook.h"
#include "widgets/PictureButton.h"
#include <QComboBox>
#include <QDir>
#include <QInputDialog>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <QStorageInfo>

// Both hooks are shared by all instances and may stay unset. Test them before calling, since
// calling an empty std::function throws.
std::function<bool()> frmSetDir::isCDWindowShown;
std::function<void(const QString &)> frmSetDir::onOutputTo;

// Returns the trimmed name, or an empty string when it is refused; the first rule that fails
// supplies the reason, and why may be null. The length limit counts UTF-8 bytes, not characters:
// 128 two-byte letters make 256 bytes and are refused.
QString checkFolderName(const QString &answer, QString *why)
{
    const QString name = answer.trimmed();
    QString reason;
    if (name.isEmpty())
        reason = QStringLiteral("Enter a folder name");
    else if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        reason = QStringLiteral("A folder name cannot hold / or \\");
    else if (name == QLatin1String(".") || name == QLatin1String(".."))
        reason = QStringLiteral("A folder name cannot be . or ..");
    else if (std::any_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x20; }))
        reason = QStringLiteral("A folder name cannot hold control characters");
    else if (name.toUtf8().size() > 255)
        reason = QStringLiteral("The folder name is too long");
    if (!reason.isEmpty()) {
        if (why)
            *why = reason;
        return {};
    }
    return name;
}

// Turns free text into a proposal instead of refusing it: separators and control characters become
// spaces, so "A/B - C" gives "A B - C".
QString cleanFolderProposal(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        out += (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20) ? QLatin1Char(' ') : c;
    out = out.simplified();
    while (out.startsWith(QLatin1Char('.')))
        out.remove(0, 1); // no hidden folder, no "." or ".."
    // Removing dots can expose a space: ". x" becomes " x", and then "x".
    out = out.trimmed();
    // Stops 55 bytes short of the limit in checkFolderName, which leaves the user room to add to
    // the proposal.
    while (out.toUtf8().size() > 200)
        out.chop(1);
    return out;
}

frmSetDir::frmSetDir(QWidget *parent) : QDialog(parent)
{
    using queuelook::twips;
    setObjectName(QStringLiteral("frmSetDir"));
    queuelook::apply(this);
    setFixedSize(twips(0, 0, 5400, 5600).size());

    // The flags are read only here, so they must be set before the window is constructed. The
    // export flag wins when both are set.
    if (G.flgExportDirDlg != 0)
        m_mode = Mode::Export;
    else if (G.flgAudioFolderDlg == 1)
        m_mode = Mode::DefaultFolder;
    else
        m_mode = Mode::Output;
    setWindowTitle(m_mode == Mode::Export ? QStringLiteral("Select folder for splits")
                                          : QStringLiteral("Select folder for converted files"));

    Drive1 = new QComboBox(this);
    Drive1->setObjectName(QStringLiteral("Drive1"));
    Drive1->setGeometry(twips(150, 150, 5100, 330));
    Drive1->addItems(FolderList::driveRoots());

    queuelook::label(this, QStringLiteral("Double click to change folder"), twips(150, 540, 5100, 240));
    Dir1 = new FolderList(this);
    Dir1->setGeometry(twips(150, 1170, 5100, 2530));
    DirPath = new FolderPathBox(Dir1, this);
    DirPath->setGeometry(twips(150, 800, 5100, 330));
    lblFolder = queuelook::label(this,
        QStringLiteral("If you create a new folder it will be added to the current folder above. "
                       "Double click a folder to make it the current folder."),
        twips(150, 3780, 5100, 600));
    cmdCreateDir = new PictureButton(QStringLiteral("Create New Folder"), this);
    cmdCreateDir->setGeometry(twips(150, 4500, 5100, 400));
    cmdOK = new PictureButton(QStringLiteral("OK"), this);
    cmdOK->setGeometry(twips(150, 5020, 2450, 420));
    cmdCancel = new PictureButton(QStringLiteral("Cancel"), this);
    cmdCancel->setGeometry(twips(2800, 5020, 2450, 420));

    connect(cmdOK, &PictureButton::clicked, this, &frmSetDir::cmdOK_Click);
    connect(cmdCancel, &PictureButton::clicked, this, &frmSetDir::cmdCancel_Click);
    connect(cmdCreateDir, &PictureButton::clicked, this, &frmSetDir::cmdCreateDir_Click);
    // activated fires only on a choice by the user, so setCurrentIndex below does not trigger
    // Drive1_Change and throw the start folder back to the drive's root.
    connect(Drive1, &QComboBox::activated, this, &frmSetDir::Drive1_Change);

    // Loading: the start folder of the mode.
    QString start;
    switch (m_mode) {
    case Mode::Export:
        start = !G.ExportFolder.isEmpty() ? G.ExportFolder : G.DefaultAudioFolder;
        break;
    case Mode::DefaultFolder:
        start = G.DefaultAudioFolder;
        break;
    case Mode::Output:
        start = G.OutputFolder;
        break;
    }
    // A start folder that is unset or that the list cannot open falls back to the working
    // directory.
    if (start.isEmpty() || !Dir1->setPath(start))
        Dir1->setPath(QDir::currentPath());
    const int at = Drive1->findText(QStorageInfo(Dir1->path()).rootPath());
    if (at >= 0)
        Drive1->setCurrentIndex(at); // only brings the drive list in line
}

frmSetDir::~frmSetDir() = default;

QString frmSetDir::path() const { return Dir1->path(); }
bool frmSetDir::setPath(const QString &folder) { return Dir1->setPath(folder); }

void frmSetDir::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    queuelook::paintFace(p, rect());
}

void frmSetDir::Drive1_Change(int index)
{
    Dir1->setPath(Drive1->itemText(index)); // an unreadable drive leaves the folder list as it was
}

// Stores the folder in the fields of the current mode before closing with accept(), so a caller
// that sees Accepted can read G at once.
void frmSetDir::cmdOK_Click()
{
    const QString chosen = path();
    switch (m_mode) {
    case Mode::Export:
        G.ExportFolder = chosen;
        break;
    case Mode::DefaultFolder:
        G.DefaultAudioFolder = chosen;
        G.LastInputFolder = chosen;
        // Left at 1, this would put the next window constructed into DefaultFolder mode too,
        // unless the export flag is set.
        G.flgAudioFolderDlg = 0;
        break;
    case Mode::Output:
        G.OutputFolder = chosen;
        G.SavedOutputFolder = chosen;
        if (onOutputTo)
            onOutputTo(QStringLiteral("Output to : ") + G.OutputFolder);
        break;
    }
    accept();
}

void frmSetDir::cmdCancel_Click() { reject(); }

void frmSetDir::cmdCreateDir_Click()
{
    // Taken once, so that the prompt, the question and the creation all refer to the same folder.
    const QString here = path();
    QString proposal;
    // A name is proposed only when the CD window is up and both artist and album are known;
    // otherwise the box starts blank.
    if (isCDWindowShown && isCDWindowShown() && !G.CurrentArtist.isEmpty() && !G.CurrentAlbum.isEmpty())
        proposal = cleanFolderProposal(G.CurrentArtist + QStringLiteral(" - ") + G.CurrentAlbum);

    QInputDialog ask(this);
    ask.setObjectName(QStringLiteral("NewFolderInput"));
    ask.setWindowTitle(QStringLiteral("Add folder to ") + here);
    ask.setLabelText(QStringLiteral("Enter name of new folder. This will be added to the current folder - ") + here);
    ask.setTextValue(proposal);
    if (platform::execModal(&ask) != QDialog::Accepted)
        return;
    const QString answer = ask.textValue();
    // A blank answer counts as a change of mind and ends quietly, before checkFolderName could
    // object to it.
    if (answer.trimmed().isEmpty())
        return;
    QString why;
    const QString name = checkFolderName(answer, &why);
    if (name.isEmpty()) {
        platform::messageBox(this, QMessageBox::Warning, QStringLiteral("New Folder"), why);
        return;
    }
    const QString created = platform::joinPath(here, name);
    if (platform::messageBox(this, QMessageBox::Question, QStringLiteral("New Folder"),
                             QStringLiteral("Create folder - ") + created,
                             QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    QDir(here).mkdir(name); // one level; a folder that exists already is simply opened
    // Makes the new folder current when it opens, so pressing OK next would choose it.
    Dir1->setPath(created);
}

void frmSetDir::showEvent(QShowEvent *e)
{
    // Asked for during start-up, before the main window is up: the middle of the screen it
    // will open on, not the corner a hidden parent's geometry points to.
    QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    // Spontaneous show events come from the window system, for example on restoring a minimized
    // window, and must not move a window the user has placed. With a visible owner, positioning is
    // left to QDialog.
    if (!e->spontaneous() && (!owner || !owner->isVisible())) {
        // For a 1920 by 1040 area at the origin and a 360 by 374 window, the centres are (959,
        // 519) and (179, 186), so the window moves to (780, 333).
        if (const QScreen *screen = owner ? owner->screen() : this->screen())
            move(screen->availableGeometry().center() - rect().center());
    }
    // Runs after the move because QDialog positions a window itself unless it has already been
    // moved.
    QDialog::showEvent(e);
}
