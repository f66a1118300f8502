/*
 * Gets the peer's user id from getpeereid; a negative descriptor or a failed call gives nothing.
 */
#include <runner/peer_uid.h>

#include <sys/types.h>
#include <unistd.h>

// macOS and the BSDs.
std::optional<uint> localPeerUid(qintptr socketDescriptor)
{
    uid_t uid = 0;
    gid_t gid = 0;
    if (socketDescriptor < 0 || ::getpeereid(int(socketDescriptor), &uid, &gid) != 0)
        return std::nullopt;
    return uint(uid);
}

uint currentUid()
{
    return uint(::getuid());
}
