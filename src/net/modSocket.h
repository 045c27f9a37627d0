#pragma once
#include <QString>
#include <memory>

class RouteTable;
class Socket;

// The process-wide service under every Socket: the use count, the registry of sockets
// and their routes, the connections waiting for a ConnectionRequest handler, the error
// texts and the word conversions. Notifications of all sockets and the answers of all
// host-name look-ups come to one dispatcher, which exists exactly while a socket is
// registered, as messages (LookupMessage, SocketMessage) for the owner's WndProc.
// Everything runs on the user-interface thread.
//
// "Raises" below means a SocketError thrown to the caller.
namespace modSocket {

constexpr quint32 LookupMessage = 0x8000; // wParam: look-up id; lParam: error << 16 | 0
constexpr quint32 SocketMessage = 0x8001; // wParam: handle; lParam: error << 16 | event bit

// Counts a user (a live Socket). The first starts the service.
int InitiateProcesses();
// Counts a user off; after the last the service stops.
int FinalizeProcesses();
int StartWinsock();
int StopWinsock();

// The English text of a Winsock error number; "Unknown error." for any other number.
QString WinsockErrorText(int code);

// The dispatcher; 0, or 7 when none could be made.
int CreateWinsockMessageWindow();
int DestroyWinsockMessageWindow();
bool MessageWindowExists();

// Routes the socket's notifications to owner; with ask, starts its notifications.
// Raises 7 "Out of memory" when no dispatcher can be made, or the system's error.
bool RegisterSocket(int handle, Socket *owner, bool ask);
void ForgetSocket(int handle);
bool HasSocket(int handle);

// Starts an asynchronous look-up whose address lands in *answer before owner hears of
// it; the look-up's id, 0 when the request failed.
int ResolveHostAsync(const QString &name, quint32 *answer, Socket *owner);
void ForgetLookup(int handle);

// An accepted connection waits in a new hand-over Socket until a ConnectionRequest
// handler takes it.
void HoldAcceptedSocket(int handle);
bool HasPendingAccept(int handle);
// Raises 5 when the handle does not wait.
Socket *PendingAcceptHolder(int handle);
// Removes the entry and hands the object over; dropping the result lets it go. Raises 5
// when the handle does not wait.
std::unique_ptr<Socket> DropPendingAccept(int handle);
void RerouteSocket(int handle, Socket *owner);
// Clears every route an owner still holds (an owner going away).
void ForgetOwner(const Socket *owner);

// For tests and the dispatcher.
int WinsockUsers();
bool WinsockStarted();
const RouteTable &LookupRoutes();
const RouteTable &SocketRoutes();

// Word conversions on message parameters and ports.
int HiWord(qint32 value);
int LoWord(qint32 value);
// 0..65535 as the 16-bit signed value with the same bits; raises 6 "Overflow" otherwise.
qint16 UnsignedToInteger(qint32 value);
int IntegerToUnsigned(qint16 value);
// A zero-terminated text of the system; empty for no pointer.
QString StringFromPointer(const char *text);

} // namespace modSocket
