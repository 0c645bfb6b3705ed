#pragma once
// The keyboard map: the window's shortcuts (Ctrl+Tab through the pages,
// Ctrl+Alt+1..4 for the windows), the warp page's keys, and the tooltips of
// greyed controls and of a page's "no signal" text. It watches every event
// of the program once made and leaves other windows' events alone.
#include <QObject>

class QKeyEvent;
class QWidget;

namespace mx {

class Layouts;
class PageHost;
class Session;

class KeyMap : public QObject {
    Q_OBJECT
public:
    // addressField: letters typed there are part of a host name.
    KeyMap(PageHost& host, Layouts& layouts, const QWidget* addressField);
    ~KeyMap() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool handleShortcut(QKeyEvent* e);

    Session& m_session;
    QWidget& m_window;
    Layouts& m_layouts;
    const QWidget* m_addressField;
};

} // namespace mx
