#pragma once

// Start and stop of the network layer, and connect requests.

#include <cstddef>
#include <cstdint>
#include <string>

class SessionAcceptorHandler;

// Starts the layer once with count event threads; a port above 0 also starts the connection listener
// on listenAddress (dotted IPv4 text; null listens on every IPv4 address). 1 on success, 0 when already
// started or nothing could start.
int initNet(SessionAcceptorHandler* handler, int eventThreadCount, int listenPort,
            const char* listenAddress = nullptr);
// Stops the layer: every event thread and the listener are stopped and deleted. Returns 0.
int shutdownNet();
// Queues a connect request on the next event thread; 0 when the layer is not started. The tag comes
// back from the session's getTag and with connectError.
int connectRemote(const std::string& host, int port, uint32_t tag = 0);
// The port the listener is bound to (0 when none runs).
int netListenPort();
// Sessions the event threads still hold, connecting or connected. A session leaves once its socket is
// freed, after which nothing more is reported for it.
std::size_t netSessionCount();

// Read and write time-out of every new session, in milliseconds (default 1800000 seconds).
void setSessionTimeoutMs(int64_t milliseconds);
int64_t sessionTimeoutMs();

// "accepted|in map|deferred|closed", the statistics line of "net/sinfo.log".
std::string netStatisticsLine();

namespace netstats {
void addAccepted();
void addClosed();
void setSessionCounts(uint32_t inMap, uint32_t deferred);
void writeLine();
}  // namespace netstats
