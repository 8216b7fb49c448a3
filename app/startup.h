// Start-up of the program inside the main window's created event.
#pragma once

// The handler of the main window's created event: the whole start-up, in order.
void MainWindowCreated();
