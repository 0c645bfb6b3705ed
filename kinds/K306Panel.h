#pragma once
// The reduced panel of the four-output variant, shown in place of the
// pages and the window selector in that layout.
#include <QGroupBox>

namespace mx {

class MainWindow;

class K306Panel : public QGroupBox {
    Q_OBJECT
public:
    K306Panel(MainWindow& main, QWidget* parent = nullptr);
    MainWindow& main() { return m_main; }

private:
    MainWindow& m_main;
};

} // namespace mx
