// The reconnect timer: one process-wide alarm (SIGALRM). Arming it again replaces
// the earlier expiry; arming it with 0 cancels it. Its expiry is handed from the
// signal handler to the reconnect thread, which makes the front end reconnect.
#pragma once

int reconnectTimerInit();
void reconnectTimerArm(unsigned seconds);
// The last value armed (0 after a cancel); for tests and logs.
unsigned reconnectTimerLastArmed();
// Records one expiry; async-signal-safe, so the SIGALRM handler calls it (tests may too).
void reconnectTimerExpired();
// Blocks until an expiry is recorded and takes it.
void reconnectTimerWaitExpiry();
