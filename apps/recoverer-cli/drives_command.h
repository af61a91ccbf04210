// `recoverer-cli drives`: the drives a scan can read.
#pragma once

// Prints the drive list as a table or JSON; the process exit status.
int RunDrives(bool json);
