// The process-wide terminating flag: set once when the program begins to close.
#pragma once

// True from the moment the program begins to close; never goes back.
bool IsTerminating();
// Sets the flag; only the application object calls this.
void SetTerminating();
