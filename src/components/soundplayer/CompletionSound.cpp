/*
 * Plays a WAV file through an SDL audio queue under the control of text commands. Open loads the
 * whole file and opens a device in the file's own format, Play queues the data from the start
 * position, and the play counts as ended once the queue is empty. That end is found either by a 50
 * ms timer or, with Wait set, inside Play itself. The mode ties the steps together: Play needs an
 * opened sound, and Close returns to the initial state.
 */
#include "soundplayer/CompletionSound.h"
#include "platform/Wait.h"
#include <QDir>
#include <SDL.h>

CompletionSound::CompletionSound(QObject *parent) : QObject(parent)
{
    m_poll.setInterval(50);
    connect(&m_poll, &QTimer::timeout, this, &CompletionSound::poll);
}

CompletionSound::~CompletionSound()
{
    close();
}

void CompletionSound::fail(int code, const QString &message)
{
    Error = code;
    ErrorMessage = message;
}

void CompletionSound::Command(const QString &command)
{
    Error = 0;
    ErrorMessage.clear();
    const QString c = command.trimmed().toLower();
    if (c == "open")
        open();
    else if (c == "play")
        play();
    else if (c == "stop")
        stop();
    else if (c == "close")
        close();
    else
        fail(1, QStringLiteral("Unknown command: ") + command);
}

bool CompletionSound::open()
{
    // The old device and buffer must go before their members are overwritten. The earlier sound is
    // therefore gone even if the new file cannot be loaded.
    close();
    if (!m_sdlStarted) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            fail(2, QString::fromUtf8(SDL_GetError()));
            return false;
        }
        m_sdlStarted = true;
    }
    SDL_AudioSpec spec{};
    const QByteArray path = QDir::toNativeSeparators(FileName).toLocal8Bit();
    if (!SDL_LoadWAV(path.constData(), &spec, &m_buffer, &m_length)) {
        m_buffer = nullptr;
        m_length = 0;
        fail(3, QStringLiteral("Cannot open ") + FileName);
        return false;
    }
    m_device = SDL_OpenAudioDevice(nullptr, 0, &spec, nullptr, 0);
    if (m_device == 0) {
        SDL_FreeWAV(m_buffer);
        m_buffer = nullptr;
        m_length = 0;
        fail(4, QString::fromUtf8(SDL_GetError()));
        return false;
    }
    // A 16-bit stereo file has 16 / 8 * 2 = 4 bytes a frame. The lower bound of 1 here and for the
    // rate keeps the divisions by them valid.
    m_frameBytes = qMax(1, int(SDL_AUDIO_BITSIZE(spec.format) / 8 * spec.channels));
    m_rate = qMax(1, spec.freq);
    m_mode = Mode::Open;
    return true;
}

int CompletionSound::Length() const
{
    return m_frameBytes ? int(qint64(m_length / unsigned(m_frameBytes)) * 1000 / m_rate) : 0;
}

bool CompletionSound::play()
{
    if (m_mode == Mode::NotOpen) {
        fail(5, QStringLiteral("No sound is open"));
        return false;
    }
    // Emptying the queue makes a second Play start afresh instead of adding to what is still
    // queued.
    SDL_PauseAudioDevice(m_device, 1);
    SDL_ClearQueuedAudio(m_device);
    // Start on a whole frame.
    const qint64 frames = qint64(qMax(0, From)) * m_rate / 1000;
    // With 4-byte frames at 44100 Hz, a start of 500 ms is 22050 frames, or byte 88200. A start
    // past the end is cut to the length and queues nothing.
    unsigned int offset = unsigned(qMin<qint64>(frames * m_frameBytes, m_length));
    if (offset > m_length)
        offset = m_length;
    if (SDL_QueueAudio(m_device, m_buffer + offset, m_length - offset) != 0) {
        fail(6, QString::fromUtf8(SDL_GetError()));
        return false;
    }
    SDL_PauseAudioDevice(m_device, 0);
    m_mode = Mode::Playing;
    if (Wait) {
        platform::waitUntil([this] { return SDL_GetQueuedAudioSize(m_device) == 0; }, Length() + 2000, 20);
        stop();
        if (Notify)
            emit done();
    } else {
        m_poll.start();
    }
    return true;
}

void CompletionSound::poll()
{
    if (m_mode != Mode::Playing || SDL_GetQueuedAudioSize(m_device) != 0)
        return;
    m_poll.stop();
    // The mode changes before done() goes out, so a slot that sends Play again is not overridden
    // afterwards.
    m_mode = Mode::Open;
    if (Notify)
        emit done();
}

void CompletionSound::stop()
{
    // A play ended this way emits no done() from here.
    m_poll.stop();
    if (m_mode == Mode::Playing) {
        SDL_PauseAudioDevice(m_device, 1);
        SDL_ClearQueuedAudio(m_device);
        m_mode = Mode::Open;
    }
}

void CompletionSound::close()
{
    stop();
    if (m_device) {
        SDL_CloseAudioDevice(m_device);
        m_device = 0;
    }
    if (m_buffer) {
        SDL_FreeWAV(m_buffer);
        m_buffer = nullptr;
    }
    m_length = 0;
    m_frameBytes = 0;
    m_mode = Mode::NotOpen;
    if (m_sdlStarted) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_sdlStarted = false;
    }
}
