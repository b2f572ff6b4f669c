#pragma once

namespace orgtree {

// Keeps SIGINT and SIGTERM doing what the process had them do. On its first
// entry the Firebird client installs handlers of its own for both, which
// swallow the signal and shut every connection down: the process stays up
// and its next statement fails with "connection shutdown". This lets the
// client install them now and puts the previous dispositions back, so the
// default ends the process (the engine rolls back what it left open) and a
// host's own handler runs alone. Call before the client's first attach;
// calls after the first do nothing.
void KeepHostSignals();

}  // namespace orgtree
