#pragma once

#include <QtGlobal>

#include <optional>

// The user id of the process at the other end of a connected local socket (the descriptor of a
// QLocalSocket), or nothing when the system does not say. Qt does not expose it; each platform
// has a file of its own (peer_uid_linux.cpp, peer_uid_posix.cpp).
std::optional<uint> localPeerUid(qintptr socketDescriptor);

// This process's user id.
uint currentUid();
