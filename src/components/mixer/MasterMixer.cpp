/*
 * Reads and sets a playback level through ALSA's simple mixer, or keeps a level in memory when no
 * usable element was opened. InitMixer must run before the device is used; until then, and after
 * any failure in it, the calls work on the kept level. Device changes arrive through socket
 * notifiers on the mixer's descriptors, which lead to handleEvents and from there to the signal.
 * Setting the device therefore emits nothing itself, while setting the kept level announces
 * directly.
 */
#include "mixer/MasterMixer.h"

#include <QSocketNotifier>
#include <alsa/asoundlib.h>
#include <cmath>
#include <vector>

namespace {
constexpr int DeviceControl = 1;
constexpr int OwnControl = 0;

void quietAlsa(const char *, int, const char *, int, const char *, ...) {}
} // namespace

MasterMixer::MasterMixer(QObject *parent) : QObject(parent) {}

MasterMixer::~MasterMixer() { close(); }

void MasterMixer::close()
{
    // The notifiers watch descriptors that belong to the handle, so they go before it is closed.
    qDeleteAll(m_notifiers);
    m_notifiers.clear();
    if (m_handle)
        snd_mixer_close(m_handle);
    m_handle = nullptr;
    m_elem = nullptr;
}

void MasterMixer::InitMixer()
{
    close();
    QByteArray device = qgetenv("WAVELORN_MIXER_DEVICE");
    if (device.isEmpty())
        device = "default";
    if (device == "none")
        return;
    // ALSA prints its complaints about a missing card on stderr; a machine without
    // one simply keeps the mixer's own level.
    snd_lib_error_set_handler(quietAlsa);
    snd_mixer_t *h = nullptr;
    if (snd_mixer_open(&h, 0) < 0)
        return;
    if (snd_mixer_attach(h, device.constData()) < 0 || snd_mixer_selem_register(h, nullptr, nullptr) < 0 ||
        snd_mixer_load(h) < 0) {
        // The handle is still local here and close() does not know it, so each failure from this
        // point has to release it.
        snd_mixer_close(h);
        return;
    }
    snd_mixer_elem_t *found = nullptr;
    for (snd_mixer_elem_t *e = snd_mixer_first_elem(h); e; e = snd_mixer_elem_next(e)) {
        if (!snd_mixer_selem_is_active(e) || !snd_mixer_selem_has_playback_volume(e))
            continue;
        if (qstrcmp(snd_mixer_selem_get_name(e), "Master") == 0) {
            found = e;
            break;
        }
        // Remembers the first usable element as a fallback, while the search goes on for "Master".
        if (!found)
            found = e;
    }
    if (!found) {
        snd_mixer_close(h);
        return;
    }
    m_handle = h;
    m_elem = found;
    snd_mixer_selem_get_playback_volume_range(m_elem, &m_min, &m_max);
    // Keeps the range at least one step wide, since deviceLevel() divides by it.
    if (m_max <= m_min)
        m_max = m_min + 1;
    m_lastLevel = deviceLevel();

    const int n = snd_mixer_poll_descriptors_count(h);
    std::vector<pollfd> fds(size_t(qMax(n, 0)));
    if (n > 0 && snd_mixer_poll_descriptors(h, fds.data(), unsigned(n)) > 0) {
        for (const pollfd &p : fds) {
            auto *sn = new QSocketNotifier(p.fd, QSocketNotifier::Read, this);
            connect(sn, &QSocketNotifier::activated, this, &MasterMixer::handleEvents);
            m_notifiers << sn;
        }
    }
}

int MasterMixer::deviceLevel() const
{
    long v = m_min;
    // If neither channel can be read, v stays at m_min and the level comes out as 0.
    if (snd_mixer_selem_get_playback_volume(m_elem, SND_MIXER_SCHN_FRONT_LEFT, &v) < 0)
        snd_mixer_selem_get_playback_volume(m_elem, SND_MIXER_SCHN_MONO, &v);
    return int(std::lround(100.0 * double(v - m_min) / double(m_max - m_min)));
}

int MasterMixer::GetMasterVolume(int &control, int &channel, int)
{
    channel = -1;
    if (m_elem) {
        control = DeviceControl;
        return deviceLevel();
    }
    control = OwnControl;
    return m_ownLevel;
}

bool MasterMixer::SetControlValue(int control, int, int, const QString &value)
{
    bool ok = false;
    const double number = value.trimmed().toDouble(&ok);
    if (!ok || std::isnan(number))
        return false;
    // Infinite input is clamped like other numbers; NaN had to be refused earlier because it has
    // no place in a range.
    const int level = int(std::lround(qBound(0.0, number, 100.0)));
    if (control == DeviceControl && m_elem) {
        // With a range of 0 to 64, level 50 writes 32, which reads back as 50. On a coarse range
        // rounding can shift it: 0 to 31 writes 16, read back as 52.
        const long v = m_min + std::lround(double(m_max - m_min) * level / 100.0);
        if (snd_mixer_selem_set_playback_volume_all(m_elem, v) < 0)
            return false;
        // The device's own event follows; the level is announced from there.
        return true;
    }
    if (control != OwnControl)
        return false;
    if (level != m_ownLevel) {
        m_ownLevel = level;
        announce();
    }
    return true;
}

void MasterMixer::handleEvents()
{
    if (!m_handle)
        return;
    snd_mixer_handle_events(m_handle);
    // Events that leave the rounded level unchanged are not announced.
    if (m_elem && deviceLevel() != m_lastLevel)
        announce();
}

void MasterMixer::announce()
{
    int control = 0, channel = 0;
    const int level = GetMasterVolume(control, channel, 0);
    m_lastLevel = level;
    emit MixerChanged(0, 0, QStringLiteral("MasterVolume"), control, channel, 1, level);
}
