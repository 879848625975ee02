// What every vendor's flash run shares: where the engine's output goes and
// how its wait status becomes an exit code.
#pragma once

// Appended to every flash command. The engine's streams are appended to the
// log, so the lines logged before the flash survive it and the three
// streams do not overwrite each other.
inline constexpr char kEngineLogRedirections[] =
    " 1>> /var/zrk/Component.log 2>> /var/zrk/Component.log 3>> /var/zrk/Component.log";

// The exit code of a command run through system(): its exit status; 128
// plus the signal number when the shell or the engine was ended by a signal
// (as a shell reports a killed child, so a killed flash never reads as a
// completed one); 255 when no shell could be started (wait status -1).
int EngineExitCode(int waitStatus);
