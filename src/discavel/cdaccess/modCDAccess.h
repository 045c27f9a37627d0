#pragma once
#include <QtGlobal>

namespace discavel {

// Sectors of 1/75 s from minute:second:frame, counted from track 1's start
// (00:02:00 is 0). With flag 0, minutes 90 and above stand for the addresses before
// track 1 (90:00:00 is -45150).
constexpr qint32 MSFToLBA(quint8 minute, quint8 second, quint8 frame, int flag)
{
    qint32 lba = qint32(minute) * 4500 + qint32(second) * 75 + qint32(frame) - 150;
    if (flag == 0 && minute >= 90)
        lba -= 450000;
    return lba;
}

} // namespace discavel
