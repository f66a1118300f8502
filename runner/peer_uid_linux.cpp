/*
 * Asks the kernel, through SO_PEERCRED, whose process holds the other end.
 */
#include <runner/peer_uid.h>

#include <sys/socket.h>
#include <unistd.h>

std::optional<uint> localPeerUid(qintptr socketDescriptor)
{
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (socketDescriptor < 0 || ::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return std::nullopt;
    // Fixed when the connection was set up: a later change of user in the peer does not show.
    return uint(cred.uid);
}

uint currentUid()
{
    return uint(::getuid());
}
