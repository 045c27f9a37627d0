#include "burner/DataBurner.h"
#include "burner/BurnJob.h"
#include <QDate>
#include <QFileInfo>
#include <cstdint>
#include <libburn.h>
#include <libisofs.h>

using namespace burner;

namespace {

// What libisofs complained about since the last call (a file it could not read
// while streaming the image is one), or empty.
QString isoComplaint()
{
    QString last;
    char text[ISO_MSGS_MESSAGE_LEN] = {};
    char severity[80] = {};
    int code = 0, image = 0;
    while (iso_obtain_msgs(const_cast<char *>("SORRY"), &code, &image, text, severity) > 0)
        last = QString::fromLocal8Bit(text).trimmed();
    return last;
}

// The disc folder for a path such as "a/b", made on the way.
IsoDir *folderOf(IsoDir *root, const QString &folder)
{
    IsoDir *dir = root;
    for (const QString &part : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        IsoNode *node = nullptr;
        const QByteArray name = part.toUtf8();
        if (iso_dir_get_node(dir, name.constData(), &node) == 1 && node && iso_node_get_type(node) == LIBISO_DIR) {
            dir = reinterpret_cast<IsoDir *>(node);
            continue;
        }
        IsoDir *made = nullptr;
        if (iso_tree_add_new_dir(dir, name.constData(), &made) < 0 || !made)
            return nullptr;
        dir = made;
    }
    return dir;
}

// An image of the files; nullptr with the reason when one cannot be added.
IsoImage *buildImage(const std::vector<DataBurner::Entry> &files, QString &reason)
{
    IsoImage *image = nullptr;
    const QByteArray volume = "AUDIO_" + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toLatin1();
    if (iso_image_new(volume.constData(), &image) < 0 || !image) {
        reason = QStringLiteral("The disc image cannot be made");
        return nullptr;
    }
    iso_tree_set_follow_symlinks(image, 1);
    iso_image_set_ignore_aclea(image, 3);
    IsoDir *root = iso_image_get_root(image);
    for (const DataBurner::Entry &e : files) {
        IsoDir *dir = folderOf(root, e.folder);
        const QByteArray name = e.name.toUtf8(), path = QFile::encodeName(e.path);
        if (!dir || iso_tree_add_new_node(image, dir, name.constData(), path.constData(), nullptr) < 0) {
            reason = QStringLiteral("The file cannot be put on the disc: ") + e.path;
            iso_image_unref(image);
            return nullptr;
        }
    }
    return image;
}

IsoWriteOpts *writeOptions(bool sizeOnly)
{
    IsoWriteOpts *opts = nullptr;
    if (iso_write_opts_new(&opts, 2) < 0) // Rock Ridge and Joliet
        return nullptr;
    iso_write_opts_set_iso_level(opts, 3);
    iso_write_opts_set_rockridge(opts, 1);
    iso_write_opts_set_joliet(opts, 1);
    iso_write_opts_set_joliet_long_names(opts, 1);
    iso_write_opts_set_joliet_longer_paths(opts, 1);
    iso_write_opts_set_omit_version_numbers(opts, 2); // no ";1" after the Joliet names readers show
    iso_write_opts_set_will_cancel(opts, sizeOnly ? 1 : 0);
    iso_write_opts_set_fifo_size(opts, 8192); // 16 MB ahead of the drive
    return opts;
}

// The image as libisofs streams it, and its size.
::burn_source *imageSource(IsoImage *image, bool sizeOnly, qint64 &bytes)
{
    IsoWriteOpts *opts = writeOptions(sizeOnly);
    ::burn_source *src = nullptr;
    const int rc = opts ? iso_image_create_burn_source(image, opts, &src) : -1;
    if (opts)
        iso_write_opts_free(opts);
    if (rc < 0 || !src)
        return nullptr;
    auto *lib = reinterpret_cast<burn::burn_source *>(src); // libburn's view of the same struct
    bytes = lib->get_size(lib);
    return src;
}

void freeSource(::burn_source *src) { burn::burn_source_free(reinterpret_cast<burn::burn_source *>(src)); }

QString megabytes(qint64 bytes) { return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB"); }

} // namespace

void DataBurner::AddFile(const QString &strDiscFolder, const QString &strPath)
{
    const QFileInfo fi(strPath);
    const QString folder = QString(strDiscFolder).replace(QLatin1Char('\\'), QLatin1Char('/'));
    auto taken = [&](const QString &name) {
        for (const Entry &e : m_files)
            if (e.folder.compare(folder, Qt::CaseInsensitive) == 0 && e.name.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    // Disc readers often ignore case, so "A.mp3" and "a.mp3" would be one file there.
    QString name = fi.fileName();
    const QString suffix = fi.suffix().isEmpty() ? QString() : QLatin1Char('.') + fi.suffix();
    const QString base = name.left(name.size() - suffix.size());
    for (int n = 2; taken(name); ++n)
        name = base + QStringLiteral(" (%1)").arg(n) + suffix;
    m_files.push_back({folder, strPath, name});
}

int DataBurner::BurnDataCD(bool simulate, bool closeDisc, bool verify)
{
    if (const QString problem = startProblem(m_files.empty(), QStringLiteral("files")); !problem.isEmpty())
        return refuse(problem);
    for (const Entry &e : m_files)
        if (!QFileInfo(e.path).isFile())
            return refuse(QStringLiteral("A file to burn is missing: ") + e.path);

    QString reason;
    qint64 space = 0;
    auto d = grabBlankDisc(space, reason);
    if (!d)
        return refuse(reason);

    // The size first, from an image that never streams, so a disc too small is
    // refused before a byte is read or written.
    IsoImage *image = buildImage(m_files, reason);
    if (!image)
        return refuse(reason);
    qint64 bytes = 0;
    if (::burn_source *probe = imageSource(image, true, bytes))
        freeSource(probe);
    const qint64 padding = Drive::isImageAddress(currentDrive()->address) ? 0 : kDataPaddingBytes;
    if (bytes <= 0 || bytes + padding > space) {
        iso_image_unref(image);
        return refuse(bytes <= 0 ? QStringLiteral("The disc image cannot be made")
                                 : QStringLiteral("The files need %1; the disc holds %2").arg(megabytes(bytes + padding),
                                                                                            megabytes(space)));
    }
    isoComplaint(); // earlier complaints are not this burn's
    beforeSourcesRead();
    ::burn_source *src = imageSource(image, false, bytes);
    iso_image_unref(image);
    if (!src)
        return refuse(QStringLiteral("The disc image cannot be made"));
    const BurnOptions o{simulate, closeDisc, verify};
    auto job = startDataJob(std::move(d), reinterpret_cast<burn::burn_source *>(src), bytes, o, reason, [] {
        const QString why = isoComplaint();
        return why.isEmpty() ? QString() : QStringLiteral("A file could not be read while burning: ") + why;
    });
    if (!job)
        return refuse(reason);
    return runJob(std::move(job));
}
