#pragma once
// Bringing a top-level window forward: the main window and the component editors alike.
// GUI thread.

class QWidget;

// Shows a minimised `w` again (maximised when it was), else makes it the active window.
void setWindowActive(QWidget* w);
// False for a minimised window, else whether it is the active window.
bool isWindowActive(QWidget* w);
