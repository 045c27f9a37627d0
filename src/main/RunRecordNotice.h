#pragma once
// The record of this run's new files (see platform/RunRecord.h), kept from now on
// in folder; the first time it cannot be written the user is told, once. And the
// clean-up, at the start, of what the records of runs that are gone name.
#include <QString>
#include <memory>
#include <string>

class frmDialog;
namespace platform {
class Worker;
namespace runrecord {
class PairGate;
}
} // namespace platform

void keepRunRecord(const std::string &folder);
// The words said then.
QString runRecordFailureText(const QString &folder, int error);

// The pairs of the program folder (the history and the favourites with their titles)
// that a killed run left half replaced, made whole on a worker while the window is
// built: the start never waits on a record (one on a share that does not answer).
struct ListPairs {
    std::shared_ptr<platform::runrecord::PairGate> gate;
    std::shared_ptr<platform::Worker> settle;
};
ListPairs settleListPairs(const std::string &records, const QString &appFolder);
// The window reads its lists once what answered by then is settled, and is told,
// then and at its close, whether the pairs stood settled.
void readListsAfter(frmDialog &w, const ListPairs &pairs);
// What runs that are gone left is removed on a worker; the pairs count as settled
// once every record that names one has been looked at.
void sweepRunRecords(const std::string &records, const ListPairs &pairs);
