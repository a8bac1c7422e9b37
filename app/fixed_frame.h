// Keeps a fixed-size window's frame to what such a window allows: on X11 its Motif hints let
// the window manager move and close it and nothing else (Qt's own hints also allow resizing,
// which window managers such as icewm then offer as Size and Maximise), and should a window
// manager still maximise it or make it fullscreen (icewm offers Fullscreen for any window), it
// goes back to its normal state.
#pragma once

#include <QObject>

class QWidget;

class FixedFrame : public QObject
{
    Q_OBJECT

public:
    // Watches the window, which owns it.
    explicit FixedFrame(QWidget &window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setMotifFunctions();
    void returnToNormalState();

    QWidget &m_window;
};
