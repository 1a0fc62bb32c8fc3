#pragma once
// The exit statuses of pbxctl: one table, the same meaning in every command,
// so that a script can act on them. --help, the README and the manual page
// list the same table.
namespace pbxctl {

inline constexpr int ExitDone = 0;              // done; for diff: equal
inline constexpr int ExitDifferent = 1;         // diff only: the programmes differ
inline constexpr int ExitUsage = 2;             // the command line is wrong
inline constexpr int ExitBadFile = 3;           // a file or target cannot be used (damaged, unreadable, unwritable)
inline constexpr int ExitLink = 4;              // the link did not open, or the PBX stopped answering
inline constexpr int ExitLoginRefused = 5;      // the PBX refused the password
inline constexpr int ExitWrongPbx = 6;          // the PBX is not the model named, or not the file's PBX
inline constexpr int ExitPartly = 7;            // stored in part: some changes refused or not sent (named)
inline constexpr int ExitNothingSent = 8;       // nothing written: the PBX holds what it held
inline constexpr int ExitUnknown = 9;           // what the PBX holds is unknown (check with diff)
inline constexpr int ExitStopped = 130;         // stopped by the user (Ctrl-C, SIGHUP, SIGTERM, "n")

}  // namespace pbxctl
