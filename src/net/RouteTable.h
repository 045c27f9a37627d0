#pragma once
#include <QList>

class Socket;

// One of the message layer's route tables: slots counted from 1, each a handle and the
// socket object its notifications go to. A free slot holds -1 and no owner and is taken
// again before the table grows. Owners are not kept alive by the table: each takes its
// own routes out.
class RouteTable {
public:
    int count() const { return int(m_handles.size()); }
    int handleAt(int slot) const { return m_handles.at(slot - 1); }
    Socket *ownerAt(int slot) const { return m_owners.at(slot - 1); }

    // A handle that has a route keeps its first owner.
    void add(int handle, Socket *owner);
    void remove(int handle);
    // The first slot holding the handle gets the new owner.
    void reroute(int handle, Socket *owner);
    // Clears every slot an owner holds (an owner that goes away).
    void removeOwner(const Socket *owner);
    Socket *ownerOf(int handle) const;
    // Back to no slots.
    void reset();

private:
    QList<int> m_handles;
    QList<Socket *> m_owners;
};
