#pragma once

// Receives every session event of the network layer. Called on the event thread, and on the game thread
// for a close that the game asks for.

#include <cstdint>

class Session;

class SessionAcceptorHandler {
public:
    virtual ~SessionAcceptorHandler() = default;
    virtual void sessionAccepted(const Session& session) = 0;
    // A connect request that failed at once; tag is the one given to connectRemote.
    virtual void connectError(const char* reason, uint32_t tag) = 0;
    virtual void connectionClose(const Session& session) = 0;
    virtual void connectionException(const Session& session) = 0;
    virtual void packetReceived(const Session& session, const uint8_t* bytes, uint32_t length) = 0;
};
