// Makes the actor that serves one accepted connection; the debug server's factory makes debug actors.
#pragma once

#include "platform/Socket.h"

#include <string>

namespace tavmere
{

class CActor;

class CActorFactory
{
public:
    virtual ~CActorFactory() = default;
    // A new actor for the socket, owned by the server from then on. The base makes a plain (echoing) actor.
    virtual CActor *Create(platform::SocketHandle socket, const std::string &peerAddress);
};

} // namespace tavmere
