#pragma once

// What the update controller needs of the main window. The window implements it; tests give a fake.

class QWidget;

namespace tamsel {

class UiPort;

class UpdateHost {
public:
    virtual ~UpdateHost() = default;

    // Parent of the message boxes and the download dialog (the main window).
    virtual QWidget* window_widget() = 0;
    // Message boxes go through it.
    virtual UiPort& ui() = 0;
    // False while the window is hidden to the tray.
    virtual bool is_visible() const = 0;
    // An archive audit runs, an import page imports, or a camera photo is being saved.
    virtual bool busy() const = 0;
    // The installer has been started: set force_exit, close the to-do board and the window, quit the event loop.
    virtual void hand_over_to_installer() = 0;
};

}  // namespace tamsel
