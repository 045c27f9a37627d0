#pragma once
#include <QObject>
#include <QString>
#include <QTimer>

// The completion-sound device of the main window (MMControl): a small
// command-driven player of WAV files. The caller sets DeviceType and FileName,
// sends "Open", sets From and sends "Play"; "Stop" and "Close" end it. Sound
// goes out through SDL2 (SDL_AUDIODRIVER=dummy or disk in tests).
class CompletionSound : public QObject {
    Q_OBJECT
public:
    explicit CompletionSound(QObject *parent = nullptr);
    ~CompletionSound() override;

    // Properties the callers set.
    QString DeviceType = QStringLiteral("WaveAudio");
    QString FileName;
    bool Notify = true;     // emit done() when a play reaches its end
    bool Wait = false;      // Play returns only when the sound has ended
    bool Shareable = false;
    int From = 0;           // start position of the next Play, in milliseconds

    // "Open", "Play", "Stop", "Close" (case-insensitive). Anything else, or a
    // command that fails, sets Error and changes nothing.
    void Command(const QString &command);

    enum class Mode { NotOpen, Open, Playing };
    Mode mode() const { return m_mode; }
    // 0 after a command that worked; otherwise a short description in ErrorMessage.
    int Error = 0;
    QString ErrorMessage;
    // Length of the opened sound in milliseconds (0 when none is open).
    int Length() const;

signals:
    void done();

private:
    bool open();
    bool play();
    void stop();
    void close();
    void fail(int code, const QString &message);
    void poll();

    Mode m_mode = Mode::NotOpen;
    unsigned int m_device = 0;
    unsigned char *m_buffer = nullptr;
    unsigned int m_length = 0;
    int m_frameBytes = 0;
    int m_rate = 1;
    bool m_sdlStarted = false;
    QTimer m_poll;
};
