#pragma once
// Resource numbers shared by the program's resource script and the code that loads them.

// The program's icon (16 to 256 pixels): Explorer shows the first icon group, the task bar the
// window class's icon.
#define ZELK_PROGRAM_ICON 1
