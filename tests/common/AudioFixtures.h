#pragma once
#include <QByteArray>

// Small audio files the tests build themselves.

// A four-channel Protracker module ("M.K."): one looped square-wave sample
// played at C on the first row of its one pattern. With rows below 64 a
// pattern break on that row ends the song early (rows of 20 ms at the
// default speed 6 and 125 BPM: 120 ms a row).
QByteArray trackerModule(int rows = 64);
