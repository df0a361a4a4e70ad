// The plain actor factory.
#include "net/CActorFactory.h"

#include "net/CActor.h"

namespace tavmere
{

CActor *CActorFactory::Create(platform::SocketHandle socket, const std::string &peerAddress)
{
    return new CActor(socket, peerAddress);
}

} // namespace tavmere
