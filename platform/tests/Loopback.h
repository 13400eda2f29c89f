// Loopback helpers for tests that start servers of their own on 127.0.0.1.
#pragma once

// A listening socket on a port the system chose (its number in port); -1 on failure.
int ListenOnLoopback(int& port);
// A port that was free a moment ago.
int FreePort();
// Whether something accepts connections on 127.0.0.1 at the port.
bool Connects(int port);
