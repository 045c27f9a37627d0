#pragma once
// The record of this run's new files (see platform/RunRecord.h), kept from now on
// in folder; the first time it cannot be written the user is told, once.
#include <QString>
#include <string>

void keepRunRecord(const std::string &folder);
// The words said then.
QString runRecordFailureText(const QString &folder, int error);
