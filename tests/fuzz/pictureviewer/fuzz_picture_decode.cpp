// Feeds arbitrary bytes to the picture control's decoder, as a picture file or a
// tag's picture reaches it. Metafiles are converted in a child process; a fault of
// the metafile libraries there ends only the child and is not counted here.
#include "pictureviewer/PictureViewer.h"
#include <QGuiApplication>
#include <cstddef>
#include <cstdint>

extern "C" const char *__asan_default_options() { return "quarantine_size_mb=32"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_picture_decode";
    static char *argv[] = {name, nullptr};
    static QGuiApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
    const QImage image = PictureViewer::decodeData(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!image.isNull() && (image.width() > PictureViewer::MaxSide || image.height() > PictureViewer::MaxSide))
        __builtin_trap();
    return 0;
}
