/*
 * Keeps the handle-to-owner routes in two parallel lists, so a handle and its owner share one
 * index and an emptied slot stays in place to keep the numbers of the others unchanged.
 */
#include "net/RouteTable.h"

void RouteTable::add(int handle, Socket *owner)
{
    for (int i = 0; i < m_handles.size(); ++i) {
        if (m_handles[i] == -1) {
            m_handles[i] = handle;
            m_owners[i] = owner;
            return;
        }
        if (m_handles[i] == handle)
            return;
    }
    m_handles.append(handle);
    m_owners.append(owner);
}

void RouteTable::remove(int handle)
{
    const qsizetype i = m_handles.indexOf(handle);
    if (i >= 0) {
        m_handles[i] = -1;
        m_owners[i] = nullptr;
    }
}

void RouteTable::reroute(int handle, Socket *owner)
{
    const qsizetype i = m_handles.indexOf(handle);
    if (i >= 0)
        m_owners[i] = owner;
}

void RouteTable::removeOwner(const Socket *owner)
{
    // The scan runs to the end because one owner may hold several slots.
    for (int i = 0; i < m_owners.size(); ++i)
        if (m_owners[i] == owner) {
            m_handles[i] = -1;
            m_owners[i] = nullptr;
        }
}

Socket *RouteTable::ownerOf(int handle) const
{
    // Free slots hold -1 too, so it cannot stand for a handle.
    if (handle == -1)
        return nullptr;
    const qsizetype i = m_handles.indexOf(handle);
    return i >= 0 ? m_owners[i] : nullptr;
}

void RouteTable::reset()
{
    m_handles.clear();
    m_owners.clear();
}
