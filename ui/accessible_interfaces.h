// The program's own answers to screen readers for the controls whose Qt defaults tell them
// the wrong thing: the players, the grids and the window itself.
#pragma once

// Installs the factory of those interfaces; calling it again changes nothing. Must run before
// any of those controls is first asked for, so before the window is built.
void InstallAccessibleInterfaces();
